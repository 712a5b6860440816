// Word-serial Montgomery multiplication (CIOS) with a masked final subtraction.
#include "pubkey/ec/compact_field.h"

#include <cstring>

#include "pubkey/constant_time.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

namespace {

uint32_t InverseWord(uint32_t p0) {
  uint32_t x = p0;  // Newton: correct to 3 bits for odd p0, doubling each step
  for (int i = 0; i < 5; ++i) x *= 2 - p0 * x;
  return 0u - x;
}

// out = t - p when t (with carry) >= p, else t; n words.
void FinalSubtract(const uint32_t* t, uint32_t carry, const uint32_t* p, int32_t n, uint32_t* out) {
  uint32_t d[kCompactWords];
  uint32_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t x = static_cast<uint64_t>(t[i]) - p[i] - borrow;
    d[i] = static_cast<uint32_t>(x);
    borrow = static_cast<uint32_t>(x >> 63);
  }
  const uint32_t keepDifference = ct::MaskFromBit<uint32_t>(carry | (borrow ^ 1));
  for (int32_t i = 0; i < n; ++i) out[i] = (d[i] & keepDifference) | (t[i] & ~keepDifference);
}

}  // namespace

int CompactField::Init(const FixedBigInteger& p) {
  FixedBigInteger m;
  p.Copy(m);
  m.Normalize();
  if (m.count > kCompactWords) return kResultFixedOverflow;
  if (m.IsZero() || !(m.words[0] & 1)) return kResultFixedZeroModulus;
  n_ = m.count;
  std::memset(p_, 0, sizeof(p_));
  std::memcpy(p_, m.words, static_cast<size_t>(n_) * 4);
  pInverse_ = InverseWord(p_[0]);
  // The constants of the last few moduli of this thread (a signature uses p and n in turn).
  struct Cached {
    int32_t n = 0;
    uint32_t p[kCompactWords] = {};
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
  // R mod p and R^2 mod p, R = 2^(32 n).
  FixedBigInteger r;
  r.SetZero();
  r.words[2 * n_] = 1;
  r.count = 2 * n_ + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(r2_);
  std::memcpy(r2_.w, r.words, static_cast<size_t>(n_) * 4);
  r.SetZero();
  r.words[n_] = 1;
  r.count = n_ + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(one_);
  std::memcpy(one_.w, r.words, static_cast<size_t>(n_) * 4);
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

void CompactField::Mul(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  const int32_t n = n_;
  uint32_t t[kCompactWords + 2] = {};
  for (int32_t i = 0; i < n; ++i) {
    uint64_t c = 0;
    const uint64_t bi = b.w[i];
    for (int32_t j = 0; j < n; ++j) {
      c += t[j] + a.w[j] * bi;
      t[j] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[n];
    t[n] = static_cast<uint32_t>(c);
    t[n + 1] = static_cast<uint32_t>(c >> 32);
    const uint64_t m = static_cast<uint32_t>(t[0] * pInverse_);
    c = (t[0] + m * p_[0]) >> 32;
    for (int32_t j = 1; j < n; ++j) {
      c += t[j] + m * p_[j];
      t[j - 1] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[n];
    t[n - 1] = static_cast<uint32_t>(c);
    t[n] = t[n + 1] + static_cast<uint32_t>(c >> 32);
  }
  FinalSubtract(t, t[n], p_, n, out.w);
}

void CompactField::Add(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  uint32_t s[kCompactWords];
  uint64_t c = 0;
  for (int32_t i = 0; i < n_; ++i) {
    c += static_cast<uint64_t>(a.w[i]) + b.w[i];
    s[i] = static_cast<uint32_t>(c);
    c >>= 32;
  }
  FinalSubtract(s, static_cast<uint32_t>(c), p_, n_, out.w);
}

void CompactField::Sub(const CompactElement& a, const CompactElement& b,
                       CompactElement& out) const {
  uint32_t d[kCompactWords];
  uint32_t borrow = 0;
  for (int32_t i = 0; i < n_; ++i) {
    const uint64_t x = static_cast<uint64_t>(a.w[i]) - b.w[i] - borrow;
    d[i] = static_cast<uint32_t>(x);
    borrow = static_cast<uint32_t>(x >> 63);
  }
  const uint32_t mask = ct::MaskFromBit<uint32_t>(borrow);
  uint64_t c = 0;
  for (int32_t i = 0; i < n_; ++i) {
    c += static_cast<uint64_t>(d[i]) + (p_[i] & mask);
    out.w[i] = static_cast<uint32_t>(c);
    c >>= 32;
  }
}

void CompactField::Invert(const CompactElement& a, CompactElement& out) const {
  // The exponent p - 2 is public: its bits may steer the loop.
  uint32_t e[kCompactWords];
  std::memcpy(e, p_, sizeof(e));
  uint32_t borrow = 2;
  for (int32_t i = 0; i < n_ && borrow; ++i) {
    const uint32_t before = e[i];
    e[i] -= borrow;
    borrow = before < borrow ? 1 : 0;
  }
  CompactElement r = one_, base = a;
  int32_t top = 32 * n_ - 1;
  while (top > 0 && !((e[top / 32] >> (top % 32)) & 1)) --top;
  for (int32_t bit = top; bit >= 0; --bit) {
    Sqr(r, r);
    if ((e[bit / 32] >> (bit % 32)) & 1) Mul(r, base, r);
  }
  out = r;
}

uint32_t CompactField::ZeroMask(const CompactElement& a) const {
  uint32_t any = 0;
  for (int32_t i = 0; i < n_; ++i) any |= a.w[i];
  return ct::MaskFromBit<uint32_t>(((any | (0u - any)) >> 31) ^ 1);
}

bool CompactField::Equal(const CompactElement& a, const CompactElement& b) const {
  uint32_t diff = 0;
  for (int32_t i = 0; i < n_; ++i) diff |= a.w[i] ^ b.w[i];
  return diff == 0;
}

void CompactField::ToMontgomery(const FixedBigInteger& a, CompactElement& out) const {
  CompactElement plain;
  Zero(plain);
  const int32_t words = a.count < n_ ? a.count : n_;
  if (words > 0) std::memcpy(plain.w, a.words, static_cast<size_t>(words) * 4);
  Mul(plain, r2_, out);
}

void CompactField::FromMontgomery(const CompactElement& a, FixedBigInteger& out) const {
  CompactElement unit, plain;
  Zero(unit);
  unit.w[0] = 1;
  Mul(a, unit, plain);
  out.SetZero();
  std::memcpy(out.words, plain.w, static_cast<size_t>(n_) * 4);
  out.count = n_;
}

}  // namespace tavrel
