// The SHA-2 compression shared by SHA-256 (32-bit words, 64 rounds) and SHA-512 (64-bit words,
// 80 rounds): the same round, schedule and state handling over each variant's word functions
// and round constants, fully unrolled, with BMI2 chosen at run time. For sha256.cpp and
// sha512.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"

namespace tavrel::hashbytes {

// Message word i (16 and above) on a rolling 16-word schedule.
#define SHA2_W(i)                                                              \
  (w[(i)&15] += Variant::SmallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + \
                Variant::SmallSigma0(w[((i) + 1) & 15]))
#define SHA2_W0(i) w[i]
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), where b ^ c is the previous round's a ^ b.
#define SHA2_ROUND(a, b, c, d, e, f, g, h, i, wi, abNew, abOld)                                    \
  {                                                                                                \
    const Word t1 =                                                                                \
        h + Variant::Sigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + Variant::kRoundConstants[i] + (wi); \
    d += t1;                                                                                       \
    abNew = a ^ b;                                                                                 \
    h = t1 + Variant::Sigma0(a) + (b ^ (abNew & abOld));                                           \
  }
#define SHA2_EIGHT(i, W)                                        \
  SHA2_ROUND(a, b, c, d, e, f, g, h, (i) + 0, W((i) + 0), x, y) \
  SHA2_ROUND(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1), y, x) \
  SHA2_ROUND(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2), x, y) \
  SHA2_ROUND(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3), y, x) \
  SHA2_ROUND(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4), x, y) \
  SHA2_ROUND(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5), y, x) \
  SHA2_ROUND(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6), x, y) \
  SHA2_ROUND(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7), y, x)

// Variant gives Word, kRounds (64 or 80), kRoundConstants, Load (a big-endian word), and the
// functions Sigma0, Sigma1, SmallSigma0, SmallSigma1. Always inlined, so that each caller can
// compile it for its own instruction set.
template <class Variant>
__attribute__((always_inline)) inline void Sha2Compress(typename Variant::Word* state,
                                                        const uint8_t* data, std::size_t blocks) {
  using Word = typename Variant::Word;
  static_assert(Variant::kRounds == 64 || Variant::kRounds == 80);
  while (blocks--) {
    Word a = state[0], b = state[1], c = state[2], d = state[3];
    Word e = state[4], f = state[5], g = state[6], h = state[7];
    Word w[16];
    Word x, y = b ^ c;
    for (int i = 0; i < 16; ++i) w[i] = Variant::Load(data + sizeof(Word) * i);
    SHA2_EIGHT(0, SHA2_W0)
    SHA2_EIGHT(8, SHA2_W0)
    SHA2_EIGHT(16, SHA2_W)
    SHA2_EIGHT(24, SHA2_W)
    SHA2_EIGHT(32, SHA2_W)
    SHA2_EIGHT(40, SHA2_W)
    SHA2_EIGHT(48, SHA2_W)
    SHA2_EIGHT(56, SHA2_W)
    if constexpr (Variant::kRounds == 80) {
      SHA2_EIGHT(64, SHA2_W)
      SHA2_EIGHT(72, SHA2_W)
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    data += 16 * sizeof(Word);
  }
}

#undef SHA2_W
#undef SHA2_W0
#undef SHA2_ROUND
#undef SHA2_EIGHT

#if defined(__i386__) || defined(__x86_64__)
template <class Variant>
__attribute__((target("bmi2"))) void Sha2CompressBmi2(typename Variant::Word* state,
                                                      const uint8_t* data, std::size_t blocks) {
  Sha2Compress<Variant>(state, data, blocks);
}
#endif

// The portable compression: the body compiled for the baseline instruction set, and once more
// with BMI2 (rorx, andn) for the processors that have it.
template <class Variant>
void Sha2CompressPortable(typename Variant::Word* state, const uint8_t* data, std::size_t blocks) {
#if defined(__i386__) || defined(__x86_64__)
  if (ActiveCpuFeatures().bmi2) return Sha2CompressBmi2<Variant>(state, data, blocks);
#endif
  Sha2Compress<Variant>(state, data, blocks);
}

}  // namespace tavrel::hashbytes
