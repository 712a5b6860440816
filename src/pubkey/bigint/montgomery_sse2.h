// Montgomery rows for 32-bit limbs on SSE2 (the baseline of the 32-bit build): the two
// products of a limb pair, a[j] b[i] and m[j] q, by pmuludq in 64-bit lanes, whose sums of a
// product and two 32-bit addends cannot overflow, so the carries need no flags and the general
// registers (seven on i686) stay free for the addresses.
#pragma once

#include <cstdint>

namespace tavrel {

// Whether this build carries the rows (x86 with 32-bit limbs and SSE2 at compile time) and the
// portable code is not forced.
bool Sse2RowsUsable();

// t[0 .. n] = a b / R plus 0 or m (below 2m, t[n] the top bit) for n limbs of 32 bits; t is
// n + 2 limbs, overwritten.
void Sse2MontgomeryRows(const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t mInv,
                        uint32_t* t, int32_t n);

}  // namespace tavrel
