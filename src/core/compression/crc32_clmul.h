// CRC-32 by carry-less multiplication (PCLMULQDQ): four 128-bit lanes folded 64 bytes at a
// time, then reduced to 32 bits with Barrett's method.
#pragma once

#include <cstdint>

namespace tavrel {

// Continues the running (inverted) state c over length bytes; length is at least 64 and a
// multiple of 16. Only call it when the processor has PCLMULQDQ and SSE4.1.
uint32_t Crc32FoldClmul(uint32_t c, const uint8_t* data, int64_t length);

}  // namespace tavrel
