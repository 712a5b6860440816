// A request that goes again (a 307/308 redirect, a Digest answer to 401 or to a plain proxy's
// 407) reads its body stream again from where it began, and a body stream that fails while it
// is compressed fails the request.
#include <gtest/gtest.h>

#include <string>

#include "core/data_stream.h"
#include "http_test_peer.h"
#include "net/http/http_client.h"

namespace tavrel {
namespace {

using test::Gunzip;
using test::LastRequest;
using test::PieceURL;
using test::RecordingHTTPClient;

// A stream that does not tell its size: it goes out chunked.
class UnsizedStream : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  int64_t Size() override { return 0; }
};

// A stream that reads forward only.
class ForwardOnlyStream : public UnsizedStream {
 public:
  using UnsizedStream::UnsizedStream;
  bool CanSeek() const override { return false; }
  int64_t Seek(int64_t, int) override { return -1; }
};

// A stream whose second read fails.
class FailingStream : public UnsizedStream {
 public:
  using UnsizedStream::UnsizedStream;
  int32_t Read(void* buffer, int32_t n) override {
    if (++reads > 1) return -1;
    return UnsizedStream::Read(buffer, n < 1000 ? n : 1000);
  }
  int reads = 0;
};

std::string Dechunk(const std::string& body) {
  std::string joined;
  size_t at = 0;
  for (;;) {
    size_t eol = body.find("\r\n", at);
    if (eol == std::string::npos) return "<bad chunks>";
    size_t size = std::stoul(body.substr(at, eol - at), nullptr, 16);
    if (size == 0) return joined;
    joined += body.substr(eol + 2, size);
    at = eol + 2 + size + 2;
  }
}

// The body of a recorded request as it was before its transfer and content codings.
std::string PlainBody(const test::RecordedRequest& r) {
  if (r.raw.find("\r\n\r\n") == std::string::npos) return "<no request>";
  const std::string head = r.Head();
  std::string body = r.Body();
  if (head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) body = Dechunk(body);
  if (head.find("\r\nContent-Encoding: gzip\r\n") != std::string::npos) body = Gunzip(body);
  return body;
}

std::string Content() {
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(HTTPClientRepeat, EveryRepeatSendsTheWholeBodyStreamAgain) {
  const std::string content = Content();
  const std::string noContent = "Content-Length: 0\r\n\r\n";
  const struct {
    const char* name;
    std::string answer;
    int result;          // of the whole exchange: the repeat gets the same answer unless redirected
    bool firstWithheld;  // Digest sends the first request without its body
  } answers[] = {
      {"307", "HTTP/1.1 307 Moved\r\nLocation: /echo/again\r\n" + noContent, 0, false},
      {"308", "HTTP/1.1 308 Moved\r\nLocation: /echo/again\r\n" + noContent, 0, false},
      {"401 Digest",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", "
       "qop=\"auth\"\r\n" +
           noContent,
       151, true},
      {"407 Digest",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest realm=\"p\", "
       "nonce=\"n2\", qop=\"auth\"\r\n" +
           noContent,
       157, false},
  };
  const struct {
    const char* name;
    bool sized;
    bool compressed;
  } bodies[] = {
      {"sized", true, false},
      {"unsized", false, false},
      {"sized gzip", true, true},
      {"unsized gzip", false, true},
  };
  for (const auto& a : answers) {
    for (const auto& b : bodies) {
      SCOPED_TRACE(std::string(a.name) + ", " + b.name);
      RecordingHTTPClient c;
      c.FollowRedirects = 1;
      c.CompressHTTPRequest = b.compressed;
      MemoryDataStream sized(content.data(), static_cast<int32_t>(content.size()));
      UnsizedStream unsized(content.data(), static_cast<int32_t>(content.size()));
      // The caller's stream need not stand at its start: the repeat begins where it began.
      unsized.Seek(5, 0);
      const std::string expected = b.sized ? content : content.substr(5);
      c.BodyStream = b.sized ? static_cast<DataStream*>(&sized) : &unsized;
      std::string url = PieceURL({a.answer});
      if (std::string(a.name) == "401 Digest") {
        c.SetAuthScheme(kAuthDigest);
        c.SetUser("user");
        c.SetPassword("secret");
      } else if (std::string(a.name) == "407 Digest") {
        c.ProxyServer.AssignCStr("127.0.0.1");
        c.ProxyPort = test::HTTPPeerPorts().port;
        c.SetProxyAuthScheme(kAuthDigest);
        c.SetProxyUser("user");
        c.SetProxyPassword("secret");
        url = "http://example.invalid" + url.substr(url.find("/r/"));
      }
      EXPECT_EQ(a.result, c.Post(url.c_str())) << c.Text();
      // Each inspection is a request of its own: the first one is then three back.
      const test::RecordedRequest repeat = LastRequest(1);
      const test::RecordedRequest first = LastRequest(3);
      const std::string firstBody = PlainBody(first), repeatBody = PlainBody(repeat);
      EXPECT_TRUE(firstBody == (a.firstWithheld ? "" : expected))
          << firstBody.size() << " " << first.Head();
      EXPECT_TRUE(repeatBody == expected) << repeatBody.size() << " " << repeat.Head();
      if (a.result == 0) {
        EXPECT_EQ(repeat.Head().rfind("POST /echo/again ", 0), 0u);
      }
      c.BodyStream = nullptr;
    }
  }
}

TEST(HTTPClientRepeat, AStreamThatCannotSeekBackFailsTheRepeat) {
  const std::string content = Content();
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  ForwardOnlyStream stream(content.data(), static_cast<int32_t>(content.size()));
  c.BodyStream = &stream;
  const std::string url =
      PieceURL({"HTTP/1.1 307 Moved\r\nLocation: /echo/again\r\nContent-Length: 0\r\n\r\n"});
  EXPECT_EQ(302, c.Post(url.c_str()));
  EXPECT_EQ(c.Text(),
            "The request cannot be repeated: its body stream cannot seek back to where it began.");
  EXPECT_EQ(LastRequest(1).Head().rfind("POST /r/", 0), 0u);
  c.BodyStream = nullptr;
}

TEST(HTTPClientRepeat, AReadErrorWhileCompressingFailsTheRequest) {
  const std::string content = Content();
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "UseChunkedEncoding" : "chunked for its unknown size");
    RecordingHTTPClient c;
    c.CompressHTTPRequest = 1;
    c.UseChunkedEncoding = chunked;
    FailingStream stream(content.data(), static_cast<int32_t>(content.size()));
    c.BodyStream = &stream;
    const std::string path = chunked ? "/echo/gz-chunked" : "/echo/gz-unsized";
    EXPECT_EQ(302, c.Post(test::PeerURL(path).c_str()));
    EXPECT_EQ(c.Text(), "Error reading the body stream.");
    // The head went out (the body is of unknown size), but no last chunk after the cut gzip:
    // the server never takes it for a complete body.
    const test::RecordedRequest r = LastRequest(1);
    if (r.raw.rfind("POST " + path, 0) == 0) {
      EXPECT_NE(r.raw.substr(r.raw.size() - 5), "0\r\n\r\n");
    }
    c.BodyStream = nullptr;
  }
}

}  // namespace
}  // namespace tavrel
