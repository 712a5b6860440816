// Montgomery rows for x86-64 processors with MULX, ADCX and ADOX: the product of a limb and a
// number added in with two independent carry chains (one for the low halves of the products,
// one for the high halves), so the additions of a row run without waiting on each other.
#pragma once

#include <cstdint>

#include "pubkey/bigint/montgomery.h"

namespace tavrel {

// Whether this build carries the rows (x86-64 with 64-bit limbs) and the processor runs them
// (and the portable code is not forced).
bool MulxRowsUsable();

// The rows work on w[0 .. n + 1] for n limbs, n a multiple of 4 and at least 4, with w[-1]
// writable scratch.
// w += a * bi (w[n + 1] takes the last carry).
void MulxAddRow(MontLimb* w, const MontLimb* a, MontLimb bi, int32_t n);
// w = (w + q m) / 2^64 with q = w[0] * mInv, so that w[0] + q m[0] is 0 mod 2^64; w[n + 1]
// becomes 0.
void MulxReduceRow(MontLimb* w, const MontLimb* m, MontLimb mInv, int32_t n);

// w[0 .. length + 1] += a * bi for a row of 1 to 32 limbs (the cross products of squares up to
// 32 limbs), with no limbs beyond the row read or written.
void MulxAddRowExact(MontLimb* w, const MontLimb* a, MontLimb bi, int32_t length);

// w = 2 w + the squares a[i]^2 at limb 2i, for w the 2n limbs of the cross products of a:
// true for the lengths it has (16, 24 and 32 limbs), else false with w untouched.
bool MulxDoubleAddSquares(MontLimb* w, const MontLimb* a, int32_t n);

// out = t - m and w += h for n of 16, 24 or 32 limbs by single carry chains, with the borrow
// or carry out; false for other lengths, with nothing done.
bool MulxSubtract(MontLimb* out, const MontLimb* t, const MontLimb* m, int32_t n, MontLimb& borrow);
bool MulxAdd(MontLimb* w, const MontLimb* h, int32_t n, MontLimb& carry);

}  // namespace tavrel
