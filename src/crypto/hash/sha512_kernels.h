// The SHA-512 compression kernels beside the portable one, chosen at run time by sha512.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel::sha512detail {

// The 80 round constants K.
const uint64_t* RoundConstants();

#if defined(__i386__) || defined(__x86_64__)
// The compression over 64-bit lanes of SSE2 registers (the 32-bit build's fast path); k: the 80
// round constants.
void CompressSse2(uint64_t* state, const uint8_t* data, std::size_t blocks, const uint64_t* k);
// The state as four (a, e)-style pairs, Sigma0 and Sigma1 in one chain of AVX2 per-lane shifts.
void CompressAvx2(uint64_t* state, const uint8_t* data, std::size_t blocks, const uint64_t* k);
#endif
#if defined(__x86_64__)
// Scalar rounds (BMI2) over a schedule computed in vector registers; needs AVX2 and BMI2.
void CompressScheduledScalar(uint64_t* state, const uint8_t* data, std::size_t blocks,
                             const uint64_t* k);
#endif

}  // namespace tavrel::sha512detail
