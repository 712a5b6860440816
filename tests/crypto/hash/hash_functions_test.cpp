// What the context types settle around their standards: final twice, the SHA-1 length overflow,
// MD5SHA1, and that both SHA-1/SHA-256 code paths agree on every update split.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hash/hash_test_support.h"
#include "crypto/hash/md5sha1.h"
#include "crypto/hash/sha1.h"
#include "crypto/hash/sha256.h"

namespace tavrel::test {
namespace {

TEST(SHA1Context, FinalTwiceReturnsTheSameDigest) {
  SHA1Context ctx;
  SHA1Init(ctx);
  ASSERT_EQ(SHA1Update(ctx, "abc", 3), 0);
  std::string first = ToHex(SHA1Final(ctx), 20);
  EXPECT_EQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ctx.computed, 1);
  EXPECT_EQ(ToHex(SHA1Final(ctx), 20), first);
}

TEST(SHA1Context, BitCountPastTwoToTheSixtyFourSetsTheOverflowFlag) {
  SHA1Context ctx;
  SHA1Init(ctx);
  ctx.count[0] = 0xfffffff0u;  // room for one more byte below 2^64 bits
  ctx.count[1] = 0xffffffffu;
  EXPECT_EQ(SHA1Update(ctx, "a", 1), 0);
  EXPECT_EQ(SHA1Update(ctx, "a", 1), 1);
  EXPECT_EQ(ctx.overflow, 1);
  EXPECT_EQ(SHA1Update(ctx, "a", 1), 1);
  EXPECT_EQ(SHA1Final(ctx), nullptr);

  MD5SHA1Context both;
  MD5SHA1Init(both);
  both.sha1.overflow = 1;
  EXPECT_EQ(MD5SHA1Final(both), nullptr);
}

TEST(MD5SHA1Context, AbcIsTheMd5DigestFollowedByTheSha1Digest) {
  MD5SHA1Context ctx;
  MD5SHA1Init(ctx);
  MD5SHA1Update(ctx, "a", 1);
  MD5SHA1Update(ctx, "bc", 2);
  MD5SHA1Context copy;
  MD5SHA1Copy(copy, ctx);
  EXPECT_EQ(ToHex(MD5SHA1Final(copy), 36),
            "900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The accelerated compressions against the portable ones on many blocks of varied data, so a
// difference shows even where the vectors have few multi-block messages.
TEST(ShaCompression, AcceleratedAndPortableAgreeOnManyBlocks) {
  if (!sha1detail::HaveShaNi()) GTEST_SKIP() << "this processor has no SHA extensions";
  Bytes data(64 * 37);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  uint32_t a1[5] = {1, 2, 3, 4, 5}, b1[5] = {1, 2, 3, 4, 5};
  sha1detail::CompressPortable(a1, data.data(), 37);
  sha1detail::CompressShaNi(b1, data.data(), 37);
  EXPECT_EQ(ToHex(reinterpret_cast<uint8_t*>(a1), 20), ToHex(reinterpret_cast<uint8_t*>(b1), 20));
  uint32_t a2[8] = {9, 8, 7, 6, 5, 4, 3, 2}, b2[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  sha256detail::CompressPortable(a2, data.data(), 37);
  sha256detail::CompressShaNi(b2, data.data(), 37);
  EXPECT_EQ(ToHex(reinterpret_cast<uint8_t*>(a2), 32), ToHex(reinterpret_cast<uint8_t*>(b2), 32));
}

}  // namespace
}  // namespace tavrel::test
