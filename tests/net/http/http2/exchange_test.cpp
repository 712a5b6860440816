/*
 * Checks the layer between an HTTP request and the HTTP/2 connection: the choice of protocol, the
 * conversion of an HTTP/1.1 head into a header list, the sending of the body and the text
 * settings. The first tests call free functions with tables of inputs. The others build an
 * HTTP2Connection on a ScriptOwner, and there the order matters: the owner gets its pointer to the
 * connection before the preface is sent, and the preface goes out before a stream is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/http/http2/http2_exchange.h"
#include "net/http/http2/script_owner.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

TEST(HTTP2Exchange, RouteByAlpnFallbackAndScheme) {
  // The ALPN answer is compared by whole names and without regard to case, so H2 in a list matches
  // while h2c does not. Without h2 and without fallback the request is refused; with fallback,
  // plain http is still refused, under a text of its own. A null text means the row does not check
  // it.
  struct Case {
    const char* alpn;
    bool fallback;
    const char* scheme;
    HTTP2Route route;
    const char* text;
  } cases[] = {
      {"h2", false, "https", HTTP2Route::kHTTP2, nullptr},
      {"http/1.1, H2", false, "https", HTTP2Route::kHTTP2, nullptr},
      {"h2c", true, "https", HTTP2Route::kFallback, nullptr},
      {"http/1.1", true, "https", HTTP2Route::kFallback, nullptr},
      {"http/1.1", false, "https", HTTP2Route::kRefused, kTextHTTP2NoFallback},
      {"", true, "http", HTTP2Route::kRefused, kTextHTTP2Plaintext},
      {"", false, "http", HTTP2Route::kRefused, kTextHTTP2NoFallback},
      {"", true, "HTTPS", HTTP2Route::kFallback, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for every row, so a text left by the row before cannot pass for this one's.
    const char* text = nullptr;
    EXPECT_EQ(c.route, HTTP2ChooseRoute(c.alpn, c.fallback, c.scheme, &text)) << c.alpn;
    if (c.text) {
      EXPECT_STREQ(c.text, text);
    }
  }
  EXPECT_STREQ("Server does not support ALPN protocol h2. Falling back to HTTP/1.1",
               kTextHTTP2FallingBack);
}

TEST(HTTP2Exchange, HeaderListFromTheHttp11Head) {
  struct Case {
    const char* host;
    int32_t port;
    const char* authority;
  } cases[] = {{"example.com", 8443, "example.com:8443"},
               {"example.com", 443, "example.com:443"},
               {"example.com", 80, "example.com"},
               {"::1", 8443, "[::1]:8443"},
               {"::1", 80, "[::1]"},
               {"[::1]", 443, "[::1]:443"}};
  // A bare IPv6 address gets brackets, which keep its colons apart from the one before the port;
  // an address that already has them is not bracketed twice.
  for (const Case& c : cases) {
    HTTP2RequestTarget target{"POST", "https", "/a?b=1", c.host, c.port};
    ByteString head(
        "Host: example.com\r\nUser-Agent: tavrel\r\nContent-Type: text/plain\r\nX-Q: "
        "a:b\r\n\r\n");
    StringList list;
    ByteString sent;
    ASSERT_EQ(0, HTTP2BuildHeaderList(target, head, list, sent));
    // Seven fields of two items each: four pseudo-headers and three from the head. Host is left
    // out, as :authority takes its place.
    ASSERT_EQ(14, list.Count());
    EXPECT_STREQ(":authority", list.Item(6));
    EXPECT_STREQ(c.authority, list.Item(7));
    // Names keep their case at this stage; they are put in lower case when the stream is opened.
    EXPECT_STREQ("User-Agent", list.Item(8));
    // The line is split at its first colon only, so the value keeps its own.
    EXPECT_STREQ("a:b", list.Item(13));
    EXPECT_EQ(std::string(":method: POST\r\n:scheme: https\r\n:path: /a?b=1\r\n:authority: ") +
                  c.authority +
                  "\r\nUser-Agent: tavrel\r\nContent-Type: text/plain\r\nX-Q: a:b\r\n",
              Str(sent));
  }
}

TEST(HTTP2Exchange, UploadPiecesAndTheFailureText) {
  EXPECT_EQ(16384, HTTP2UploadPieceSize(16384));
  EXPECT_EQ(65536, HTTP2UploadPieceSize(65536));
  // A size of 0 falls back to 16384, so an upload loop cannot stall on empty pieces.
  EXPECT_EQ(16384, HTTP2UploadPieceSize(0));

  test::ScriptOwner owner;
  HTTP2Connection connection(owner);
  owner.connection = &connection;
  ASSERT_EQ(0, connection.SendPreface());
  StringList list;
  for (const char* f : {":method", "POST", ":path", "/"}) list.AppendCStr(f);
  ASSERT_EQ(0, connection.OpenStream(list, false));
  owner.TakeFrames();
  ByteString error;
  std::string body(40960, 'x');
  ASSERT_EQ(0, HTTP2SendRequestBody(connection, body.data(), 20000, "PostData", false, error));
  ASSERT_EQ(0,
            HTTP2SendRequestBody(connection, body.data() + 20000, 20960, "PostData", true, error));
  auto frames = owner.TakeFrames();
  // Each call cuts its own part: 20000 gives 16384 + 3616, and 20960 gives 16384 + 4576. Only the
  // second call was told to end the stream, so END_STREAM is on the fourth frame.
  ASSERT_EQ(4u, frames.size());
  EXPECT_EQ(kHTTP2FlagEndStream, frames[3].flags);
  // Prepared so that a write would fail with a different error; the text below therefore shows
  // that none was tried.
  owner.sendFailure = 10054;
  EXPECT_EQ(151, HTTP2SendRequestBody(connection, "x", 1, "UploadStream", true, error));
  // The state refuses a DATA after END_STREAM before anything reaches the socket.
  EXPECT_EQ(
      "Cannot upload UploadStream: PROTOCOL_ERROR: Send Data Frame with error state "
      "HALFCLOSED_LOCAL.",
      Str(error));

  // Responses to HEAD and those with status 304 have no body, whatever their headers say, so
  // waiting for one would hang.
  EXPECT_TRUE(HTTP2HeadEndsResponse("HEAD", 200));
  EXPECT_TRUE(HTTP2HeadEndsResponse("GET", 304));
  EXPECT_FALSE(HTTP2HeadEndsResponse("GET", 200));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(HTTP2Exchange, ConnectionSettingsKeys) {
  test::ScriptOwner owner;
  HTTP2Connection connection(owner);
  const char* answer = nullptr;
  // A key alone asks for the current value, and key=value sets it.
  EXPECT_EQ(0, connection.ConfigText("HTTP2LocalWindowSize", &answer));
  EXPECT_STREQ("2097152", answer);
  EXPECT_EQ(0, connection.ConfigText("HTTP2LocalWindowSize=65535", &answer));
  EXPECT_EQ(202, connection.ConfigText("HTTP2LocalWindowSize=0", &answer));
  // The window adds to the protocol's initial 65535, and the sum may not pass 0x7FFFFFFF.
  // 2147418112 + 65535 is exactly that limit, so one more is refused with 202.
  EXPECT_EQ(202, connection.ConfigText("HTTP2LocalWindowSize=2147418113", &answer));
  EXPECT_EQ(0, connection.ConfigText("HTTP2LocalWindowSize=2147418112", &answer));
  EXPECT_EQ(0, connection.ConfigText("HTTP2KeepaliveInterval=30", &answer));
  EXPECT_EQ(0, connection.ConfigText("HTTP2HeadersWithoutIndexing=x-secret, x-other", &answer));
  EXPECT_EQ(0, connection.ConfigText("HTTP2HeadersWithoutIndexing", &answer));
  // The list comes back as it was given, with its comma and space.
  EXPECT_STREQ("x-secret, x-other", answer);
  // The settings survive a reset, and the largest window still gives a valid preface.
  connection.Reset();
  EXPECT_EQ(30, connection.KeepaliveInterval);
  owner.connection = &connection;
  ASSERT_EQ(0, connection.SendPreface());
  // 65535 + 2147418112 = 2147483647, which also shows that the refused values did not replace the
  // accepted one.
  EXPECT_EQ(0x7FFFFFFF, connection.ConnectionReceiveWindow);
}

TEST(HTTP2Exchange, AStreamResetDoesNotFailTheNextRequest) {
  test::ScriptOwner owner;
  HTTP2Connection connection(owner);
  owner.connection = &connection;
  ASSERT_EQ(0, connection.SendPreface());
  StringList list;
  for (const char* f : {":method", "GET", ":path", "/"}) list.AppendCStr(f);
  ASSERT_EQ(0, connection.OpenStream(list, true));
  // Receive returns 0 because the connection is still sound; the reset is visible only in
  // LastErrorCode.
  ASSERT_EQ(0, owner.Receive(test::FrameBytes(kHTTP2RstStream, 0, 1, test::U32(8))));
  EXPECT_EQ(162, connection.LastErrorCode);
  connection.CloseStream();
  ASSERT_EQ(0, connection.OpenStream(list, true));
  // Opening a stream clears the code of the one before, or the new request would look as if it had
  // failed already.
  EXPECT_EQ(0, connection.LastErrorCode);
  EXPECT_EQ(3u, connection.Stream.StreamId);
}

}  // namespace
}  // namespace tavrel
