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

}  // namespace tavrel::ct
