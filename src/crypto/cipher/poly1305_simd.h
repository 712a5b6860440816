// Poly1305 over 26-bit limbs in the 64-bit lanes of vector registers, with 32 x 32-bit products
// (pmuludq): two blocks per step on SSE2, four on AVX2. The fast path of the 32-bit build, which
// has no 64 x 64-bit products, and of the native build where AVX2 is there. For poly1305.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel::poly1305_simd {

#if defined(__i386__) || defined(__x86_64__)
// h (five 26-bit limbs, carried) absorbs an even number (at least 2) of 16-byte blocks with the
// key limbs r and the limbs r2 of r^2; hibit is 1 << 24 for whole blocks. h comes back carried.
void BlocksSse2(uint32_t h[5], const uint32_t r[5], const uint32_t r2[5], const uint8_t* m,
                size_t blocks, uint32_t hibit);
// The same compiled for AVX (three-operand forms).
void BlocksAvx(uint32_t h[5], const uint32_t r[5], const uint32_t r2[5], const uint8_t* m,
               size_t blocks, uint32_t hibit);
// Four blocks per step on AVX2 lanes: blocks a multiple of 4 (at least 4); powers holds the limbs
// of r, r^2, r^3 and r^4.
void BlocksAvx2(uint32_t h[5], const uint32_t powers[4][5], const uint8_t* m, size_t blocks,
                uint32_t hibit);
#endif

}  // namespace tavrel::poly1305_simd
