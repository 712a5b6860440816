// The AVX2 comb select: the index compared with a counter in every 32-bit lane (vpcmpeqd), so
// neither a branch nor an address depends on it.
#include "pubkey/ec/comb_select_avx2.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVREL_COMB_SELECT_AVX2 1
#endif

namespace tavrel {

#ifdef TAVREL_COMB_SELECT_AVX2

bool CombSelectAvx2Built() {
  return true;
}

__attribute__((target("avx2"))) void CombSelect64Avx2(const void* row, uint32_t count,
                                                      uint32_t index, void* x, void* y) {
  const __m256i* entries = static_cast<const __m256i*>(row);
  const __m256i want = _mm256_set1_epi32(static_cast<int>(index));
  const __m256i one = _mm256_set1_epi32(1);
  __m256i counter = one;
  __m256i ax = _mm256_setzero_si256(), ay = _mm256_setzero_si256();
  for (uint32_t i = 0; i < count; ++i) {
    const __m256i mask = _mm256_cmpeq_epi32(counter, want);
    counter = _mm256_add_epi32(counter, one);
    ax = _mm256_or_si256(ax, _mm256_and_si256(_mm256_loadu_si256(entries + 2 * i), mask));
    ay = _mm256_or_si256(ay, _mm256_and_si256(_mm256_loadu_si256(entries + 2 * i + 1), mask));
  }
  _mm256_storeu_si256(static_cast<__m256i*>(x), ax);
  _mm256_storeu_si256(static_cast<__m256i*>(y), ay);
}

#else

bool CombSelectAvx2Built() {
  return false;
}

void CombSelect64Avx2(const void*, uint32_t, uint32_t, void*, void*) {}

#endif

}  // namespace tavrel
