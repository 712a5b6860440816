#include "tls/keys/tls_key_exchange.h"

#include <cstring>

#include "core/process_switches.h"
#include "crypto/random_source.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_key_generation.h"
#include "tls/keys/dh_groups.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

constexpr int kResultFIPSGroupTooLarge = 278;

bool IsAllZero(const ByteString& s) {
  uint8_t any = 0;
  for (int32_t i = 0; i < s.Length(); ++i) any |= s.Bytes()[i];
  return any == 0;
}

int FixedWidth(const BigInteger& value, int32_t bits, ByteString& out) {
  out.Clear();
  return value.ToFixedBytes((bits + 7) / 8, out);
}

}  // namespace

int32_t ECFieldBytes(int32_t curveId) {
  switch (curveId) {
    case 0:
      return 32;
    case 1:
      return 48;
    case 2:
      return 66;
    default:
      return 0;
  }
}

void TLSKeyExchange::Reset() {
  groupId = keySize = 0;
  ec = false;
  g.SetInt64(0);
  p.SetInt64(0);
  x.SetInt64(0);
  z.SetInt64(0);
  clientPublic.SetInt64(0);
  serverPublic.SetInt64(0);
  ownKey.Clear();
  peerKey.Clear();
}

int TLSKeyExchange::SetECGroup(int32_t group) {
  const int32_t curve = NamedGroupToCurveId(group);
  if (curve < 0) return kResultBadPeerValue;
  ec = true;
  groupId = group;
  peerKey.Clear();
  peerKey.curveId = curve;
  return 0;
}

int TLSKeyExchange::SetupDHGroup(bool exportKind, int32_t wantedBits, int32_t namedGroup) {
  if (ec) return GenerateEphemeralKey();
  if (namedGroup) {
    groupId = namedGroup;
    wantedBits = NamedDHGroupBits(namedGroup);
  }
  if (int rc = g.SetInt64(2)) return rc;
  if (int rc = SelectDHPrime(exportKind, wantedBits, namedGroup != 0, p, keySize)) return rc;
  return GenerateEphemeralKey();
}

int TLSKeyExchange::GenerateEphemeralKey() {
  if (ec) {
    int rc = GenerateKeyOnCurve(peerKey.curveId, ownKey);
    if (rc) return rc;
    const int32_t field = ECFieldBytes(ownKey.curveId);
    keySize = (field ? field : ownKey.rawPublic.Length()) * 8;
    return 0;
  }
  if (keySize > 4096 && Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed)) {
    return kResultFIPSGroupTooLarge;
  }
  WipingString random;
  int rc = random.SetLength(keySize / 8);
  if (!rc) rc = ProcessRandomSource().Generate(random.Bytes(), 0, random.Length());
  if (!rc) rc = x.FromBytes(random.Bytes(), random.Length());
  BigInteger& own = role ? clientPublic : serverPublic;
  if (!rc) rc = g.ModPowSecret(x, p, own);
  z.SetInt64(0);
  return rc;
}

int TLSKeyExchange::SetPeerPublicValue(const uint8_t* bytes, int32_t length) {
  if (ec) {
    peerKey.x.Clear();
    peerKey.y.Clear();
    peerKey.rawPublic.Clear();
    if (peerKey.IsRawKeyCurve()) {
      const int32_t expected = peerKey.IsCurve25519Family() ? 32 : 56;
      if (length != expected) return kResultBadPeerValue;
      keySize = length * 8;
      return peerKey.rawPublic.Assign(bytes, length);
    }
    const int32_t field = ECFieldBytes(peerKey.curveId);
    // TLS sends the uncompressed form (RFC 8422 5.4.1); the agreement checks the point.
    if (!field || length != 1 + 2 * field || bytes[0] != 4) return kResultBadPeerValue;
    keySize = field * 8;
    int rc = peerKey.x.Assign(bytes + 1, field);
    return rc ? rc : peerKey.y.Assign(bytes + 1 + field, field);
  }
  BigInteger& peer = role ? serverPublic : clientPublic;
  if (int rc = peer.FromBytes(bytes, length)) return rc;
  // 1 < Y < p - 1: the other values give a secret of 1 or 0 or one of two values.
  BigInteger limit;
  if (int rc = p.Subtract(BigInteger::One(), limit)) return rc;
  if (peer.Compare(BigInteger::One()) <= 0 || peer.Compare(limit) >= 0) {
    peer.SetInt64(0);
    return kResultBadPeerValue;
  }
  z.SetInt64(0);
  return 0;
}

int TLSKeyExchange::GetPublicValue(ByteString& out) const {
  out.Clear();
  if (ec) {
    if (ownKey.IsRawKeyCurve()) return out.AssignString(ownKey.rawPublic);
    const int32_t field = ECFieldBytes(ownKey.curveId);
    if (!field || ownKey.x.Length() > field || ownKey.y.Length() > field) {
      return kResultBadPeerValue;
    }
    int rc = out.AppendByte(4);
    if (!rc) rc = out.AppendRepeated(0, field - ownKey.x.Length());
    if (!rc) rc = out.AppendString(ownKey.x);
    if (!rc) rc = out.AppendRepeated(0, field - ownKey.y.Length());
    if (!rc) rc = out.AppendString(ownKey.y);
    return rc;
  }
  return FixedWidth(OwnPublic(), keySize, out);
}

int TLSKeyExchange::ComputeSharedSecret(ByteString& out, bool padded) {
  out.Clear();
  if (ec) {
    if (ownKey.curveId != peerKey.curveId) return kResultCurveMismatch;
    int rc = AgreementPreCheck(ownKey, peerKey);
    if (!rc) rc = ECAgreeRaw(ownKey.PrivateScalar(), peerKey, out);
    // An all-zero X25519 or X448 result comes from a small-order peer key (RFC 7748 6.1).
    if (!rc && IsAllZero(out)) rc = kResultBadPeerValue;
    if (rc == kResultBadPeerValue || rc == 0x90002) {
      out.Clear();
      return kResultBadPeerValue;
    }
    return rc;
  }
  if (PeerPublic().IsZero()) return kResultBadPeerValue;
  if (z.IsZero()) {
    if (int rc = PeerPublic().ModPowSecret(x, p, z)) return rc;
  }
  return padded ? FixedWidth(z, keySize, out) : z.ToMagnitudeBytes(out);
}

}  // namespace tavrel
