// The SSE2 rows of a Montgomery product for 32-bit limbs: operand scanning with the reduction
// in the same pass (q of a row from its first limb), both carries held in vector lanes. No
// branch or address depends on the values.
#include "pubkey/bigint/montgomery_sse2.h"

#include <cstring>

#include "platform/cpu_features.h"

#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#define TAVREL_SSE2_ROWS 1
#endif

namespace tavrel {

bool Sse2RowsUsable() {
#ifdef TAVREL_SSE2_ROWS
  return ActiveCpuFeatures().sse2;
#else
  return false;
#endif
}

#ifdef TAVREL_SSE2_ROWS

void Sse2MontgomeryRows(const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t mInv,
                        uint32_t* t, int32_t n) {
  std::memset(t, 0, static_cast<size_t>(n + 2) * sizeof(uint32_t));
  const __m128i low = _mm_set_epi32(0, 0, 0, -1);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t bi = b[i];
    const uint32_t q = (t[0] + a[0] * bi) * mInv;
    const __m128i vb = _mm_cvtsi32_si128(static_cast<int>(bi));
    const __m128i vq = _mm_cvtsi32_si128(static_cast<int>(q));
    __m128i c1 = _mm_setzero_si128(), c2 = _mm_setzero_si128();
    for (int32_t j = 0; j < n; ++j) {
      // x = a[j] bi + t[j] + c1, then y = m[j] q + (x mod 2^32) + c2; y mod 2^32 is limb j - 1
      // of (t + a bi + q m) / 2^32 (for j = 0 it is 0).
      __m128i x = _mm_mul_epu32(_mm_cvtsi32_si128(static_cast<int>(a[j])), vb);
      x = _mm_add_epi64(x, _mm_cvtsi32_si128(static_cast<int>(t[j])));
      x = _mm_add_epi64(x, c1);
      c1 = _mm_srli_epi64(x, 32);
      __m128i y = _mm_mul_epu32(_mm_cvtsi32_si128(static_cast<int>(m[j])), vq);
      y = _mm_add_epi64(y, _mm_and_si128(x, low));
      y = _mm_add_epi64(y, c2);
      c2 = _mm_srli_epi64(y, 32);
      if (j > 0) t[j - 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(y));
    }
    __m128i top = _mm_add_epi64(_mm_cvtsi32_si128(static_cast<int>(t[n])), c1);
    top = _mm_add_epi64(top, c2);
    t[n - 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(top));
    t[n] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(top, 32)));
  }
}

#else

void Sse2MontgomeryRows(const uint32_t*, const uint32_t*, const uint32_t*, uint32_t, uint32_t*,
                        int32_t) {}

#endif

}  // namespace tavrel
