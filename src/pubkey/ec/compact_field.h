// CompactField: Montgomery arithmetic modulo an odd p of at most 17 words, on fixed arrays
// with no heap and no value-dependent branch or address: the working form of the point
// multiplications, which convert from and to FixedBigInteger only at their ends.
#pragma once

#include <cstdint>

#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

// 64-bit limbs where the compiler has a 128-bit product, else 32-bit ones.
#if defined(__SIZEOF_INT128__)
using CompactLimb = uint64_t;
using CompactWide = unsigned __int128;
#else
using CompactLimb = uint32_t;
using CompactWide = uint64_t;
#endif
constexpr int32_t kLimbBits = static_cast<int32_t>(sizeof(CompactLimb) * 8);
constexpr int32_t kWordsPerLimb = kLimbBits / 32;
constexpr int32_t kCompactWords = 17;  // P-521, in 32-bit words
constexpr int32_t kCompactLimbs = (kCompactWords + kWordsPerLimb - 1) / kWordsPerLimb;

struct CompactElement {
  CompactLimb w[kCompactLimbs];
};

}  // namespace tavrel

#include "pubkey/ec/compact_field_kernels.h"

namespace tavrel {

class CompactField {
 public:
  // 0, or 0x5000 for a modulus wider than 17 words, 0x5001 for a zero or even one.
  int Init(const FixedBigInteger& p);
  int32_t Limbs() const { return n_; }

  // Montgomery form a R mod p (a must be below p) and back.
  void ToMontgomery(const FixedBigInteger& a, CompactElement& out) const;
  void FromMontgomery(const CompactElement& a, FixedBigInteger& out) const;
  void One(CompactElement& out) const { out = one_; }
  void Zero(CompactElement& out) const;

  __attribute__((always_inline)) void Mul(const CompactElement& a, const CompactElement& b,
                                          CompactElement& out) const {
    if (fixed_ == kFixedP256) return MulP256(a, b, out);
    MulGeneric(a, b, out);
  }
  __attribute__((always_inline)) void Sqr(const CompactElement& a, CompactElement& out) const {
    if (fixed_ == kFixedP256) return SqrP256(a, out);
    Mul(a, a, out);
  }
  __attribute__((always_inline)) void Add(const CompactElement& a, const CompactElement& b,
                                          CompactElement& out) const {
    if (fixed_ == kFixedP256) return compact::AddP256(a.w, b.w, out.w);
    AddGeneric(a, b, out);
  }
  __attribute__((always_inline)) void Sub(const CompactElement& a, const CompactElement& b,
                                          CompactElement& out) const {
    if (fixed_ == kFixedP256) return compact::SubP256(a.w, b.w, out.w);
    SubGeneric(a, b, out);
  }
  // a^(p - 2): the inverse of a non-zero a, zero for zero.
  void Invert(const CompactElement& a, CompactElement& out) const;
  // All ones when a is zero, else zero (no branch).
  CompactLimb ZeroMask(const CompactElement& a) const;
  bool IsZero(const CompactElement& a) const { return ZeroMask(a) != 0; }
  bool Equal(const CompactElement& a, const CompactElement& b) const;

 private:
  // Out of line, so that the point formulas stay small enough for the instruction cache while
  // the kernels inside are unrolled and specialized.
  void MulP256(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  void SqrP256(const CompactElement& a, CompactElement& out) const;
  void MulGeneric(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  // a^(p - 2) for P-256's p by its addition chain (255 squarings, 12 products).
  void InvertP256(const CompactElement& a, CompactElement& out) const;
  void AddGeneric(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  void SubGeneric(const CompactElement& a, const CompactElement& b, CompactElement& out) const;

  int32_t n_ = 0;  // limbs
  int32_t words_ = 0;
  CompactLimb p_[kCompactLimbs] = {};
  CompactLimb pInverse_ = 0;  // -1 / p mod 2^kLimbBits
  // A modulus the kernels know as a constant (P-256's p and n).
  enum FixedModulus : int32_t { kNoFixedModulus, kFixedP256, kFixedN256 };
  FixedModulus fixed_ = kNoFixedModulus;
  // P-256's p and n on the MULX/ADX kernels (asked at each Init, so forcing the portable code
  // takes effect with the next operation).
  bool mulx_ = false;
  CompactElement one_{}, r2_{};
};

}  // namespace tavrel
