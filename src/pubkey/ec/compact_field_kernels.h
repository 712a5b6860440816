// The limb kernels of CompactField: CIOS Montgomery multiplication, modular addition and
// subtraction with masked corrections, over a limb count fixed at compile time where it is
// known, and with P-256's p as a constant. Inline so that the point formulas get them unrolled.
#pragma once

#include <cstdint>

#include "pubkey/constant_time.h"

namespace tavrel::compact {

using Limb = CompactLimb;
using Wide = CompactWide;

// p of P-256, whose lowest limb is all ones, so that -1 / p is 1 for every limb size.
#if defined(__SIZEOF_INT128__)
constexpr Limb kP256[kCompactLimbs] = {0xffffffffffffffffu, 0x00000000ffffffffu, 0,
                                       0xffffffff00000001u};
#else
constexpr Limb kP256[kCompactLimbs] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0,
                                       0,           0,           1,           0xffffffffu};
#endif
constexpr int32_t kP256Limbs = 8 / kWordsPerLimb;

// n of P-256: the scalar arithmetic of signing and verification.
#if defined(__SIZEOF_INT128__)
constexpr Limb kN256[kCompactLimbs] = {0xf3b9cac2fc632551u, 0xbce6faada7179e84u,
                                       0xffffffffffffffffu, 0xffffffff00000000u};
#else
constexpr Limb kN256[kCompactLimbs] = {0xfc632551u, 0xf3b9cac2u, 0xa7179e84u, 0xbce6faadu,
                                       0xffffffffu, 0xffffffffu, 0,           0xffffffffu};
#endif

// -1 / p0 modulo 2^kLimbBits for an odd p0 (Newton: 3 correct bits, doubling each step).
constexpr Limb InverseLimb(Limb p0) {
  Limb x = p0;
  for (int i = 0; i < 6; ++i) x *= 2 - p0 * x;
  return static_cast<Limb>(0) - x;
}

// out = t - p when t (with carry) >= p, else t; n limbs.
__attribute__((always_inline)) inline void FinalSubtract(const Limb* t, Limb carry, const Limb* p,
                                                         int32_t n, Limb* out) {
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

// CIOS over n limbs; a fixed N lets the compiler unroll the loops of the common sizes, and a
// constant modulus (P-256) lets it fold the products by p's limbs.
template <int32_t N>
__attribute__((always_inline)) inline void MontgomeryMul(const Limb* a, const Limb* b,
                                                         const Limb* p, Limb pInverse,
                                                         int32_t count, Limb* out) {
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

__attribute__((always_inline)) inline void MulP256(const Limb* a, const Limb* b, Limb* out) {
  MontgomeryMul<kP256Limbs>(a, b, kP256, 1, kP256Limbs, out);
}

__attribute__((always_inline)) inline void MulN256(const Limb* a, const Limb* b, Limb* out) {
  constexpr Limb kInverse = InverseLimb(kN256[0]);
  MontgomeryMul<kP256Limbs>(a, b, kN256, kInverse, kP256Limbs, out);
}

// a + b and a - b modulo p over N limbs (N 0: n at run time).
template <int32_t N>
__attribute__((always_inline)) inline void ModAdd(const Limb* a, const Limb* b, const Limb* p,
                                                  int32_t count, Limb* out) {
  const int32_t n = N > 0 ? N : count;
  Limb s[kCompactLimbs];
  Wide c = 0;
  for (int32_t i = 0; i < n; ++i) {
    c += static_cast<Wide>(a[i]) + b[i];
    s[i] = static_cast<Limb>(c);
    c >>= kLimbBits;
  }
  FinalSubtract(s, static_cast<Limb>(c), p, n, out);
}

template <int32_t N>
__attribute__((always_inline)) inline void ModSub(const Limb* a, const Limb* b, const Limb* p,
                                                  int32_t count, Limb* out) {
  const int32_t n = N > 0 ? N : count;
  Limb d[kCompactLimbs];
  Limb borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Wide x = static_cast<Wide>(a[i]) - b[i] - borrow;
    d[i] = static_cast<Limb>(x);
    borrow = static_cast<Limb>(x >> (2 * kLimbBits - 1));
  }
  const Limb mask = ct::MaskFromBit<Limb>(borrow);
  Wide c = 0;
  for (int32_t i = 0; i < n; ++i) {
    c += static_cast<Wide>(d[i]) + (p[i] & mask);
    out[i] = static_cast<Limb>(c);
    c >>= kLimbBits;
  }
}

}  // namespace tavrel::compact
