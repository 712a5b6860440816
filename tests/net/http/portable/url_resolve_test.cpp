#include "net/http/portable/url_resolve.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrel {
namespace {

URLParts Resolve(const char* url, const char* currentPath = nullptr, URLEncoding encoding = {}) {
  URLParts parts;
  if (currentPath) parts.path.AssignCStr(currentPath);
  EXPECT_EQ(ResolveURL(url, static_cast<int32_t>(std::strlen(url)), currentPath != nullptr,
                       encoding, parts),
            0);
  return parts;
}

TEST(ResolveURL, SplitsAbsoluteURLs) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    int32_t port;
    const char* path;
    const char* user;
    const char* password;
    bool ipv6;
  } cases[] = {
      {"http://h", "http", "h", 80, "/", "", "", false},
      {"https://h/p?q=1", "https", "h", 443, "/p?q=1", "", "", false},
      {"http://u:pw@h:8080/x", "http", "h", 8080, "/x", "u", "pw", false},
      {"http://[::1]:81/a", "http", "::1", 81, "/a", "", "", true},
      {"http://[::1]/a", "http", "::1", 80, "/a", "", "", true},
      {"HTTPS://H:8443", "HTTPS", "H", 8443, "/", "", "", false},
      {"http://h?x=1", "http", "h", 80, "/?x=1", "", "", false},
      {"http://h?x=/y", "http", "h", 80, "/?x=/y", "", "", false},
      {"http://a@b@c/", "http", "c", 80, "/", "a@b", "", false},
  };
  for (const auto& c : cases) {
    URLParts p = Resolve(c.url);
    EXPECT_STREQ(p.scheme.CStr(), c.scheme) << c.url;
    EXPECT_STREQ(p.host.CStr(), c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_STREQ(p.path.CStr(), c.path) << c.url;
    EXPECT_STREQ(p.user.CStr(), c.user) << c.url;
    EXPECT_STREQ(p.password.CStr(), c.password) << c.url;
    EXPECT_EQ(p.ipv6, c.ipv6) << c.url;
    EXPECT_TRUE(p.hasScheme && p.hasAuthority) << c.url;
  }
  URLParts p = Resolve("http://u:pw@h:8080/x");
  EXPECT_TRUE(p.hasUserInfo && p.hasPort);
  EXPECT_FALSE(Resolve("http://h/").hasPort);
}

TEST(ResolveURL, ResolvesRedirectReferencesAgainstTheCurrentPath) {
  const struct {
    const char* location;
    const char* current;
    const char* path;
  } cases[] = {
      {"./b", "/a/x", "/a/b"}, {"b?q=1", "/a/", "/a/b?q=1"}, {"/c", "/a/b", "/c"},
      {"b", "", "/b"},         {"b", "/a/x?y=/z", "/a/b"},   {"c", "/a", "/c"},
  };
  for (const auto& c : cases) {
    URLParts p = Resolve(c.location, c.current);
    EXPECT_STREQ(p.path.CStr(), c.path) << c.location << " from " << c.current;
    EXPECT_FALSE(p.hasScheme || p.hasAuthority);
  }
  URLParts p = Resolve("//other/p", "/a/b");
  EXPECT_STREQ(p.host.CStr(), "other");
  EXPECT_STREQ(p.path.CStr(), "/p");
  EXPECT_TRUE(p.hasAuthority);
  EXPECT_FALSE(p.hasScheme);
}

TEST(ResolveURL, EncodesThePathAndOptionallyTheQuery) {
  URLEncoding encode{true, false};
  EXPECT_STREQ(Resolve("http://h/a b/c?x=1/2", nullptr, encode).path.CStr(), "/a%20b/c?x=1/2");
  encode.encodeQuery = true;
  EXPECT_STREQ(Resolve("http://h/a b/c?x=1/2", nullptr, encode).path.CStr(), "/a%20b/c?x=1%2F2");
  EXPECT_STREQ(Resolve("http://h/%7E&*-._:@Az9", nullptr, encode).path.CStr(), "/%257E&*-._:@Az9");
  EXPECT_STREQ(Resolve("http://h/a b").path.CStr(), "/a b");
}

TEST(ResolveURL, KeepsUnknownSchemePortAndLeavesMissingPartsAlone) {
  URLParts parts;
  parts.host.AssignCStr("kept");
  parts.port = 1234;
  const char* url = "ftp://f/x";
  ASSERT_EQ(ResolveURL(url, 9, false, {}, parts), 0);
  EXPECT_STREQ(parts.scheme.CStr(), "ftp");
  EXPECT_STREQ(parts.host.CStr(), "f");
  EXPECT_EQ(parts.port, 1234);
  EXPECT_EQ(parts.defaultPort, 0);
}

TEST(ResolveURL, RefusesAPortThatIsNoNumberOrBeyond16Bits) {
  for (const char* url :
       {"http://127.0.0.1:84467/", "http://h:65536", "http://h:0/", "http://h:8o/x",
        "http://h:+80/", "http://h:80 /", "http://[::1]:x/", "http://h:99999999999999999999/"}) {
    URLParts parts;
    parts.port = 8080;  // the previous URL's port is not taken either
    EXPECT_EQ(ResolveURL(url, static_cast<int32_t>(std::strlen(url)), false, {}, parts),
              kResultBadURLPort)
        << url;
  }
  EXPECT_EQ(Resolve("http://h:65535/").port, 65535);
  EXPECT_EQ(Resolve("http://h:1").port, 1);
  EXPECT_EQ(Resolve("http://h:/").port, 80);  // an empty port is the scheme's own
}

TEST(ResolveURL, TheFragmentStaysOutOfTheRequestTarget) {
  const struct {
    const char* url;
    const char* current;  // a redirect from this path
    const char* currentFragment;
    const char* host;
    const char* path;
    const char* fragment;
  } cases[] = {
      {"http://h/echo/own#frag", nullptr, "", "h", "/echo/own", "#frag"},
      {"http://h/p?q=1#a#b", nullptr, "", "h", "/p?q=1", "#a#b"},
      {"http://h#top", nullptr, "", "h", "/", "#top"},
      {"http://h:81#x", nullptr, "", "h", "/", "#x"},
      {"http://h/p", nullptr, "", "h", "/p", ""},
      // A redirect's own fragment wins; without one, the original's stays.
      {"/echo/frag#sec", "/a/b", "#orig", "", "/echo/frag", "#sec"},
      {"/echo/frag", "/a/b", "#orig", "", "/echo/frag", "#orig"},
      {"next#n", "/a/b?q", "", "", "/a/next", "#n"},
      {"#only", "/a/b?q", "#orig", "", "/a/b?q", "#only"},
      {"http://o/x", "/a", "#orig", "o", "/x", "#orig"},
  };
  for (const auto& c : cases) {
    URLParts parts;
    if (c.current) parts.path.AssignCStr(c.current);
    parts.fragment.AssignCStr(c.currentFragment);
    ASSERT_EQ(ResolveURL(c.url, static_cast<int32_t>(std::strlen(c.url)), c.current != nullptr,
                         {true, true}, parts),
              0)
        << c.url;
    EXPECT_STREQ(parts.host.CStr(), c.host) << c.url;
    EXPECT_STREQ(parts.path.CStr(), c.path) << c.url;
    EXPECT_STREQ(parts.fragment.CStr(), c.fragment) << c.url;
  }
}

}  // namespace
}  // namespace tavrel
