// All-ones-or-zero masks of the record checks, decided without a branch.
#pragma once

#include <cstdint>

#include "pubkey/constant_time.h"

namespace tavrel::recordmask {

// All ones when a < b (both below 2^31), else zero.
inline uint32_t Less(uint32_t a, uint32_t b) {
  return ct::Barrier(static_cast<uint32_t>(0) - ((a - b) >> 31));
}

// All ones when a == b, else zero.
inline uint32_t Equal(uint32_t a, uint32_t b) {
  const uint32_t d = a ^ b;
  return ct::Barrier(static_cast<uint32_t>(0) - (((d - 1) & ~d) >> 31));
}

}  // namespace tavrel::recordmask
