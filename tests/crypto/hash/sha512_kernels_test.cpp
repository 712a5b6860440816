// The SHA-512 vector kernels called directly (each one the processor can run, whichever the
// dispatch would choose), over padded messages of one to five blocks: their state must give the
// digest HashObject gives, in one call and block by block.
#include <gtest/gtest.h>

#include <vector>

#include "crypto/hash/hash_object.h"
#include "crypto/hash/sha512_kernels.h"
#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)

namespace tavrel {
namespace {

using Kernel = void (*)(uint64_t*, const uint8_t*, std::size_t, const uint64_t*);

std::vector<uint8_t> Digest(const std::vector<uint8_t>& message) {
  HashObject h;
  h.SetAlgorithm(kHashSHA512);
  h.Update(message.data(), static_cast<uint32_t>(message.size()));
  h.Final();
  return std::vector<uint8_t>(h.digest.Bytes(), h.digest.Bytes() + 64);
}

// The state after the kernel, as the digest's bytes.
std::vector<uint8_t> Compressed(Kernel kernel, const std::vector<uint8_t>& padded,
                                bool blockByBlock) {
  uint64_t state[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                       0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                       0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  const std::size_t blocks = padded.size() / 128;
  if (blockByBlock) {
    for (std::size_t b = 0; b < blocks; ++b)
      kernel(state, padded.data() + 128 * b, 1, sha512detail::RoundConstants());
  } else {
    kernel(state, padded.data(), blocks, sha512detail::RoundConstants());
  }
  std::vector<uint8_t> out;
  for (uint64_t w : state)
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

TEST(Sha512Kernels, EachKernelGivesTheDigestOfPaddedMessages) {
  std::vector<std::pair<const char*, Kernel>> kernels = {{"SSE2", sha512detail::CompressSse2}};
  if (DetectedCpuFeatures().avx2) {
    kernels.push_back({"AVX2", sha512detail::CompressAvx2});
  }
#if defined(__x86_64__)
  if (DetectedCpuFeatures().avx2 && DetectedCpuFeatures().bmi2)
    kernels.push_back({"scalar rounds, vector schedule", sha512detail::CompressScheduledScalar});
#endif
  for (std::size_t blocks = 1; blocks <= 5; ++blocks) {
    // 17 bytes short of whole blocks: the 0x80 byte and the 128-bit length fill them.
    std::vector<uint8_t> message(128 * blocks - 17);
    for (std::size_t i = 0; i < message.size(); ++i)
      message[i] = static_cast<uint8_t>(i * 167 + blocks * 13 + (i >> 7));
    std::vector<uint8_t> padded = message;
    padded.push_back(0x80);
    const uint64_t bits = 8 * uint64_t{message.size()};
    for (int i = 0; i < 8; ++i) padded.push_back(0);
    for (int i = 7; i >= 0; --i) padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    ASSERT_EQ(padded.size(), 128 * blocks);
    const std::vector<uint8_t> expected = Digest(message);
    for (const auto& [name, kernel] : kernels) {
      EXPECT_EQ(Compressed(kernel, padded, false), expected) << name << " blocks " << blocks;
      EXPECT_EQ(Compressed(kernel, padded, true), expected) << name << " blocks " << blocks;
    }
  }
}

}  // namespace
}  // namespace tavrel

#endif
