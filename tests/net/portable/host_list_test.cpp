#include "net/portable/host_list.h"

#include <string>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Counts the look-ups; "localhost" gives both loopback addresses, "dual-host" two IPv4 ones.
struct CountingResolver {
  int calls = 0;
  static int Resolve(void* context, const char* name, StringList* out) {
    auto* self = static_cast<CountingResolver*>(context);
    ++self->calls;
    const std::string n = name;
    if (n == "localhost" || n == "LocalHost") {
      out->AppendCStr("127.0.0.1");
      out->AppendCStr("::1");
      return 0;
    }
    if (n == "dual-host") {
      out->AppendCStr("127.0.0.2");
      out->AppendCStr("127.0.0.3");
      return 0;
    }
    return 11001;
  }
};

struct Case {
  const char* list;
  const char* address;
  bool allowed;
  bool denied;
};

TEST(HostList, EntryFormsAgainstAddresses) {
  const Case cases[] = {
      {"*", "10.1.2.3", true, true},
      {"", "10.1.2.3", true, false},
      {"10.0.*", "10.0.3.4", true, true},
      {"10.0.*", "10.1.0.1", false, false},
      {"10.0.0.1, 127.0.0.2", "127.0.0.2", true, true},
      {" 127.0.0.3 ,10.0.0.1", "127.0.0.3", true, true},
      {"10.0.0.1,,127.0.0.2", "127.0.0.3", false, false},
      {"FE80::*", "fe80::1", true, true},
      {"127.0.0.?", "127.0.0.2", true, true},
      {"127.0.0.?", "127.0.0.22", false, false},
      {"localhost", "127.0.0.1", true, true},
      {"localhost", "::1", true, true},
      {"localhost", "127.0.0.2", false, false},
      {"dual-host, 10.*", "127.0.0.3", true, true},
      {"no-such-name", "127.0.0.1", false, false},
      {"*", "", true, true},  // an empty text matches "*" only
  };
  for (const Case& c : cases) {
    CountingResolver resolver;
    HostList list;
    ASSERT_EQ(0, list.Set(c.list, &CountingResolver::Resolve, &resolver));
    EXPECT_EQ(c.allowed, IsHostAllowed(list, c.address)) << c.list << " / " << c.address;
    if (std::string(c.address).empty()) continue;
    EXPECT_EQ(c.denied, IsHostDenied(list, c.address)) << c.list << " / " << c.address;
  }
}

TEST(HostList, NullAddressAndEmptyLists) {
  HostList empty, some;
  ASSERT_EQ(0, empty.Set("", nullptr, nullptr));
  ASSERT_EQ(0, some.Set("10.*", nullptr, nullptr));
  EXPECT_TRUE(IsHostAllowed(empty, nullptr));
  EXPECT_TRUE(IsHostAllowed(some, nullptr));
  EXPECT_FALSE(IsHostDenied(some, nullptr));
  EXPECT_FALSE(IsHostDenied(empty, "10.0.0.1"));
  EXPECT_TRUE(empty.AdmitsAll());
  EXPECT_FALSE(some.AdmitsAll());
  EXPECT_FALSE(some.Matches(nullptr));
  EXPECT_FALSE(some.Matches(""));
  EXPECT_STREQ("10.*", some.Text());
}

TEST(HostList, NamesAreResolvedOnceWhenTheListIsSet) {
  CountingResolver resolver;
  HostList list;
  ASSERT_EQ(0,
            list.Set("10.0.0.*, localhost, ::1, 127.0.0.9", &CountingResolver::Resolve, &resolver));
  EXPECT_EQ(1, resolver.calls);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(list.Matches("127.0.0.1"));
  EXPECT_FALSE(list.Matches("127.0.0.2"));
  EXPECT_EQ(1, resolver.calls);
  // A new text drops what the old one resolved.
  ASSERT_EQ(0, list.Set("10.0.0.1", &CountingResolver::Resolve, &resolver));
  EXPECT_FALSE(list.Matches("127.0.0.1"));
  EXPECT_EQ(1, resolver.calls);
}

TEST(HostList, WhatLooksLikeAHostName) {
  EXPECT_TRUE(LooksLikeHostName("localhost"));
  EXPECT_TRUE(LooksLikeHostName("my-host"));
  EXPECT_TRUE(LooksLikeHostName("a.b"));
  EXPECT_FALSE(LooksLikeHostName("10.0.*"));
  EXPECT_FALSE(LooksLikeHostName("fe80::a"));
  EXPECT_FALSE(LooksLikeHostName("*"));
  EXPECT_FALSE(LooksLikeHostName(""));
}

}  // namespace
}  // namespace tavrel
