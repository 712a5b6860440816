// The message length counter of the 64-byte-block hashes at the word carries no test message can
// reach quickly: a single update of 2^32 - 1 bytes, and counts just below a 32-bit word boundary.
#include "crypto/hash/merkle_damgard.h"

#include <gtest/gtest.h>

namespace tavrel::test {
namespace {

using hashbytes::CountUnit;

struct CountCase {
  uint64_t before;  // in the context's unit
  uint32_t length;  // bytes added
};

const CountCase kCases[] = {
    {0, 0},
    {0, 1},
    {0, 0xffffffffu},                      // the top three bits of length * 8 go to the high word
    {0xfffffff8u, 1},                      // bits: carry out of the low word
    {0xffffffffu, 1},                      // bytes: carry out of the low word
    {0x1fffffffu, 0x20000000u},            // both halves of length * 8 at once
    {0x00000007fffffff8ull, 0xffffffffu},  // carry and high bits together
    {0x1234567890abcdefull, 0x9abcdef0u},
};

void SetCount(uint32_t* count, uint64_t value) {
  count[0] = static_cast<uint32_t>(value);
  count[1] = static_cast<uint32_t>(value >> 32);
}

TEST(MessageCounter, BitCountAddsLengthTimesEightWithCarries) {
  for (const CountCase& c : kCases) {
    uint32_t count[2];
    SetCount(count, c.before);
    EXPECT_EQ(hashbytes::BufferedBytes<CountUnit::kBits>(count), (c.before >> 3) & 63);
    hashbytes::AddToCount<CountUnit::kBits>(count, c.length);
    EXPECT_EQ(hashbytes::MessageBits<CountUnit::kBits>(count), c.before + uint64_t{c.length} * 8)
        << std::hex << c.before << " + " << c.length;
  }
}

TEST(MessageCounter, ByteCountAddsLengthAndReportsBits) {
  for (const CountCase& c : kCases) {
    uint32_t count[2];
    SetCount(count, c.before);
    EXPECT_EQ(hashbytes::BufferedBytes<CountUnit::kBytes>(count), c.before & 63);
    hashbytes::AddToCount<CountUnit::kBytes>(count, c.length);
    EXPECT_EQ(hashbytes::MessageBits<CountUnit::kBytes>(count), (c.before + c.length) * 8)
        << std::hex << c.before << " + " << c.length;
  }
}

}  // namespace
}  // namespace tavrel::test
