/*
 * Switching TLS on moves line mode, terminator and capacity from Buffer to DecryptedBuffer and
 * leaves Buffer raw at 2048 bytes; switching it off moves them back. A length set in between lands
 * on the decrypted side and survives the way back. No test here connects: each one configures a
 * client and reads its buffers.
 */
#include <string>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "net/stream_client.h"

namespace tavrel {
namespace {

// A buffer without a terminator may leave the pointer null, which std::string can't be built from,
// so an empty literal stands in; that relies on n being 0.
std::string TerminatorOf(const LineBuffer& b) {
  const char* t = nullptr;
  uint32_t n = 0;
  b.GetTerminator(&t, &n);
  return std::string(t ? t : "", n);
}

TEST(TCPClient, TLSPathTakesTheLineSettingsAndGivesThemBack) {
  test::RecordingClient c;
  c.ConfigText("SplitCRLF=true", nullptr);
  c.ConfigText("MaxLineLength=4096", nullptr);
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_TRUE(c.DecryptedBuffer.IsLineMode());
  EXPECT_EQ("\r\n", TerminatorOf(c.DecryptedBuffer));
  EXPECT_EQ(4096u, c.DecryptedBuffer.Capacity());
  EXPECT_FALSE(c.Buffer.IsLineMode());
  EXPECT_EQ("", TerminatorOf(c.Buffer));
  EXPECT_EQ(2048u, c.Buffer.Capacity());
  EXPECT_EQ(4096u, c.GetMaxLineLength());
  EXPECT_EQ(0, c.ConfigText("MaxLineLength=8192", nullptr));
  EXPECT_EQ(8192u, c.DecryptedBuffer.Capacity());
  ASSERT_EQ(0, c.SetSSLActive(false));
  EXPECT_TRUE(c.Buffer.IsLineMode());
  EXPECT_EQ(8192u, c.Buffer.Capacity());
  EXPECT_EQ(0, c.SetSSLActive(false));  // no change, nothing happens
}

TEST(TCPClient, OwnTerminatorMovesToo) {
  test::RecordingClient c;
  c.SetEOL("END", 3);
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_EQ("END", TerminatorOf(c.DecryptedBuffer));
  EXPECT_FALSE(c.DecryptedBuffer.IsLineMode());
}

TEST(StreamClient, ResetGivesASixtySecondTimeoutWithoutLineMode) {
  StreamClient s;
  s.Buffer.SetLineMode(true);
  EXPECT_EQ(0, s.Reset());
  EXPECT_EQ(60000u, s.TimeoutMillis);
  EXPECT_FALSE(s.Buffer.IsLineMode());
}

}  // namespace
}  // namespace tavrel
