// Whole ChaCha20 keystream blocks XORed into data, several blocks at once with SSSE3, AVX2 or AVX-512 where
// the processor has them, one at a time otherwise. The state's counter advances by the blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

namespace chacha20_portable {
// Keystream blocks into out, advancing the counter (word 12, carrying into 13 when wide).
void Blocks(uint32_t state[16], uint8_t* out, size_t blocks, bool wideCounter);
}  // namespace chacha20_portable

namespace chacha20_simd {
void XorBlocks(uint32_t state[16], const uint8_t* in, uint8_t* out, size_t blocks,
               bool wideCounter);
}  // namespace chacha20_simd

}  // namespace tavrel
