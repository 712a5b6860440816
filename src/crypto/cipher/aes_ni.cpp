#include "crypto/cipher/aes_ni.h"

#include "crypto/cipher/cipher_bytes.h"
#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define TAVREL_AES_NI 1
#define TAVREL_AES_TARGET __attribute__((target("aes,sse4.1")))
#endif

namespace tavrel::aes_ni {

#ifdef TAVREL_AES_NI

bool Available() {
  CpuFeatures f = ActiveCpuFeatures();
  return f.aesni && f.sse41;
}

namespace {

// Blocks in flight: their rounds overlap. The 32-bit code has 8 XMM registers, which hold six
// blocks, the round key and a counter or temporary without a spill.
#if defined(__x86_64__)
constexpr size_t kWide = 8;
#else
constexpr size_t kWide = 6;
#endif

TAVREL_AES_TARGET inline __m128i Key(const uint8_t* rk, int i) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 16 * i));
}

// One middle round and the last round, forward or inverse.
template <bool inverse>
TAVREL_AES_TARGET inline __m128i Round(__m128i b, __m128i k) {
  if constexpr (inverse) return _mm_aesdec_si128(b, k);
  return _mm_aesenc_si128(b, k);
}

template <bool inverse>
TAVREL_AES_TARGET inline __m128i LastRound(__m128i b, __m128i k) {
  if constexpr (inverse) return _mm_aesdeclast_si128(b, k);
  return _mm_aesenclast_si128(b, k);
}

// ECB over count blocks, kWide at a time so that the rounds of independent blocks overlap.
template <bool inverse>
TAVREL_AES_TARGET inline void Blocks(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                     size_t count) {
  size_t i = 0;
  for (; i + kWide <= count; i += kWide) {
    __m128i b[kWide];
    __m128i k = Key(rk, 0);
    for (size_t j = 0; j < kWide; ++j)
      b[j] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i + j), k);
    for (int r = 1; r < rounds; ++r) {
      k = Key(rk, r);
      for (size_t j = 0; j < kWide; ++j) b[j] = Round<inverse>(b[j], k);
    }
    k = Key(rk, rounds);
    for (size_t j = 0; j < kWide; ++j)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i + j, LastRound<inverse>(b[j], k));
  }
  for (; i < count; ++i) {
    __m128i b =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i), Key(rk, 0));
    for (int r = 1; r < rounds; ++r) b = Round<inverse>(b, Key(rk, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, LastRound<inverse>(b, Key(rk, rounds)));
  }
}

}  // namespace

TAVREL_AES_TARGET void EncryptBlocks(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                     size_t count) {
  Blocks<false>(rk, rounds, in, out, count);
}

TAVREL_AES_TARGET void DecryptBlocks(const uint8_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                     size_t count) {
  Blocks<true>(rk, rounds, in, out, count);
}

TAVREL_AES_TARGET void EncryptCbc(const uint8_t* rk, int rounds, uint8_t* iv, const uint8_t* in,
                                  uint8_t* out, size_t count) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
  for (size_t i = 0; i < count; ++i) {
    c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i));
    c = _mm_xor_si128(c, Key(rk, 0));
    for (int r = 1; r < rounds; ++r) c = _mm_aesenc_si128(c, Key(rk, r));
    c = _mm_aesenclast_si128(c, Key(rk, rounds));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, c);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), c);
}

namespace {

// The block's bytes in reverse order: the big-endian counter block as a little-endian 128-bit
// integer, so that counting is lane arithmetic and the counter stays in a register.
TAVREL_AES_TARGET inline __m128i ByteReverse(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The next counter (byte-reversed form). wide: all 128 bits count; otherwise the low 32 bits
// alone, wrapping within them (GCM).
template <bool wide>
TAVREL_AES_TARGET inline __m128i Step(__m128i c) {
  if constexpr (wide) {
    c = _mm_add_epi64(c, _mm_set_epi64x(0, 1));
    // A low half that wrapped to zero carries one into the high half.
    const __m128i wrapped = _mm_cmpeq_epi64(c, _mm_setzero_si128());
    return _mm_sub_epi64(c, _mm_slli_si128(wrapped, 8));
  } else {
    return _mm_add_epi32(c, _mm_set_epi32(0, 0, 0, 1));
  }
}

template <bool wide>
TAVREL_AES_TARGET inline void Ctr(const uint8_t* rk, int rounds, uint8_t* counter,
                                  const uint8_t* in, uint8_t* out, size_t count) {
  __m128i c = ByteReverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counter)));
  size_t i = 0;
  for (; i + kWide <= count; i += kWide) {
    __m128i b[kWide];
    __m128i k = Key(rk, 0);
    for (size_t j = 0; j < kWide; ++j) {
      b[j] = _mm_xor_si128(ByteReverse(c), k);
      c = Step<wide>(c);
    }
    for (int r = 1; r < rounds; ++r) {
      k = Key(rk, r);
      for (size_t j = 0; j < kWide; ++j) b[j] = _mm_aesenc_si128(b[j], k);
    }
    k = Key(rk, rounds);
    for (size_t j = 0; j < kWide; ++j) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i + j);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i + j,
                       _mm_xor_si128(x, _mm_aesenclast_si128(b[j], k)));
    }
  }
  for (; i < count; ++i) {
    __m128i b = _mm_xor_si128(ByteReverse(c), Key(rk, 0));
    c = Step<wide>(c);
    for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, Key(rk, r));
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i,
                     _mm_xor_si128(x, _mm_aesenclast_si128(b, Key(rk, rounds))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counter), ByteReverse(c));
}

// The 32-bit counting CTR on processors with VAES: two blocks per YMM register, twice the blocks
// in flight of the 128-bit loop. The blocks left over go through that loop.
#if defined(__x86_64__)
constexpr size_t kWideYmm = 8;  // registers of two blocks
#else
constexpr size_t kWideYmm = 3;
#endif

#define TAVREL_VAES_TARGET __attribute__((target("vaes,avx2,aes,sse4.1")))

TAVREL_VAES_TARGET inline __m256i KeyYmm(const uint8_t* rk, int i) {
  return _mm256_broadcastsi128_si256(Key(rk, i));
}

TAVREL_VAES_TARGET void Ctr32Vaes(const uint8_t* rk, int rounds, uint8_t* counter,
                                  const uint8_t* in, uint8_t* out, size_t count) {
  const __m256i reverse = _mm256_broadcastsi128_si256(
      _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m128i c = ByteReverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counter)));
  // Lanes: counter and counter + 1 (byte-reversed form, the low 32 bits counting).
  __m256i cc =
      _mm256_add_epi32(_mm256_broadcastsi128_si256(c), _mm256_set_epi32(0, 0, 0, 1, 0, 0, 0, 0));
  const __m256i two = _mm256_set_epi32(0, 0, 0, 2, 0, 0, 0, 2);
  size_t i = 0;
  for (; i + 2 * kWideYmm <= count; i += 2 * kWideYmm) {
    __m256i b[kWideYmm];
    __m256i k = KeyYmm(rk, 0);
    for (size_t j = 0; j < kWideYmm; ++j) {
      b[j] = _mm256_xor_si256(_mm256_shuffle_epi8(cc, reverse), k);
      cc = _mm256_add_epi32(cc, two);
    }
    for (int r = 1; r < rounds; ++r) {
      k = KeyYmm(rk, r);
      for (size_t j = 0; j < kWideYmm; ++j) b[j] = _mm256_aesenc_epi128(b[j], k);
    }
    k = KeyYmm(rk, rounds);
    for (size_t j = 0; j < kWideYmm; ++j) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16 * i) + j);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * i) + j,
                          _mm256_xor_si256(x, _mm256_aesenclast_epi128(b[j], k)));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(counter), ByteReverse(_mm256_castsi256_si128(cc)));
  _mm256_zeroupper();
  if (i < count) Ctr<false>(rk, rounds, counter, in + 16 * i, out + 16 * i, count - i);
}

// SubWord of a little-endian word: with the word in all four columns, ShiftRows moves equal
// columns, so the last round with a zero key is SubBytes alone.
TAVREL_AES_TARGET inline uint32_t SubWord(uint32_t w) {
  const __m128i x = _mm_set1_epi32(static_cast<int>(w));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aesenclast_si128(x, _mm_setzero_si128())));
}

}  // namespace

TAVREL_AES_TARGET void ExpandKey(const uint8_t* key, int32_t length, uint8_t* roundKeys) {
  const int nk = length / 4;
  const int total = 4 * (nk + 7);
  uint32_t w[60];
  for (int i = 0; i < nk; ++i) {
    w[i] = uint32_t{key[4 * i]} | uint32_t{key[4 * i + 1]} << 8 | uint32_t{key[4 * i + 2]} << 16 |
           uint32_t{key[4 * i + 3]} << 24;
  }
  uint32_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      // RotWord moves the first byte, the low one here, to the top.
      t = SubWord((t >> 8) | (t << 24)) ^ rcon;
      rcon = ((rcon << 1) ^ (0x1Bu & (0u - (rcon >> 7)))) & 0xFF;
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
  for (int i = 0; i < total; ++i) {
    for (int b = 0; b < 4; ++b) roundKeys[4 * i + b] = static_cast<uint8_t>(w[i] >> (8 * b));
  }
  cipher_bytes::Wipe(w, sizeof w);
}

TAVREL_AES_TARGET void InverseRoundKeys(const uint8_t* rk, int rounds, uint8_t* inverse) {
  auto store = [&](int r, __m128i k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(inverse + 16 * r), k);
  };
  store(0, Key(rk, rounds));
  for (int r = 1; r < rounds; ++r) store(r, _mm_aesimc_si128(Key(rk, rounds - r)));
  store(rounds, Key(rk, 0));
}

TAVREL_AES_TARGET void CtrXor(const uint8_t* rk, int rounds, uint8_t* counter, const uint8_t* in,
                              uint8_t* out, size_t count) {
  Ctr<true>(rk, rounds, counter, in, out, count);
}

TAVREL_AES_TARGET void CtrXor32(const uint8_t* rk, int rounds, uint8_t* counter, const uint8_t* in,
                                uint8_t* out, size_t count) {
  if (count >= 2 * kWideYmm) {
    const CpuFeatures f = ActiveCpuFeatures();
    if (f.vaes && f.avx2) return Ctr32Vaes(rk, rounds, counter, in, out, count);
  }
  Ctr<false>(rk, rounds, counter, in, out, count);
}

#else

bool Available() {
  return false;
}
void ExpandKey(const uint8_t*, int32_t, uint8_t*) {}
void InverseRoundKeys(const uint8_t*, int, uint8_t*) {}
void EncryptBlocks(const uint8_t*, int, const uint8_t*, uint8_t*, size_t) {}
void DecryptBlocks(const uint8_t*, int, const uint8_t*, uint8_t*, size_t) {}
void EncryptCbc(const uint8_t*, int, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CtrXor(const uint8_t*, int, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CtrXor32(const uint8_t*, int, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace tavrel::aes_ni
