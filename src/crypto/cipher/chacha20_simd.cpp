/*
 * XORs whole ChaCha20 blocks into data, sixteen, eight or four at a time where the CPU allows it
 * and through the portable code otherwise. The vector kernels share one scheme: spread each state
 * word over a register with one lane per block, run the rounds on all lanes together, add the
 * input state, transpose back to byte order and XOR. They leave the state alone, so XorBlocks
 * advances the counter after each call, while the portable path advances it by itself.
 */
#include "crypto/cipher/chacha20_simd.h"

#include "crypto/cipher/cipher_bytes.h"
#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge operand and then warn
// about it where they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define TAVREL_CHACHA_X86 1
#endif

namespace tavrel::chacha20_simd {

namespace {

void XorPortable(uint32_t state[16], const uint8_t* in, uint8_t* out, size_t blocks, bool wide) {
  // Room for four blocks of keystream, hence the limit of 4 per pass.
  uint8_t ks[256];
  while (blocks) {
    size_t n = blocks < 4 ? blocks : 4;
    // Blocks moves the counter on, with the carry into word 13 when wide is set.
    chacha20_portable::Blocks(state, ks, n, wide);
    cipher_bytes::XorBytes(out, in, ks, 64 * n);
    in += 64 * n;
    out += 64 * n;
    blocks -= n;
  }
  cipher_bytes::Wipe(ks, sizeof ks);
}

#ifdef TAVREL_CHACHA_X86

// These attributes enable the instruction set for single functions, whatever the rest of the file
// is built for. Such a function may run only after the matching CPU check in XorBlocks.
#define TAVREL_SSSE3 __attribute__((target("ssse3")))
#define TAVREL_AVX2 __attribute__((target("avx2")))

TAVREL_SSSE3 inline __m128i Rot(__m128i v, int n) {
  // Used for the rotations by 12 and 7; those by 16 and 8 move whole bytes and take a single
  // shuffle instead.
  return _mm_or_si128(_mm_slli_epi32(v, n), _mm_srli_epi32(v, 32 - n));
}

// Four blocks: each register holds one state word of the four.
TAVREL_SSSE3 void Four(const uint32_t state[16], const uint8_t* in, uint8_t* out) {
  // Byte shuffles that rotate every 32-bit lane left: r16 turns 0x11223344 into 0x33441122, and r8
  // turns it into 0x22334411.
  const __m128i r16 = _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
  const __m128i r8 = _mm_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
  __m128i s[16], x[16];
  for (int i = 0; i < 16; ++i) s[i] = _mm_set1_epi32(static_cast<int>(state[i]));
  // Lane j gets counter + j. Nothing carries into word 13, so the caller must make sure that word
  // 12 does not wrap.
  s[12] = _mm_add_epi32(s[12], _mm_set_epi32(3, 2, 1, 0));
  for (int i = 0; i < 16; ++i) x[i] = s[i];
// The macro relies on x, r16 and r8 of the enclosing function, so each kernel defines its own and
// drops it after the rounds.
#define TAVREL_QR(a, b, c, d)                                            \
  x[a] = _mm_add_epi32(x[a], x[b]);                                      \
  x[d] = _mm_shuffle_epi8(_mm_xor_si128(x[d], x[a]), r16);               \
  x[c] = _mm_add_epi32(x[c], x[d]);                                      \
  x[b] = Rot(_mm_xor_si128(x[b], x[c]), 12);                             \
  x[a] = _mm_add_epi32(x[a], x[b]);                                      \
  x[d] = _mm_shuffle_epi8(_mm_xor_si128(x[d], x[a]), r8);                \
  x[c] = _mm_add_epi32(x[c], x[d]);                                      \
  x[b] = Rot(_mm_xor_si128(x[b], x[c]), 7);
  for (int r = 0; r < 10; ++r) {
    TAVREL_QR(0, 4, 8, 12) TAVREL_QR(1, 5, 9, 13) TAVREL_QR(2, 6, 10, 14) TAVREL_QR(3, 7, 11, 15)
    TAVREL_QR(0, 5, 10, 15) TAVREL_QR(1, 6, 11, 12) TAVREL_QR(2, 7, 8, 13) TAVREL_QR(3, 4, 9, 14)
  }
#undef TAVREL_QR
  // s[12] already contains the lane numbers, so each block adds back its own counter.
  for (int i = 0; i < 16; ++i) x[i] = _mm_add_epi32(x[i], s[i]);
  for (int g = 0; g < 4; ++g) {
    __m128i a = x[4 * g], b = x[4 * g + 1], c = x[4 * g + 2], d = x[4 * g + 3];
    // Turns four registers of one word each into four of one block each. With a0 for word a of
    // block 0, t0 is a0 b0 a1 b1 and t1 is c0 d0 c1 d1; joining their low halves gives a0 b0 c0
    // d0, the words of block 0.
    __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    __m128i w[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                    _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
    for (int j = 0; j < 4; ++j) {
      // Block j starts at 64 * j and group g at 16 * g within it: j = 2, g = 1 is byte 144. Each
      // load precedes the store at the same offset, so in and out may be the same buffer.
      const __m128i* src = reinterpret_cast<const __m128i*>(in + 64 * j + 16 * g);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 * j + 16 * g),
                       _mm_xor_si128(_mm_loadu_si128(src), w[j]));
    }
  }
}

TAVREL_AVX2 inline __m256i Rot8x(__m256i v, int n) {
  return _mm256_or_si256(_mm256_slli_epi32(v, n), _mm256_srli_epi32(v, 32 - n));
}

// Eight blocks: each register holds one state word of the eight.
TAVREL_AVX2 void Eight(const uint32_t state[16], const uint8_t* in, uint8_t* out) {
  // The AVX2 byte shuffle works within each 128-bit half, so the 16-byte pattern appears twice.
  const __m256i r16 = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12,
                                      15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
  const __m256i r8 = _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13,
                                     12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
  __m256i s[16], x[16];
  for (int i = 0; i < 16; ++i) s[i] = _mm256_set1_epi32(static_cast<int>(state[i]));
  // Lanes 0-3 are blocks 0-3, lanes 4-7 blocks 4-7.
  s[12] = _mm256_add_epi32(s[12], _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  for (int i = 0; i < 16; ++i) x[i] = s[i];
#define TAVREL_QR(a, b, c, d)                                            \
  x[a] = _mm256_add_epi32(x[a], x[b]);                                   \
  x[d] = _mm256_shuffle_epi8(_mm256_xor_si256(x[d], x[a]), r16);         \
  x[c] = _mm256_add_epi32(x[c], x[d]);                                   \
  x[b] = Rot8x(_mm256_xor_si256(x[b], x[c]), 12);                        \
  x[a] = _mm256_add_epi32(x[a], x[b]);                                   \
  x[d] = _mm256_shuffle_epi8(_mm256_xor_si256(x[d], x[a]), r8);          \
  x[c] = _mm256_add_epi32(x[c], x[d]);                                   \
  x[b] = Rot8x(_mm256_xor_si256(x[b], x[c]), 7);
  for (int r = 0; r < 10; ++r) {
    TAVREL_QR(0, 4, 8, 12) TAVREL_QR(1, 5, 9, 13) TAVREL_QR(2, 6, 10, 14) TAVREL_QR(3, 7, 11, 15)
    TAVREL_QR(0, 5, 10, 15) TAVREL_QR(1, 6, 11, 12) TAVREL_QR(2, 7, 8, 13) TAVREL_QR(3, 4, 9, 14)
  }
#undef TAVREL_QR
  for (int i = 0; i < 16; ++i) x[i] = _mm256_add_epi32(x[i], s[i]);
  // Transpose 4x4 within each 128-bit half: w[g][j] holds words 4g..4g+3 of block j (low half)
  // and of block j + 4 (high half).
  __m256i w[4][4];
  for (int g = 0; g < 4; ++g) {
    __m256i a = x[4 * g], b = x[4 * g + 1], c = x[4 * g + 2], d = x[4 * g + 3];
    __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
    __m256i t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
    w[g][0] = _mm256_unpacklo_epi64(t0, t1);
    w[g][1] = _mm256_unpackhi_epi64(t0, t1);
    w[g][2] = _mm256_unpacklo_epi64(t2, t3);
    w[g][3] = _mm256_unpackhi_epi64(t2, t3);
  }
  for (int j = 0; j < 4; ++j) {
    for (int h = 0; h < 2; ++h) {  // h: words 0-7, then 8-15
      // 0x20 joins the low halves of the two groups, giving 32 bytes of block j; 0x31 joins the
      // high halves, giving the same words of block j + 4.
      __m256i lo = _mm256_permute2x128_si256(w[2 * h][j], w[2 * h + 1][j], 0x20);
      __m256i hi = _mm256_permute2x128_si256(w[2 * h][j], w[2 * h + 1][j], 0x31);
      const uint8_t* pin = in + 64 * j + 32 * h;
      uint8_t* pout = out + 64 * j + 32 * h;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pout),
                          _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pin)), lo));
      // Block j + 4 lies 4 * 64 = 256 bytes further on. For j = 1, h = 1 the two stores go to
      // bytes 96 and 352, the second half of blocks 1 and 5.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pout + 256),
                          _mm256_xor_si256(
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pin + 256)), hi));
    }
  }
}

#endif

// The sixteen-block form needs the 32 vector registers of 64-bit mode to pay off.
#if defined(TAVREL_CHACHA_X86) && defined(__x86_64__)
#define TAVREL_CHACHA_AVX512 1
#define TAVREL_AVX512 __attribute__((target("avx512f")))


// Sixteen blocks: each register holds one state word of the sixteen.
TAVREL_AVX512 void Sixteen(const uint32_t state[16], const uint8_t* in, uint8_t* out) {
  __m512i x[16];
  for (int i = 0; i < 16; ++i) x[i] = _mm512_set1_epi32(static_cast<int>(state[i]));
  const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  x[12] = _mm512_add_epi32(x[12], lanes);
// AVX-512F has a rotate instruction of its own, so this version needs neither shuffle masks nor a
// shift pair.
#define TAVREL_QR(a, b, c, d)                                                   \
  x[a] = _mm512_add_epi32(x[a], x[b]);                                          \
  x[d] = _mm512_rol_epi32(_mm512_xor_si512(x[d], x[a]), 16);                    \
  x[c] = _mm512_add_epi32(x[c], x[d]);                                          \
  x[b] = _mm512_rol_epi32(_mm512_xor_si512(x[b], x[c]), 12);                    \
  x[a] = _mm512_add_epi32(x[a], x[b]);                                          \
  x[d] = _mm512_rol_epi32(_mm512_xor_si512(x[d], x[a]), 8);                     \
  x[c] = _mm512_add_epi32(x[c], x[d]);                                          \
  x[b] = _mm512_rol_epi32(_mm512_xor_si512(x[b], x[c]), 7);
  for (int r = 0; r < 10; ++r) {
    TAVREL_QR(0, 4, 8, 12) TAVREL_QR(1, 5, 9, 13) TAVREL_QR(2, 6, 10, 14) TAVREL_QR(3, 7, 11, 15)
    TAVREL_QR(0, 5, 10, 15) TAVREL_QR(1, 6, 11, 12) TAVREL_QR(2, 7, 8, 13) TAVREL_QR(3, 4, 9, 14)
  }
#undef TAVREL_QR
  // The input state again (reloaded rather than kept in sixteen more registers).
  for (int i = 0; i < 16; ++i) x[i] = _mm512_add_epi32(x[i], _mm512_set1_epi32(static_cast<int>(state[i])));
  // The reloaded state lacks the lane numbers, so they are added a second time: with a counter of
  // 5, lane 3 started from 8 and must get 8 back.
  x[12] = _mm512_add_epi32(x[12], lanes);
  // 4x4 transposes within each 128-bit lane: w[g][j], lane L holds words 4g..4g+3 of block 4L+j.
  __m512i w[4][4];
  for (int g = 0; g < 4; ++g) {
    __m512i a = x[4 * g], b = x[4 * g + 1], c = x[4 * g + 2], d = x[4 * g + 3];
    __m512i t0 = _mm512_unpacklo_epi32(a, b), t1 = _mm512_unpacklo_epi32(c, d);
    __m512i t2 = _mm512_unpackhi_epi32(a, b), t3 = _mm512_unpackhi_epi32(c, d);
    w[g][0] = _mm512_unpacklo_epi64(t0, t1);
    w[g][1] = _mm512_unpackhi_epi64(t0, t1);
    w[g][2] = _mm512_unpacklo_epi64(t2, t3);
    w[g][3] = _mm512_unpackhi_epi64(t2, t3);
  }
  // Then a 4x4 transpose of the 128-bit lanes gives each block's 64 bytes.
  for (int j = 0; j < 4; ++j) {
    // 0x44 takes lanes 0 and 1 of both operands and 0xEE lanes 2 and 3, so t0 and t2 cover blocks
    // j and 4 + j, t1 and t3 blocks 8 + j and 12 + j.
    __m512i t0 = _mm512_shuffle_i32x4(w[0][j], w[1][j], 0x44);
    __m512i t1 = _mm512_shuffle_i32x4(w[0][j], w[1][j], 0xEE);
    __m512i t2 = _mm512_shuffle_i32x4(w[2][j], w[3][j], 0x44);
    __m512i t3 = _mm512_shuffle_i32x4(w[2][j], w[3][j], 0xEE);
    // 0x88 picks lanes 0 and 2 of each operand and 0xDD lanes 1 and 3. The first entry thus
    // collects lane 0 of w[0][j] to w[3][j], all 16 words of block j in order.
    const __m512i blocks[4] = {_mm512_shuffle_i32x4(t0, t2, 0x88), _mm512_shuffle_i32x4(t0, t2, 0xDD),
                               _mm512_shuffle_i32x4(t1, t3, 0x88), _mm512_shuffle_i32x4(t1, t3, 0xDD)};
    for (int lane = 0; lane < 4; ++lane) {
      // blocks[lane] is block 4 * lane + j: lane 2 with j = 3 is block 11, at byte 704.
      const size_t at = 64 * static_cast<size_t>(4 * lane + j);
      __m512i data = _mm512_loadu_si512(in + at);
      _mm512_storeu_si512(out + at, _mm512_xor_si512(data, blocks[lane]));
    }
  }
}

#endif

}  // namespace

void XorBlocks(uint32_t state[16], const uint8_t* in, uint8_t* out, size_t blocks, bool wide) {
#ifdef TAVREL_CHACHA_X86
  CpuFeatures f = ActiveCpuFeatures();
  // The wide paths add the block index to word 12 alone: they run only where it cannot wrap.
  auto fits = [&](size_t n) { return uint64_t{state[12]} + n <= 0xFFFFFFFFull; };
#ifdef TAVREL_CHACHA_AVX512
  // The loops run from widest to narrowest, each leaving less than its width unless the counter
  // stops it. With all three available, 31 blocks split into 16, 8, 4 and 3 portable ones.
  if (f.avx512f) {
    while (blocks >= 16 && fits(16)) {
      Sixteen(state, in, out);
      // The kernel takes the state as const, so the counter has to move here before the next pass
      // or keystream would repeat.
      state[12] += 16;
      in += 1024, out += 1024, blocks -= 16;
    }
  }
#endif
  if (f.avx2) {
    // Near the end of word 12 the narrower loops get closer to the limit: from 0xFFFFFFF0 with 16
    // blocks left, Sixteen is refused, Eight and Four run once each, and the last four blocks go
    // to the portable code.
    while (blocks >= 8 && fits(8)) {
      Eight(state, in, out);
      state[12] += 8;
      in += 512, out += 512, blocks -= 8;
    }
  }
  if (f.ssse3) {
    while (blocks >= 4 && fits(4)) {
      Four(state, in, out);
      state[12] += 4;
      in += 256, out += 256, blocks -= 4;
    }
  }
#endif
  // Takes the remainder, and also everything left in this call once the counter is too close to
  // wrapping for four blocks. Only this path can cross the wrap, since it handles the carry block
  // by block.
  if (blocks) XorPortable(state, in, out, blocks, wide);
}

}  // namespace tavrel::chacha20_simd
