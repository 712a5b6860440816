// The Keccak-f[1600] permutation of FIPS 202 on 25 lanes of 64 bits (lane x + 5y).
#pragma once

#include <cstdint>

namespace tavrel {

void KeccakF1600(uint64_t lanes[25]);

}  // namespace tavrel
