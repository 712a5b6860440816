// The shared start-up taken from several threads at once: one run of its work, one tear-down
// when the last reference goes, and no deadlock when start-ups and tear-downs interleave.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/socket_api.h"
#include "platform/startup.h"

namespace plat {
namespace {

// Runs body on `threads` threads released together.
template <typename F>
void OnThreadsAtOnce(int threads, F body) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      ++ready;
      while (!go) std::this_thread::yield();
      body(i);
    });
  while (ready < threads) std::this_thread::yield();
  go = true;
  for (std::thread& t : pool) t.join();
}

class StartupLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, GetStartupState().references);
    // A system library that stays loaded after the first start-up (netapi32 under Wine) holds
    // a Winsock reference of its own: one round first, then the count without the library's.
    GlobalStaticInit();
    GlobalStaticDestroy();
    baseReferences = ProbeWinsockReferences();
  }
  void TearDown() override {
    while (GetStartupState().references > 0) GlobalStaticDestroy();
  }
  int baseReferences = 0;
};

TEST_F(StartupLock, EightThreadsStartOnceAndTheLastTearDownCleansUp) {
  const StartupState before = GetStartupState();
  OnThreadsAtOnce(8, [](int) { GlobalStaticInit(); });
  StartupState state = GetStartupState();
  EXPECT_EQ(before.startups + 1, state.startups);
  EXPECT_EQ(8, state.references);
  EXPECT_TRUE(state.started);
  EXPECT_TRUE(state.winsockStarted);
  EXPECT_TRUE(IsSocketWindowClassRegistered());

  // Seven tear-downs leave everything in place; the eighth frees it.
  EXPECT_EQ(baseReferences + 1, ProbeWinsockReferences());
  for (int i = 0; i < 7; ++i) GlobalStaticDestroy();
  EXPECT_TRUE(GetStartupState().started);
  GlobalStaticDestroy();
  state = GetStartupState();
  EXPECT_EQ(before.teardowns + 1, state.teardowns);
  EXPECT_FALSE(state.started);
  EXPECT_FALSE(state.winINetLoaded);
  EXPECT_FALSE(IsSocketWindowClassRegistered());
  EXPECT_EQ(baseReferences, ProbeWinsockReferences());
  GlobalStaticDestroy();  // one more finds nothing to do
  EXPECT_EQ(before.teardowns + 1, GetStartupState().teardowns);
}

TEST_F(StartupLock, AComponentCreatedFirstStartsOnceForEveryone) {
  const StartupState before = GetStartupState();
  OnThreadsAtOnce(8, [](int i) {
    if (i % 2)
      EnsureStarted();
    else
      GlobalStaticInit();
  });
  const StartupState state = GetStartupState();
  EXPECT_EQ(before.startups + 1, state.startups);
  // The implicit reference of the first creation and one per StaticInit.
  EXPECT_GE(state.references, 4);
  EXPECT_LE(state.references, 5);
}

TEST_F(StartupLock, InterleavedStartUpsAndTearDownsNeitherDeadlockNorLeak) {
  auto work = std::async(std::launch::async, [] {
    OnThreadsAtOnce(8, [](int) {
      for (int round = 0; round < 40; ++round) {
        GlobalStaticInit();
        const SocketHandle s = OpenStreamSocket(false);  // Winsock stands while we hold it
        EXPECT_NE(kInvalidSocket, s);
        if (s != kInvalidSocket) CloseSocketHandle(s);
        GlobalStaticDestroy();
      }
    });
  });
  if (work.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "start-up and tear-down from 8 threads deadlocked\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  work.get();
  const StartupState state = GetStartupState();
  EXPECT_EQ(0, state.references);
  EXPECT_FALSE(state.started);
  EXPECT_EQ(state.startups, state.teardowns);
  EXPECT_EQ(baseReferences, ProbeWinsockReferences());
  EXPECT_FALSE(IsSocketWindowClassRegistered());
}

}  // namespace
}  // namespace plat
