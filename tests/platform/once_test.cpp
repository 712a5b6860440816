/*
 * Races eight threads into CallOnce on one flag, and checks that the initialiser runs once and
 * that each thread sees its result on return.
 */
#include "platform/once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CallOnce, RunsTheInitialiserOnceAndEveryCallerSeesItsWork) {
  for (int round = 0; round < 20; ++round) {
    plat::OnceFlag flag;
    std::atomic<int> runs{0};
    int table = 0;  // written by the initialiser only, read by every thread after CallOnce
    std::atomic<int> seen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        plat::CallOnce(flag, [&] {
          ++runs;
          // Yielding here lets other threads arrive mid-initialisation; one that returned too
          // early would find table still 0.
          std::this_thread::yield();
          table = 42;
        });
        if (table == 42) ++seen;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(seen.load(), 8);
    plat::CallOnce(flag, [&] { ++runs; });
    EXPECT_EQ(runs.load(), 1);
  }
}

}  // namespace
