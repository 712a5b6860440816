// CompactField: Montgomery arithmetic modulo an odd p of at most 17 words, on fixed arrays
// with no heap and no value-dependent branch or address: the working form of the point
// multiplications, which convert from and to FixedBigInteger only at their ends.
#pragma once

#include <cstdint>

#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

constexpr int32_t kCompactWords = 17;  // P-521

struct CompactElement {
  uint32_t w[kCompactWords];
};

class CompactField {
 public:
  // 0, or 0x5000 for a modulus wider than 17 words, 0x5001 for a zero or even one.
  int Init(const FixedBigInteger& p);
  int32_t Words() const { return n_; }

  // Montgomery form a R mod p (a must be below p) and back.
  void ToMontgomery(const FixedBigInteger& a, CompactElement& out) const;
  void FromMontgomery(const CompactElement& a, FixedBigInteger& out) const;
  void One(CompactElement& out) const { out = one_; }
  void Zero(CompactElement& out) const;

  void Mul(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  void Sqr(const CompactElement& a, CompactElement& out) const { Mul(a, a, out); }
  void Add(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  void Sub(const CompactElement& a, const CompactElement& b, CompactElement& out) const;
  // a^(p - 2): the inverse of a non-zero a, zero for zero.
  void Invert(const CompactElement& a, CompactElement& out) const;
  // All ones when a is zero, else zero (no branch).
  uint32_t ZeroMask(const CompactElement& a) const;
  bool IsZero(const CompactElement& a) const { return ZeroMask(a) != 0; }
  bool Equal(const CompactElement& a, const CompactElement& b) const;

 private:
  int32_t n_ = 0;
  uint32_t p_[kCompactWords] = {};
  uint32_t pInverse_ = 0;  // -1 / p mod 2^32
  CompactElement one_{}, r2_{};
};

}  // namespace tavrel
