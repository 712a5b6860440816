/*
 * Checks how cookies are parsed, stored, edited by index and chosen for a request. Server cookies
 * take the path of real traffic: Parse reads the Set-Cookie text, Store offers the fields together
 * with the request's host and path, and Header builds what a later request would send. Host
 * cookies are put in directly with Update or SetCount. The tests also look at the flat item list
 * behind the cookies, which holds seven strings for each.
 */
#include "net/http/portable/cookie_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavrel {
namespace {

// Measures the text with strlen, so a cookie with a NUL inside has to call ParseSetCookie itself.
SetCookieFields Parse(const char* text) {
  SetCookieFields f;
  EXPECT_EQ(ParseSetCookie(text, static_cast<int32_t>(std::strlen(text)), f), 0);
  return f;
}

// Returns whether the list took the cookie. A refusal is no error: the result is 0 either way, and
// starting it at -1 proves that the call wrote it. The request always counts as insecure.
bool Store(CookieList& list, const char* setCookie, const char* host, const char* path = "/") {
  CookieTarget request{host, path, false};
  int result = -1;
  bool stored = list.StoreFromServer(Parse(setCookie), request, &result);
  EXPECT_EQ(result, 0);
  return stored;
}

std::string Header(const CookieList& list, const char* host, const char* path, bool secure) {
  ByteString out;
  int32_t count = 0;
  EXPECT_EQ(list.BuildCookieHeader({host, path, secure}, out, &count), 0);
  return out.CStr();
}

TEST(CookieList, ParsesSetCookieAttributes) {
  SetCookieFields f = Parse("lang=en; Path=/; Secure; HttpOnly");
  EXPECT_STREQ(f.name.CStr(), "lang");
  EXPECT_STREQ(f.value.CStr(), "en");
  EXPECT_STREQ(f.path.CStr(), "/");
  EXPECT_TRUE(f.secure);
  EXPECT_STREQ(f.domain.CStr(), "");
  EXPECT_STREQ(f.expiration.CStr(), "");
  // The value is split at the first "=" only, a tab after the semicolon is skipped, and attribute
  // names match in any case. The domain keeps its dot and capitals here; max-age leaves the
  // checked fields alone.
  f = Parse("id=a=b;\texpires=Wed, 21 Oct 2015 07:28:00 GMT;DOMAIN=.Example.com;max-age=5");
  EXPECT_STREQ(f.value.CStr(), "a=b");
  EXPECT_STREQ(f.expiration.CStr(), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_STREQ(f.domain.CStr(), ".Example.com");
  EXPECT_FALSE(f.secure);
  f = Parse("novalue");
  EXPECT_STREQ(f.name.CStr(), "novalue");
  EXPECT_STREQ(f.value.CStr(), "");
}

TEST(CookieList, UpdateIdentifiesByNameDomainAndPathWithoutCase) {
  CookieList list;
  ASSERT_EQ(list.Update("a", "1", "", "", "/", false, false, "h"), 0);
  // "A" finds the cookie "a" and replaces its value, expiration and secure flag, but the name
  // keeps its first spelling.
  ASSERT_EQ(list.Update("A", "2", "exp", "", "/", true, false, "h"), 0);
  ASSERT_EQ(list.CookieCount(), 1);
  EXPECT_STREQ(list.GetValue(0), "2");
  EXPECT_STREQ(list.GetName(0), "a");
  EXPECT_STREQ(list.GetExpiration(0), "exp");
  EXPECT_EQ(list.GetSecure(0), 1);
  // Another path makes it another cookie, even with the same name.
  ASSERT_EQ(list.Update("a", "3", "", "", "/other", false, false, "h"), 0);
  EXPECT_EQ(list.CookieCount(), 2);
  // The seven items in property order.
  EXPECT_EQ(list.Items().Count(), 14);
  // The second cookie's items start at 7, after the seven of the first.
  EXPECT_STREQ(list.Items().Item(7 + CookieList::kPath), "/other");
  EXPECT_STREQ(list.Items().Item(7 + CookieList::kHostFlag), "0");
}

TEST(CookieList, BadIndexes) {
  CookieList list;
  ASSERT_EQ(list.Update("a", "1", "", "", "", false, true), 0);
  // With one cookie only index 0 is valid. Outside it the text getters return null, GetSecure
  // returns 0 and the setters return an error code.
  EXPECT_EQ(list.GetName(-1), nullptr);
  EXPECT_EQ(list.GetValue(1), nullptr);
  EXPECT_EQ(list.GetSecure(5), 0);
  EXPECT_EQ(list.SetValue(1, "x"), kResultBadCookieIndex);
  EXPECT_EQ(list.SetExpiration(-1, "x"), kResultBadCookieIndex);
  EXPECT_EQ(list.CheckIndex(0), 0);
  EXPECT_EQ(list.SetSecure(0, true), 0);
  EXPECT_EQ(list.GetSecure(0), 1);
  EXPECT_EQ(list.IsHostCookie(0), 1);
}

TEST(CookieList, SetCountAppendsEmptyHostCookiesAndTruncates) {
  CookieList list;
  ASSERT_TRUE(Store(list, "srv=1; Path=/p", "example.test"));
  ASSERT_EQ(list.SetCount(3), 0);
  ASSERT_EQ(list.CookieCount(), 3);
  EXPECT_EQ(list.Items().Count(), 21);
  EXPECT_STREQ(list.GetName(0), "srv");  // the cookie that was there stays as it was
  EXPECT_EQ(list.IsHostCookie(0), 0);
  for (int32_t i = 1; i < 3; ++i) {
    for (int item = 0; item < CookieList::kHostFlag; ++item)
      EXPECT_STREQ(list.Items().Item(i * 7 + item), "") << i << " " << item;
    EXPECT_STREQ(list.Items().Item(i * 7 + CookieList::kHostFlag), "1");
    EXPECT_EQ(list.GetSecure(i), 0);
  }
  // Named appended cookies are host cookies: they go with every request.
  ASSERT_EQ(list.SetName(1, "a"), 0);
  ASSERT_EQ(list.SetValue(1, "x"), 0);
  ASSERT_EQ(list.SetName(2, "b"), 0);
  // The server's cookie stays out because it came from example.test. A cookie without a value is
  // still sent, as "b=".
  EXPECT_EQ(Header(list, "other.test", "/", false), "a=x; b=");
  EXPECT_EQ(Header(list, "example.test", "/p", false), "srv=1; a=x; b=");
  // Truncating keeps the first cookies and their origins.
  ASSERT_EQ(list.SetCount(1), 0);
  EXPECT_EQ(list.CookieCount(), 1);
  // The path /p covers /p/q, and the next line shows that the cookie is still tied to its own host
  // after the cut.
  EXPECT_EQ(Header(list, "example.test", "/p/q", false), "srv=1");
  EXPECT_EQ(Header(list, "other.test", "/p", false), "");
  ASSERT_EQ(list.SetCount(2), 0);
  EXPECT_STREQ(list.GetName(1), "");  // a cookie appended again is empty
  // A negative count is treated as 0 and empties the list.
  ASSERT_EQ(list.SetCount(-4), 0);
  EXPECT_EQ(list.CookieCount(), 0);
  EXPECT_EQ(list.Items().Count(), 0);
}

TEST(CookieList, SetCountBeyondTheLargestListChangesNothing) {
  CookieList list;
  ASSERT_EQ(list.SetCount(2), 0);
  EXPECT_EQ(list.SetCount(INT32_MAX), kResultOutOfMemory);
  // The smallest count whose items no longer fit in 32 bits: 306783379 * 7 = 2147483653, which is
  // above INT32_MAX.
  EXPECT_EQ(list.SetCount(INT32_MAX / 7 + 1), kResultOutOfMemory);
  // The refusal must come before any change, so both cookies and their 14 items are still there.
  EXPECT_EQ(list.CookieCount(), 2);
  EXPECT_EQ(list.Items().Count(), 14);
}

TEST(CookieList, SetNameChecksTheIndexAndFindsTheRenamedCookie) {
  CookieList list;
  EXPECT_EQ(list.SetName(0, "a"), kResultBadCookieIndex);
  ASSERT_EQ(list.Update("a", "1", "", "", "", false, true), 0);
  EXPECT_EQ(list.SetName(1, "b"), kResultBadCookieIndex);
  EXPECT_EQ(list.SetName(-1, "b"), kResultBadCookieIndex);
  ASSERT_EQ(list.SetName(0, "b"), 0);
  EXPECT_STREQ(list.GetName(0), "b");
  // Update finds the cookie under its new name.
  ASSERT_EQ(list.Update("B", "2", "", "", "", false, true), 0);
  EXPECT_EQ(list.CookieCount(), 1);
  EXPECT_STREQ(list.GetValue(0), "2");
  // A null name is stored as an empty one.
  ASSERT_EQ(list.SetName(0, nullptr), 0);
  EXPECT_STREQ(list.GetName(0), "");
}

TEST(CookieList, ServerCookiesGoOnlyWhereTheyMatch) {
  CookieList list;
  // Has neither Path nor Domain, so it gets the directory of the request, "/dir", and goes back to
  // this exact host only.
  EXPECT_TRUE(Store(list, "host=1", "www.example.com", "/dir/page"));
  EXPECT_TRUE(Store(list, "dom=2; Domain=.example.com; Path=/", "www.example.com"));
  EXPECT_TRUE(Store(list, "sec=3; Domain=example.com; Path=/; Secure", "example.com"));
  // The path need not cover the request that set the cookie: this one came from "/".
  EXPECT_TRUE(Store(list, "deep=4; Path=/a/b", "www.example.com"));
  // Refused: a Domain the host does not match, a one-label Domain of another host, a suffix of
  // an IP address.
  EXPECT_FALSE(Store(list, "x=1; Domain=other.com", "www.example.com"));
  EXPECT_FALSE(Store(list, "x=1; Domain=com", "www.example.com"));
  EXPECT_FALSE(Store(list, "x=1; Domain=0.0.1", "127.0.0.1"));
  // The host does end in this text, but not at a dot, so it is no parent domain.
  EXPECT_FALSE(Store(list, "x=1; Domain=ample.com", "www.example.com"));
  EXPECT_EQ(list.CookieCount(), 4);

  const struct {
    const char* host;
    const char* path;
    bool secure;
    const char* header;
  } cases[] = {
      {"www.example.com", "/dir/x", false, "host=1; dom=2"},
      {"www.example.com", "/dir", false, "host=1; dom=2"},
      {"www.example.com", "/dirt", false, "dom=2"},
      {"WWW.EXAMPLE.COM", "/dir/x?q", false, "host=1; dom=2"},
      {"www.example.com", "/a/b/c", true, "dom=2; sec=3; deep=4"},
      {"www.example.com", "/a/bc", false, "dom=2"},
      {"example.com", "/dir/", false, "dom=2"},
      {"example.com", "/", true, "dom=2; sec=3"},
      {"sub.www.example.com", "/dir/", false, "dom=2"},
      {"other.com", "/", true, ""},
      {"badexample.com", "/", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Header(list, c.host, c.path, c.secure), c.header) << c.host << c.path;
}

TEST(CookieList, AOneLabelDomainOfTheRequestHostIsKeptHostOnly) {
  CookieList list;
  EXPECT_TRUE(Store(list, "lh=1; Domain=localhost", "localhost"));
  // The comparison with the host ignores the leading dot and the capitals.
  EXPECT_TRUE(Store(list, "in=2; Domain=.Intranet", "intranet"));
  EXPECT_FALSE(Store(list, "x=3; Domain=intranet", "localhost"));
  ASSERT_EQ(list.CookieCount(), 2);
  // The domain is dropped when the cookie is stored, which is why "a.localhost" gets nothing
  // below.
  EXPECT_STREQ(list.GetDomain(0), "");
  EXPECT_EQ(list.IsHostCookie(0), 0);
  EXPECT_EQ(Header(list, "localhost", "/", false), "lh=1");
  EXPECT_EQ(Header(list, "intranet", "/", false), "in=2");
  EXPECT_EQ(Header(list, "a.localhost", "/", false), "");
  // Set again, the same host-only cookie is updated.
  EXPECT_TRUE(Store(list, "lh=4; Domain=localhost", "localhost"));
  EXPECT_EQ(list.CookieCount(), 2);
  EXPECT_EQ(Header(list, "localhost", "/", false), "lh=4");
}

// A line break sent back in a Cookie header would split the request's headers. The cases put one
// in the name, the value, the path and the domain, since each of them is checked.
TEST(CookieList, ACookieHoldingALineBreakOrNulIsRefusedWhenReceived) {
  const std::string cases[] = {std::string("poison=a\rb"),     std::string("poison=a\nb"),
                               std::string("poison=a\0b", 10), std::string("poi\rson=ab"),
                               std::string("p=1; Path=/a\rb"), std::string("p=1; Domain=h\n")};
  CookieList list;
  for (const std::string& text : cases) {
    SetCookieFields f;
    // Parsing accepts these texts; it is StoreFromServer that refuses them. The size is passed so
    // that the text after the NUL is seen too.
    ASSERT_EQ(ParseSetCookie(text.data(), static_cast<int32_t>(text.size()), f), 0);
    int result = -1;
    EXPECT_FALSE(list.StoreFromServer(f, {"h", "/", false}, &result)) << text;
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(list.CookieCount(), 0);
  EXPECT_TRUE(Store(list, "fine=a b", "h"));
  EXPECT_EQ(Header(list, "h", "/", false), "fine=a b");
}

TEST(CookieList, ManyCookiesCostTimeInProportionToTheirNumber) {
  // Each size twice over: every cookie is first stored, then updated. Four times the cookies
  // may take no more than about four times as long (plus slack), never the square.
  auto run = [](int count) {
    CookieList list;
    const auto start = std::chrono::steady_clock::now();
    // Name and path depend on i alone, so the second round finds each cookie again and changes
    // only its value. The count therefore stays the same.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < count; ++i) {
        std::string text("c");
        text.append(std::to_string(i)).append("=v").append(std::to_string(round));
        text.append("; Path=/p").append(std::to_string(i % 7));
        EXPECT_TRUE(Store(list, text.c_str(), "h"));
      }
    EXPECT_EQ(list.CookieCount(), count);
    EXPECT_EQ(list.Items().Count(), count * CookieList::kItemsPerCookie);
    ByteString header;
    int32_t sent = 0;
    EXPECT_EQ(list.BuildCookieHeader({"h", "/p3", false}, header, &sent), 0);
    // Only cookies with i % 7 == 3 have the path /p3. For 1000 cookies that is 1003 / 7 = 143, for
    // 4000 it is 4003 / 7 = 571.
    EXPECT_EQ(sent, (count + 3) / 7);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double small = run(1000);
  const double large = run(4000);
  // Quadratic work would take about 16 times as long. The limit of 10 times plus half a second
  // lies between that and the expected 4, leaving room for a busy machine.
  EXPECT_LT(large, 10 * small + 0.5) << small << " s for 1000, " << large << " s for 4000";
}

// Name, path and empty domain are the same for both, so the host that set the cookie must be part
// of its identity.
TEST(CookieList, HostOnlyCookiesOfTwoHostsStayApart) {
  CookieList list;
  EXPECT_TRUE(Store(list, "s=a", "127.0.0.1"));
  EXPECT_TRUE(Store(list, "s=b", "localhost"));
  ASSERT_EQ(list.CookieCount(), 2);
  EXPECT_EQ(Header(list, "127.0.0.1", "/", false), "s=a");
  EXPECT_EQ(Header(list, "localhost", "/", false), "s=b");
  EXPECT_TRUE(Store(list, "s=c", "localhost"));
  EXPECT_EQ(list.CookieCount(), 2);
  EXPECT_EQ(Header(list, "localhost", "/", false), "s=c");
}

TEST(CookieList, HostCookiesGoEverywhereUnlessScopedAndSurviveAServerChange) {
  CookieList list;
  ASSERT_EQ(list.Update("mine", "1", "", "", "", false, true), 0);
  // The host flag does not override a scope that is given: domain, path and secure must all fit,
  // as the three headers below show.
  ASSERT_EQ(list.Update("scoped", "2", "", "example.com", "/api", true, true), 0);
  EXPECT_TRUE(Store(list, "srv=3", "h"));
  EXPECT_EQ(Header(list, "h", "/", false), "mine=1; srv=3");
  EXPECT_EQ(Header(list, "x.example.com", "/api/v", true), "mine=1; scoped=2");
  EXPECT_EQ(Header(list, "x.example.com", "/api/v", false), "mine=1");
  // Expiration texts are never read: an expired cookie is still sent.
  ASSERT_EQ(list.SetExpiration(2, "Thu, 01 Jan 1970 00:00:00 GMT"), 0);
  EXPECT_EQ(Header(list, "h", "/", false), "mine=1; srv=3");
  // Removes the cookies without the host flag; the others keep their order and their flag.
  ASSERT_EQ(list.DropServerCookies(), 0);
  ASSERT_EQ(list.CookieCount(), 2);
  EXPECT_STREQ(list.GetName(0), "mine");
  EXPECT_STREQ(list.GetName(1), "scoped");
  EXPECT_EQ(list.IsHostCookie(1), 1);
}

TEST(CookieList, DefaultPathAndPathMatch) {
  // The default path is cut before the last slash. Nothing before that slash, or a text that does
  // not start with one, gives "/".
  const struct {
    const char* request;
    const char* path;
  } defaults[] = {{"", "/"},   {"x", "/"},     {"/", "/"},
                  {"/a", "/"}, {"/a/b", "/a"}, {"/a/b/", "/a/b"}};
  for (const auto& d : defaults) {
    TextString out;
    ASSERT_EQ(CookieDefaultPath(d.request, static_cast<int32_t>(std::strlen(d.request)), out), 0);
    EXPECT_STREQ(out.CStr(), d.path) << d.request;
  }
  EXPECT_TRUE(CookiePathMatch("/a/b", 4, "/a"));
  EXPECT_TRUE(CookiePathMatch("/a/b", 4, "/a/"));
  EXPECT_TRUE(CookiePathMatch("/a", 2, "/a"));
  // A prefix counts only when it ends at a slash or at the end of the path, so "/a" does not cover
  // "/ab".
  EXPECT_FALSE(CookiePathMatch("/ab", 3, "/a"));
  EXPECT_FALSE(CookiePathMatch("/", 1, "/a"));
  EXPECT_TRUE(CookieDomainMatch("a.b.c", ".B.C"));
  // The text ends in "1", but an address has no parent domains.
  EXPECT_FALSE(CookieDomainMatch("::1", "1"));
  // An empty domain matches no host here; host-only cookies are not found through this function.
  EXPECT_FALSE(CookieDomainMatch("h", ""));
}

}  // namespace
}  // namespace tavrel
