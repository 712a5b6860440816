// curl and the client send the same requests to the recording peer: the peer must find the
// same method, target, framing and body for both.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http_test_peer.h"
#include "net/loopback_peer.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

using test::Cat;

// Sends equivalent requests with curl and with the client, then compares what a recording peer
// received from each. Summary reduces a recorded request to its request line, framing and decoded
// body, using HeaderValue to read the framing headers; other headers do not take part. LastRequest
// returns the most recent request, so each send has to be summarized before the next one goes out.
std::string HeaderValue(const std::string& head, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so a longer name that
  // ends in this one is not taken for it. The comparison is case-sensitive.
  size_t at = head.find(Cat(std::string("\r\n"), name, std::string(": ")));
  if (at == std::string::npos) return "";
  // Skips the name plus four characters: the line break in front and the colon and space behind.
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

// Method and target, the framing, and the body with any chunk framing taken off.
std::string Summary(const test::RecordedRequest& r) {
  std::string head = r.Head();
  std::string body = r.Body();
  std::string framing;
  if (HeaderValue(head, "Transfer-Encoding") == "chunked") {
    framing = "chunked";
    std::string joined;
    size_t at = 0;
    for (;;) {
      size_t eol = body.find("\r\n", at);
      if (eol == std::string::npos) break;
      // Chunk sizes are hex. For "5", line break, "hello", the line ends at 1, the data starts at
      // 3 and the next size line at 1 + 2 + 5 + 2 = 10. Joining the pieces lets the two senders
      // cut their chunks differently.
      size_t size = std::stoul(body.substr(at, eol - at), nullptr, 16);
      if (size == 0) break;
      joined += body.substr(eol + 2, size);
      at = eol + 2 + size + 2;
    }
    body = joined;
  } else {
    // Without a Content-Length the value stays empty, so a missing header and an explicit length
    // of 0 give different summaries.
    framing = Cat(std::string("length "), HeaderValue(head, "Content-Length"));
  }
  // The POST case yields "POST /echo/cmp?x=1 HTTP/1.1 | length 7 | a=1&b=2".
  return Cat(head.substr(0, head.find("\r\n")), std::string(" | "), framing, std::string(" | "),
             body);
}

int Curl(const std::string& arguments) {
  // The empty Expect header stops curl from asking for 100-continue before it sends an upload.
  return test::RunPeerCommand(Cat(std::string("curl -s -o /dev/null -H 'Expect:' "), arguments));
}

TEST(HTTPClientCurl, SameRequestsAsCurl) {
  std::string dir = test::PeerTempDir("http-curl");
  // The directory may come in Windows or Unix form, so the separator follows the one it already
  // uses.
  std::string file = Cat(dir, std::string(dir.find('\\') != std::string::npos ? "\\" : "/"),
                         std::string("upload.bin"));
  std::string content;
  // The letters A to W repeat every 23 bytes. That period does not divide a power-of-two buffer
  // size, so a lost or repeated buffer would shift the pattern.
  for (int i = 0; i < 40000; ++i) content += static_cast<char>('A' + i % 23);
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  const std::string unixFile = test::PeerPath(file);
  const int port = test::HTTPPeerPorts().port;
  const std::string url = test::PeerURL("/echo/cmp?x=1");

  struct Case {
    const char* name;
    std::string curl;
    // The lambdas capture nothing so that they convert to plain function pointers, which is why
    // the file name comes in as an argument.
    void (*prepare)(test::RecordingHTTPClient&, const std::string& file);
    int action;
    std::string clientURL;
  };
  const Case cases[] = {
      {"GET", Cat(std::string("'"), url, std::string("'")),
       [](test::RecordingHTTPClient&, const std::string&) {}, 1, url},
      {"POST", Cat(std::string("--data-binary 'a=1&b=2' '"), url, std::string("'")),
       [](test::RecordingHTTPClient& c, const std::string&) { c.PostData.AssignCStr("a=1&b=2"); },
       2, url},
      {"PUT of a file", Cat(std::string("-T "), unixFile, std::string(" '"), url, std::string("'")),
       [](test::RecordingHTTPClient& c, const std::string& name) {
         c.PostDataFile.AssignCStr(name.c_str());
       },
       5, url},
      {"chunked upload",
       Cat(std::string("-H 'Transfer-Encoding: chunked' --data-binary @"), unixFile,
           std::string(" '"), url, std::string("'")),
       [](test::RecordingHTTPClient& c, const std::string& name) {
         c.PostDataFile.AssignCStr(name.c_str());
         c.UseChunkedEncoding = 1;
       },
       2, url},
      {"through a proxy",
       Cat(std::string("-x http://127.0.0.1:"), std::to_string(port),
           std::string(" 'http://example.invalid:8080/echo/p'")),
       [](test::RecordingHTTPClient& c, const std::string&) {
         // Names under .invalid never resolve, so the request can succeed only by way of the
         // proxy.
         c.ProxyServer.AssignCStr("127.0.0.1");
         c.ProxyPort = test::HTTPPeerPorts().port;
       },
       1, "http://example.invalid:8080/echo/p"},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(0, Curl(k.curl)) << k.name;
    std::string fromCurl = Summary(test::LastRequest(1));
    test::RecordingHTTPClient c;
    k.prepare(c, file);
    ASSERT_EQ(0, c.SetURL(k.clientURL.c_str(), false));
    ASSERT_EQ(0, c.DoAction(k.action)) << k.name << " " << c.Text();
    std::string fromClient = Summary(test::LastRequest(1));
    EXPECT_EQ(fromClient, fromCurl) << k.name;
  }
}

}  // namespace
}  // namespace tavrel
