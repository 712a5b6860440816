// The Poly1305 vector kernels called directly (each one the processor can run, two and four
// lanes, whichever the dispatch would choose) beside a plain block-by-block Horner chain on the
// same 26-bit limbs: the same accumulator after every even block count from 2 to 40, for keys with
// all clamped bits set and for random keys, from zero and from a running accumulator.
#include <gtest/gtest.h>

#include <vector>

#include "crypto/cipher/poly1305_simd.h"
#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)

namespace tavrel {
namespace {

constexpr uint32_t kMask26 = 0x3FFFFFF;

uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// h = h * r modulo 2^130 - 5, carried.
void MulMod(uint32_t h[5], const uint32_t r[5]) {
  uint64_t d[5] = {};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const uint64_t product = uint64_t{h[i]} * r[j];
      if (i + j < 5)
        d[i + j] += product;
      else
        d[i + j - 5] += product * 5;  // 2^130 = 5
    }
  uint64_t c = 0;
  for (int i = 0; i < 5; ++i) {
    d[i] += c;
    h[i] = static_cast<uint32_t>(d[i]) & kMask26;
    c = d[i] >> 26;
  }
  h[0] += static_cast<uint32_t>(c * 5);
  h[1] += h[0] >> 26;
  h[0] &= kMask26;
}

// The value of the limbs reduced to its canonical form, to compare two partially carried forms.
std::vector<uint32_t> Canonical(const uint32_t in[5]) {
  uint32_t h[5] = {in[0], in[1], in[2], in[3], in[4]};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i) h[i + 1] += h[i] >> 26, h[i] &= kMask26;
    h[0] += (h[4] >> 26) * 5, h[4] &= kMask26;
  }
  // h >= p exactly when h + 5 carries out of 130 bits.
  uint32_t g[5], c = 5;
  for (int i = 0; i < 5; ++i) g[i] = h[i] + c, c = g[i] >> 26, g[i] &= kMask26;
  if (c) return {g[0], g[1], g[2], g[3], g[4]};
  return {h[0], h[1], h[2], h[3], h[4]};
}

void HornerBlocks(uint32_t h[5], const uint32_t r[5], const uint8_t* m, size_t blocks) {
  for (size_t b = 0; b < blocks; ++b, m += 16) {
    h[0] += Load32(m) & kMask26;
    h[1] += (Load32(m + 3) >> 2) & kMask26;
    h[2] += (Load32(m + 6) >> 4) & kMask26;
    h[3] += (Load32(m + 9) >> 6) & kMask26;
    h[4] += (Load32(m + 12) >> 8) | 1u << 24;
    MulMod(h, r);
  }
}

using Kernel = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, size_t,
                        uint32_t);

TEST(Poly1305Kernels, EachKernelMatchesTheBlockByBlockChain) {
  std::vector<std::pair<const char*, Kernel>> kernels = {{"SSE2", poly1305_simd::BlocksSse2}};
  if (DetectedCpuFeatures().avx2) kernels.push_back({"AVX", poly1305_simd::BlocksAvx});
  std::vector<uint8_t> message(16 * 40);
  uint32_t x = 0x9E3779B9;
  for (auto& b : message) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  // Random bytes, and all bits set: the largest limbs the kernels' carry bounds must hold.
  const std::vector<uint8_t> allOnes(message.size(), 0xFF);
  for (int keyCase = 0; keyCase < 6; ++keyCase) {
    const std::vector<uint8_t>& input = keyCase < 3 ? message : allOnes;
    uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = keyCase % 3 == 0 ? 0xFF : static_cast<uint8_t>(x >> i);
    x = x * 1664525u + 1013904223u;
    const uint32_t r[5] = {Load32(key) & 0x3FFFFFF, (Load32(key + 3) >> 2) & 0x3FFFF03,
                           (Load32(key + 6) >> 4) & 0x3FFC0FF, (Load32(key + 9) >> 6) & 0x3F03FFF,
                           (Load32(key + 12) >> 8) & 0x00FFFFF};
    uint32_t powers[4][5];
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < 5; ++i) powers[p][i] = p ? powers[p - 1][i] : r[i];
      if (p) MulMod(powers[p], r);
    }
    const uint32_t* r2 = powers[1];
    for (size_t blocks = 2; blocks <= 40; blocks += 2) {
      for (bool running : {false, true}) {
        uint32_t start[5] = {};
        if (running) {
          // An accumulator as the scalar code leaves it: the top limb and the second one
          // slightly past 26 bits.
          const uint32_t s[5] = {kMask26, kMask26 + 3, kMask26, kMask26, kMask26};
          for (int i = 0; i < 5; ++i) start[i] = s[i];
        }
        uint32_t expected[5] = {start[0], start[1], start[2], start[3], start[4]};
        HornerBlocks(expected, r, input.data(), blocks);
        for (const auto& [name, kernel] : kernels) {
          uint32_t h[5] = {start[0], start[1], start[2], start[3], start[4]};
          kernel(h, r, r2, input.data(), blocks, 1u << 24);
          EXPECT_EQ(Canonical(h), Canonical(expected))
              << name << " key " << keyCase << " blocks " << blocks << " running " << running;
        }
        if (blocks % 4 == 0 && DetectedCpuFeatures().avx2) {
          uint32_t h[5] = {start[0], start[1], start[2], start[3], start[4]};
          poly1305_simd::BlocksAvx2(h, powers, input.data(), blocks, 1u << 24);
          EXPECT_EQ(Canonical(h), Canonical(expected))
              << "AVX2 key " << keyCase << " blocks " << blocks << " running " << running;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrel

#endif
