// Helpers of the code that handles secrets: all-ones masks the optimiser cannot see through,
// so a masked selection stays arithmetic instead of becoming a branch or a chosen address.
#pragma once

#include <cstdint>

namespace tavrel::ct {

template <class T>
inline T Barrier(T value) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(value));
#endif
  return value;
}

// All ones when bit (0 or 1) is 1, else zero.
template <class T = uint32_t>
inline T MaskFromBit(T bit) {
  return Barrier(static_cast<T>(0) - bit);
}

// Whether n bytes of a and b are equal, without an exit at the first difference.
inline bool EqualBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
  uint8_t diff = 0;
  for (int32_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return Barrier(static_cast<uint32_t>(diff)) == 0;
}

}  // namespace tavrel::ct
