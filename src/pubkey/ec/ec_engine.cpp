// ECDSA signing and verification of the EC engine, its key checks and the EdDSA hand-over.
#include "pubkey/ec/ec_engine.h"

#include <cstring>

#include "pubkey/ec/compact_field.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_point.h"
#include "pubkey/ec/ec_secret_scalar.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/ec/ecdsa_nonce.h"
#include "pubkey/ec/prime_field.h"
#include "pubkey/edwards/eddsa_dispatch.h"

namespace tavrel {

namespace {

using Fe = FixedBigInteger;

// The numbers of a curve: p and n normalised, a, b and G with p's word count.
struct CurveNumbers {
  Fe p, n, a, b;
  EcAffinePoint g;
  uint32_t reductionId = kReductionGeneric;
  int32_t nBits = 0;
  int32_t nBytes = 0;

  // p is loaded before the others because it is the width argument for a, b and G. The members are
  // usable only after a return of 0; a failure part way leaves them half filled.
  int Load(const ECCurve& curve) {
    if (int e = Fe::FromByteString(curve.p, nullptr, p)) return e;
    if (int e = Fe::FromByteString(curve.n, nullptr, n)) return e;
    if (p.IsZero() || n.IsZero()) return kResultECInvalidCurve;
    if (int e = Fe::FromByteString(curve.a, &p, a)) return e;
    if (int e = Fe::FromByteString(curve.b, &p, b)) return e;
    if (int e = Fe::FromByteString(curve.gx, &p, g.x)) return e;
    if (int e = Fe::FromByteString(curve.gy, &p, g.y)) return e;
    // The field routines work on p's word count, so a curve whose a, b or G comes out at another
    // count is refused here with 1401.
    if (a.count != p.count || b.count != p.count || g.x.count != p.count || g.y.count != p.count)
      return kResultECInvalidCurve;
    reductionId = curve.reductionId;
    nBits = n.BitLength();
    // Rounded up to whole bytes: an n of 521 bits gives (521 + 7) / 8 = 66. This is also the width
    // of r and of s in a signature.
    nBytes = (nBits + 7) / 8;
    return 0;
  }
};

// Tests presence only, null pointer first; whether the numbers are usable is left to
// CurveNumbers::Load.
bool CurveComplete(const ECCurve* curve) {
  return curve && !curve->n.IsEmpty() && !curve->p.IsEmpty() && !curve->a.IsEmpty() &&
         !curve->b.IsEmpty() && !curve->gx.IsEmpty() && !curve->gy.IsEmpty();
}

// e: the leftmost n-bit-length bits of the hash (only the bytes needed are read), reduced
// modulo n.
int HashToInteger(const uint8_t* hash, int32_t hashLength, const CurveNumbers& c, Fe& e) {
  const int32_t useBytes = hashLength > c.nBytes ? c.nBytes : hashLength;
  if (int code = Fe::FromBytes(hash, useBytes, e)) return code;
  // Whole bytes can hold more bits than n. With a 521-bit n and a 70-byte hash, 66 bytes are read
  // and 528 - 521 = 7 bits shifted out; a 64-byte hash has 512 bits and is not shifted.
  if (8 * useBytes > c.nBits) e.ShiftRight(8 * useBytes - c.nBits);
  e.Normalize();
  // Having n's bit length does not put e below n. The test is strict, so e equal to n is reduced
  // as well and becomes 0.
  if (!Fe::IsGreater(c.n, e)) {
    if (int code = Fe::Mod(e, c.n, e)) return code;
  }
  e.count = c.n.count;
  return 0;
}

// A number of at most n's byte length, reduced below n, with n's word count; 1401 when it has
// more significant bytes than n.
int LoadScalar(const ByteString& bytes, const Fe& n, int32_t nBytes, Fe& out) {
  if (int e = LoadSecretScalar(bytes.Bytes(), bytes.Length(), nBytes, n.count, out)) return e;
  // Only a scalar that is no proper key (at or above n) takes the variable-time reduction.
  if (!PublicVerdict(SecretLessMask(out, n, n.count))) {
    // A stored d of n + 5 therefore acts as 5, and d equal to n becomes 0, which ECDSASign refuses
    // afterwards.
    if (int e = Fe::Mod(out, n, out)) return e;
  }
  out.count = n.count;
  return 0;
}

}  // namespace

int ValidateRawCurveKey(const ECKeyParts& parts) {
  const int32_t size = CurveFieldSize(parts.curveId);
  const bool hasPublic = !parts.rawPublic.IsEmpty();
  const bool hasPrivate = !parts.rawPrivate.IsEmpty();
  if (size <= 0 || (!hasPublic && !hasPrivate)) return 0;
  if (hasPublic && parts.rawPublic.Length() != size) return 0;
  if (hasPrivate && parts.rawPrivate.Length() != size) return 0;
  return 1;
}

int ValidateWeierstrassKey(const ECKeyParts& parts) {
  // d alone is enough here, but x without y is not. A key with d alone passes and is still turned
  // away by Sign, which wants x and y too.
  return !parts.d.IsEmpty() || (!parts.x.IsEmpty() && !parts.y.IsEmpty()) ? 1 : 0;
}

int ValidateECKey(const ECKeyParts& parts) {
  // An id of -1 fails whatever parts are present; otherwise the kind of curve decides whether the
  // raw parts or d, x and y are looked at.
  if (parts.curveId == -1) return 0;
  if (parts.IsRawKeyCurve()) return ValidateRawCurveKey(parts);
  return ValidateWeierstrassKey(parts);
}

// Stricter than SetKey, which does not look at the curve itself: a key that SetKey accepted can
// still fail here.
int ECEngine::CheckKey() {
  const ECCurve* curve = key.GetCurve();
  if (!curve || !curve->IsValid() || !ValidateECKey(key)) return kResultECInvalidCurve;
  return 0;
}

int ECEngine::SetKey(const ECKeyParts& source) {
  // Checked before the copy, so a refused source leaves the engine's present key untouched.
  if (!ValidateECKey(source)) return kResultECInvalidCurve;
  if (&source == &key) return 0;
  return key.Assign(source, true);
}

int ECEngine::GenerateKey(bool includePrivate, ECKeyParts& out) {
  if (!key.HasPublicKey()) {
    // The id is passed by value, which matters because GenerateWeierstrassKey clears the very
    // record it comes from. Whatever code the generation fails with, the caller sees 1410.
    if (GenerateKeyOnCurve(key.curveId, key) != 0) return kResultECUnknownCurve;
  }
  // When out is the engine's own key nothing is copied and includePrivate has no effect: the
  // private parts stay.
  if (&out == &key) return 0;
  return out.Assign(key, includePrivate);
}

int ECEngine::Sign(const uint8_t* hash, int32_t hashLength, ByteString& signature) {
  if (key.IsEdDSACurve()) return EdDSASign(hash, hashLength, signature, 1, nullptr, 0);
  if (!hash || hashLength < 1) return kResultECNoHash;
  // ECDSASign computes from d and G and reads neither x nor y, so this demand for a public key
  // belongs to Sign alone.
  if (key.x.IsEmpty() || key.y.IsEmpty()) return kResultECNoPublicKey;
  if (key.d.IsEmpty()) return kResultECNoPrivateKey;
  return ECDSASign(hash, hashLength, signature);
}

int ECEngine::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, int32_t& valid) {
  valid = 0;
  if (key.IsEdDSACurve())
    return EdDSAVerify(hash, hashLength, signature, signatureLength, &valid, 1, nullptr, 0);
  return ECDSAVerify(hash, hashLength, signature, signatureLength, valid);
}

int ECEngine::ECDSASign(const uint8_t* hash, int32_t hashLength, ByteString& signature) {
  const ECCurve* curve = key.GetCurve();
  // Repeated because ECDSASign can be called directly; a missing d is 1401 here but 1404 through
  // Sign.
  if (!CurveComplete(curve) || key.d.IsEmpty()) return kResultECInvalidCurve;
  if (int e = CheckKey()) return e;
  if (!hash || hashLength < 1) return kResultECNoHash;
  CurveNumbers c;
  if (int e = c.Load(*curve)) return e;
  Fe d, e, k, r, s;
  if (int code = LoadScalar(key.d, c.n, c.nBytes, d)) return code;
  if (PublicVerdict(SecretZeroMask(d, c.n.count))) return kResultECInvalidCurve;
  if (int code = HashToInteger(hash, hashLength, c, e)) return code;

  ECDSANonce nonce;
  // The nonces follow from d, e and n, with the hash function picked by the hash length, so the
  // same key and hash give the same signature again.
  if (int code = nonce.Start(NonceHashForLength(hashLength), d, e, c.n)) return code;
  CompactField scalars;
  // This field is modulo n, the group order, not p. d and e are converted once, outside the loop,
  // since a retry changes only k.
  if (int code = scalars.Init(c.n)) return code;
  CompactElement md, me;
  scalars.ToMontgomery(d, md);
  scalars.ToMontgomery(e, me);
  EcAffinePoint point;
  int code = 0;
  // An error leaves with code set and a finished signature with code 0. Infinity, r = 0 or s = 0
  // goes round again with the next nonce.
  for (;;) {
    if ((code = nonce.Next(k))) break;
    if ((code = EcpMultiplyBaseSecret(*curve, k, point))) break;
    TAVREL_DECLASSIFY(&point.x, sizeof point.x);  // r is published
    if (point.IsInfinity()) continue;
    point.x.Normalize();
    // r = x mod n: x is below p, a small multiple of n at most, so a few public subtractions.
    point.x.Copy(r);
    while (!code && !Fe::IsGreater(c.n, r)) code = Fe::Subtract(r, c.n, r);
    if (code) break;
    r.Normalize();
    r.count = c.n.count;
    // With r = 0 the term d r vanishes and s would not depend on the key, so another k is needed.
    if (r.IsZero()) continue;
    // s = (d r + e) / k in Montgomery form modulo n, k^-1 as k^(n - 2): no branch on d or k.
    CompactElement mk, mr, sum;
    scalars.ToMontgomery(k, mk);
    scalars.ToMontgomery(r, mr);
    // Small numbers with n = 13, d = 5, e = 7, k = 3, r = 4: d r + e = 27, which is 1; 1 / 3 is 9;
    // so s = 9.
    scalars.Mul(md, mr, sum);
    scalars.Add(sum, me, sum);
    scalars.Invert(mk, mk);
    scalars.Mul(sum, mk, sum);
    scalars.FromMontgomery(sum, s);
    TAVREL_DECLASSIFY(&s, sizeof s);  // published
    // mk now holds 1 / k. Since d = (s k - e) / r, anyone with k and the signature could compute
    // the private key.
    std::memset(&mk, 0, sizeof(mk));
    // s must have an inverse modulo n for verification, so zero is not accepted.
    if (!FieldIsZero(s, c.n)) break;
  }
  // Clearing comes before the test of code, so a loop that ended in an error passes through it
  // too.
  std::memset(d.words, 0, sizeof(d.words));
  std::memset(k.words, 0, sizeof(k.words));
  std::memset(&md, 0, sizeof(md));
  if (code) return code;
  ByteString rBytes, sBytes;
  // Both numbers keep their leading zeros, 66 + 66 = 132 bytes for a 521-bit n, because
  // ECDSAVerify finds s by cutting the signature in half.
  if (int err = r.ToFixedBytes(c.nBytes, rBytes)) return err;
  if (int err = s.ToFixedBytes(c.nBytes, sBytes)) return err;
  if (int err = rBytes.AppendString(sBytes)) return err;
  return signature.AssignString(rBytes);
}

int ECEngine::ECDSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                          int32_t signatureLength, int32_t& valid) {
  valid = 0;
  if (int e = CheckKey()) return e;
  ByteString rBytes, sBytes;
  // DER is tried first; what does not parse is taken as r || s. With an odd length s gets the
  // extra byte: 65 bytes split into 32 and 33.
  if (!ParseDERSignature(signature, signatureLength, rBytes, sBytes)) {
    if (!signature || signatureLength < 1) return 0;
    const int32_t half = signatureLength / 2;
    if (int e = rBytes.Assign(signature, half)) return e;
    if (int e = sBytes.Assign(signature + half, signatureLength - half)) return e;
  }
  const ECCurve* curve = key.GetCurve();
  if (!CurveComplete(curve) || key.x.IsEmpty() || key.y.IsEmpty()) return kResultECInvalidCurve;
  // From here on bad input such as an overlong coordinate or an absent hash gives 0 with valid 0,
  // while a missing public key above is 1401.
  if (key.x.Length() > curve->p.Length() || key.y.Length() > curve->p.Length()) return 0;
  if (!hash || hashLength < 1) return 0;
  CurveNumbers c;
  if (int e = c.Load(*curve)) return e;
  Fe e, r, s, u1, u2;
  if (int code = HashToInteger(hash, hashLength, c, e)) return code;
  // r and s must be numbers in [1, n - 1]; anything wider than the capacity is not.
  if (rBytes.Length() > Fe::kMaxBytes || sBytes.Length() > Fe::kMaxBytes) return 0;
  if (int code = Fe::FromBytes(rBytes.Bytes(), rBytes.Length(), r)) return code;
  if (int code = Fe::FromBytes(sBytes.Bytes(), sBytes.Length(), s)) return code;
  // Out-of-range values are refused, not reduced; otherwise s + n would pass as a second form of
  // the same signature.
  if (r.count == 0 || s.count == 0 || r.IsZero() || s.IsZero() || !Fe::IsGreater(c.n, r) ||
      !Fe::IsGreater(c.n, s))
    return 0;
  r.count = c.n.count;
  s.count = c.n.count;
  // w = 1 / s, u1 = e w, u2 = r w (public values).
  CompactField scalars;
  if (int code = scalars.Init(c.n)) return code;
  CompactElement mw, mt;
  scalars.ToMontgomery(s, mw);
  // The inverse exists because s was found to lie in [1, n - 1] and n is prime.
  scalars.Invert(mw, mw);
  scalars.ToMontgomery(e, mt);
  // Continuing the numbers used for signing (e = 7, r = 4, s = 9, n = 13): w = 3, u1 = 21 mod 13 =
  // 8, u2 = 12. With d = 5, u1 + u2 d = 68, which is 3, the k of the signature.
  scalars.Mul(mt, mw, mt);
  scalars.FromMontgomery(mt, u1);
  scalars.ToMontgomery(r, mt);
  scalars.Mul(mt, mw, mt);
  scalars.FromMontgomery(mt, u2);
  u1.Normalize();
  u2.Normalize();
  EcAffinePoint q;
  if (int code = Fe::FromByteString(key.x, &c.p, q.x)) return code;
  if (int code = Fe::FromByteString(key.y, &c.p, q.y)) return code;
  q.x.count = c.p.count;
  q.y.count = c.p.count;
  r.Normalize();
  // For a genuine signature u1 G + u2 Q is k G, whose x modulo n is r. On table curves the
  // comparison is made in Jacobian coordinates, which saves inverting Z.
  return EcpMultiplyTwoMatchesX(*curve, u1, q, u2, r, c.n, valid);
}

int ECEngine::EdDSASign(const uint8_t* data, int32_t dataLength, ByteString& signature, int prehash,
                        const uint8_t* context, int32_t contextLength) {
  const EdDSAKeyParts parts{key.curveId, key.rawPrivate, key.rawPublic};
  return EdDSADispatchSign(parts, data, dataLength, signature, prehash, context, contextLength);
}

int ECEngine::EdDSAVerify(const uint8_t* data, int32_t dataLength, const uint8_t* signature,
                          int32_t signatureLength, int32_t* verdict, int prehash,
                          const uint8_t* context, int32_t contextLength) {
  if (verdict) *verdict = 0;
  // A public key of the wrong size counts as a signature that does not verify: the return is 0 and
  // the verdict stays 0.
  if (key.rawPublic.Length() != CurveFieldSize(key.curveId)) return 0;
  const EdDSAKeyParts parts{key.curveId, key.rawPrivate, key.rawPublic};
  return EdDSADispatchVerify(parts, data, dataLength, signature, signatureLength, verdict, prehash,
                             context, contextLength);
}

}  // namespace tavrel
