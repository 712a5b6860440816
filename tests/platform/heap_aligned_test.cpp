// Aligned blocks of the process heap: their addresses, their whole room, the failure hook, the
// count of live blocks and the release observer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/heap.h"

namespace {

struct Released {
  std::vector<const void*> blocks;
};

void Observe(const void* block, std::size_t, void* context) {
  static_cast<Released*>(context)->blocks.push_back(block);
}

TEST(HeapAligned, BlocksStartOnTheAlignmentAndHoldTheirWholeSize) {
  struct Case {
    std::size_t size;
    std::size_t alignment;
  };
  const Case cases[] = {{0, sizeof(void*)},  {1, 16},        {100, 64},      {4096, 4096},
                        {65536 - 64, 65536}, {65536, 65536}, {200000, 65536}};
  for (const Case& c : cases) {
    std::vector<void*> blocks;
    // Several at once, so that they are carved from the heap one after another.
    for (int i = 0; i < 4; ++i) {
      void* block = plat::HeapAllocAligned(c.size, c.alignment);
      ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.alignment, 0u);
      std::memset(block, 0xA5, c.size);
      blocks.push_back(block);
    }
    for (void* block : blocks) plat::HeapFreeAligned(block);
  }
  plat::HeapFreeAligned(nullptr);
}

TEST(HeapAligned, RefusesAlignmentsThatAreNoPowerOfTwo) {
  EXPECT_EQ(plat::HeapAllocAligned(64, 0), nullptr);
  EXPECT_EQ(plat::HeapAllocAligned(64, 48), nullptr);
  EXPECT_EQ(plat::HeapAllocAligned(64, 2), nullptr);  // below the size of a pointer
}

TEST(HeapAligned, CountsLiveBlocksAndFailsWhenTheHookSaysSo) {
  const long before = plat::HeapLiveBlocks();
  void* block = plat::HeapAllocAligned(1000, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(plat::HeapLiveBlocks(), before + 1);
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(plat::HeapAllocAligned(1000, 4096), nullptr);
  plat::SetHeapFailureAfter(-1);
  Released released;
  plat::SetHeapReleaseObserver(Observe, &released);
  plat::HeapFreeAligned(block);
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  EXPECT_EQ(plat::HeapLiveBlocks(), before);
  // The observer sees the heap block that holds the aligned one.
  ASSERT_EQ(released.blocks.size(), 1u);
  EXPECT_LE(static_cast<const char*>(released.blocks[0]), static_cast<char*>(block));
  EXPECT_GT(static_cast<const char*>(released.blocks[0]) + 4096, static_cast<char*>(block));
}

}  // namespace
