// The arithmetic of one handshake's key exchange: own keys, the peer's value with its checks,
// and the shared secret, for finite-field, EC, ML-KEM and hybrid groups.
#include <atomic>

#include "core/process_switches.h"
#include "crypto/random_source.h"
#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/kex/key_exchange_params.h"
#include "pubkey/keys/cng_dh.h"
#include "pubkey/keys/key_generation.h"
#include "pubkey/mlkem/mlkem.h"
#include "pubkey/mlkem/mlkem_params.h"

namespace tavrel {
namespace {

bool FIPSMode() {
  return Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed);
}

// The bytes of the EC part of a share on the key's curve: a raw key or an uncompressed point.
int32_t ECShareLength(const ECKeyParts& key) {
  if (key.IsRawKeyCurve()) return key.IsCurve25519Family() ? 32 : 56;
  const int32_t field = NISTCurveCoordinateBytes(key.curveId);
  return field ? 1 + 2 * field : 0;
}

int32_t ECFieldBits(const ECKeyParts& key) {
  if (key.IsRawKeyCurve()) return (key.IsCurve25519Family() ? 32 : 56) * 8;
  return NISTCurveCoordinateBytes(key.curveId) * 8;
}

bool IsAllZero(const ByteString& s) {
  uint8_t any = 0;
  for (int32_t i = 0; i < s.Length(); ++i) any |= s.Bytes()[i];
  return any == 0;
}

int PadTo(const BigInteger& value, int32_t bits, ByteString& out) {
  out.Clear();
  return value.ToFixedBytes((bits + 7) / 8, out);
}

// The own EC key on the peer's curve. In FIPS mode the pair comes from the platform, as every
// key of that mode does, and only on P-256, P-384 and P-521.
int GenerateOwnECKey(const ECKeyParts& peer, ECKeyParts& own) {
  if (!FIPSMode()) return GenerateKeyOnCurve(peer.curveId, own);
  if (!(peer.curveId >= 0 && peer.curveId <= 2)) return kResultKexCurveNotFIPS;
  return GenerateECKeyPair(peer.curveId, own, 2, nullptr);
}

}  // namespace

int KeyExchangeParams::GenerateECKey() {
  isECGroup = 1;
  if (int rc = GenerateOwnECKey(peerKey, ownKey)) return rc;
  keyBits = ECFieldBits(ownKey);
  return 0;
}

int KeyExchangeParams::GenerateEphemeralKey(const FixedBasePower* powers) {
  if (isECGroup) return GenerateECKey();
  if (keyBits > 4096 && FIPSMode()) return kResultKexGroupTooLargeForFIPS;
  BigInteger& ownPublic = isClient ? clientPublic : serverPublic;
  if (FIPSMode()) {
    // CNG makes the pair; x comes back from its private blob for the agreement.
    sharedSecret.SetInt64(0);
    return CNGDHGenerateKeyPair(g, p, ownPublic, ownPrivate);
  }
  WipingString random;
  int rc = random.SetLength(keyBits / 8);
  if (!rc) rc = ProcessRandomSource().Generate(random.Bytes(), 0, random.Length());
  if (!rc) rc = ownPrivate.FromBytes(random.Bytes(), random.Length());
  // The length of x is public (keyBits); the usual generator 2 takes the ladder without a table.
  BigInteger& own = ownPublic;
  if (!rc && powers && powers->ExponentBits() >= keyBits) {
    rc = powers->Power(ownPrivate, own);
  } else if (!rc && g.WordCount() == 1 && g.Sign() > 0 && g.Words()[0] == 2) {
    rc = BigInteger::PowerOfTwoModSecret(ownPrivate, p, keyBits, own);
  } else if (!rc) {
    rc = g.ModPowSecret(ownPrivate, p, own, keyBits);
  }
  sharedSecret.SetInt64(0);
  return rc;
}

int KeyExchangeParams::GenerateHybridKeyClient() {
  isHybridGroup = 1;
  if (int rc = GenerateOwnECKey(peerKey, ownKey)) return rc;
  if (int rc = MLKEMGenerateKeyPair(mlkemParameterSet, mlkemPrivateKey, mlkemPublicKey)) {
    return rc;
  }
  keyBits = ECFieldBits(ownKey) + mlkemPrivateKey.Length() * 8;
  return 0;
}

int KeyExchangeParams::GenerateHybridKeyServer() {
  isHybridGroup = 1;
  if (int rc = GenerateOwnECKey(peerKey, ownKey)) return rc;
  keyBits = ECFieldBits(ownKey);
  return 0;
}

int KeyExchangeParams::SetPeerECValue(const uint8_t* bytes, int32_t length) {
  peerKey.x.Clear();
  peerKey.y.Clear();
  peerKey.rawPublic.Clear();
  const int32_t expected = ECShareLength(peerKey);
  // TLS sends the uncompressed form only (RFC 8422 5.4.1, RFC 8446 4.2.8.2).
  if (!expected || length != expected) return kResultKexBadPeerValue;
  if (peerKey.IsRawKeyCurve()) return peerKey.rawPublic.Assign(bytes, length);
  if (bytes[0] != 4) return kResultKexBadPeerValue;
  return peerKey.SetPublicPoint(bytes, length);
}

int KeyExchangeParams::SetPeerPublicValue(const uint8_t* bytes, int32_t length) {
  if (length < 0 || (length > 0 && !bytes)) return kResultKexBadPeerValue;
  if (isECGroup) {
    if (int rc = SetPeerECValue(bytes, length)) return rc;
    keyBits = ECFieldBits(peerKey);
    return 0;
  }
  MLKEMParams set;
  if ((isMLKEMGroup || isHybridGroup) && set.Init(mlkemParameterSet)) {
    return kResultKexBadPeerValue;
  }
  const int32_t mlkemLength = isClient ? set.ctSize : set.ekSize;
  if (isMLKEMGroup) {
    if (length != mlkemLength) return kResultKexBadPeerValue;
    ByteString& target = isClient ? mlkemCiphertext : mlkemPublicKey;
    if (int rc = target.Assign(bytes, length)) return rc;
    keyBits = (isClient ? mlkemPublicKey.Length() : length) * 8;
    return 0;
  }
  if (isHybridGroup) {
    const int32_t ecLength = ECShareLength(peerKey);
    if (!ecLength || length != ecLength + mlkemLength) return kResultKexMismatch;
    const bool mlkemFirst = groupId == kGroupX25519MLKEM768;
    const uint8_t* ecPart = mlkemFirst ? bytes + mlkemLength : bytes;
    const uint8_t* mlkemPart = mlkemFirst ? bytes : bytes + ecLength;
    if (int rc = SetPeerECValue(ecPart, ecLength)) return rc;
    ByteString& target = isClient ? mlkemCiphertext : mlkemPublicKey;
    if (int rc = target.Assign(mlkemPart, mlkemLength)) return rc;
    // Both ends count the EC part and the encapsulation key, as a pure ML-KEM group does, so
    // they report the same size for one exchange.
    keyBits = (ecLength + set.ekSize) * 8;
    return 0;
  }
  BigInteger& peer = isClient ? serverPublic : clientPublic;
  if (int rc = peer.FromBytes(bytes, length)) return rc;
  // 1 < y < p - 1: the others give a secret of 0, 1 or one of two values.
  BigInteger limit;
  if (int rc = p.Subtract(BigInteger::One(), limit)) return rc;
  if (peer.Compare(BigInteger::One()) <= 0 || peer.Compare(limit) >= 0) {
    peer.SetInt64(0);
    return kResultKexBadPeerValue;
  }
  sharedSecret.SetInt64(0);
  return 0;
}

int KeyExchangeParams::CheckPeerValue() {
  if (!isECGroup && !isHybridGroup) return 0;
  WipingString agreement;
  return ComputeECSecret(agreement) ? kResultKexBadPeerValue : 0;
}

int KeyExchangeParams::GetPublicValue(ByteString& out) {
  if (isECGroup || isMLKEMGroup || isHybridGroup) return GetOwnKeyShare(out);
  return PadTo(isClient ? clientPublic : serverPublic, keyBits, out);
}

int KeyExchangeParams::ComputeECSecret(ByteString& out) {
  out.Clear();
  if (ownKey.curveId != peerKey.curveId) return kResultKexMismatch;
  int rc = AgreementPreCheck(ownKey, peerKey);
  if (!rc) rc = ECAgreeRaw(ownKey.PrivateScalar(), peerKey, out);
  // An all-zero X25519 or X448 result comes from a small-order peer key (RFC 7748 6.1).
  if (!rc && IsAllZero(out)) rc = kResultKexBadPeerValue;
  if (rc == kResultKexBadPeerValue || rc == 0x90002) {
    out.Clear();
    return kResultKexBadPeerValue;
  }
  return rc;
}

int KeyExchangeParams::ComputeSecret(ByteString& out, bool padded) {
  out.Clear();
  if (isECGroup) return ComputeECSecret(out);
  if (isMLKEMGroup || isHybridGroup) {
    ByteString kem;
    if (isClient) {
      if (mlkemCiphertext.IsEmpty()) return kResultKexBadPeerValue;
      if (int rc = MLKEMDecapsulate(mlkemPrivateKey.Bytes(), mlkemPrivateKey.Length(),
                                    mlkemCiphertext.Bytes(), mlkemCiphertext.Length(), kem)) {
        return rc;
      }
    } else {
      if (mlkemSecret.IsEmpty()) return kResultKexBadPeerValue;
      if (int rc = kem.AssignString(mlkemSecret)) return rc;
    }
    if (isMLKEMGroup) return out.AssignString(kem);
    ByteString ec;
    if (int rc = ComputeECSecret(ec)) return rc;
    const bool mlkemFirst = groupId == kGroupX25519MLKEM768;
    int rc = out.AppendString(mlkemFirst ? kem : ec);
    if (!rc) rc = out.AppendString(mlkemFirst ? ec : kem);
    return rc;
  }
  if ((isClient ? serverPublic : clientPublic).IsZero()) return kResultKexBadPeerValue;
  if (sharedSecret.IsZero()) {
    if (int rc = ComputeDHSecret()) return rc;
  }
  return padded ? PadTo(sharedSecret, keyBits, out) : sharedSecret.ToMagnitudeBytes(out);
}

int KeyExchangeParams::ComputeSharedSecret(ByteString& out) {
  return ComputeSecret(out, false);
}

int KeyExchangeParams::ComputePaddedSharedSecret(ByteString& out) {
  return ComputeSecret(out, true);
}

}  // namespace tavrel
