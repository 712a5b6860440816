// One update of more than 2^29 bytes: its bit length no longer fits in 32 bits, so the counters
// must carry the top bits of length * 8. The message is 2^29 + 3 zero bytes (calloc hands out
// untouched zero pages, so this costs no memory to speak of); digests from Python's hashlib
// (MD4: openssl dgst -md4).
// Run in optimised builds only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "crypto/hash/hash_test_support.h"

namespace tavrel::test {
namespace {

constexpr uint32_t kLength = (1u << 29) + 3;

struct LargeCase {
  uint32_t id;
  const char* digest;
};

const LargeCase kCases[] = {
    {kHashSHA512,
     "3bafe8be7ad46f6d84f47f4d1da9a72b58fc01332b644444456f01e6bd632fa7e7d2b8e81133ccb641f71c503204b"
     "1bd"
     "5ff6bb35410709e5493bcd16ec978066"},
    {kHashSHA256, "403a955183d83bd37bd31dde74eb3b713fcf99b6ba1a87fa91aa5befe4f51280"},
    {kHashSHA1, "b28134b042220c2b14020c385afce20377858cf2"},
    {kHashMD4, "45f1ac0f7939f5e4121ebbd21550a912"},  // counts bytes, not bits
};

TEST(HashLargeUpdate, OneUpdatePastTwoToTheTwentyNineBytesCountsEveryBit) {
#ifndef NDEBUG
  GTEST_SKIP() << "2 GB of hashing is too slow without optimisation; the Release build runs it";
#endif
  std::unique_ptr<uint8_t, decltype(&std::free)> zeros(
      static_cast<uint8_t*>(std::calloc(kLength, 1)), &std::free);
  if (!zeros) GTEST_SKIP() << "no room for a 512 MB message in this process";
  for (const LargeCase& c : kCases) {
    HashObject h;
    ASSERT_EQ(h.SetAlgorithm(c.id), 0);
    ASSERT_EQ(h.Update(zeros.get(), kLength), 0);
    ASSERT_EQ(h.Final(), 0);
    EXPECT_EQ(ToHex(h.digest), c.digest) << "id " << c.id;
  }
}

}  // namespace
}  // namespace tavrel::test
