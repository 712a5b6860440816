// What the SHA-1 and SHA-256 compressions with the x86 SHA extensions share: the per-function
// target (the rest of the library keeps its baseline instruction set) and the unrolled walk over
// the four-round quads of a block. For sha1_shani.cpp and sha256_shani.cpp only.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <utility>

#define SHA_NI_TARGET __attribute__((target("sha,sse4.1"), always_inline))

namespace tavrel::hashbytes {

// Message words 4J to 4J + 3 of a block, put into lane order by byteSwap.
template <int J>
SHA_NI_TARGET inline __m128i LoadQuadWords(const uint8_t* block, __m128i byteSwap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * J)),
                          byteSwap);
}

// Quad<J>(lanes, block, byteSwap) for J = 0, 1, ... in order, each one inlined.
template <template <int> class Quad, class Lanes, int... J>
SHA_NI_TARGET inline void RunQuads(Lanes& s, const uint8_t* block, __m128i byteSwap,
                                   std::integer_sequence<int, J...>) {
  (Quad<J>::Run(s, block, byteSwap), ...);
}

}  // namespace tavrel::hashbytes

#endif
