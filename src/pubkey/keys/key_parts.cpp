// The RSA, DSA and EC part records and the public-point encoding.
#include "pubkey/keys/key_parts.h"

#include <atomic>
#include <cstring>

#include "pubkey/ec/ec_curve.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

namespace {

// EncodePublicPoint calls this pointer without a null test, which holds because it starts as
// EncodeECPoint and SetPointEncoder never stores null. It is atomic so that an encoder can be
// installed while another thread encodes.
std::atomic<PointEncoder> g_pointEncoder{&EncodeECPoint};

// Stops at the first failure, with the strings before it already replaced. A failed Copy therefore
// leaves the target a mix of old and new parts.
int CopyAll(ByteString* const* to, const ByteString* const* from, int count) {
  for (int i = 0; i < count; ++i)
    if (int e = to[i]->AssignString(*from[i])) return e;
  return 0;
}

}  // namespace

int RSAKeyParts::Clear() {
  for (ByteString* s : {&e, &n, &p, &q, &dp, &dq, &qi, &d})
    if (int r = s->Clear()) return r;
  return 0;
}

int RSAKeyParts::Copy(const RSAKeyParts& o) {
  if (this == &o) return 0;
  ByteString* to[] = {&e, &n, &p, &q, &dp, &dq, &qi, &d};
  const ByteString* from[] = {&o.e, &o.n, &o.p, &o.q, &o.dp, &o.dq, &o.qi, &o.d};
  // The count must match both arrays, and the two lists must name the parts in the same order, or
  // one part lands in another's field.
  return CopyAll(to, from, 8);
}

bool RSAKeyParts::HasPrivateKey() const {
  return !n.IsEmpty() && (!d.IsEmpty() || (!p.IsEmpty() && !q.IsEmpty()));
}

int32_t RSAKeyParts::ModulusBytes() const {
  int32_t i = 0;
  while (i < n.Length() && n.Bytes()[i] == 0) ++i;
  return n.Length() - i;
}

int32_t RSAKeyParts::ModulusLength() const {
  // A modulus of 129 significant bytes gives 136, and one of 256 stays 256. The result is always
  // even, so PadToModulusLength can halve it exactly for p, q and the CRT values.
  return (ModulusBytes() + 7) / 8 * 8;
}

namespace {

// part brought to length bytes; only zero bytes are ever taken off its front.
int PadPartToLength(int32_t length, ByteString& part) {
  // An empty string means absent, and filling it with zeros would make it count as present.
  if (part.IsEmpty()) return 0;
  ByteString fitted;
  if (int e = FitBytesToLength(part.Bytes(), part.Length(), length, fitted)) return e;
  return part.AssignString(fitted);
}

}  // namespace

int RSAKeyParts::PadToModulusLength() {
  const int32_t length = ModulusLength();
  for (ByteString* s : {&n, &d})
    if (int e = PadPartToLength(length, *s)) return e;
  for (ByteString* s : {&p, &q, &dp, &dq, &qi})
    if (int e = PadPartToLength(length / 2, *s)) return e;
  return 0;
}

int DSAKeyParts::Clear() {
  counter = 0;
  for (ByteString* s : {&p, &q, &g, &y, &j, &x, &seed})
    if (int r = s->Clear()) return r;
  return 0;
}

int DSAKeyParts::Copy(const DSAKeyParts& o) {
  if (this == &o) return 0;
  ByteString* to[] = {&p, &q, &g, &y, &j, &x, &seed};
  const ByteString* from[] = {&o.p, &o.q, &o.g, &o.y, &o.j, &o.x, &o.seed};
  if (int e = CopyAll(to, from, 7)) return e;
  counter = o.counter;
  return 0;
}

bool DSAKeyParts::HasPublicKey() const {
  return !p.IsEmpty() && !q.IsEmpty() && !g.IsEmpty() && !y.IsEmpty();
}

bool DSAKeyParts::HasPrivateKey() const {
  return !x.IsEmpty() && !p.IsEmpty() && !q.IsEmpty() && !g.IsEmpty();
}

int DSAKeyParts::PadToSizes() {
  // The division forgives a p that lost a leading byte or carries a few extra zeros: 127, 128 and
  // 129 bytes all give 1024, since (8 * 129 + 8) / 64 = 16.
  const int32_t l = (8 * p.Length() + 8) / 64 * 64;
  int32_t n = 256;
  // Below 2048 bits q is taken as 160 bits, from 3072 on as 256. Between them the length of q
  // decides: with a 2048-bit p, a q of 28 bytes gives 224 and one of 31 to 33 bytes gives 256.
  if (l < 2048) {
    n = 160;
  } else if (l < 3072 && (q.Length() < 31 || q.Length() > 33)) {
    n = 224;
  }
  for (ByteString* s : {&p, &g, &y})
    if (int e = PadPartToLength(l / 8, *s)) return e;
  for (ByteString* s : {&q, &x})
    if (int e = PadPartToLength(n / 8, *s)) return e;
  return 0;
}

int ECKeyParts::Clear() {
  curveId = 0;
  curve = nullptr;
  for (ByteString* s : {&d, &x, &y, &rawPrivate, &rawPublic})
    if (int r = s->Clear()) return r;
  return 0;
}

int ECKeyParts::Assign(const ECKeyParts& o, bool includePrivate) {
  if (this == &o) return 0;
  curveId = o.curveId;
  curve = o.curve;
  if (int e = rawPublic.AssignString(o.rawPublic)) return e;
  if (int e = x.AssignString(o.x)) return e;
  if (int e = y.AssignString(o.y)) return e;
  // Without includePrivate the target's own d and rawPrivate stay as they are, so a public-only
  // copy belongs in a fresh or cleared record.
  if (includePrivate) {
    if (int e = d.AssignString(o.d)) return e;
    if (int e = rawPrivate.AssignString(o.rawPrivate)) return e;
  }
  return 0;
}

int ECKeyParts::SetCurveName(const char* oidOrName) {
  int32_t id = CurveIdFromOid(oidOrName);
  if (id < 0) id = CurveIdFromName(oidOrName);
  curveId = id;
  // Drops the curve cached for the former id; GetCurve looks the new one up when it is next
  // needed.
  curve = nullptr;
  return id < 0 ? -1 : 0;
}

bool ECKeyParts::HasPublicKey() const {
  return IsRawKeyCurve() ? !rawPublic.IsEmpty() : !x.IsEmpty() && !y.IsEmpty();
}

bool ECKeyParts::HasPrivateKey() const {
  return IsRawKeyCurve() ? !rawPrivate.IsEmpty() : !d.IsEmpty();
}

const ECCurve* ECKeyParts::GetCurve() {
  const int32_t namedId = NamedIdFromCurveId(curveId);
  // curveId is a public field that can change without SetCurveName, so the cached curve counts
  // only while its id still matches.
  if (curve && curve->namedId == namedId) return curve;
  curve = namedId < 0 ? nullptr : FindNamedCurve(namedId);
  return curve;
}

int ECKeyParts::EncodePublicPoint(bool compressed, ByteString& out) {
  const ECCurve* c = GetCurve();
  if (!c) return kResultECInvalidCurve;
  // A key without its public point has nothing to encode; fitting would make it all zeros.
  if (x.IsEmpty() || y.IsEmpty()) return kResultECInvalidCurve;
  const int32_t width = c->FieldSize();
  ByteString fx, fy;
  if (int e = FitBytesToLength(x.Bytes(), x.Length(), width, fx)) return e;
  if (int e = FitBytesToLength(y.Bytes(), y.Length(), width, fy)) return e;
  // FitBytesToLength keeps non-zero bytes even when there are too many, so a coordinate too large
  // for the field shows up here as a longer string.
  if (fx.Length() != width || fy.Length() != width) return kResultECInvalidCurve;
  return g_pointEncoder.load()(fx, fy, *c, compressed, out);
}

int FitBytesToLength(const uint8_t* bytes, int32_t length, int32_t width, ByteString& out) {
  if (!bytes) return 0;
  if (length < width) {
    // The result is built apart and assigned last, so bytes may point into out itself. With width
    // 4, the input 01 02 becomes 00 00 01 02.
    ByteString fitted;
    if (int e = fitted.SetLength(width)) return e;
    std::memset(fitted.Bytes(), 0, static_cast<size_t>(width - length));
    if (length > 0)
      std::memcpy(fitted.Bytes() + width - length, bytes, static_cast<size_t>(length));
    return out.AssignString(fitted);
  }
  // With width 4, 00 05 06 07 08 loses its zero, while 05 06 07 08 09 stays five bytes long.
  // Callers that need the exact width must check the length afterwards.
  int32_t skip = 0;
  while (length - skip > width && bytes[skip] == 0) ++skip;
  ByteString fitted;
  if (int e = fitted.Assign(bytes + skip, length - skip)) return e;
  return out.AssignString(fitted);
}

void SetPointEncoder(PointEncoder encoder) {
  g_pointEncoder.store(encoder ? encoder : &EncodeECPoint);
}

int EncodeECPoint(const ByteString& x, const ByteString& y, const ECCurve& curve, bool compressed,
                  ByteString& out) {
  const int32_t size = curve.FieldSize();
  if (x.IsEmpty() || y.IsEmpty() || x.Length() > size || y.Length() > size)
    return kResultECInvalidCurve;
  // The lowest bit of y is in its last byte, as the strings are big-endian. It picks the prefix of
  // a compressed point: 0x02 for an even y, 0x03 for an odd one.
  const uint8_t parity = y.Bytes()[y.Length() - 1] & 1;
  ByteString encoded;
  int e = encoded.SetLength(1 + (compressed ? 1 : 2) * size);
  if (e) return e;
  uint8_t* b = encoded.Bytes();
  // The zeros fill the gap before a short coordinate: with a size of 66 and an x of 65 bytes, x
  // starts at b + 2 and b[1] stays 0.
  std::memset(b, 0, static_cast<size_t>(encoded.Length()));
  b[0] = compressed ? static_cast<uint8_t>(0x02 | parity) : 0x04;
  // Each coordinate right-aligned in the field's width.
  std::memcpy(b + 1 + size - x.Length(), x.Bytes(), static_cast<size_t>(x.Length()));
  if (!compressed)
    std::memcpy(b + 1 + 2 * size - y.Length(), y.Bytes(), static_cast<size_t>(y.Length()));
  return out.AssignString(encoded);
}

int32_t NISTCurveCoordinateBytes(int32_t curveId) {
  switch (curveId) {
    case 0:
      return 32;
    case 1:
      return 48;
    case 2:
      // 521 bits fill 65 bytes and one bit more, hence 66.
      return 66;
    default:
      return 0;
  }
}

}  // namespace tavrel
