// The input cache of a JSON document: content and terminator through appends and cuts, the size
// of its block, a block kept through an emptying (wiped with ZeroMemory on), and a failed growth
// keeping the content.
#include <gtest/gtest.h>

#include <string>

#include "core/process_switches.h"
#include "docs/json/json_input_cache.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

std::string Content(const JSONInputCache& cache) {
  return std::string(cache.CStr(), static_cast<size_t>(cache.Length()));
}

TEST(JSONInputCache, AppendsAndCutsKeepTheTerminator) {
  JSONInputCache cache;
  EXPECT_STREQ(cache.CStr(), "");
  ASSERT_EQ(cache.Append("{\"a\":", 5), 0);
  ASSERT_EQ(cache.Append(std::string(300, 'x').c_str(), 300), 0);  // grows the block
  ASSERT_EQ(cache.Append("1}", 2), 0);
  EXPECT_EQ(Content(cache), "{\"a\":" + std::string(300, 'x') + "1}");
  EXPECT_EQ(cache.CStr()[cache.Length()], 0);
  cache.KeepFrom(303);
  EXPECT_EQ(Content(cache), "xx1}");
  EXPECT_EQ(cache.CStr()[4], 0);
  cache.KeepFrom(10);
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_STREQ(cache.CStr(), "");
}

TEST(JSONInputCache, AppendsItsOwnBytesWhileGrowing) {
  JSONInputCache cache;
  ASSERT_EQ(cache.Append("[1,2]", 5), 0);
  for (int i = 0; i < 8; ++i) {
    const int32_t n = cache.Length();
    ASSERT_EQ(cache.Append(cache.CStr(), n), 0);  // the source lies in the block that moves
  }
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += "[1,2]";
  EXPECT_EQ(Content(cache), expected);
}

// A document given whole is held at its size, not with the half again that pieces get.
TEST(JSONInputCache, AWholeInputTakesJustItsSize) {
  JSONInputCache cache;
  const std::string whole(1 << 20, '1');
  ASSERT_EQ(cache.Append(whole.data(), static_cast<int32_t>(whole.size())), 0);
  EXPECT_LT(plat::HeapSize(cache.Data()), whole.size() + whole.size() / 16);
  // Pieces after it grow the block by half again, so that they are copied seldom.
  ASSERT_EQ(cache.Append("2", 1), 0);
  const char* grown = cache.Data();
  EXPECT_GT(plat::HeapSize(grown), whole.size() + whole.size() / 4);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(cache.Append("3", 1), 0);
  EXPECT_EQ(cache.Data(), grown);
  // After an emptying a smaller whole input reuses the block.
  cache.Clear();
  ASSERT_EQ(cache.Append(whole.data(), 1000), 0);
  EXPECT_EQ(cache.Data(), grown);
}

TEST(JSONInputCache, AnEmptyingKeepsTheBlockAndWipesItWithZeroMemory) {
  const bool was = Switches().zeroMemory.load();
  Switches().zeroMemory = true;
  JSONInputCache cache;
  const std::string secret = "{\"refresh_token\":\"1//0g-secret\"}";
  ASSERT_EQ(cache.Append(secret.data(), static_cast<int32_t>(secret.size())), 0);
  const char* block = cache.Data();
  cache.Clear();
  EXPECT_EQ(cache.Data(), block);  // kept for the next input
  EXPECT_EQ(std::string(block, secret.size()), std::string(secret.size(), '\0'));
  ASSERT_EQ(cache.Append("[]", 2), 0);
  EXPECT_EQ(cache.Data(), block);
  EXPECT_EQ(Content(cache), "[]");
  Switches().zeroMemory = was;
}

TEST(JSONInputCache, ABlockLargerThanTheBoundGoesBack) {
  JSONInputCache cache;
  const std::string big(JSONInputCache::kKeptBytes + 1, ' ');
  ASSERT_EQ(cache.Append(big.data(), static_cast<int32_t>(big.size())), 0);
  cache.Clear();
  EXPECT_EQ(cache.Data(), nullptr);
  EXPECT_TRUE(cache.IsEmpty());
}

TEST(JSONInputCache, AFailedGrowthKeepsTheContent) {
  JSONInputCache cache;
  ASSERT_EQ(cache.Append("[1,", 3), 0);
  plat::SetHeapFailureAfter(0);
  const std::string more(1000, '2');
  const int r = cache.Append(more.data(), static_cast<int32_t>(more.size()));
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(Content(cache), "[1,");
}

}  // namespace
}  // namespace tavrel
