#include <gtest/gtest.h>

#include "net/socket_base.h"
#include "platform/clock.h"
#include "platform/message_pump.h"

namespace tavrel {
namespace {

class Base : public SocketBase {
 public:
  Base() { Reset(); }
};

void DrainQueue() {
  plat::QueuedMessage m;
  while (plat::TakeMessage(nullptr, &m)) {
  }
}

TEST(SocketWait, PendingInterruptStopsBeforePumping) {
  Base b;
  void* other = plat::CreateSocketWindow(nullptr);
  plat::PostWindowMessage(other, plat::kWmUser + 7, 0, 0);
  b.RequestInterrupt();
  EXPECT_EQ(0, b.WaitEvents(0, b.Window));
  EXPECT_STREQ("Interrupted.", b.LastErrorText.CStr());
  EXPECT_EQ(1, b.Interrupted);
  EXPECT_EQ(0, b.InterruptRequest);
  EXPECT_TRUE(plat::HasMessage(other, plat::kWmUser + 7));
  plat::DestroySocketWindow(other);
  DrainQueue();
}

TEST(SocketWait, PassedDeadlineGivesTimeout) {
  Base b;
  b.TimeoutInMilliseconds = true;
  b.SetTimeout(30, true);
  b.ArmTimeout();
  const uint32_t start = plat::GetTickCount();
  while (b.WaitEvents(b.SelectWaitMillis, b.Window) != 0) {
  }
  EXPECT_GE(plat::GetTickCount() - start, 30u);
  EXPECT_STREQ("Timeout.", b.LastErrorText.CStr());
  EXPECT_EQ(0, b.Interrupted);
}

TEST(SocketWait, DeadlineAcrossTheTickWrapHolds) {
  Base b;
  b.TimeoutMillis = 1000;
  b.TimeoutArmedAt = 0xFFFFFF00u;
  b.TimeoutDeadline = b.TimeoutArmedAt + 1000;  // wraps to a small number
  EXPECT_FALSE(b.TimeoutPassed(0xFFFFFF80u));
  EXPECT_FALSE(b.TimeoutPassed(0x00000010u));  // past the wrap, 272 ms in
  EXPECT_TRUE(b.TimeoutPassed(0x00000300u));   // 1024 ms in
  b.TimeoutDeadline = 0;
  EXPECT_FALSE(b.TimeoutPassed(0x7FFFFFFFu));
}

TEST(SocketWait, QuitIsPostedAgainForTheHost) {
  Base b;
  DrainQueue();
  plat::PostQuit(3);
  EXPECT_EQ(0, b.WaitEvents(0, b.Window));
  plat::QueuedMessage m;
  ASSERT_TRUE(plat::TakeMessage(nullptr, &m));
  EXPECT_EQ(plat::kWmQuit, m.message);
  EXPECT_EQ(3u, m.wParam);
}

TEST(SocketWait, CloseMessageStopsTheWait) {
  Base b;
  void* other = plat::CreateSocketWindow(nullptr);
  plat::PostWindowMessage(other, plat::kWmClose, 0, 0);
  EXPECT_EQ(0, b.WaitEvents(0, b.Window));
  EXPECT_TRUE(plat::IsWindowAlive(b.Window));
  plat::DestroySocketWindow(other);
  DrainQueue();
}

TEST(SocketWait, OtherWindowsMessagesStayQueuedWhenIgnored) {
  Base b;
  void* other = plat::CreateSocketWindow(nullptr);
  b.IgnoreOtherWindowEvents = 1;
  plat::PostWindowMessage(other, plat::kWmUser + 9, 0, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(1, b.WaitEvents(0, b.Window));
  EXPECT_TRUE(plat::HasMessage(other, plat::kWmUser + 9));
  b.IgnoreOtherWindowEvents = 0;
  EXPECT_EQ(1, b.WaitEvents(0, b.Window));
  EXPECT_FALSE(plat::HasMessage(other, plat::kWmUser + 9));
  plat::DestroySocketWindow(other);
}

TEST(SocketWait, DestroyedWindowStopsTheWait) {
  Base b;
  void* window = plat::CreateSocketWindow(nullptr);
  plat::DestroySocketWindow(window);
  EXPECT_EQ(0, b.WaitEvents(0, window));
}

TEST(SocketWait, ExternalEventsSwallowedOutsideTheOwnDispatch) {
  Base b;
  b.IgnoreExternalEvents = 1;
  EXPECT_EQ(0, b.OnWindowMessage(plat::kWmUser + 1, 0, 0));
}

TEST(SocketTimeout, CapAndUnits) {
  Base b;
  b.SetTimeout(3000000, true);
  EXPECT_EQ(2147483000u, b.TimeoutMillis);
  EXPECT_EQ(2147483u, b.GetTimeout());
  b.TimeoutInMilliseconds = true;
  b.SetTimeout(2147484, true);
  EXPECT_EQ(2147483u, b.TimeoutMillis);
  b.SetTimeout(1500, true);
  b.TimeoutInMilliseconds = false;
  EXPECT_EQ(1u, b.GetTimeout());
  b.SetTimeout(0, true);
  EXPECT_EQ(0u, b.ArmTimeout());
}

TEST(SocketTimeout, SwitchingToMillisecondsKeepsTheNumber) {
  Base b;
  b.SetTimeout(30, true);
  EXPECT_EQ(30000u, b.TimeoutMillis);
  EXPECT_EQ(0, b.ConfigText("TimeoutInMilliseconds=true", nullptr));
  EXPECT_EQ(30u, b.TimeoutMillis);
  EXPECT_EQ(0u, b.TimeoutDeadline);
}

TEST(SocketErrors, WinsockDescriptions) {
  Base b;
  EXPECT_EQ(0, b.DescribeSocketError(10060));
  EXPECT_STREQ("[10060] Connection timed out", b.LastErrorText.CStr());
  EXPECT_EQ(1, b.DescribeSocketError(12345));
  EXPECT_STREQ("[12345] (no description available)", b.LastErrorText.CStr());
  EXPECT_EQ(0, b.DescribeSocketError(11002));
  EXPECT_STREQ("[11002] Non-authoritative 'Host not found' (try again or check DNS setup)",
               b.LastErrorText.CStr());
}

TEST(SocketBase, FormatsIPv4InNetworkOrder) {
  Base b;
  EXPECT_STREQ("127.0.0.1", b.FormatIPv4(plat::InetAddr("127.0.0.1")));
  EXPECT_STREQ("255.1.2.3", b.FormatIPv4(plat::InetAddr("255.1.2.3")));
}

TEST(SocketBase, LocalAddressWithoutLocalHostIsTheHostName) {
  Base b;
  char name[128] = {};
  ASSERT_EQ(0, plat::GetHostName(name, sizeof name));
  EXPECT_STREQ(name, b.GetLocalAddress());
  EXPECT_EQ(0, b.SetLocalHost("127.0.0.1"));
  EXPECT_STREQ("127.0.0.1", b.GetLocalAddress());
  EXPECT_EQ(0, b.SetLocalHost(""));
  EXPECT_EQ(0u, b.LocalIPv4);
}

}  // namespace
}  // namespace tavrel
