// Two independent Poly1305 accumulators, over the even and the odd blocks, each multiplied by
// r^2 per step; at the end the even one is multiplied by r^2 and the odd one by r, and their sum
// is the single accumulator's value.
#include "crypto/cipher/poly1305_simd.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace tavrel::poly1305_simd {

namespace {

using V = __m128i;

#define TAVREL_POLY_INLINE __attribute__((always_inline)) inline

TAVREL_POLY_INLINE V Pair(uint32_t lane0, uint32_t lane1) {
  return _mm_set_epi32(0, static_cast<int>(lane1), 0, static_cast<int>(lane0));
}

// The limbs of two blocks, one per lane.
TAVREL_POLY_INLINE void LoadPair(const uint8_t* m, V hibit, V limb[5]) {
  const V mask = _mm_set_epi32(0, 0x3FFFFFF, 0, 0x3FFFFFF);
  const V a = _mm_loadu_si128(reinterpret_cast<const V*>(m));
  const V b = _mm_loadu_si128(reinterpret_cast<const V*>(m + 16));
  const V lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpackhi_epi64(a, b);
  limb[0] = _mm_and_si128(lo, mask);
  limb[1] = _mm_and_si128(_mm_srli_epi64(lo, 26), mask);
  limb[2] = _mm_and_si128(_mm_or_si128(_mm_srli_epi64(lo, 52), _mm_slli_epi64(hi, 12)), mask);
  limb[3] = _mm_and_si128(_mm_srli_epi64(hi, 14), mask);
  limb[4] = _mm_or_si128(_mm_srli_epi64(hi, 40), hibit);
}

// h = h * r modulo 2^130 - 5 in each lane (s = 5 r), carried back to about 26 bits a limb.
TAVREL_POLY_INLINE void MulMod(V h[5], const V r[5], const V s[5]) {
  const V mask = _mm_set_epi32(0, 0x3FFFFFF, 0, 0x3FFFFFF);
  auto mul = _mm_mul_epu32;
  auto add = _mm_add_epi64;
  V d0 = add(add(add(mul(h[0], r[0]), mul(h[1], s[4])), add(mul(h[2], s[3]), mul(h[3], s[2]))),
             mul(h[4], s[1]));
  V d1 = add(add(add(mul(h[0], r[1]), mul(h[1], r[0])), add(mul(h[2], s[4]), mul(h[3], s[3]))),
             mul(h[4], s[2]));
  V d2 = add(add(add(mul(h[0], r[2]), mul(h[1], r[1])), add(mul(h[2], r[0]), mul(h[3], s[4]))),
             mul(h[4], s[3]));
  V d3 = add(add(add(mul(h[0], r[3]), mul(h[1], r[2])), add(mul(h[2], r[1]), mul(h[3], r[0]))),
             mul(h[4], s[4]));
  V d4 = add(add(add(mul(h[0], r[4]), mul(h[1], r[3])), add(mul(h[2], r[2]), mul(h[3], r[1]))),
             mul(h[4], r[0]));
  V c = _mm_srli_epi64(d0, 26);
  h[0] = _mm_and_si128(d0, mask);
  d1 = add(d1, c), c = _mm_srli_epi64(d1, 26), h[1] = _mm_and_si128(d1, mask);
  d2 = add(d2, c), c = _mm_srli_epi64(d2, 26), h[2] = _mm_and_si128(d2, mask);
  d3 = add(d3, c), c = _mm_srli_epi64(d3, 26), h[3] = _mm_and_si128(d3, mask);
  d4 = add(d4, c), c = _mm_srli_epi64(d4, 26), h[4] = _mm_and_si128(d4, mask);
  h[0] = add(h[0], add(c, _mm_slli_epi64(c, 2)));
  c = _mm_srli_epi64(h[0], 26), h[0] = _mm_and_si128(h[0], mask);
  h[1] = add(h[1], c);
}

TAVREL_POLY_INLINE void Multipliers(const uint32_t lane0[5], const uint32_t lane1[5], V r[5],
                                    V s[5]) {
  for (int i = 0; i < 5; ++i) {
    r[i] = Pair(lane0[i], lane1[i]);
    s[i] = _mm_add_epi64(r[i], _mm_slli_epi64(r[i], 2));
  }
}

// The lanes' sum (limbs of up to 29 bits) carried into h.
TAVREL_POLY_INLINE void CarrySum(uint32_t sum[5], uint32_t h[5]) {
  uint32_t c = sum[0] >> 26;
  h[0] = sum[0] & 0x3FFFFFF;
  sum[1] += c, c = sum[1] >> 26, h[1] = sum[1] & 0x3FFFFFF;
  sum[2] += c, c = sum[2] >> 26, h[2] = sum[2] & 0x3FFFFFF;
  sum[3] += c, c = sum[3] >> 26, h[3] = sum[3] & 0x3FFFFFF;
  sum[4] += c, c = sum[4] >> 26, h[4] = sum[4] & 0x3FFFFFF;
  h[0] += c * 5, c = h[0] >> 26, h[0] &= 0x3FFFFFF;
  h[1] += c;
}

TAVREL_POLY_INLINE void Blocks(uint32_t h[5], const uint32_t r[5], const uint32_t r2[5],
                               const uint8_t* m, size_t blocks, uint32_t hibit) {
  const V high = Pair(hibit, hibit);
  V acc[5], msg[5], rr[5], ss[5];
  LoadPair(m, high, msg);
  for (int i = 0; i < 5; ++i) acc[i] = _mm_add_epi64(Pair(h[i], 0), msg[i]);
  Multipliers(r2, r2, rr, ss);
  for (blocks -= 2, m += 32; blocks >= 2; blocks -= 2, m += 32) {
    MulMod(acc, rr, ss);
    LoadPair(m, high, msg);
    for (int i = 0; i < 5; ++i) acc[i] = _mm_add_epi64(acc[i], msg[i]);
  }
  Multipliers(r2, r, rr, ss);
  MulMod(acc, rr, ss);
  // The two lanes summed, then carried once more.
  uint32_t sum[5];
  for (int i = 0; i < 5; ++i) {
    const V both = _mm_add_epi64(acc[i], _mm_unpackhi_epi64(acc[i], acc[i]));
    sum[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(both));
  }
  CarrySum(sum, h);
}

// ---- four lanes (AVX2): accumulators over the blocks 4i, 4i + 1, 4i + 2 and 4i + 3, each
// multiplied by r^4 per step and at the end by r^4, r^3, r^2 and r.

#define TAVREL_POLY_AVX2 __attribute__((target("avx2"), always_inline)) inline

using W = __m256i;

TAVREL_POLY_AVX2 W Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return _mm256_set_epi32(0, static_cast<int>(d), 0, static_cast<int>(c), 0, static_cast<int>(b), 0,
                          static_cast<int>(a));
}

TAVREL_POLY_AVX2 void LoadQuad(const uint8_t* m, W hibit, W limb[5]) {
  const W mask = _mm256_set1_epi64x(0x3FFFFFF);
  const W x = _mm256_loadu_si256(reinterpret_cast<const W*>(m));
  const W y = _mm256_loadu_si256(reinterpret_cast<const W*>(m + 32));
  // unpack gives the lanes in the block order 0, 2, 1, 3; the permutation puts them right.
  const W lo = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(x, y), 0xD8);
  const W hi = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(x, y), 0xD8);
  limb[0] = _mm256_and_si256(lo, mask);
  limb[1] = _mm256_and_si256(_mm256_srli_epi64(lo, 26), mask);
  limb[2] =
      _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(lo, 52), _mm256_slli_epi64(hi, 12)), mask);
  limb[3] = _mm256_and_si256(_mm256_srli_epi64(hi, 14), mask);
  limb[4] = _mm256_or_si256(_mm256_srli_epi64(hi, 40), hibit);
}

TAVREL_POLY_AVX2 W mul(W a, W b) {
  return _mm256_mul_epu32(a, b);
}
TAVREL_POLY_AVX2 W add(W a, W b) {
  return _mm256_add_epi64(a, b);
}

TAVREL_POLY_AVX2 void MulMod4(W h[5], const W r[5], const W s[5]) {
  const W mask = _mm256_set1_epi64x(0x3FFFFFF);
  W d0 = add(add(add(mul(h[0], r[0]), mul(h[1], s[4])), add(mul(h[2], s[3]), mul(h[3], s[2]))),
             mul(h[4], s[1]));
  W d1 = add(add(add(mul(h[0], r[1]), mul(h[1], r[0])), add(mul(h[2], s[4]), mul(h[3], s[3]))),
             mul(h[4], s[2]));
  W d2 = add(add(add(mul(h[0], r[2]), mul(h[1], r[1])), add(mul(h[2], r[0]), mul(h[3], s[4]))),
             mul(h[4], s[3]));
  W d3 = add(add(add(mul(h[0], r[3]), mul(h[1], r[2])), add(mul(h[2], r[1]), mul(h[3], r[0]))),
             mul(h[4], s[4]));
  W d4 = add(add(add(mul(h[0], r[4]), mul(h[1], r[3])), add(mul(h[2], r[2]), mul(h[3], r[1]))),
             mul(h[4], r[0]));
  // Two carry chains side by side (3 -> 4 -> 0 -> 1 and 0 -> 1 -> 2 -> 3 -> 4): four steps deep
  // instead of seven. Limbs 1 and 4 may end a little above 26 bits, which the next products
  // (below 2^58 in sum) and the final sum of the lanes leave room for.
  W c3 = _mm256_srli_epi64(d3, 26), c0 = _mm256_srli_epi64(d0, 26);
  d3 = _mm256_and_si256(d3, mask), d0 = _mm256_and_si256(d0, mask);
  d4 = add(d4, c3), d1 = add(d1, c0);
  W c4 = _mm256_srli_epi64(d4, 26), c1 = _mm256_srli_epi64(d1, 26);
  d4 = _mm256_and_si256(d4, mask), d1 = _mm256_and_si256(d1, mask);
  d0 = add(d0, add(c4, _mm256_slli_epi64(c4, 2))), d2 = add(d2, c1);
  c0 = _mm256_srli_epi64(d0, 26);
  W c2 = _mm256_srli_epi64(d2, 26);
  h[0] = _mm256_and_si256(d0, mask), h[2] = _mm256_and_si256(d2, mask);
  h[1] = add(d1, c0), d3 = add(d3, c2);
  c3 = _mm256_srli_epi64(d3, 26);
  h[3] = _mm256_and_si256(d3, mask);
  h[4] = add(d4, c3);
}

TAVREL_POLY_AVX2 void Multipliers4(const uint32_t* a, const uint32_t* b, const uint32_t* c,
                                   const uint32_t* d, W r[5], W s[5]) {
  for (int i = 0; i < 5; ++i) {
    r[i] = Quad(a[i], b[i], c[i], d[i]);
    s[i] = _mm256_add_epi64(r[i], _mm256_slli_epi64(r[i], 2));
  }
}

#undef TAVREL_POLY_AVX2

}  // namespace

__attribute__((target("sse2"))) void BlocksSse2(uint32_t h[5], const uint32_t r[5],
                                                const uint32_t r2[5], const uint8_t* m,
                                                size_t blocks, uint32_t hibit) {
  Blocks(h, r, r2, m, blocks, hibit);
}

__attribute__((target("avx"))) void BlocksAvx(uint32_t h[5], const uint32_t r[5],
                                              const uint32_t r2[5], const uint8_t* m, size_t blocks,
                                              uint32_t hibit) {
  Blocks(h, r, r2, m, blocks, hibit);
}

__attribute__((target("avx2"))) void BlocksAvx2(uint32_t h[5], const uint32_t powers[4][5],
                                                const uint8_t* m, size_t blocks, uint32_t hibit) {
  const W high = _mm256_set1_epi64x(hibit);
  const uint32_t* r4 = powers[3];
  W acc[5], msg[5], rr[5], ss[5];
  LoadQuad(m, high, msg);
  for (int i = 0; i < 5; ++i) acc[i] = _mm256_add_epi64(Quad(h[i], 0, 0, 0), msg[i]);
  Multipliers4(r4, r4, r4, r4, rr, ss);
  // Opaque to the optimiser: seeing how the multipliers were made, clang otherwise turns some
  // 32 x 32-bit lane products into 64 x 32-bit ones of three multiplications each.
  for (int i = 0; i < 5; ++i) __asm__("" : "+x"(rr[i]), "+x"(ss[i]));
  for (blocks -= 4, m += 64; blocks >= 4; blocks -= 4, m += 64) {
    MulMod4(acc, rr, ss);
    LoadQuad(m, high, msg);
    for (int i = 0; i < 5; ++i) acc[i] = _mm256_add_epi64(acc[i], msg[i]);
  }
  Multipliers4(powers[3], powers[2], powers[1], powers[0], rr, ss);
  MulMod4(acc, rr, ss);
  uint32_t sum[5];
  for (int i = 0; i < 5; ++i) {
    __m128i two =
        _mm_add_epi64(_mm256_castsi256_si128(acc[i]), _mm256_extracti128_si256(acc[i], 1));
    two = _mm_add_epi64(two, _mm_unpackhi_epi64(two, two));
    sum[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(two));
  }
  CarrySum(sum, h);
}

#undef TAVREL_POLY_INLINE

}  // namespace tavrel::poly1305_simd

#endif
