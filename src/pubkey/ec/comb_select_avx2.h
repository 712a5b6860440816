// The constant-time read of one entry from a row of the base-point comb on AVX2: every entry of
// the row is loaded and kept or dropped by a compare mask, two 32-byte lanes an entry, in place
// of the scalar masks of eight limbs.
#pragma once

#include <cstdint>

namespace tavrel {

// Whether this build carries the AVX2 select (x86 with GCC or clang).
bool CombSelectAvx2Built();

// For rows of count entries of 64 bytes (x then y, 32 bytes each: 256-bit fields): x and y of
// entry index - 1 (index 1 .. count), or zeros for index 0. Only on a processor with AVX2.
void CombSelect64Avx2(const void* row, uint32_t count, uint32_t index, void* x, void* y);

}  // namespace tavrel
