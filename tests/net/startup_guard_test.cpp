// Socket objects and the process start-up: building one starts nothing, and an operation that
// needs the start-up before it ran fails with the StaticInit text.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "platform/startup.h"
#include "platform/system_tables.h"

namespace tavrel {
namespace {

// Drops every start-up reference for the test's life and takes them back at the end.
class WithoutStartup {
 public:
  WithoutStartup() {
    while (plat::GetStartupState().references > 0) {
      plat::GlobalStaticDestroy();
      ++dropped_;
    }
  }
  ~WithoutStartup() {
    while (plat::GetStartupState().references < dropped_) plat::GlobalStaticInit();
  }

 private:
  int dropped_ = 0;
};

TEST(SocketStartup, ObjectsBuiltBeforeStaticInitStartNothingAndSaySo) {
  const int port = test::Peer().port4;
  WithoutStartup none;
  const uint32_t startups = plat::GetStartupState().startups;
  ASSERT_FALSE(plat::IsStarted());

  test::RecordingClient c;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([] {
      TCPClient first;
      first.ConfigText("MaxLineLength=4096", nullptr);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(startups, plat::GetStartupState().startups);
  EXPECT_FALSE(plat::IsStarted());

  c.SetTimeout(5, true);
  EXPECT_EQ(kResultNotStarted, c.ConnectTo("127.0.0.1", port));
  EXPECT_STREQ(plat::kInitializationFailedText, c.LastErrorText.CStr());
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  EXPECT_TRUE(c.events.empty());

  // Once the host starts the library, the same object connects (its window comes late).
  plat::GlobalStaticInit();
  EXPECT_EQ(startups + 1, plat::GetStartupState().startups);
  EXPECT_EQ(0, c.ConnectTo("127.0.0.1", port));
  EXPECT_EQ(1, c.Connected);
  c.Connect(false);
  plat::GlobalStaticDestroy();
}

}  // namespace
}  // namespace tavrel
