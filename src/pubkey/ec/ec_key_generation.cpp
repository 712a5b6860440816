// EC key generation and the completion of a key's public part.
#include "pubkey/ec/ec_key_generation.h"

#include <cstring>

#include "crypto/random_source.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_point.h"
#include "pubkey/ec/ec_secret_scalar.h"
#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

namespace tavrel {

namespace {

// Q = d G of a table curve, written at the coordinate size.
int PublicFromScalar(const ECCurve& curve, const ByteString& dBytes, ECKeyParts& parts) {
  FixedBigInteger n, d;
  if (int e = FixedBigInteger::FromByteString(curve.n, nullptr, n)) return e;
  n.Normalize();
  // The limit is in whole words, so a 17-word n admits 68 bytes. Any failure to load is reported
  // as kResultECTooWide.
  if (LoadSecretScalar(dBytes.Bytes(), dBytes.Length(), 4 * n.count, n.count, d))
    return kResultECTooWide;
  EcAffinePoint q;
  const int code = EcpMultiplyBaseSecret(curve, d, q);
  std::memset(d.words, 0, sizeof(d.words));
  if (code) return code;
  TAVREL_DECLASSIFY(&q, sizeof q);  // the public key
  // The product is infinity when d is a multiple of n, zero included; such a d has no public key.
  if (q.IsInfinity()) return kResultECInvalidCurve;
  ByteString x, y;
  if (int e = q.x.ToFixedBytes(curve.FieldSize(), x)) return e;
  if (int e = q.y.ToFixedBytes(curve.FieldSize(), y)) return e;
  // Both coordinates are converted before either is stored, so a failed conversion leaves the old
  // x and y in place.
  if (int e = parts.x.AssignString(x)) return e;
  return parts.y.AssignString(y);
}

int RawPublicFromPrivate(int32_t curveId, const ByteString& privateKey, ByteString& publicKey) {
  switch (curveId) {
    case 3:
      return Ed25519::PublicFromSeed(privateKey, publicKey);
    case 4:
      return Ed448::PublicFromPrivate(privateKey, publicKey);
    case 5:
      return X25519::PublicFromPrivate(privateKey, publicKey);
    case 6:
      return X448::PublicFromPrivate(privateKey, publicKey);
    default:
      return kResultECUnknownCurve;
  }
}

}  // namespace

int GenerateWeierstrassKey(int32_t curveId, ECKeyParts& parts) {
  if (int e = parts.Clear()) return e;
  // Set after Clear and before GetCurve, which looks the curve up for this record. On a refused
  // curve the record stays cleared but keeps the id.
  parts.curveId = curveId;
  const ECCurve* curve = parts.GetCurve();
  if (!curve || curve->fieldType != kFieldTypePrime || curve->n.IsEmpty())
    return kResultECInvalidCurve;
  FixedBigInteger n, d;
  if (int e = FixedBigInteger::FromByteString(curve->n, nullptr, n)) return e;
  n.Normalize();
  const int32_t bits = n.BitLength();
  const int32_t nBytes = (bits + 7) / 8;
  if (nBytes < 1) return kResultECInvalidCurve;
  // d uniform in [1, n - 1]: candidates of n's bit length, rejected (not reduced) when out of
  // range.
  RandomSource random;
  ByteString draw;
  if (int e = draw.SetLength(nBytes)) return e;
  for (;;) {
    if (int e = random.Generate(draw.Bytes(), 0, nBytes)) return e;
    TAVREL_CLASSIFY(draw.Bytes(), nBytes);
    // For a 521-bit n, 521 % 8 = 1 and the mask is 1, leaving one bit of the top byte. Without it
    // about 127 of 128 draws would be rejected; with it at least about half pass. A 256-bit n
    // needs no mask.
    if (bits % 8) draw.Bytes()[0] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
    if (int e = LoadSecretScalar(draw.Bytes(), nBytes, nBytes, n.count, d)) return e;
    // Only the accept or reject outcome becomes public, and a rejected draw is replaced entirely,
    // so it says nothing about the final d.
    if (PublicVerdict(~SecretZeroMask(d, n.count) & SecretLessMask(d, n, n.count))) break;
  }
  std::memset(d.words, 0, sizeof(d.words));
  // The drawn bytes are stored, not the number, so d keeps its leading zeros and is nBytes long.
  if (int e = parts.d.AssignString(draw)) return e;
  std::memset(draw.Bytes(), 0, static_cast<size_t>(nBytes));
  return PublicFromScalar(*curve, parts.d, parts);
}

int GenerateRawCurveKey(int32_t curveId, ECKeyParts& parts) {
  // Tested before the record is touched. Unlike GenerateWeierstrassKey this does not clear it, so
  // d, x and y keep what they held.
  if (curveId < 3 || curveId > 6) return kResultECUnknownCurve;
  parts.curveId = curveId;
  const int32_t size = CurveFieldSize(curveId);
  if (int e = parts.rawPrivate.SetLength(size)) return e;
  RandomSource random;
  if (int e = random.Generate(parts.rawPrivate.Bytes(), 0, size)) return e;
  uint8_t* key = parts.rawPrivate.Bytes();
  // The X25519 key is stored already clamped: a multiple of 8 with bit 255 clear and bit 254 set,
  // so a last byte of 0xff becomes 0x7f and 0x00 becomes 0x40. X448 gets a multiple of 4 with its
  // top bit set. Ed25519 and Ed448 keys stay as drawn, since those schemes hash the key before
  // clamping.
  if (curveId == 5) {
    key[0] &= 248;
    key[31] = static_cast<uint8_t>((key[31] & 63) | 64);
  } else if (curveId == 6) {
    key[0] &= 252;
    key[55] |= 128;
  }
  return RawPublicFromPrivate(curveId, parts.rawPrivate, parts.rawPublic);
}

int GenerateKeyOnCurve(int32_t curveId, ECKeyParts& parts) {
  if (curveId >= 3 && curveId <= 6) return GenerateRawCurveKey(curveId, parts);
  return GenerateWeierstrassKey(curveId, parts);
}

int ECKeyParts::DeriveWeierstrassPublic() {
  if (!HasPrivateKey()) return kResultECNoPrivateScalar;
  const ECCurve* c = GetCurve();
  if (!c || c->fieldType != kFieldTypePrime) return kResultECInvalidCurve;
  // Replaces x and y even when they are present; CompletePublicPart is the variant that keeps
  // them.
  return PublicFromScalar(*c, d, *this);
}

int ECKeyParts::CompletePublicPart() {
  // Nothing to complete is a success: a record without a private key, or with a public part
  // already there, is left as it stands.
  if (!HasPrivateKey() || HasPublicKey()) return 0;
  if (IsRawKeyCurve()) return RawPublicFromPrivate(curveId, rawPrivate, rawPublic);
  return DeriveWeierstrassPublic();
}

}  // namespace tavrel
