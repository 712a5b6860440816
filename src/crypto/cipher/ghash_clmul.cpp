#include "crypto/cipher/ghash.h"
#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define TAVREL_CLMUL 1
#define TAVREL_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))
#endif

namespace tavrel::ghash_clmul {

#ifdef TAVREL_CLMUL

bool Available() {
  CpuFeatures f = ActiveCpuFeatures();
  return f.pclmulqdq && f.ssse3 && f.sse41;
}

namespace {

TAVREL_CLMUL_TARGET inline __m128i Reverse(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The 256-bit carry-less product of a and b added into (lo, hi).
TAVREL_CLMUL_TARGET inline void MulAdd(__m128i a, __m128i b, __m128i& lo, __m128i& mid, __m128i& hi) {
  lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, b, 0x00));
  hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, b, 0x11));
  mid = _mm_xor_si128(mid, _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10),
                                         _mm_clmulepi64_si128(a, b, 0x01)));
}

// The reduction modulo the GCM polynomial of the bit-reflected 256-bit product.
TAVREL_CLMUL_TARGET inline __m128i Reduce(__m128i lo, __m128i mid, __m128i hi) {
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  // Shift the 256-bit value left by one bit (the operands are bit-reflected).
  __m128i t7 = _mm_srli_epi32(lo, 31), t8 = _mm_srli_epi32(hi, 31);
  lo = _mm_slli_epi32(lo, 1);
  hi = _mm_slli_epi32(hi, 1);
  __m128i t9 = _mm_srli_si128(t7, 12);
  t8 = _mm_slli_si128(t8, 4);
  t7 = _mm_slli_si128(t7, 4);
  lo = _mm_or_si128(lo, t7);
  hi = _mm_or_si128(_mm_or_si128(hi, t8), t9);
  __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)),
                            _mm_slli_epi32(lo, 25));
  __m128i b = _mm_srli_si128(a, 4);
  a = _mm_slli_si128(a, 12);
  lo = _mm_xor_si128(lo, a);
  __m128i c = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)),
                            _mm_srli_epi32(lo, 7));
  c = _mm_xor_si128(c, b);
  lo = _mm_xor_si128(lo, c);
  return _mm_xor_si128(hi, lo);
}

TAVREL_CLMUL_TARGET inline __m128i Mul(__m128i a, __m128i b) {
  __m128i lo = _mm_setzero_si128(), mid = lo, hi = lo;
  MulAdd(a, b, lo, mid, hi);
  return Reduce(lo, mid, hi);
}

TAVREL_CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

TAVREL_CLMUL_TARGET void Powers(const uint8_t h[16], uint8_t powers[4][16]) {
  __m128i h1 = Reverse(Load(h));
  __m128i p = h1;
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(powers[i]), p);
    p = Mul(p, h1);
  }
}

TAVREL_CLMUL_TARGET void Multiply(const uint8_t powers[4][16], uint8_t x[16]) {
  __m128i r = Mul(Reverse(Load(x)), Load(powers[0]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), Reverse(r));
}

TAVREL_CLMUL_TARGET void UpdateBlocks(const uint8_t powers[4][16], uint8_t x[16],
                                      const uint8_t* data, size_t blocks) {
  const __m128i h1 = Load(powers[0]), h2 = Load(powers[1]), h3 = Load(powers[2]),
                h4 = Load(powers[3]);
  __m128i acc = Reverse(Load(x));
  // Four blocks per reduction: X = (X + C1) H^4 + C2 H^3 + C3 H^2 + C4 H.
  for (; blocks >= 4; blocks -= 4, data += 64) {
    __m128i lo = _mm_setzero_si128(), mid = lo, hi = lo;
    MulAdd(_mm_xor_si128(acc, Reverse(Load(data))), h4, lo, mid, hi);
    MulAdd(Reverse(Load(data + 16)), h3, lo, mid, hi);
    MulAdd(Reverse(Load(data + 32)), h2, lo, mid, hi);
    MulAdd(Reverse(Load(data + 48)), h1, lo, mid, hi);
    acc = Reduce(lo, mid, hi);
  }
  for (; blocks; --blocks, data += 16) acc = Mul(_mm_xor_si128(acc, Reverse(Load(data))), h1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), Reverse(acc));
}

#else

bool Available() { return false; }
void Powers(const uint8_t*, uint8_t (*)[16]) {}
void Multiply(const uint8_t (*)[16], uint8_t*) {}
void UpdateBlocks(const uint8_t (*)[16], uint8_t*, const uint8_t*, size_t) {}

#endif

}  // namespace tavrel::ghash_clmul
