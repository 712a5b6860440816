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

#if defined(__x86_64__) && defined(__SIZEOF_INT128__) && (defined(__GNUC__) || defined(__clang__))
// P-256's p for the assembly below (sub and and take memory operands).
alignas(32) inline constexpr Limb kP256Asm[4] = {0xffffffffffffffffu, 0x00000000ffffffffu, 0,
                                                 0xffffffff00000001u};

// a + b mod p on one carry chain and a masked subtraction (cmov): the compiler's 128-bit
// version of the same steps costs about twice the instructions. Plain x86-64, no dispatch. Both
// statements are volatile: their result leaves through memory, and a compiler may drop a
// statement whose register outputs nobody reads.
__attribute__((always_inline)) inline void AddP256(const Limb* a, const Limb* b, Limb* out) {
  Limb s0, s1, s2, s3, t0, t1, t2, t3, top;
  __asm__ volatile(
      "mov 0(%[a]), %[s0]\n\t"
      "mov 8(%[a]), %[s1]\n\t"
      "mov 16(%[a]), %[s2]\n\t"
      "mov 24(%[a]), %[s3]\n\t"
      "xor %k[top], %k[top]\n\t"
      "add 0(%[b]), %[s0]\n\t"
      "adc 8(%[b]), %[s1]\n\t"
      "adc 16(%[b]), %[s2]\n\t"
      "adc 24(%[b]), %[s3]\n\t"
      "adc $0, %[top]\n\t"
      "mov %[s0], %[t0]\n\t"
      "mov %[s1], %[t1]\n\t"
      "mov %[s2], %[t2]\n\t"
      "mov %[s3], %[t3]\n\t"
      "sub 0+%[p], %[t0]\n\t"
      "sbb 8+%[p], %[t1]\n\t"
      "sbb $0, %[t2]\n\t"
      "sbb 24+%[p], %[t3]\n\t"
      "sbb $0, %[top]\n\t"
      "cmovc %[s0], %[t0]\n\t"
      "cmovc %[s1], %[t1]\n\t"
      "cmovc %[s2], %[t2]\n\t"
      "cmovc %[s3], %[t3]\n\t"
      "mov %[t0], 0(%[out])\n\t"
      "mov %[t1], 8(%[out])\n\t"
      "mov %[t2], 16(%[out])\n\t"
      "mov %[t3], 24(%[out])\n\t"
      : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [t0] "=&r"(t0),
        [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [top] "=&r"(top)
      : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p] "m"(kP256Asm)
      : "cc", "memory");
}

// a - b mod p: the borrow as a mask, and p masked by it added back (no branch, no cmov).
__attribute__((always_inline)) inline void SubP256(const Limb* a, const Limb* b, Limb* out) {
  Limb d0, d1, d2, d3, mask, m1, m3;
  __asm__ volatile(
      "mov 0(%[a]), %[d0]\n\t"
      "mov 8(%[a]), %[d1]\n\t"
      "mov 16(%[a]), %[d2]\n\t"
      "mov 24(%[a]), %[d3]\n\t"
      "sub 0(%[b]), %[d0]\n\t"
      "sbb 8(%[b]), %[d1]\n\t"
      "sbb 16(%[b]), %[d2]\n\t"
      "sbb 24(%[b]), %[d3]\n\t"
      "sbb %[mask], %[mask]\n\t"
      "mov %[mask], %[m1]\n\t"
      "shr $32, %[m1]\n\t"
      "mov %[mask], %[m3]\n\t"
      "and 24+%[p], %[m3]\n\t"
      "add %[mask], %[d0]\n\t"
      "adc %[m1], %[d1]\n\t"
      "adc $0, %[d2]\n\t"
      "adc %[m3], %[d3]\n\t"
      "mov %[d0], 0(%[out])\n\t"
      "mov %[d1], 8(%[out])\n\t"
      "mov %[d2], 16(%[out])\n\t"
      "mov %[d3], 24(%[out])\n\t"
      : [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [mask] "=&r"(mask),
        [m1] "=&r"(m1), [m3] "=&r"(m3)
      : [a] "r"(a), [b] "r"(b), [out] "r"(out), [p] "m"(kP256Asm)
      : "cc", "memory");
}
#else
__attribute__((always_inline)) inline void AddP256(const Limb* a, const Limb* b, Limb* out) {
  ModAdd<kP256Limbs>(a, b, kP256, kP256Limbs, out);
}
__attribute__((always_inline)) inline void SubP256(const Limb* a, const Limb* b, Limb* out) {
  ModSub<kP256Limbs>(a, b, kP256, kP256Limbs, out);
}
#endif

}  // namespace tavrel::compact
