// The AVX2 read of a comb row: every index of a row of distinct entries gives that entry's x and
// y, index 0 gives zeros, and nothing outside the two 32-byte outputs is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cpu_features.h"
#include "pubkey/ec/comb_select_avx2.h"

namespace tavrel {
namespace {

TEST(CombSelectAvx2, ReadsEveryEntryAndZeroForNone) {
  if (!CombSelectAvx2Built() || !DetectedCpuFeatures().avx2) GTEST_SKIP() << "no AVX2 here";
  constexpr uint32_t kCount = 32;
  std::vector<uint8_t> row(kCount * 64);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + i / 64 + 1);
  for (uint32_t index = 0; index <= kCount; ++index) {
    uint8_t out[2][48];
    std::memset(out, 0xa5, sizeof out);
    CombSelect64Avx2(row.data(), kCount, index, out[0], out[1]);
    for (int half = 0; half < 2; ++half) {
      for (int b = 0; b < 32; ++b) {
        const uint8_t expected =
            index == 0 ? 0 : row[(index - 1) * 64 + static_cast<uint32_t>(half * 32 + b)];
        ASSERT_EQ(out[half][b], expected) << "index " << index << " half " << half << " byte " << b;
      }
      for (int b = 32; b < 48; ++b) ASSERT_EQ(out[half][b], 0xa5) << "written past the output";
    }
  }
}

}  // namespace
}  // namespace tavrel
