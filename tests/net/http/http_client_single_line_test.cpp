// SingleLineMode is kept as set and cleared again by the next response's status line.
#include <gtest/gtest.h>

#include <string>

#include "http_test_peer.h"
#include "net/http/http_client.h"

namespace tavrel {
namespace {

std::string Answer(HTTPClient& c, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(0, c.ConfigText(key, &answer)) << key;
  return answer ? answer : "";
}

TEST(HTTPClientSingleLineMode, IsStoredUntilTheNextStatusLine) {
  test::RecordingHTTPClient c;
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.ConfigText("SingleLineMode=true", nullptr));
  EXPECT_EQ("1", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/single").c_str())) << c.Text();
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.ConfigText("SingleLineMode=1", nullptr));
  c.Reset();
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
}

}  // namespace
}  // namespace tavrel
