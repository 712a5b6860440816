// SHA-512 compression for 32-bit x86, where a 64-bit word spans two general registers and every
// add, rotate and xor of the portable code costs two to four instructions: the words live in the
// 64-bit lanes of SSE2 registers instead. The message schedule runs two words per register; the
// rounds use the low lane.
#include "crypto/hash/sha512_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/hash/hash_bytes.h"

// The helpers are always inlined, so that each entry point compiles them for its own
// instruction set (the AVX2 one below uses the schedule with VEX forms).
#define TAVREL_SHA512_INLINE __attribute__((always_inline)) inline

namespace tavrel::sha512detail {

namespace {

using V = __m128i;

template <int n>
TAVREL_SHA512_INLINE V Rotr(V x) {
  return _mm_xor_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}

TAVREL_SHA512_INLINE V SmallSigma0(V x) {
  return _mm_xor_si128(_mm_xor_si128(Rotr<1>(x), Rotr<8>(x)), _mm_srli_epi64(x, 7));
}

TAVREL_SHA512_INLINE V SmallSigma1(V x) {
  return _mm_xor_si128(_mm_xor_si128(Rotr<19>(x), Rotr<61>(x)), _mm_srli_epi64(x, 6));
}

// The three rotations as two chains of shifts and xors: x >> 28 ^ x >> 34 ^ x >> 39 is
// ((x >> 5 ^ x) >> 6 ^ x) >> 28, the left shifts likewise, so each chain works in one register.
TAVREL_SHA512_INLINE V Sigma0(V x) {
  const V right = _mm_srli_epi64(
      _mm_xor_si128(_mm_srli_epi64(_mm_xor_si128(_mm_srli_epi64(x, 5), x), 6), x), 28);
  const V left = _mm_slli_epi64(
      _mm_xor_si128(_mm_slli_epi64(_mm_xor_si128(_mm_slli_epi64(x, 6), x), 5), x), 25);
  return _mm_xor_si128(right, left);
}

// x >> 14 ^ x >> 18 ^ x >> 41 and x << 50 ^ x << 46 ^ x << 23 as chains.
TAVREL_SHA512_INLINE V Sigma1(V x) {
  const V right = _mm_srli_epi64(
      _mm_xor_si128(_mm_srli_epi64(_mm_xor_si128(_mm_srli_epi64(x, 23), x), 4), x), 14);
  const V left = _mm_slli_epi64(
      _mm_xor_si128(_mm_slli_epi64(_mm_xor_si128(_mm_slli_epi64(x, 4), x), 23), x), 23);
  return _mm_xor_si128(right, left);
}

// The high word of lo and the low word of hi: a pair of message words that straddles two
// schedule registers.
TAVREL_SHA512_INLINE V Straddle(V lo, V hi) {
  return _mm_or_si128(_mm_srli_si128(lo, 8), _mm_slli_si128(hi, 8));
}

// W[t] + K[t] for the 80 rounds of one block.
TAVREL_SHA512_INLINE void Schedule(const uint8_t* data, const uint64_t* k, uint64_t* wk) {
  alignas(16) uint64_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = hashbytes::LoadBE64(data + 8 * i);
  V w[8];
  for (int m = 0; m < 8; ++m) {
    w[m] = _mm_load_si128(reinterpret_cast<const V*>(words) + m);
    _mm_store_si128(reinterpret_cast<V*>(wk) + m,
                    _mm_add_epi64(w[m], _mm_loadu_si128(reinterpret_cast<const V*>(k) + m)));
  }
  // Pair m holds W[2m], W[2m + 1]; the ring of eight pairs keeps the last sixteen words.
  for (int m = 8; m < 40; ++m) {
    const V previous = w[(m - 1) & 7];
    const V minus7 = Straddle(w[(m - 4) & 7], w[(m - 3) & 7]);
    const V minus15 = Straddle(w[m & 7], w[(m + 1) & 7]);
    const V next = _mm_add_epi64(_mm_add_epi64(SmallSigma1(previous), minus7),
                                 _mm_add_epi64(SmallSigma0(minus15), w[m & 7]));
    w[m & 7] = next;
    _mm_store_si128(reinterpret_cast<V*>(wk) + m,
                    _mm_add_epi64(next, _mm_loadu_si128(reinterpret_cast<const V*>(k) + m)));
  }
}

// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), where b ^ c is the previous round's a ^ b.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, i, abNew, abOld)                                    \
  {                                                                                              \
    const V ch = _mm_xor_si128(g, _mm_and_si128(e, _mm_xor_si128(f, g)));                        \
    const V t1 =                                                                                 \
        _mm_add_epi64(_mm_add_epi64(h, Sigma1(e)),                                               \
                      _mm_add_epi64(ch, _mm_loadl_epi64(reinterpret_cast<const V*>(wk + (i))))); \
    d = _mm_add_epi64(d, t1);                                                                    \
    abNew = _mm_xor_si128(a, b);                                                                 \
    h = _mm_add_epi64(_mm_add_epi64(t1, Sigma0(a)),                                              \
                      _mm_xor_si128(b, _mm_and_si128(abNew, abOld)));                            \
  }

#define SHA512_EIGHT(i)                               \
  SHA512_ROUND(a, b, c, d, e, f, g, h, (i) + 0, x, y) \
  SHA512_ROUND(h, a, b, c, d, e, f, g, (i) + 1, y, x) \
  SHA512_ROUND(g, h, a, b, c, d, e, f, (i) + 2, x, y) \
  SHA512_ROUND(f, g, h, a, b, c, d, e, (i) + 3, y, x) \
  SHA512_ROUND(e, f, g, h, a, b, c, d, (i) + 4, x, y) \
  SHA512_ROUND(d, e, f, g, h, a, b, c, (i) + 5, y, x) \
  SHA512_ROUND(c, d, e, f, g, h, a, b, (i) + 6, x, y) \
  SHA512_ROUND(b, c, d, e, f, g, h, a, (i) + 7, y, x)

TAVREL_SHA512_INLINE V LoadWord(const uint64_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const V*>(p));
}

TAVREL_SHA512_INLINE void Compress(uint64_t* state, const uint8_t* data, std::size_t blocks,
                                   const uint64_t* k) {
  alignas(16) uint64_t wk[80];
  while (blocks--) {
    Schedule(data, k, wk);
    V a = LoadWord(state + 0), b = LoadWord(state + 1), c = LoadWord(state + 2),
      d = LoadWord(state + 3), e = LoadWord(state + 4), f = LoadWord(state + 5),
      g = LoadWord(state + 6), h = LoadWord(state + 7);
    V x, y = _mm_xor_si128(b, c);
    for (int i = 0; i < 80; i += 16) {
      SHA512_EIGHT(i)
      SHA512_EIGHT(i + 8)
    }
    const V out[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i)
      _mm_storel_epi64(reinterpret_cast<V*>(state + i), _mm_add_epi64(LoadWord(state + i), out[i]));
    data += 128;
  }
  hashbytes::Wipe(wk, sizeof wk);
}

}  // namespace

__attribute__((target("sse2"))) void CompressSse2(uint64_t* state, const uint8_t* data,
                                                  std::size_t blocks, const uint64_t* k) {
  Compress(state, data, blocks, k);
}

#undef SHA512_ROUND
#undef SHA512_EIGHT

// ---- AVX2: the state as four pairs (a, e), (b, f), (c, g), (d, h). AVX2's per-lane shift
// counts give Sigma0(a) and Sigma1(e) in one chain, Maj and Ch come out of the same pairs, and
// the four pairs with their temporaries fit the 8 registers of the 32-bit code.

namespace {

#define TAVREL_SHA512_AVX2 __attribute__((target("avx2"), always_inline)) inline

// (Sigma0(lane 0), Sigma1(lane 1)), from the shift chains of Sigma0 and Sigma1 above.
TAVREL_SHA512_AVX2 V SigmaPair(V p) {
  const V right = _mm_srlv_epi64(
      _mm_xor_si128(_mm_srlv_epi64(_mm_xor_si128(_mm_srlv_epi64(p, _mm_set_epi64x(23, 5)), p),
                                   _mm_set_epi64x(4, 6)),
                    p),
      _mm_set_epi64x(14, 28));
  const V left = _mm_sllv_epi64(
      _mm_xor_si128(_mm_sllv_epi64(_mm_xor_si128(_mm_sllv_epi64(p, _mm_set_epi64x(4, 6)), p),
                                   _mm_set_epi64x(23, 5)),
                    p),
      _mm_set_epi64x(23, 25));
  return _mm_xor_si128(right, left);
}

TAVREL_SHA512_AVX2 V PairOf(const uint64_t* low, const uint64_t* high) {
  return _mm_unpacklo_epi64(LoadWord(low), LoadWord(high));
}

#undef TAVREL_SHA512_AVX2

}  // namespace

// One round on the pairs p0 = (a, e), p1 = (b, f), p2 = (c, g), p3 = (d, h); the new (a, e)
// replaces p3, and the next round takes the names rotated.
#define SHA512_PAIR_ROUND(p0, p1, p2, p3, i)                                                   \
  {                                                                                            \
    const V bc = _mm_xor_si128(p1, p2);                                                        \
    const V ch = _mm_xor_si128(p2, _mm_and_si128(p0, bc));                                     \
    const V maj = _mm_xor_si128(p1, _mm_and_si128(_mm_xor_si128(p0, p1), bc));                 \
    /* lane 0: Sigma0(a) + Maj(a, b, c) = T2; lane 1: Sigma1(e) + Ch(e, f, g) */               \
    const V f = _mm_add_epi64(SigmaPair(p0), _mm_blend_epi32(maj, ch, 0xC));                   \
    /* lane 1: h + Sigma1(e) + Ch + W + K = T1 */                                              \
    const V x = _mm_add_epi64(_mm_add_epi64(p3, f), _mm_broadcastq_epi64(LoadWord(wk + (i)))); \
    p3 = _mm_add_epi64(_mm_unpackhi_epi64(x, x), _mm_unpacklo_epi64(f, p3)); /* T1+T2, T1+d */ \
  }

__attribute__((target("avx2"))) void CompressAvx2(uint64_t* state, const uint8_t* data,
                                                  std::size_t blocks, const uint64_t* k) {
  alignas(16) uint64_t wk[80];
  while (blocks--) {
    Schedule(data, k, wk);
    V ae = PairOf(state + 0, state + 4), bf = PairOf(state + 1, state + 5);
    V cg = PairOf(state + 2, state + 6), dh = PairOf(state + 3, state + 7);
    for (int i = 0; i < 80; i += 4) {
      SHA512_PAIR_ROUND(ae, bf, cg, dh, i + 0)
      SHA512_PAIR_ROUND(dh, ae, bf, cg, i + 1)
      SHA512_PAIR_ROUND(cg, dh, ae, bf, i + 2)
      SHA512_PAIR_ROUND(bf, cg, dh, ae, i + 3)
    }
    const V out[4] = {ae, bf, cg, dh};
    for (int i = 0; i < 4; ++i) {
      const V sum = _mm_add_epi64(PairOf(state + i, state + 4 + i), out[i]);
      _mm_storel_epi64(reinterpret_cast<V*>(state + i), sum);
      _mm_storel_epi64(reinterpret_cast<V*>(state + 4 + i), _mm_unpackhi_epi64(sum, sum));
    }
    data += 128;
  }
  hashbytes::Wipe(wk, sizeof wk);
}

#undef SHA512_PAIR_ROUND

#if defined(__x86_64__)
// ---- 64-bit x86: the words fit the general registers, so the rounds stay scalar (rorx, andn);
// the message schedule still runs two words per vector register, off the rounds' dependency
// chain, and the rounds read W + K from memory.

// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), where b ^ c is the previous round's a ^ b.
#define SHA512_SCALAR_ROUND(a, b, c, d, e, f, g, h, i, abNew, abOld)                            \
  {                                                                                             \
    const uint64_t t1 =                                                                         \
        h + (hashbytes::Rotr64(e, 14) ^ hashbytes::Rotr64(e, 18) ^ hashbytes::Rotr64(e, 41)) +  \
        ((g) ^ ((e) & ((f) ^ (g)))) + wk[i];                                                    \
    d += t1;                                                                                    \
    abNew = a ^ b;                                                                              \
    h = t1 + (hashbytes::Rotr64(a, 28) ^ hashbytes::Rotr64(a, 34) ^ hashbytes::Rotr64(a, 39)) + \
        (b ^ (abNew & abOld));                                                                  \
  }

// Two rounds, and beside them the schedule's pair m (the words of rounds 2m and 2m + 1), which the
// rounds reach sixteen rounds later.
#define SHA512_SCALAR_TWO(a, b, c, d, e, f, g, h, i, m)                                         \
  SHA512_SCALAR_ROUND(a, b, c, d, e, f, g, h, (i) + 0, x, y)                                    \
  if ((m) < 40) {                                                                               \
    const V next = _mm_add_epi64(                                                               \
        _mm_add_epi64(SmallSigma1(w[((m)-1) & 7]), Straddle(w[((m)-4) & 7], w[((m)-3) & 7])),   \
        _mm_add_epi64(SmallSigma0(Straddle(w[(m)&7], w[((m) + 1) & 7])), w[(m)&7]));            \
    w[(m)&7] = next;                                                                            \
    _mm_store_si128(reinterpret_cast<V*>(wk) + (m),                                             \
                    _mm_add_epi64(next, _mm_loadu_si128(reinterpret_cast<const V*>(k) + (m)))); \
  }                                                                                             \
  SHA512_SCALAR_ROUND(h, a, b, c, d, e, f, g, (i) + 1, y, x)

#define SHA512_SCALAR_EIGHT(i)                                     \
  SHA512_SCALAR_TWO(a, b, c, d, e, f, g, h, (i) + 0, (i) / 2 + 8)  \
  SHA512_SCALAR_TWO(g, h, a, b, c, d, e, f, (i) + 2, (i) / 2 + 9)  \
  SHA512_SCALAR_TWO(e, f, g, h, a, b, c, d, (i) + 4, (i) / 2 + 10) \
  SHA512_SCALAR_TWO(c, d, e, f, g, h, a, b, (i) + 6, (i) / 2 + 11)

__attribute__((target("avx2,bmi2"))) void CompressScheduledScalar(uint64_t* state,
                                                                  const uint8_t* data,
                                                                  std::size_t blocks,
                                                                  const uint64_t* k) {
  alignas(16) uint64_t wk[80];
  const V byteSwap = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  while (blocks--) {
    // Pair m holds W[2m], W[2m + 1]; the ring of eight pairs keeps the last sixteen words.
    V w[8];
    for (int m = 0; m < 8; ++m) {
      w[m] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const V*>(data) + m), byteSwap);
      _mm_store_si128(reinterpret_cast<V*>(wk) + m,
                      _mm_add_epi64(w[m], _mm_loadu_si128(reinterpret_cast<const V*>(k) + m)));
    }
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    uint64_t x, y = b ^ c;
    SHA512_SCALAR_EIGHT(0)
    SHA512_SCALAR_EIGHT(8)
    SHA512_SCALAR_EIGHT(16)
    SHA512_SCALAR_EIGHT(24)
    SHA512_SCALAR_EIGHT(32)
    SHA512_SCALAR_EIGHT(40)
    SHA512_SCALAR_EIGHT(48)
    SHA512_SCALAR_EIGHT(56)
    SHA512_SCALAR_EIGHT(64)
    SHA512_SCALAR_EIGHT(72)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    data += 128;
  }
  hashbytes::Wipe(wk, sizeof wk);
}

#undef SHA512_SCALAR_TWO
#undef SHA512_SCALAR_ROUND
#undef SHA512_SCALAR_EIGHT
#endif

}  // namespace tavrel::sha512detail

#endif
