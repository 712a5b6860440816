// Byte masks of the padding checks that must not branch on decrypted data.
#pragma once

#include <cstdint>

#include "pubkey/constant_time.h"

namespace tavrel::ct {

// All ones when x is zero.
inline uint32_t IsZeroMask(uint32_t x) {
  return MaskFromBit<uint32_t>(((x | (0u - x)) >> 31) ^ 1u);
}
inline uint32_t EqualMask(uint32_t a, uint32_t b) {
  return IsZeroMask(a ^ b);
}
// All ones when a < b (both below 2^31).
inline uint32_t LessMask(uint32_t a, uint32_t b) {
  return MaskFromBit<uint32_t>((a - b) >> 31);
}
inline uint32_t Select(uint32_t mask, uint32_t a, uint32_t b) {
  return (a & mask) | (b & ~mask);
}

}  // namespace tavrel::ct
