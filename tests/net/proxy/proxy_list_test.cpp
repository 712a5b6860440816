#include "net/proxy/proxy_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

std::string Describe(const ProxyChoice& c) {
  if (!c.found) return "none";
  return std::to_string(c.firewallType) + " " + c.host.CStr() + " " + std::to_string(c.port);
}

TEST(ProxyList, FirewallFromTheRegistryProxyServer) {
  const std::pair<const char*, const char*> cases[] = {
      {"http=p1:8080;https=p2:8443", "1 p2 8443"},
      {"socks=s1:1080", "3 s1 1080"},
      {"p3:3128", "none"},
      {"https=p2;http=p1:8080", "none"},
      {"https=p2:", "none"},
      {"HTTPS=p4:99999;socks=s:1", "1 p4 0"},
      {"ftp=f:21;socks=s2:1081", "3 s2 1081"},
      {"", "none"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(expected, Describe(FirewallFromProxyServer(text))) << text;
}

struct SchemeCase {
  const char* list;
  const char* scheme;
  bool fallBack;
  const char* expected;
};

TEST(ProxyList, ProxyForTheURLScheme) {
  const SchemeCase cases[] = {
      {"http=A:1;https=B:2", "https", true, "0 B 2"},
      {"http=A:1;https=B:2", "http", true, "0 A 1"},
      {"C:3128", "https", true, "0 C 3128"},
      {"C:3128", "http", false, "0 C 3128"},
      {"http=A:1", "https", true, "0 A 1"},
      {"http=A:1", "https", false, "none"},
      {"ftp=F:21", "http", true, "none"},
      {"https://S:8443;http://H:8080", "http", true, "0 H 8080"},
      {"http://H:8080;https=B:2", "https", true, "0 B 2"},
      {"http=hostonly", "http", true, "0 hostonly 0"},
      {"HTTP=A:0", "http", true, "0 A 0"},
      {"", "http", true, "none"},
  };
  for (const SchemeCase& c : cases)
    EXPECT_EQ(c.expected, Describe(ProxyForScheme(c.list, c.scheme, c.fallBack)))
        << c.list << " " << c.scheme;
}

TEST(ProxyList, FirewallFromTheWinHTTPAnswer) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.1:3128", "1 10.0.0.1 3128"}, {"https://p:8443;q:1", "1 p 8443"},
      {"socks=s:1080", "3 s 1080"},         {" p ", "1 p 0"},
      {"[::1]:8080", "1 [::1] 8080"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(expected, Describe(FirewallFromProxyAnswer(text))) << text;
}

}  // namespace
}  // namespace tavrel
