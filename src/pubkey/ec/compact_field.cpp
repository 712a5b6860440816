// Word-serial Montgomery multiplication (CIOS) with a masked final subtraction.
#include "pubkey/ec/compact_field.h"

#include <cstring>

#include "pubkey/constant_time.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

namespace {

using Limb = CompactLimb;
using Wide = CompactWide;

Limb InverseLimb(Limb p0) {
  Limb x = p0;  // Newton: correct to 3 bits for odd p0, doubling each step
  for (int i = 0; i < 6; ++i) x *= 2 - p0 * x;
  return static_cast<Limb>(0) - x;
}

// out = t - p when t (with carry) >= p, else t; n limbs.
void FinalSubtract(const Limb* t, Limb carry, const Limb* p, int32_t n, Limb* out) {
  Limb d[kCompactLimbs];
  Limb borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Wide x = static_cast<Wide>(t[i]) - p[i] - borrow;
    d[i] = static_cast<Limb>(x);
    borrow = static_cast<Limb>(x >> (2 * kLimbBits - 1));
  }
  const Limb keepDifference = ct::MaskFromBit<Limb>(carry | (borrow ^ 1));
  for (int32_t i = 0; i < n; ++i) out[i] = (d[i] & keepDifference) | (t[i] & ~keepDifference);
}

// 32-bit words (zero above count) into limbs and back.
void PackWords(const uint32_t* words, int32_t count, int32_t limbs, Limb* out) {
  for (int32_t i = 0; i < limbs; ++i) {
    Limb v = 0;
    for (int32_t j = kWordsPerLimb - 1; j >= 0; --j) {
      const int32_t index = i * kWordsPerLimb + j;
      v = static_cast<Limb>(v << 16 << 16) | (index < count ? words[index] : 0u);
    }
    out[i] = v;
  }
}

void UnpackLimbs(const Limb* limbs, int32_t words, uint32_t* out) {
  for (int32_t i = 0; i < words; ++i)
    out[i] = static_cast<uint32_t>(limbs[i / kWordsPerLimb] >> (32 * (i % kWordsPerLimb)));
}

}  // namespace

int CompactField::Init(const FixedBigInteger& p) {
  FixedBigInteger m;
  p.Copy(m);
  m.Normalize();
  if (m.count > kCompactWords) return kResultFixedOverflow;
  if (m.IsZero() || !(m.words[0] & 1)) return kResultFixedZeroModulus;
  words_ = m.count;
  n_ = (m.count + kWordsPerLimb - 1) / kWordsPerLimb;
  std::memset(p_, 0, sizeof(p_));
  PackWords(m.words, m.count, n_, p_);
  pInverse_ = InverseLimb(p_[0]);
  // The constants of the last few moduli of this thread (a signature uses p and n in turn).
  struct Cached {
    int32_t n = 0;
    Limb p[kCompactLimbs] = {};
    CompactElement one{}, r2{};
  };
  thread_local Cached cache[4];
  thread_local uint32_t nextSlot = 0;
  for (const Cached& entry : cache) {
    if (entry.n == n_ && std::memcmp(entry.p, p_, sizeof(p_)) == 0) {
      one_ = entry.one;
      r2_ = entry.r2;
      return 0;
    }
  }
  // R mod p and R^2 mod p, R = 2^(kLimbBits n).
  const int32_t rWords = n_ * kWordsPerLimb;
  FixedBigInteger r;
  r.SetZero();
  r.words[2 * rWords] = 1;
  r.count = 2 * rWords + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(r2_);
  PackWords(r.words, m.count, n_, r2_.w);
  r.SetZero();
  r.words[rWords] = 1;
  r.count = rWords + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(one_);
  PackWords(r.words, m.count, n_, one_.w);
  Cached& slot = cache[nextSlot++ % 4];
  slot.n = n_;
  std::memcpy(slot.p, p_, sizeof(p_));
  slot.one = one_;
  slot.r2 = r2_;
  return 0;
}

void CompactField::Zero(CompactElement& out) const {
  std::memset(out.w, 0, sizeof(out.w));
}

namespace {

// CIOS over n limbs; a fixed N lets the compiler unroll the loops of the common sizes.
template <int32_t N>
void MontgomeryMul(const Limb* a, const Limb* b, const Limb* p, Limb pInverse, int32_t count,
                   Limb* out) {
  const int32_t n = N > 0 ? N : count;
  Limb t[kCompactLimbs + 2] = {};
  for (int32_t i = 0; i < n; ++i) {
    Wide c = 0;
    const Wide bi = b[i];
    for (int32_t j = 0; j < n; ++j) {
      c += t[j] + a[j] * bi;
      t[j] = static_cast<Limb>(c);
      c >>= kLimbBits;
    }
    c += t[n];
    t[n] = static_cast<Limb>(c);
    t[n + 1] = static_cast<Limb>(c >> kLimbBits);
    const Wide m = static_cast<Limb>(t[0] * pInverse);
    c = (t[0] + m * p[0]) >> kLimbBits;
    for (int32_t j = 1; j < n; ++j) {
      c += t[j] + m * p[j];
      t[j - 1] = static_cast<Limb>(c);
      c >>= kLimbBits;
    }
    c += t[n];
    t[n - 1] = static_cast<Limb>(c);
    t[n] = t[n + 1] + static_cast<Limb>(c >> kLimbBits);
  }
  FinalSubtract(t, t[n], p, n, out);
}

}  // namespace

void CompactField::Mul(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  switch (n_ * kWordsPerLimb) {
    case 8:
      return MontgomeryMul<8 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case 12:
      return MontgomeryMul<12 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case 16:
      return MontgomeryMul<16 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case kCompactLimbs* kWordsPerLimb:
      return MontgomeryMul<kCompactLimbs>(a.w, b.w, p_, pInverse_, n_, out.w);
    default:
      return MontgomeryMul<0>(a.w, b.w, p_, pInverse_, n_, out.w);
  }
}

void CompactField::Add(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  Limb s[kCompactLimbs];
  Wide c = 0;
  for (int32_t i = 0; i < n_; ++i) {
    c += static_cast<Wide>(a.w[i]) + b.w[i];
    s[i] = static_cast<Limb>(c);
    c >>= kLimbBits;
  }
  FinalSubtract(s, static_cast<Limb>(c), p_, n_, out.w);
}

void CompactField::Sub(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  Limb d[kCompactLimbs];
  Limb borrow = 0;
  for (int32_t i = 0; i < n_; ++i) {
    const Wide x = static_cast<Wide>(a.w[i]) - b.w[i] - borrow;
    d[i] = static_cast<Limb>(x);
    borrow = static_cast<Limb>(x >> (2 * kLimbBits - 1));
  }
  const Limb mask = ct::MaskFromBit<Limb>(borrow);
  Wide c = 0;
  for (int32_t i = 0; i < n_; ++i) {
    c += static_cast<Wide>(d[i]) + (p_[i] & mask);
    out.w[i] = static_cast<Limb>(c);
    c >>= kLimbBits;
  }
}

void CompactField::Invert(const CompactElement& a, CompactElement& out) const {
  // The exponent p - 2 is public: its bits may steer the loop.
  Limb e[kCompactLimbs];
  std::memcpy(e, p_, sizeof(e));
  Limb borrow = 2;
  for (int32_t i = 0; i < n_ && borrow; ++i) {
    const Limb before = e[i];
    e[i] -= borrow;
    borrow = before < borrow ? 1 : 0;
  }
  CompactElement r = one_, base = a;
  int32_t top = kLimbBits * n_ - 1;
  while (top > 0 && !((e[top / kLimbBits] >> (top % kLimbBits)) & 1)) --top;
  for (int32_t bit = top; bit >= 0; --bit) {
    Sqr(r, r);
    if ((e[bit / kLimbBits] >> (bit % kLimbBits)) & 1) Mul(r, base, r);
  }
  out = r;
}

CompactLimb CompactField::ZeroMask(const CompactElement& a) const {
  Limb any = 0;
  for (int32_t i = 0; i < n_; ++i) any |= a.w[i];
  return ct::MaskFromBit<Limb>(((any | (static_cast<Limb>(0) - any)) >> (kLimbBits - 1)) ^ 1);
}

bool CompactField::Equal(const CompactElement& a, const CompactElement& b) const {
  Limb diff = 0;
  for (int32_t i = 0; i < n_; ++i) diff |= a.w[i] ^ b.w[i];
  return diff == 0;
}

void CompactField::ToMontgomery(const FixedBigInteger& a, CompactElement& out) const {
  CompactElement plain;
  Zero(plain);
  const int32_t words = a.count < words_ ? a.count : words_;
  PackWords(a.words, words < 0 ? 0 : words, n_, plain.w);
  Mul(plain, r2_, out);
}

void CompactField::FromMontgomery(const CompactElement& a, FixedBigInteger& out) const {
  CompactElement unit, plain;
  Zero(unit);
  unit.w[0] = 1;
  Mul(a, unit, plain);
  out.SetZero();
  UnpackLimbs(plain.w, words_, out.words);
  out.count = words_;
}

}  // namespace tavrel
