// The Keccak-f[1600] permutation of FIPS 202 on 25 lanes of 64 bits (lane x + 5y).
#pragma once

#include <cstdint>

namespace tavrel {

void KeccakF1600(uint64_t lanes[25]);
// Four independent states at once, lanes[i][s] being lane i of state s (AVX2 where the
// processor has it).
void KeccakF1600Times4(uint64_t lanes[25][4]);

}  // namespace tavrel
