/*
 * Checks CRC32Object against known values and against zlib's crc32. The first test splits one
 * input over several updates; the second compares many lengths and start offsets with portable
 * code forced and not forced. ForcePortableCode switches between the two and is set back at the
 * end.
 */
#include "core/compression/crc32.h"
#include "platform/cpu_features.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace tavrel {
namespace {

TEST(CRC32Object, AbcInOneOrThreeUpdatesGivesTheSameValue) {
  CRC32Object whole;
  whole.Update("abc", 0, 3);
  EXPECT_EQ(whole.Value, 0x352441C2u);
  CRC32Object chunks;
  // The second argument is an offset, so only the "a" of "xa" is counted.
  chunks.Update("xa", 1, 1);
  chunks.UpdateByte('b');
  chunks.Update("c", 0, 1);
  EXPECT_EQ(chunks.Value, 0x352441C2u);
  EXPECT_EQ(CRC32Object::Table()[1], 0x77073096u);
  CRC32Object check;
  check.Update("123456789", 0, 9);
  EXPECT_EQ(check.Value, 0xCBF43926u);
  CRC32Object empty;
  empty.Update("", 0, 0);
  EXPECT_EQ(empty.Value, 0u);
}

TEST(CRC32Object, AgreesWithZlibAtEveryLengthAndAlignmentOnBothPaths) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(4096 + 16);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (bool portable : {true, false}) {
    ForcePortableCode(portable);
    // Nine offsets cover each alignment within eight bytes.
    for (size_t start = 0; start < 9; ++start) {
      for (size_t length :
           {0u, 1u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 1000u, 4096u}) {
        CRC32Object ours;
        ours.Update(data.data(), static_cast<int64_t>(start), static_cast<int64_t>(length));
        uLong theirs = crc32(0, data.data() + start, static_cast<uInt>(length));
        EXPECT_EQ(ours.Value, theirs) << start << " " << length << " portable " << portable;
      }
    }
  }
  ForcePortableCode(false);
}

}  // namespace
}  // namespace tavrel
