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

// The blocks byte-reversed are the field elements of POLYVAL (RFC 8452), where a product comes
// out multiplied by x^-128. GHASH by H is POLYVAL by H times x, so the powers are of that value
// and no product needs the one-bit shift of the reflected order.

// The reduction of the 256-bit product (lo, mid, hi) with the x^-128 factor: two folds of 64
// bits by the reflected polynomial.
TAVREL_CLMUL_TARGET inline __m128i Reduce(__m128i lo, __m128i mid, __m128i hi) {
  const __m128i poly = _mm_set_epi64x(static_cast<long long>(0xC200000000000000ull), 1);
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  lo = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), _mm_clmulepi64_si128(lo, poly, 0x10));
  lo = _mm_xor_si128(_mm_shuffle_epi32(lo, 0x4E), _mm_clmulepi64_si128(lo, poly, 0x10));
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

// v times x in POLYVAL's field: a one-bit left shift of the 128-bit value, reduced.
TAVREL_CLMUL_TARGET inline __m128i TimesX(__m128i v) {
  const __m128i carries = _mm_srli_epi64(v, 63);  // the top bit of each half
  __m128i shifted = _mm_or_si128(_mm_slli_epi64(v, 1), _mm_slli_si128(carries, 8));
  // The bit shifted out of the top adds the polynomial x^128 = x^127 + x^126 + x^121 + 1.
  const __m128i top = _mm_shuffle_epi32(_mm_sub_epi64(_mm_setzero_si128(), carries), 0xEE);
  const __m128i poly = _mm_set_epi64x(static_cast<long long>(0xC200000000000000ull), 1);
  return _mm_xor_si128(shifted, _mm_and_si128(top, poly));
}

}  // namespace

TAVREL_CLMUL_TARGET void Powers(const uint8_t h[16], uint8_t powers[8][16]) {
  const __m128i h1 = TimesX(Reverse(Load(h)));
  __m128i p = h1;
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(powers[i]), p);
    p = Mul(p, h1);
  }
}

TAVREL_CLMUL_TARGET void Multiply(const uint8_t powers[8][16], uint8_t x[16]) {
  __m128i r = Mul(Reverse(Load(x)), Load(powers[0]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), Reverse(r));
}

TAVREL_CLMUL_TARGET void UpdateBlocks(const uint8_t powers[8][16], uint8_t x[16],
                                      const uint8_t* data, size_t blocks) {
  __m128i h[8];
  for (int i = 0; i < 8; ++i) h[i] = Load(powers[i]);
  __m128i acc = Reverse(Load(x));
  // Eight blocks per reduction: X = (X + C1) H^8 + C2 H^7 + ... + C8 H.
  for (; blocks >= 8; blocks -= 8, data += 128) {
    __m128i lo = _mm_setzero_si128(), mid = lo, hi = lo;
    MulAdd(_mm_xor_si128(acc, Reverse(Load(data))), h[7], lo, mid, hi);
    for (int i = 1; i < 8; ++i) MulAdd(Reverse(Load(data + 16 * i)), h[7 - i], lo, mid, hi);
    acc = Reduce(lo, mid, hi);
  }
  for (; blocks; --blocks, data += 16) acc = Mul(_mm_xor_si128(acc, Reverse(Load(data))), h[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), Reverse(acc));
}

#else

bool Available() { return false; }
void Powers(const uint8_t*, uint8_t (*)[16]) {}
void Multiply(const uint8_t (*)[16], uint8_t*) {}
void UpdateBlocks(const uint8_t (*)[16], uint8_t*, const uint8_t*, size_t) {}

#endif

}  // namespace tavrel::ghash_clmul
