#include "net/portable/happy_eyeballs_choice.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(HappyEyeballsChoice, LiteralsDecideAndHostNamesRace) {
  struct Case {
    const char* local;
    bool localIPv4;
    const char* remote;
    bool remoteIPv4;
    bool decided;
    bool ipv6;
  } cases[] = {
      {"", false, "192.0.2.7", true, true, false},
      {"", false, "2001:db8::5", false, true, true},
      {"", false, "mail.example.com", false, false, true},
      {"", false, "fe80::1%12", false, true, true},
      {"10.0.0.1", true, "mail.example.com", false, true, false},
      {"::1", false, "2001:db8::5", false, true, true},
      {"::1", false, "192.0.2.7", true, true, false},
      {"host.local", false, "mail.example.com", false, false, true},
  };
  for (const Case& c : cases) {
    const HappyEyeballsChoice choice =
        ChooseAddressFamily(c.local, c.localIPv4, c.remote, c.remoteIPv4);
    EXPECT_EQ(c.decided, choice.decided) << c.local << " " << c.remote;
    EXPECT_EQ(c.ipv6, choice.preferIPv6) << c.local << " " << c.remote;
  }
}

TEST(HappyEyeballsChoice, IPv6LookIsHexColonAndPercentOnly) {
  EXPECT_TRUE(LooksLikeIPv6(nullptr));
  EXPECT_TRUE(LooksLikeIPv6(""));
  EXPECT_TRUE(LooksLikeIPv6("fe80::1%12"));
  EXPECT_TRUE(LooksLikeIPv6("cafe"));  // a bare hex word passes the character test
  EXPECT_FALSE(LooksLikeIPv6("127.0.0.1"));
  EXPECT_FALSE(LooksLikeIPv6("localhost"));
}

}  // namespace
}  // namespace tavrel
