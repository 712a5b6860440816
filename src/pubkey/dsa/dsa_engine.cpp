// DSAEngine: loading, signing and verifying.
#include "pubkey/dsa/dsa_engine.h"

#include "pubkey/bigint/montgomery.h"
#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/rsa/rsa_masks.h"
#include "pubkey/rsa/rsa_numbers.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

namespace {

// k from its length big-endian bytes, read without a branch on them, and inRange all ones when
// 0 < k < q (qBytes: q in as many bytes). The bytes are the secret nonce; the verdict is not
// (a refused k is drawn again and never used).
int NonceFromBytes(const uint8_t* bytes, int32_t length, const ByteString& qBytes, BigInteger& k,
                   uint32_t& inRange) {
  uint32_t less = 0, greater = 0, nonZero = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t a = bytes[i], b = qBytes.Bytes()[i];
    const uint32_t decided = less | greater;
    less |= ct::LessMask(a, b) & ~decided;
    greater |= ct::LessMask(b, a) & ~decided;
    nonZero |= a;
  }
  inRange = less & ~ct::IsZeroMask(nonZero);
  WordArray w;
  if (int e = w.Allocate((length + 3) / 4)) return e;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t bit = (length - 1 - i) * 8;
    w[w.Size() - 1 - bit / 32] |= static_cast<uint32_t>(bytes[i]) << (bit % 32);
  }
  const int32_t size = w.Size();
  k.TakeWords(1, w.Take(), size);
  return 0;
}

}  // namespace

bool IsShortDERSignature(const uint8_t* sig, int32_t length) {
  if (!sig || length < 6 || sig[0] != 0x30 || sig[1] >= 0x80 || sig[2] != 0x02) return false;
  const int32_t rLength = sig[3];
  if (rLength >= 0x80 || 4 + rLength + 2 > length || sig[4 + rLength] != 0x02) return false;
  const int32_t sLength = sig[5 + rLength];
  return sLength < 0x80 && 6 + rLength + sLength == length;
}

int DSAKeyParts::ComputePublicKey() {
  if (HasPublicKey() || !HasPrivateKey()) return 0;
  BigInteger pn, gn, xn, yn;
  if (int e = LoadNumber(p, pn)) return e;
  if (int e = LoadNumber(g, gn)) return e;
  if (int e = LoadNumber(x, xn)) return e;
  if (int e = pn.IsOdd() ? gn.ModPowSecret(xn, pn, yn) : gn.ModPow(xn, pn, yn)) return e;
  // Unsigned, as the key readers store every part.
  return yn.ToMagnitudeBytes(y);
}

DSAEngine::~DSAEngine() = default;

int DSAEngine::ClearKey() {
  for (BigInteger* b : {&p_, &q_, &g_, &y_, &x_}) b->Clear();
  return key_.Clear();
}

int DSAEngine::SetKey(const DSAKeyParts& parts) {
  if (int e = ClearKey()) return e;
  if (parts.p.IsEmpty() || parts.q.IsEmpty() || parts.g.IsEmpty() ||
      (parts.y.IsEmpty() && parts.x.IsEmpty()) || IsZeroNumber(parts.p) || IsZeroNumber(parts.q))
    return kResultDSABadKey;
  for (auto [to, from] : {std::pair{&key_.p, &parts.p},
                          {&key_.q, &parts.q},
                          {&key_.g, &parts.g},
                          {&key_.y, &parts.y},
                          {&key_.x, &parts.x}})
    if (int e = to->AssignString(*from)) return e;
  const ByteString* from[] = {&key_.p, &key_.q, &key_.g, &key_.y, &key_.x};
  BigInteger* to[] = {&p_, &q_, &g_, &y_, &x_};
  for (int i = 0; i < 5; ++i)
    if (int e = LoadNumber(*from[i], *to[i])) return e;
  keySize_ = p_.BitLength();
  return 0;
}

int DSAEngine::HashNumber(const uint8_t* hash, int32_t hashLength, BigInteger& z) const {
  if (int e = z.FromBytes(hash, hashLength)) return e;
  const int32_t excess = 8 * hashLength - q_.BitLength();
  return excess > 0 ? z.ShiftRight(excess, z) : 0;
}

int DSAEngine::Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) {
  if (!hash || hashLength <= 0) return kResultDSANoHash;
  if (g_.IsZero()) return kResultDSANoGenerator;
  if (x_.IsZero()) return kResultDSANoPrivateKey;
  if (!p_.IsOdd() || !q_.IsOdd()) return kResultDSABadKey;
  // The nonce takes every bit of q: whole bytes enough for them, the excess top bits masked off,
  // so no top bit of k is always zero (a bias that leaks the key over many signatures).
  const int32_t qBits = q_.BitLength();
  const int32_t qb = (qBits + 7) / 8;
  const uint8_t topMask = qBits % 8 ? static_cast<uint8_t>((1u << (qBits % 8)) - 1) : 0xFF;
  if (qBits < 8) return kResultDSABadKey;
  BigInteger z, k, r, s, t, qMinus2;
  if (int e = HashNumber(hash, hashLength, z)) return e;
  if (int e = q_.Subtract(BigInteger(2), qMinus2)) return e;
  // Everything modulo q runs in its Montgomery form: no division of a number made from x or
  // k, and k^-1 as k^(q-2) with the fixed-time exponentiation.
  Montgomery mont, montP;
  if (int e = mont.InitFixedTime(q_)) return e;
  const int32_t n = mont.Limbs(), qWords = q_.WordCount();
  HeapWords<MontLimb> xm, zm, km, acc, gm, power;
  WordArray exponent, kWords;
  // g^k over q's words (k < q), not p's: the length is public, the bits are not.
  if (int e = montP.Init(p_)) return e;
  if (int e = gm.Allocate(montP.Limbs())) return e;
  if (int e = power.Allocate(montP.Limbs())) return e;
  if (int e = kWords.Allocate(qWords)) return e;
  {
    BigInteger g;
    if (int e = g_.Mod(p_, g)) return e;
    if (int e = montP.ToMont(g, gm.Data())) return e;
  }
  if (int e = xm.Allocate(n)) return e;
  if (int e = zm.Allocate(n)) return e;
  if (int e = km.Allocate(n)) return e;
  if (int e = acc.Allocate(n)) return e;
  if (int e = exponent.Allocate(qWords)) return e;
  WordsLittleEndian(qMinus2, exponent.Data(), qWords);
  if (int e = mont.ToMontFixedTime(x_, xm.Data())) return e;
  if (int e = mont.ToMontFixedTime(z, zm.Data())) return e;
  ByteString kBytes, rBytes, sBytes, qBytes;
  if (int e = kBytes.SetLength(qb)) return e;
  if (int e = q_.ToFixedBytes(qb, qBytes)) return e;
  for (;;) {
    if (int e = DrawRandom(kBytes.Bytes(), qb)) return e;
    kBytes.Bytes()[0] &= topMask;
    // The constant-time check follows the nonce as a secret from here on.
    TAVREL_CLASSIFY(kBytes.Bytes(), static_cast<size_t>(qb));
    uint32_t inRange = 0;
    if (int e = NonceFromBytes(kBytes.Bytes(), qb, qBytes, k, inRange)) return e;
    TAVREL_DECLASSIFY(&inRange, sizeof inRange);
    if (!inRange) continue;
    // r = (g^k mod p) mod q
    WordsLittleEndian(k, kWords.Data(), qWords);
    if (int e = montP.PowSecret(gm.Data(), kWords.Data(), qWords, power.Data())) return e;
    if (int e = montP.FromMont(power.Data(), t)) return e;
    if (int e = mont.ToMontFixedTime(t, acc.Data())) return e;
    if (int e = mont.FromMont(acc.Data(), r)) return e;
    // s = k^-1 (z + x r) mod q
    if (int e = mont.ToMontFixedTime(k, km.Data())) return e;
    if (int e = mont.PowSecret(km.Data(), exponent.Data(), qWords, km.Data())) return e;
    if (int e = mont.ToMontFixedTime(r, acc.Data())) return e;
    mont.Mul(acc.Data(), acc.Data(), xm.Data());
    mont.AddMod(acc.Data(), acc.Data(), zm.Data());
    mont.Mul(acc.Data(), acc.Data(), km.Data());
    if (int e = mont.FromMont(acc.Data(), s)) return e;
    // r and s are the signature, public from here on.
    TAVREL_DECLASSIFY(r.Words(), static_cast<size_t>(r.WordCount()) * 4);
    TAVREL_DECLASSIFY(s.Words(), static_cast<size_t>(s.WordCount()) * 4);
    // r and s are written in q's width whatever their value; only a zero one needs a new k.
    if (r.IsZero() || s.IsZero()) continue;
    if (int e = r.ToFixedBytes(qb, rBytes)) return e;
    if (int e = s.ToFixedBytes(qb, sBytes)) return e;
    break;
  }
  kBytes.Clear();
  k.Clear();
  km.Release();
  kWords.Release();
  if (signatureFormat == 1) {
    return BuildDERSignature(rBytes.Bytes(), rBytes.Length(), sBytes.Bytes(), sBytes.Length(), out);
  }
  if (int e = out.AppendString(rBytes)) return e;
  return out.AppendString(sBytes);
}

int DSAEngine::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                      int32_t signatureLength, bool& valid) {
  valid = false;
  if (!hash || hashLength <= 0) return kResultDSANoHash;
  if (!signature || signatureLength <= 0) return kResultDSANoSignature;
  if (g_.IsZero()) return kResultDSANoGenerator;
  if (y_.IsZero()) {
    if (x_.IsZero() || !p_.IsOdd()) return kResultDSABadKey;
    if (int e = g_.ModPowSecret(x_, p_, y_)) return e;
  }
  BigInteger r, s;
  if (IsShortDERSignature(signature, signatureLength)) {
    const int32_t rLength = signature[3];
    const int32_t sLength = signature[5 + rLength];
    if (sLength == 0 || signature[1] != rLength + sLength + 4) return 0;
    if (int e = r.FromBytes(signature + 4, rLength)) return e;
    if (int e = s.FromBytes(signature + 6 + rLength, sLength)) return e;
  } else {
    const int32_t qLength = (q_.BitLength() + 7) / 8;
    if (signatureLength <= qLength || signatureLength > 2 * qLength) return 0;
    if (int e = r.FromBytes(signature, qLength)) return e;
    if (int e = s.FromBytes(signature + qLength, signatureLength - qLength)) return e;
  }
  if (r.IsZero() || s.IsZero() || r.Compare(q_) >= 0 || s.Compare(q_) >= 0) return 0;
  BigInteger z, w, u1, u2, a, b, v;
  if (int e = HashNumber(hash, hashLength, z)) return e;
  if (s.ModInverse(q_, w) != 0) return 0;
  if (int e = z.Multiply(w, a)) return e;
  if (int e = a.Mod(q_, u1)) return e;
  if (int e = r.Multiply(w, a)) return e;
  if (int e = a.Mod(q_, u2)) return e;
  if (p_.IsOdd() && p_.Compare(BigInteger::One()) > 0) {
    // g^u1 y^u2 in one pass over both exponents, in p's Montgomery form.
    Montgomery mont;
    if (int e = mont.InitWithSquare(p_)) return e;
    HeapWords<MontLimb> gm, ym, power;
    if (int e = gm.Allocate(mont.Limbs())) return e;
    if (int e = ym.Allocate(mont.Limbs())) return e;
    if (int e = power.Allocate(mont.Limbs())) return e;
    if (int e = mont.ToMontFixedTime(g_, gm.Data())) return e;
    if (int e = mont.ToMontFixedTime(y_, ym.Data())) return e;
    if (int e = mont.PowPublicPair(gm.Data(), u1, ym.Data(), u2, power.Data())) return e;
    if (int e = mont.FromMont(power.Data(), a)) return e;
  } else {
    if (int e = g_.ModPow(u1, p_, a)) return e;
    if (int e = y_.ModPow(u2, p_, b)) return e;
    if (int e = a.Multiply(b, v)) return e;
    if (int e = v.Mod(p_, a)) return e;
  }
  if (int e = a.Mod(q_, v)) return e;
  valid = v.Equals(r);
  return 0;
}

}  // namespace tavrel
