#include "net/portable/notification_queue.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(NotificationQueue, KeepsOrderAcrossGrowthAndTakesEverything) {
  NotificationQueue queue, taken;
  int a = 0, b = 0;
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(0, queue.Push({nullptr, i % 2 ? &a : &b, 1125, static_cast<uintptr_t>(i), 0, 1}));
  queue.TakeAll(&taken);
  EXPECT_EQ(0, queue.Count());
  ASSERT_EQ(100, taken.Count());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<uintptr_t>(i), taken.At(i).socket);
  ASSERT_EQ(0, queue.Push({nullptr, &a, 1128, 7, 9, 8}));
  taken.DropContext(&a);
  ASSERT_EQ(50, taken.Count());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(static_cast<uintptr_t>(2 * i), taken.At(i).socket);
  taken.Clear();
  queue.TakeAll(&taken);
  ASSERT_EQ(1, taken.Count());
  EXPECT_EQ(9u, taken.At(0).extra);
}

}  // namespace
}  // namespace tavrel
