// The IPv6/IPv4 race of IP mode 3 against a peer whose [::1] port never answers: the caller's
// deadline holds through the race, IPv4 follows an unanswered IPv6 attempt, and a name without
// an IPv6 address makes no IPv6 attempt at all.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

using test::Peer;
using test::RecordingClient;

bool Logged(const RecordingClient& c, const std::string& line) {
  return std::find(c.logLines.begin(), c.logLines.end(), line) != c.logLines.end();
}

TEST(HappyEyeballs, AnAddressLiteralConnectsWithTheCallersDeadline) {
  if (Peer().quietIPv6 == 0) GTEST_SKIP() << "no IPv6 loopback on this system";
  RecordingClient c;
  c.ConfigText("UseIPv6=3", nullptr);
  c.SetTimeout(1, true);
  // Mode 3 keeps the IPv6 flag off, so the text is stored and the IPv4 look-up of it fails;
  // the race decides on the text itself.
  c.SetRemoteHost("::1");
  ASSERT_EQ(0, c.SetRemotePort(Peer().quietIPv6));
  const uint32_t deadline = c.ArmTimeout();
  ASSERT_EQ(0, c.Connect(true));
  EXPECT_EQ(deadline, c.TimeoutDeadline);
  EXPECT_EQ(1000u, c.TimeoutMillis);
  EXPECT_FALSE(c.TimeoutInMilliseconds);
  c.Connect(false);

  // The blocking connect ends at that deadline.
  const uint32_t start = plat::GetTickCount();
  EXPECT_EQ(kResultInterrupted, c.ConnectAndWait());
  EXPECT_STREQ("Timeout.", c.LastErrorText.CStr());
  EXPECT_LT(plat::GetTickCount() - start, 3000u);
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(HappyEyeballs, AnUnansweredIPv6AttemptIsFollowedByIPv4) {
  if (Peer().quietIPv6 == 0) GTEST_SKIP() << "no IPv6 loopback on this system";
  test::StandInNames names;
  RecordingClient c;
  c.ConfigText("UseIPv6=3", nullptr);
  c.SetTimeout(5, true);
  const uint32_t start = plat::GetTickCount();
  ASSERT_EQ(0, c.ConnectTo(test::kDualName, Peer().quietIPv6));
  EXPECT_LT(plat::GetTickCount() - start, 3000u);
  EXPECT_EQ(1, c.Connected);
  EXPECT_EQ(0, c.IPv6);
  EXPECT_STREQ("127.0.0.1", c.GetRemoteAddress());
  EXPECT_TRUE(Logged(c, "HappyEyeballs: Try to connect with IPv6 addresses"));
  EXPECT_TRUE(Logged(c, "HappyEyeballs: Connected failed: Timeout."));
  EXPECT_TRUE(Logged(c, "HappyEyeballs: Try to connect with IPv4 addresses"));
  // The caller's timeout and its running deadline are back.
  EXPECT_EQ(5000u, c.TimeoutMillis);
  EXPECT_FALSE(c.TimeoutInMilliseconds);
  EXPECT_NE(0u, c.TimeoutDeadline);
  EXPECT_FALSE(c.TimeoutPassed(plat::GetTickCount()));
  EXPECT_EQ("Connected 0 OK", c.events.at(0));

  const std::string line = "ECHO\nping\r\n";
  ASSERT_EQ(0, c.SendBytes(line.data(), static_cast<uint32_t>(line.size()), false, false));
  EXPECT_TRUE(c.PumpUntil([&] { return !c.units.empty(); }));
  c.Connect(false);

  // The next connect to the same name goes to IPv4 at once.
  c.logLines.clear();
  ASSERT_EQ(0, c.ConnectTo(test::kDualName, Peer().quietIPv6));
  EXPECT_FALSE(Logged(c, "HappyEyeballs: Try to connect with IPv6 addresses"));
  EXPECT_EQ(0, c.IPv6);
  c.Connect(false);
}

TEST(HappyEyeballs, ANameWithoutAnIPv6AddressMakesNoIPv6Attempt) {
  test::StandInNames names;
  RecordingClient c;
  c.ConfigText("UseIPv6=3", nullptr);
  c.SetTimeout(5, true);
  // The peer listens on 127.0.0.1 and on [::1] with this port: an attempt to the zeroed
  // address would reach it over IPv6.
  ASSERT_EQ(0, c.ConnectTo(test::kIPv4OnlyName, Peer().port4));
  EXPECT_EQ(1, c.Connected);
  EXPECT_EQ(0, c.IPv6);
  EXPECT_STREQ("127.0.0.1", c.GetRemoteAddress());
  c.Connect(false);

  // In IPv6 mode the name has no target at all.
  RecordingClient six;
  six.ConfigText("UseIPv6=true", nullptr);
  EXPECT_NE(0, six.SetRemoteHost(test::kIPv4OnlyName));
  six.SetRemotePort(Peer().port4);
  EXPECT_EQ(102, six.Connect(true));
  EXPECT_STREQ("The RemoteHost address is invalid (0.0.0.0).", six.LastErrorText.CStr());
  EXPECT_EQ(plat::kInvalidSocket, six.Socket);
}

}  // namespace
}  // namespace tavrel
