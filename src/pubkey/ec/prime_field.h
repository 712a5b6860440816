// Arithmetic modulo an odd prime p on FixedBigInteger field elements.
//
// An element has exactly p's word count (words above it zero). Every operation but FpDiv runs
// the same instructions and memory accesses whatever the values of the elements (only p and
// its size steer them), so secrets may pass through them; FpDiv is for public values.
#pragma once

#include <cstdint>

#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

// Reductions of a double-length product.
constexpr uint32_t kReductionGeneric = 0x6100;
constexpr uint32_t kReductionP256 = 0x6103;
constexpr uint32_t kReductionP384 = 0x6104;
constexpr uint32_t kReductionP521 = 0x6105;

void FieldZero(const FixedBigInteger& p, FixedBigInteger& out);
void FieldOne(const FixedBigInteger& p, FixedBigInteger& out);
void FieldSmall(uint32_t value, const FixedBigInteger& p, FixedBigInteger& out);
bool FieldIsZero(const FixedBigInteger& a, const FixedBigInteger& p);
bool FieldIsOne(const FixedBigInteger& a, const FixedBigInteger& p);
// 1 when a > b, 0 when equal, -1 when a < b.
int FieldCompare(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p);

void FpAdd(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
           FixedBigInteger& out);
void FpSub(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
           FixedBigInteger& out);
void FpHalve(const FixedBigInteger& a, const FixedBigInteger& p, FixedBigInteger& out);
// a / b; 0x5001 for b zero modulo p or a modulus that is zero or even. Public values only.
int FpDiv(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
          FixedBigInteger& out);
// 1 / b as b^(p - 2); 0x5001 for b zero or a modulus that is zero or even.
int FpInverse(const FixedBigInteger& b, const FixedBigInteger& p, FixedBigInteger& out);
// a b mod p and a^2 mod p; the scratch numbers are the caller's working room.
int FpMul(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
          FixedBigInteger& scratch1, FixedBigInteger& scratch2, uint32_t reductionId,
          FixedBigInteger& out);
int FpSqr(const FixedBigInteger& a, const FixedBigInteger& p, FixedBigInteger& scratch1,
          FixedBigInteger& scratch2, uint32_t reductionId, FixedBigInteger& out);
// A product of at most twice p's words reduced by the reduction id (any id not listed above
// reduces generically), padded to p's count.
int FpReduce(const FixedBigInteger& t, const FixedBigInteger& p, FixedBigInteger& scratch1,
             FixedBigInteger& scratch2, uint32_t reductionId, FixedBigInteger& out);
// A root r with r^2 = a when found is 1; p = 3 (mod 4) or p = 5 (mod 8), else 0x5001.
int FpSqrt(const FixedBigInteger& a, const FixedBigInteger& p, uint32_t reductionId, int32_t& found,
           FixedBigInteger& out);

}  // namespace tavrel
