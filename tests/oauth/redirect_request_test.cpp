// The redirect server's request reader, target split, query parse and answers.
#include "oauth/redirect_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel {
namespace {

struct Fed {
  RedirectRead last = RedirectRead::kMore;
  std::string target, body;
};

// Feeds the lines (a trailing '+' marks a piece that does not end its line; after a line that
// starts the body every item is body bytes).
Fed FeedAll(RedirectRequestReader& r, const std::vector<std::string>& items) {
  Fed f;
  bool body = false;
  for (const std::string& item : items) {
    const bool partial = !body && !item.empty() && item.back() == '+';
    const std::string bytes = partial ? item.substr(0, item.size() - 1) : item;
    f.last = r.Feed(bytes.data(), static_cast<uint32_t>(bytes.size()), body ? false : !partial);
    if (f.last == RedirectRead::kBodyStarts) body = true;
  }
  f.target = r.Target().CStr();
  f.body = std::string(r.Body().CStr(), r.Body().Length());
  return f;
}

TEST(RedirectRequest, ReaderCases) {
  const std::string longLine(kRedirectMaxLine + 1, 'a');
  const struct {
    std::vector<std::string> items;
    RedirectRead last;
    const char* target;
    const char* body;
  } cases[] = {
      {{"GET /?code=a&state=s HTTP/1.1"}, RedirectRead::kRequest, "/?code=a&state=s", ""},
      {{"GET /?co+", "de=a HTTP/1.1\r"}, RedirectRead::kRequest, "/?code=a", ""},
      // A request line without its version joins the next line.
      {{"GET /x", " HTTP/1.1"}, RedirectRead::kRequest, "/x", ""},
      {{"POST / HTTP/1.1", "Content-Length: 10", "", "code=", "abcde"},
       RedirectRead::kRequest, "/", "code=abcde"},
      {{"POST / HTTP/1.1", "Content-Length: 4", "", "abcdefgh"}, RedirectRead::kRequest, "/", "abcd"},
      {{"POST / HTTP/1.1", "", "x"}, RedirectRead::kMore, "", ""},
      {{"POST / HTTP/1.1", "Content-Length: ten"}, RedirectRead::kBadRequest, "", ""},
      {{"POST / HTTP/1.1", "Content-Length: "}, RedirectRead::kBadRequest, "", ""},
      {{"POST / HTTP/1.1", "Content-Length: 65537"}, RedirectRead::kTooLarge, "", ""},
      {{"POST / HTTP/1.1", "Content-Length: 99999999999999999999"}, RedirectRead::kTooLarge, "", ""},
      {{longLine}, RedirectRead::kTooLarge, "", ""},
      {{"GET /?code=a HTTP/1.1", "GET /?code=b HTTP/1.1"}, RedirectRead::kIgnored, "/?code=a", ""},
      {{std::string("\x00\xff\r\x01", 4), "\x80\x81"}, RedirectRead::kMore, "", ""},
  };
  for (const auto& k : cases) {
    RedirectRequestReader r;
    const Fed f = FeedAll(r, k.items);
    EXPECT_EQ(f.last, k.last) << k.items[0].substr(0, 40);
    EXPECT_EQ(f.target, k.target);
    EXPECT_EQ(f.body, k.body);
  }
}

TEST(RedirectRequest, HeadersBeyondTheirLimitAreRefused) {
  RedirectRequestReader r;
  const std::string header = "X: " + std::string(8000, 'h');
  RedirectRead last = r.Feed("POST / HTTP/1.1", 15, true);
  for (int i = 0; i < 9 && last == RedirectRead::kMore; ++i) {
    last = r.Feed(header.data(), static_cast<uint32_t>(header.size()), true);
  }
  EXPECT_EQ(last, RedirectRead::kTooLarge);
  EXPECT_TRUE(r.Finished());
  EXPECT_EQ(r.Feed("", 0, true), RedirectRead::kIgnored);
  r.Reset();
  EXPECT_EQ(r.Feed("GET / HTTP/1.1", 14, true), RedirectRead::kRequest);
}

TEST(RedirectRequest, TargetSplitAndQueryParse) {
  ByteString path, query;
  ASSERT_EQ(SplitRedirectTarget(ByteString("/cb?code=a%2Bb&x==y&&=v&n=&state=s?t"), ByteString(),
                                path, query), 0);
  EXPECT_STREQ(path.CStr(), "/cb");
  EXPECT_STREQ(query.CStr(), "code=a%2Bb&x==y&&=v&n=&state=s?t");
  OAuthParams params;
  params.Add("code_challenge", "c");
  ASSERT_EQ(ParseRedirectQuery(query.CStr(), params), 0);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_STREQ(params.Name(0), "code");
  EXPECT_STREQ(params.Value(0), "a+b");
  EXPECT_FALSE(params.IsOutgoing(0));
  EXPECT_STREQ(params.Value(1), "s?t");
  // A '?' as the first byte does not start the query; a body is the query.
  ASSERT_EQ(SplitRedirectTarget(ByteString("?a=b"), ByteString(), path, query), 0);
  EXPECT_STREQ(path.CStr(), "?a=b");
  EXPECT_STREQ(query.CStr(), "");
  ASSERT_EQ(SplitRedirectTarget(ByteString("/"), ByteString("code=z"), path, query), 0);
  EXPECT_STREQ(path.CStr(), "/");
  EXPECT_STREQ(query.CStr(), "code=z");
}

TEST(RedirectRequest, ResponseAssembly) {
  const struct {
    const char* headers;
    const char* body;
    const char* out;
  } cases[] = {
      {"Content-Type: text/html\r\n", "<p>", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                             "Content-Length: 3\r\n\r\n<p>"},
      {"HTTP/1.1 302 Found\r\nLocation: /x", "", "HTTP/1.1 302 Found\r\nLocation: /x\r\n"
                                                 "Content-Length: 0\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "ab", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab"},
  };
  for (const auto& k : cases) {
    ByteString out;
    ASSERT_EQ(AssembleRedirectResponse(ByteString(k.headers), ByteString(k.body), out), 0);
    EXPECT_STREQ(out.CStr(), k.out);
  }
  ByteString refusal;
  ASSERT_EQ(BuildRefusalResponse(413, refusal), 0);
  EXPECT_EQ(std::string(refusal.CStr()).rfind("HTTP/1.1 413 ", 0), 0u);
}

TEST(RedirectRequest, FragmentResolverPage) {
  ByteString out;
  ASSERT_EQ(BuildFragmentResolverResponse("http", "localhost", 8123, out), 0);
  const std::string text = out.CStr();
  const size_t split = text.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  const std::string page = text.substr(split + 4);
  EXPECT_EQ(text.substr(0, split + 4), "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(page.size()) +
                                           "\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_NE(page.find("              var getUrl = 'http://localhost:8123/OrvaneURLFragmentResolver?' "
                      "+ para\n"),
            std::string::npos);
  EXPECT_EQ(page.rfind("</HTML>"), page.size() - 7);
  size_t lines = 0;
  for (char ch : page) lines += ch == '\n';
  EXPECT_EQ(lines, 16u);
}

}  // namespace
}  // namespace tavrel
