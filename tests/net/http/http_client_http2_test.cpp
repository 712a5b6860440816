// The client with HTTPVersion "2.0": h2c with prior knowledge against nghttpd on loopback (a
// client that reports "h2" as the negotiated ALPN on a plain connection), the refusals, and the
// HTTP/1.1 fallback against the HTTP peer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/data_stream.h"
#include "http2/nghttpd_peer_win.h"
#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

// Reports a protocol name chosen by the test in place of one negotiated by TLS, which sends a
// plain connection down the HTTP/2 path. The using declarations at the end let the tests read the
// connection state.
class ALPNClient : public test::RecordingHTTPClient {
 public:
  ALPNClient() { HTTPVersion.AssignCStr("2.0"); }
  // The pointer refers to the member's own buffer, so alpn must be set before a request and left
  // alone while it runs.
  const char* NegotiatedALPN() const override { return alpn.c_str(); }
  // Keeps the messages so that the fallback test can show that exactly one was given, and none on
  // a refusal.
  int OnSSLStatus(const char* message) override {
    sslStatus.push_back(message);
    return 0;
  }
  std::string Headers() const {
    return std::string(TransferredHeaders.Data(), TransferredHeaders.Length());
  }
  std::string Sent() const { return std::string(SentHeaders.Data(), SentHeaders.Length()); }
  // Records and then passes the error on, so the client behaves as usual while a test can check
  // that a failure is reported once.
  int OnError(int code, const char* description) override {
    errors.push_back(Cat(std::to_string(code), " ", description));
    return HTTPClient::OnError(code, description);
  }
  std::string alpn = "h2";
  std::vector<std::string> sslStatus;
  std::vector<std::string> errors;
  using HTTPClient::HTTP2;
  using HTTPClient::ResponseResult;
};

// A stream that does not tell its size.
class UnsizedStream : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  // A size of 0 stands for unknown here. The client then cannot announce a Content-Length and has
  // to mark the end of the body with END_STREAM.
  int64_t Size() override { return 0; }
};

bool Has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (s == item) return true;
  return false;
}

// One nghttpd serves the whole suite. The contents of its two files are kept in small_ and large_,
// so downloads can be compared byte for byte.
class HTTPClientHTTP2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HTTPClient sockets;  // starts the socket layer the port probe needs
    peer_ = new test::NghttpdPeer;
    small_ = peer_->MakeFile("small", 65535);
    // 2097153 bytes, one more than 2 MiB, so the body does not end on a round boundary.
    large_ = peer_->MakeFile("large", 2 * 1024 * 1024 + 1);
    // Only noted here; SetUp fails each test when the server did not start.
    started_ = peer_->Start();
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << "nghttpd did not start"; }
  // Uses the running peer, so it can be called only between the set-up and the tear-down of the
  // suite.
  static std::string URL(const std::string& path) {
    return Cat("http://127.0.0.1:", std::to_string(peer_->port()), path);
  }

  static test::NghttpdPeer* peer_;
  static std::string small_, large_;
  static bool started_;
};
test::NghttpdPeer* HTTPClientHTTP2::peer_ = nullptr;
std::string HTTPClientHTTP2::small_, HTTPClientHTTP2::large_;
bool HTTPClientHTTP2::started_ = false;

TEST_F(HTTPClientHTTP2, GetsOverOneConnectionByteExact) {
  ALPNClient c;
  c.KeepAlive = 1;
  c.LogLevel = 2;
  c.TransferredRequestOn = 1;
  c.SetProxyUser("pu");  // no proxy in the way: its credentials stay home
  c.SetProxyPassword("secretpp");
  ASSERT_EQ(0, c.Get(URL("/small").c_str())) << c.Text();
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not two bodies of 64 KiB.
  EXPECT_TRUE(c.Data() == small_) << c.Data().size();
  EXPECT_STREQ(c.NegotiatedHTTPVersion.CStr(), "2.0");
  EXPECT_EQ(c.StatusCode, 200);
  EXPECT_STREQ(c.StatusLine.CStr(), "HTTP/2.0 200 OK");
  EXPECT_TRUE(Has(c.logs, "Info: Received ALPN: h2"));
  // Each response field as a line of its own, the pseudo-header first.
  const std::string headers = c.Headers();
  EXPECT_EQ(headers.rfind(":status: 200\r\n", 0), 0u) << headers;
  EXPECT_NE(headers.find("\r\ncontent-length: 65535\r\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.substr(headers.size() - 2), "\r\n");
  // The field came in lower case and is asked for with capitals: the lookup ignores case.
  EXPECT_STREQ(c.ResponseHeaders.Get("Content-Length"), "65535");
  // The request as it went: pseudo-headers first, the port in :authority, no Host.
  const std::string sent = c.Sent();
  EXPECT_EQ(sent.rfind(Cat(":method: GET\r\n:scheme: http\r\n:path: /small\r\n:authority: "
                           "127.0.0.1:",
                           std::to_string(peer_->port()), "\r\n"),
                       0),
            0u)
      << sent;
  EXPECT_EQ(sent.find("Host:"), std::string::npos);
  // Without its first letter the text matches "Proxy-" as well as "proxy-", so either spelling of
  // a proxy header would be found.
  EXPECT_EQ(sent.find("roxy-"), std::string::npos) << sent;
  EXPECT_TRUE(Has(c.events, "Status 200"));
  EXPECT_TRUE(Has(c.events, "StartTransfer 1"));
  EXPECT_TRUE(Has(c.events, "EndTransfer 1"));

  ASSERT_EQ(0, c.Get(URL("/large").c_str())) << c.Text();
  EXPECT_TRUE(c.Data() == large_) << c.Data().size();
  // The last progress count must equal the whole body, 2097153 bytes.
  EXPECT_EQ(c.lastReceived, static_cast<int64_t>(large_.size()));
  // A missing file: the status, as over HTTP/1.1.
  EXPECT_EQ(151, c.Get(URL("/none").c_str()));
  EXPECT_EQ(c.StatusCode, 404);
  ASSERT_EQ(0, c.Head(URL("/small").c_str())) << c.Text();
  // A HEAD answer may state a length, but no body follows it and none may be left over from the
  // request before.
  EXPECT_TRUE(c.Data().empty());
  // Four requests, one connection: streams 1, 3, 5 and 7.
  EXPECT_EQ(c.HTTP2.NextStreamId, 9u);
  EXPECT_EQ(c.Connected, 1);
}

TEST_F(HTTPClientHTTP2, PostsPostDataAndAFile) {
  ALPNClient c;
  c.KeepAlive = 1;
  c.TransferredRequestOn = 1;
  // Two and a half frames of PostData.
  const std::string body(40960, 'p');
  c.PostData.Assign(body.data(), static_cast<int32_t>(body.size()));
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  EXPECT_TRUE(c.Data() == small_);
  // TransferredRequest holds the body as it was sent, so joining its frames must give back the
  // original bytes.
  EXPECT_EQ(std::string(c.TransferredRequest.Data(), c.TransferredRequest.Length()), body);
  EXPECT_NE(c.Sent().find(":method: POST\r\n"), std::string::npos);
  EXPECT_NE(c.Sent().find("Content-Length: 40960\r\n"), std::string::npos) << c.Sent();
  // Direction 0 is the upload; the response uses direction 1.
  EXPECT_TRUE(Has(c.events, "StartTransfer 0"));
  EXPECT_TRUE(Has(c.events, "EndTransfer 0"));
  // A file in pieces (its length no multiple of a piece), then PostData and a file together.
  const std::string file = Cat(peer_->root(), "/upload.bin");
  const std::string content = peer_->MakeFile("upload.bin", 50001);
  // PostData has to be emptied first, because PostData and a file that are both set are sent one
  // after the other.
  c.PostData.Clear();
  c.PostDataFile.AssignCStr(file.c_str());
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  EXPECT_TRUE(std::string(c.TransferredRequest.Data(), c.TransferredRequest.Length()) == content);
  // The 4 bytes of "head" go before the 50001 bytes of the file, which gives the 50005 checked
  // below.
  c.PostData.AssignCStr("head");
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  EXPECT_NE(c.Sent().find("Content-Length: 50005\r\n"), std::string::npos) << c.Sent();
  EXPECT_EQ(c.TransferredRequest.Length(), 50005);
  // A body stream, sized and of unknown size (no Content-Length: END_STREAM ends the body).
  c.PostData.Clear();
  c.PostDataFile.Clear();
  MemoryDataStream sized(content.data(), 33000);
  // The client is given only the address of the local stream, which therefore has to live until
  // Post returns.
  c.BodyStream = &sized;
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  EXPECT_TRUE(std::string(c.TransferredRequest.Data(), c.TransferredRequest.Length()) ==
              content.substr(0, 33000));
  EXPECT_NE(c.Sent().find("Content-Length: 33000\r\n"), std::string::npos) << c.Sent();
  UnsizedStream unsized(content.data(), 20000);
  c.BodyStream = &unsized;
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  // With no length announced, the count of sent bytes shows that the whole stream was read.
  EXPECT_EQ(c.TransferredRequest.Length(), 20000);
  EXPECT_EQ(c.Sent().find("Content-Length"), std::string::npos) << c.Sent();
  c.BodyStream = nullptr;
  // An empty body ends the stream with its HEADERS: the answer comes at once.
  c.PostData.Clear();
  c.PostDataFile.Clear();
  ASSERT_EQ(0, c.Post(URL("/small").c_str())) << c.Text();
  // Six POSTs used streams 1, 3, 5, 7, 9 and 11 of one connection, so the next is 13.
  EXPECT_EQ(c.HTTP2.NextStreamId, 13u);
}

TEST_F(HTTPClientHTTP2, KeepAliveOffEndsConnectionAndState) {
  ALPNClient c;
  c.KeepAlive = 0;
  // The second round is the real check: it works only if the closed connection left no stream
  // number or sent preface behind.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, c.Get(URL("/small").c_str())) << c.Text();
    EXPECT_TRUE(c.Data() == small_);
    EXPECT_EQ(c.Connected, 0);
    EXPECT_EQ(c.HTTP2.PrefaceSent, 0);
    // Back at 1, the first stream a client opens on a new connection.
    EXPECT_EQ(c.HTTP2.NextStreamId, 1u);
  }
  // "Connection: close" stays in the text but never goes out as a field.
  EXPECT_NE(c.Sent().find("Connection: close\r\n"), std::string::npos);
}

TEST_F(HTTPClientHTTP2, SettingsKeysReachTheConnection) {
  ALPNClient c;
  ASSERT_EQ(0, c.ConfigText("HTTP2LocalWindowSize=65536", nullptr));
  EXPECT_EQ(c.HTTP2.LocalWindowSize, 65536);
  // A value out of range is refused with 202 and a text that names the limits; the upper one is
  // 2^31 - 65536.
  EXPECT_EQ(202, c.ConfigText("HTTP2LocalWindowSize=0", nullptr));
  EXPECT_EQ(c.Text(), "HTTP2LocalWindowSize must be from 1 to 2147418112.");
  ASSERT_EQ(0, c.ConfigText("HTTP2KeepaliveInterval=1", nullptr));
  EXPECT_EQ(c.HTTP2.KeepaliveInterval, 1);
  // A small receive window is given back as the 2 MiB come.
  ASSERT_EQ(0, c.Get(URL("/large").c_str())) << c.Text();
  // 2097153 bytes fill a window of 65536 bytes 32 times with one byte left over, so the body
  // arrives whole only if the client keeps returning window.
  EXPECT_TRUE(c.Data() == large_) << c.Data().size();
}

// The scripted python3-h2 server of the connection tests (one connection, one behaviour).
int StartScriptedPeer(const std::string& mode) {
  // The port file is the signal between the two processes: the script writes its port there, and
  // the loop below waits for it.
  const std::string portFile = Cat(test::PeerTempDir("h2peer"), "/port");
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/http/http2/h2_peer.py"));
  // The final & puts the server in the background so that the command returns at once. The timeout
  // of 60 seconds ends a server that no client has finished with.
  test::RunPeerCommand(Cat("timeout 60 /usr/bin/python3 ", script, " ", test::PeerPath(portFile),
                           " ", mode, " >/dev/null 2>&1 &"));
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // The file can exist before its content does, so an empty one counts as not ready yet.
    if (test::ReadFile(portFile, text) && !text.empty()) return std::stoi(text);
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  // 0 is no usable port and tells the caller that the server did not start within at least 30
  // seconds of waiting.
  return 0;
}

// The URL of a fresh scripted peer in the mode given; "" when it did not start.
std::string ScriptedURL(const std::string& mode) {
  const int port = StartScriptedPeer(mode);
  // Turns port 0 into an empty URL, which the tests assert on before they connect.
  return port ? Cat("http://127.0.0.1:", std::to_string(port), "/x") : std::string();
}

TEST(HTTPClientHTTP2Scripted, ResetsGoawayAndTrailers) {
  const struct {
    const char* mode;
    int code;
    // An empty text means that the exact message is not compared.
    const char* text;
  } cases[] = {
      {"reset", 162,
       "HTTP/2 Protocol Error: Stream reset. The stream was no longer needed. Error code 0x8 "
       "(CANCEL)."},
      {"goaway", 162, ""},
      {"trailers", 0, ""},
      {"gzip", 0, ""},
      {"cut", 10057, "Connection closed."},
      {"overflow", 3,
       "FLOW_CONTROL_ERROR: Receive WindowUpdate Frame that takes the connection window above "
       "2^31 - 1."},
      {"streamoverflow", 3,
       "FLOW_CONTROL_ERROR: Receive WindowUpdate Frame that takes the stream window above 2^31 "
       "- 1."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    // A scripted server handles one connection with one behaviour, so each case starts its own.
    const int port = StartScriptedPeer(k.mode);
    ASSERT_NE(port, 0);
    ALPNClient c;
    c.KeepAlive = 1;
    const std::string url = Cat("http://127.0.0.1:", std::to_string(port), "/x");
    EXPECT_EQ(k.code, c.Get(url.c_str())) << c.Text();
    if (*k.text) {
      EXPECT_EQ(c.Text(), k.text) << c.ResponseResult << " " << c.HTTP2.LastErrorCode;
    }
    if (std::string(k.mode) == "gzip") {
      // Decoded as over HTTP/1.1.
      std::string expected;
      // "body-1" repeated 1000 times is 6000 bytes after unpacking.
      for (int i = 0; i < 1000; ++i) expected += "body-1";
      EXPECT_TRUE(c.Data() == expected) << c.Data().size();
      // The field stays as the server sent it although the body has been decoded.
      EXPECT_STREQ(c.ResponseHeaders.Get("content-encoding"), "gzip");
    } else if (k.code == 0) {
      EXPECT_EQ(c.Data(), "body-1");
      // Fields that arrive after the body are added to the text of the response headers.
      EXPECT_NE(c.Headers().find("\r\nx-trailer: yes\r\n"), std::string::npos) << c.Headers();
    } else if (k.code == 162) {
      // Reached by "reset" and "goaway". For "goaway", which has no exact text in the table, this
      // is the only check of the message.
      EXPECT_NE(c.Text().find("HTTP/2 Protocol Error: "), std::string::npos) << c.Text();
    }
  }
}

TEST(HTTPClientHTTP2Scripted, ARedirectSendsTheBodyStreamAgain) {
  std::string content;
  // Each line carries its number, so a piece that is lost, repeated or out of place changes the
  // comparison. The content ends at 40000 bytes or a little over.
  for (int i = 0; content.size() < 40000; ++i) content += Cat("line ", std::to_string(i), "\n");
  for (bool sized : {true, false}) {
    SCOPED_TRACE(sized ? "sized" : "unsized");
    const std::string url = ScriptedURL("redirect");
    ASSERT_FALSE(url.empty());
    ALPNClient c;
    c.KeepAlive = 1;
    // Following the redirect means sending the body twice, so the client has to take the stream
    // back to its start, whether or not it knows the size.
    c.FollowRedirects = 1;
    MemoryDataStream known(content.data(), static_cast<int32_t>(content.size()));
    UnsizedStream unknown(content.data(), static_cast<int32_t>(content.size()));
    c.BodyStream = sized ? static_cast<DataStream*>(&known) : &unknown;
    ASSERT_EQ(0, c.Post(url.c_str())) << c.Text();
    EXPECT_EQ(c.StatusCode, 200);
    EXPECT_TRUE(c.Data() == content) << c.Data().size();
    // The streams are declared after the client and are destroyed before it, so the pointer is
    // dropped first.
    c.BodyStream = nullptr;
  }
}

TEST(HTTPClientHTTP2Scripted, ABodyOtherThanItsContentLengthFails) {
  const struct {
    const char* mode;
    const char* text;
  } cases[] = {
      {"short", "The stream ended before all data was received. Http response data is incomplete."},
      {"long", "The response body is longer than its content-length."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const std::string url = ScriptedURL(k.mode);
    ASSERT_FALSE(url.empty());
    ALPNClient c;
    c.KeepAlive = 1;
    // Too few and too many bytes give the same code; only the text tells them apart.
    EXPECT_EQ(165, c.Get(url.c_str()));
    EXPECT_EQ(c.Text(), k.text);
  }
}

TEST(HTTPClientHTTP2Scripted, ALocalFileThatCannotOpenResetsOnlyItsStream) {
  const std::string url = ScriptedURL("manydata");
  ASSERT_FALSE(url.empty());
  ALPNClient c;
  c.KeepAlive = 1;
  // The frame line checked below is looked for in the log at this level.
  c.LogLevel = 3;
  const std::string dir = test::PeerTempDir("h2file");
  // The separator follows the form of the temporary directory's path, so the test runs with either
  // kind.
  const char* slash = dir.find('\\') != std::string::npos ? "\\" : "/";
  // The directory "missing" is not created, so opening the file has to fail.
  const std::string file = Cat(dir, slash, Cat("missing", slash, "out.bin"));
  // Setting the name succeeds; the file is opened only during the request, which is where the
  // error appears.
  ASSERT_EQ(0, c.SetLocalFile(file.c_str()));
  // 302 is the client's code for the file error, not a redirect.
  EXPECT_EQ(302, c.Get(url.c_str()));
  EXPECT_EQ(c.Text(), "Can't open local file for writing.");
  EXPECT_EQ(c.errors, std::vector<std::string>{"302 Can't open local file for writing."});
  // The failed stream is ended with a reset frame, type 3, while the connection stays open for the
  // next request.
  EXPECT_TRUE(Has(c.logs, "HTTP2: Send HTTP/2 Frame type is RstSteamFrame(3)."));
  // The connection read on in step: the next request on it is whole.
  ASSERT_EQ(0, c.SetLocalFile(""));
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  // 256 times 64 is 16384 bytes. Data of the first stream that was left unread or counted twice
  // would show here.
  EXPECT_EQ(c.Data().size(), 256u * 64u);
  // Streams 1 and 3 were used on the same connection, so the failure did not cause a reconnect.
  EXPECT_EQ(c.HTTP2.NextStreamId, 5u);
  // Still the one error from the first request; the second added none.
  EXPECT_EQ(c.errors.size(), 1u);
}

TEST(HTTPClientHTTP2Scripted, AnUploadWithoutWindowEndsAtTheTimeoutWithItsText) {
  const std::string url = ScriptedURL("nowindow");
  ASSERT_FALSE(url.empty());
  ALPNClient c;
  c.KeepAlive = 1;
  c.SetTimeout(2, true);
  // More than the 65535 bytes that HTTP/2 allows by default before a window update, so the upload
  // has to stop and wait for the server.
  const std::string body(200000, 'w');
  c.PostData.Assign(body.data(), static_cast<int32_t>(body.size()));
  EXPECT_EQ(151, c.Post(url.c_str()));
  EXPECT_EQ(c.Text(), "Cannot upload PostData: Timeout.");
  // The timeout is reported once, with the text that names the upload, and not a second time as a
  // general failure.
  EXPECT_EQ(c.errors, std::vector<std::string>{"151 Cannot upload PostData: Timeout."});
}

TEST(HTTPClientHTTP2Route, RefusalsAndFallback) {
  const test::HTTPPeer& peer = test::HTTPPeerPorts();
  ALPNClient c;
  // No "h2" on a plain URL: refused, with the fallback allowed or not.
  c.alpn = "";
  EXPECT_EQ(161, c.Get(test::PeerURL("/echo").c_str()));
  EXPECT_EQ(c.Text(), "Plaintext URLs are not supported over HTTP/2.");
  c.alpn = "http/1.1";
  // The server offers only HTTP/1.1 and the fallback is forbidden, so the request has to end with
  // 161.
  c.AllowHTTPFallback = 0;
  EXPECT_EQ(161, c.Get(test::PeerURL("/echo").c_str()));
  EXPECT_EQ(c.Text(), "Server does not support HTTP/2 and AllowHTTPFallback is False.");
  // Neither refusal may announce a fallback that does not take place.
  EXPECT_TRUE(c.sslStatus.empty());
  // An https URL falls back to HTTP/1.1 on the same connection (the connection here is plain:
  // the scheme names are swapped so that "https" takes no TLS).
  c.AllowHTTPFallback = 1;
  c.PlainSchemeName.AssignCStr("https");
  c.SecureSchemeName.AssignCStr("tls-only");
  // Built by hand because the scheme must read https while the port is that of the plain HTTP
  // peer.
  const std::string url = Cat("https://127.0.0.1:", std::to_string(peer.port), "/echo");
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  ASSERT_EQ(c.sslStatus.size(), 1u);
  EXPECT_EQ(c.sslStatus[0], "Server does not support ALPN protocol h2. Falling back to HTTP/1.1");
  EXPECT_STREQ(c.NegotiatedHTTPVersion.CStr(), "1.1");
  // Taken from the peer's own record, so it shows what arrived and not what the client believes it
  // sent.
  const std::string head = test::LastRequest(1).Head();
  EXPECT_EQ(head.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << head;
}

}  // namespace
}  // namespace tavrel
