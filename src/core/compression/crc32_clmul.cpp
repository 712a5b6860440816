/*
 * Folds the input into four 128-bit lanes, joins them into one and reduces that to the 32-bit
 * running state; on processors other than x86 the function does no work.
 */
#include "core/compression/crc32_clmul.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>

namespace tavrel {
namespace {

// Folding constants of the reflected polynomial 0xEDB88320: x^(4*128+32), x^(4*128-32) mod P,
// x^(128+32), x^(128-32), x^64 mod P, then P and the Barrett quotient mu.
alignas(16) constexpr uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124, 0};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

#define TAVREL_CLMUL __attribute__((target("pclmul,sse4.1")))

// Carries a lane forward over the data: its low half is multiplied by the first constant, its high
// half by the second, and the next block is XORed in. The constants fix the distance, so kFold4
// fits only 64-byte steps and kFold1 only 16-byte steps.
TAVREL_CLMUL inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

TAVREL_CLMUL inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

TAVREL_CLMUL uint32_t Crc32FoldClmul(uint32_t c, const uint8_t* data, int64_t length) {
  // The state is XORed into the first four bytes of data, which makes the result continue from
  // whatever was processed before.
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  length -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  while (length >= 64) {
    x1 = Fold(x1, k, Load(data));
    x2 = Fold(x2, k, Load(data + 16));
    x3 = Fold(x3, k, Load(data + 32));
    x4 = Fold(x4, k, Load(data + 48));
    data += 64;
    length -= 64;
  }

  // Four lanes into one, then the remaining 16-byte blocks.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  // With 208 bytes, 64 are loaded at the start, the four-lane loop runs twice and this loop takes
  // the last 16.
  while (length >= 16) {
    x1 = Fold(x1, k, Load(data));
    data += 16;
    length -= 16;
  }

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // Needs the second kFold1 constant, which is still in k from the loop above.
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // The reduction leaves its result in bits 32 to 63, hence element 1.
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace tavrel

#else

namespace tavrel {
// Gives Crc32Update something to link against; it reads no data and returns the state unchanged.
uint32_t Crc32FoldClmul(uint32_t c, const uint8_t*, int64_t) {
  return c;
}
}  // namespace tavrel

#endif
