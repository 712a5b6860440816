// KeyHolder and KeyEntry: copying, comparing and handing out key records.
#include "pubkey/keys/key_holder.h"

#include <atomic>
#include <cstring>
#include <new>

#include "pubkey/ec/ec_curve.h"

namespace tavrel {

namespace {

std::atomic<KeyCompletion> g_completion{nullptr};

// Equal bytes, with every byte read whatever the first difference (private parts).
bool EqualBytes(const ByteString& a, const ByteString& b) {
  if (a.Length() != b.Length()) return false;
  uint8_t diff = 0;
  for (int32_t i = 0; i < a.Length(); ++i) diff |= a.Bytes()[i] ^ b.Bytes()[i];
  return diff == 0;
}

// Equal as unsigned numbers: leading zero bytes are ignored, nothing is cut or changed.
bool EqualNumbers(const ByteString& a, const ByteString& b) {
  int32_t i = 0, j = 0;
  while (i < a.Length() && a.Bytes()[i] == 0) ++i;
  while (j < b.Length() && b.Bytes()[j] == 0) ++j;
  if (a.Length() - i != b.Length() - j) return false;
  uint8_t diff = 0;
  for (int32_t k = 0; k < a.Length() - i; ++k) diff |= a.Bytes()[i + k] ^ b.Bytes()[j + k];
  return diff == 0;
}

}  // namespace

void SetKeyCompletion(KeyCompletion completion) {
  g_completion.store(completion);
}

KeyHolder::~KeyHolder() {
  ReleaseRSASigningCache(rsaSigning_);
  attributeNames.Clear();
  attributeValues.Clear();
  attributePairs.Clear();
}

int KeyHolder::Copy(const KeyHolder& o) {
  if (this == &o) return 0;
  keyType = o.keyType;
  if (int e = rsaParts.Copy(o.rsaParts)) return e;
  if (int e = dsaParts.Copy(o.dsaParts)) return e;
  if (int e = ecParts.Copy(o.ecParts)) return e;
  if (int e = edParts.Copy(o.edParts)) return e;
  if (int e = attributeNames.Assign(o.attributeNames)) return e;
  return attributeValues.Assign(o.attributeValues);
}

bool KeyHolder::Equals(const KeyHolder& o) const {
  if (keyType != o.keyType || keyType < kKeyRSA || keyType > kKeyEdDSA) return false;
  // Every part is compared, whatever the first difference.
  unsigned same = 1;
  switch (keyType) {
    case kKeyRSA: {
      const RSAKeyParts &a = rsaParts, &b = o.rsaParts;
      const ByteString* left[] = {&a.e, &a.n, &a.p, &a.q, &a.dp, &a.dq, &a.qi, &a.d};
      const ByteString* right[] = {&b.e, &b.n, &b.p, &b.q, &b.dp, &b.dq, &b.qi, &b.d};
      for (int i = 0; i < 8; ++i) same &= EqualNumbers(*left[i], *right[i]) ? 1u : 0u;
      break;
    }
    case kKeyDSA: {
      const DSAKeyParts &a = dsaParts, &b = o.dsaParts;
      // The numbers by value (a reader, a padding or a computed y may write them in other
      // widths); the seed as bytes.
      const ByteString* left[] = {&a.p, &a.q, &a.g, &a.y, &a.j, &a.x};
      const ByteString* right[] = {&b.p, &b.q, &b.g, &b.y, &b.j, &b.x};
      for (int i = 0; i < 6; ++i) same &= EqualNumbers(*left[i], *right[i]) ? 1u : 0u;
      same &= EqualBytes(a.seed, b.seed) ? 1u : 0u;
      break;
    }
    case kKeyEC:
      same &= ecParts.curveId == o.ecParts.curveId ? 1u : 0u;
      same &= EqualBytes(ecParts.x, o.ecParts.x) ? 1u : 0u;
      same &= EqualBytes(ecParts.y, o.ecParts.y) ? 1u : 0u;
      same &= EqualBytes(ecParts.d, o.ecParts.d) ? 1u : 0u;
      break;
    default:
      same &= edParts.curveId == o.edParts.curveId ? 1u : 0u;
      same &= EqualBytes(edParts.rawPublic, o.edParts.rawPublic) ? 1u : 0u;
      same &= EqualBytes(edParts.rawPrivate, o.edParts.rawPrivate) ? 1u : 0u;
      break;
  }
  return same != 0;
}

bool KeyHolder::HasPrivateKey() const {
  switch (keyType) {
    case kKeyRSA:
      return rsaParts.HasPrivateKey();
    case kKeyDSA:
      return dsaParts.HasPrivateKey();
    case kKeyEC:
      return ecParts.HasPrivateKey();
    case kKeyEdDSA:
      return edParts.HasPrivateKey();
    default:
      return false;
  }
}

int32_t KeyHolder::GetKeyBits() const {
  switch (keyType) {
    case kKeyRSA:
      return 8 * rsaParts.ModulusLength();
    case kKeyDSA:
      return (dsaParts.p.Length() + 4) / 8 * 64;
    case kKeyEC:
      return CurveBitSize(ecParts.curveId);
    case kKeyEdDSA:
      return CurveBitSize(edParts.curveId);
    default:
      return 0;
  }
}

int KeyHolder::CompletePublicPart() {
  if (keyType < kKeyRSA || keyType > kKeyEdDSA) return 0;
  const KeyCompletion completion = g_completion.load();
  return completion ? completion(*this) : 0;
}

int KeyHolder::GetRSAParts(RSAKeyParts& out, bool publicOnly) {
  if (keyType != kKeyRSA) return -1;
  if (int e = CompletePublicPart()) return e;
  if (int e = out.Copy(rsaParts)) return e;
  if (publicOnly) {
    for (ByteString* s : {&out.p, &out.q, &out.dp, &out.dq, &out.qi, &out.d})
      if (int e = s->Clear()) return e;
  }
  return 0;
}

int KeyHolder::GetDSAParts(DSAKeyParts& out, bool publicOnly) {
  if (keyType != kKeyDSA) return -1;
  if (int e = CompletePublicPart()) return e;
  if (int e = out.Copy(dsaParts)) return e;
  return publicOnly ? out.x.Clear() : 0;
}

int KeyHolder::GetECParts(ECKeyParts& out, bool publicOnly) {
  if (!IsECOrEdDSA()) return -1;
  if (int e = CompletePublicPart()) return e;
  const ECKeyParts& source = keyType == kKeyEC ? ecParts : edParts;
  if (int e = out.Copy(source)) return e;
  if (publicOnly) return keyType == kKeyEC ? out.d.Clear() : out.rawPrivate.Clear();
  return 0;
}

int KeyHolder::GetPublicKey(KeyHolder& target) {
  if (&target == this) return 0;
  target.keyType = keyType;
  switch (keyType) {
    case kKeyRSA:
      return GetRSAParts(target.rsaParts, true);
    case kKeyDSA:
      return GetDSAParts(target.dsaParts, true);
    case kKeyEC:
      return GetECParts(target.ecParts, true);
    case kKeyEdDSA:
      return GetECParts(target.edParts, true);
    default:
      return 0;
  }
}

int32_t KeyHolder::FindAttribute(const char* name) const {
  const int32_t length = static_cast<int32_t>(std::strlen(name));
  for (int32_t i = 0; i < attributeNames.Count(); ++i)
    if (attributeNames.ItemLength(i) == length &&
        std::memcmp(attributeNames.Item(i), name, static_cast<size_t>(length)) == 0)
      return i;
  return -1;
}

const char* KeyHolder::GetAttribute(const char* name) const {
  const int32_t i = name ? FindAttribute(name) : -1;
  return i >= 0 && i < attributeValues.Count() ? attributeValues.Item(i) : "";
}

int KeyHolder::SetAttribute(const char* name, const char* value) {
  if (!name) return 0;
  if (!value) value = "";
  const int32_t i = FindAttribute(name);
  if (i >= 0 && i < attributeValues.Count()) return attributeValues.SetItemCStr(i, value);
  if (int e = attributeNames.AppendCStr(name)) return e;
  if (int e = attributeValues.AppendCStr(value)) {
    attributeNames.RemoveAt(attributeNames.Count() - 1);
    return e;
  }
  return 0;
}

int KeyHolder::PackAttributes() {
  attributePairs.Clear();
  for (int32_t i = 0; i < attributeNames.Count(); ++i) {
    if (int e = attributePairs.Append(attributeNames.Item(i), attributeNames.ItemLength(i)))
      return e;
    if (int e = attributePairs.Append(attributeValues.Item(i), attributeValues.ItemLength(i)))
      return e;
  }
  return 0;
}

int KeyHolder::UnpackAttributes() {
  attributeNames.Clear();
  attributeValues.Clear();
  for (int32_t k = 0; 2 * k < attributePairs.Count(); ++k) {
    if (int e = attributeNames.Append(attributePairs.Item(2 * k), attributePairs.ItemLength(2 * k)))
      return e;
    if (int e = attributeValues.Append(attributePairs.Item(2 * k + 1),
                                       attributePairs.ItemLength(2 * k + 1)))
      return e;
  }
  attributePairs.Clear();
  return 0;
}

int KeyEntry::Copy(const KeyEntry& source) {
  if (this == &source) return 0;
  if (int e = label.AssignString(source.label)) return e;
  return holder.Copy(source.holder);
}

KeyEntry* KeyEntry::Clone() const {
  KeyEntry* copy = new (std::nothrow) KeyEntry();
  if (copy && copy->Copy(*this) != 0) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace tavrel
