// The WinINet request path with Wine's WinINet against the loopback HTTP peer.
#include "net/http/wininet_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "wininet_test_client.h"

namespace tavrel {
namespace {

using test::Canned;
using test::Cat;
using test::PeerURL;
using test::WinINetClient;

TEST(WinINetRequest, GetThroughWinINetFillsTheResponseAndFiresTheEventsInOrder) {
  WinINetClient c;
  ASSERT_EQ(0, c.ConfigText("UseWinInet", nullptr));
  const int result = c.Get(PeerURL("/echo").c_str());
  ASSERT_EQ(0, result) << c.Text();
  EXPECT_EQ(0u, std::string(c.StatusLine.CStr()).find("HTTP/1.1 200")) << c.StatusLine.CStr();
  EXPECT_EQ(0u, c.Data().find("GET /echo HTTP/1.1\r\n")) << c.Data();
  EXPECT_EQ(c.Data(), c.transferred);
  const std::vector<std::string> order = {"StartTransfer 0", "EndTransfer 0", "StartTransfer 1",
                                          "EndTransfer 1"};
  size_t at = 0;
  for (const std::string& e : c.events)
    if (at < order.size() && e == order[at]) ++at;
  EXPECT_EQ(order.size(), at);
}

TEST(WinINetRequest, PostCarriesTheBodyAndTheHeaders) {
  WinINetClient c;
  c.PostData.AssignCStr("a=1&b=2");
  c.ContentType.AssignCStr("application/x-www-form-urlencoded");
  c.From.AssignCStr("me@example.test");
  c.OtherHeaders.AssignCStr("X-Extra: yes\r\nCookie: k=v\r\n");
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  const std::string echo = c.Data();
  EXPECT_EQ(0u, echo.find("POST /echo HTTP/1.1\r\n")) << echo;
  EXPECT_NE(std::string::npos,
            echo.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
  EXPECT_NE(std::string::npos, echo.find("\r\nFrom: me@example.test\r\n"));
  EXPECT_NE(std::string::npos, echo.find("\r\nX-Extra: yes\r\n"));
  EXPECT_NE(std::string::npos, echo.find("\r\nCookie: k=v\r\n"));
  EXPECT_EQ(echo.size() - 7, echo.find("a=1&b=2"));
}

TEST(WinINetRequest, NotFoundReadsTheBodyAndGives151) {
  WinINetClient c;
  const int result = c.Get(
      Canned("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nSet-Cookie: s=1; Path=/\r\n\r\nnope!")
          .c_str());
  EXPECT_EQ(151, result);
  EXPECT_EQ(0u, c.Text().find("404 Not Found")) << c.Text();
  EXPECT_EQ("nope!", c.Data());
  EXPECT_EQ(5, c.ContentLength);
  bool cookie = false;
  for (const std::string& e : c.events) cookie = cookie || e.rfind("SetCookie s=1", 0) == 0;
  EXPECT_TRUE(cookie);
  EXPECT_TRUE(c.Saw("Header Content-Length: 5"));
}

TEST(WinINetRequest, MaxTransferredDataKeepsTheFirstBytesWhileTransferCountsAll) {
  WinINetClient c;
  ASSERT_EQ(0, c.ConfigText("MaxTransferredData=10", nullptr));
  const std::string body = "0123456789abcdefghijklmno";
  ASSERT_EQ(
      0,
      c.Get(
          Canned(Cat(std::string("HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n"), body)).c_str()))
      << c.Text();
  EXPECT_EQ("0123456789", c.Data());
  EXPECT_EQ(25, c.lastReceived);
  EXPECT_EQ(100, c.lastPercent);
  EXPECT_EQ(body, c.transferred);
}

TEST(WinINetRequest, BadSchemeAndMissingHost) {
  WinINetClient c;
  c.Target.scheme.AssignCStr("ftp");
  c.Target.host.AssignCStr("127.0.0.1");
  WinINetRequestWorker w(c, HTTPClient::kGet);
  EXPECT_EQ(153, w.Run());
  EXPECT_EQ("Specified URLScheme is invalid.", c.Text());
  c.Target.scheme.AssignCStr("HTTP");
  c.Target.host.Clear();
  EXPECT_EQ(152, w.Run());
  EXPECT_EQ("No server specified in URL", c.Text());
  WinINetRequestWorker del(c, HTTPClient::kDelete);
  EXPECT_EQ(0, del.Run());
}

// A body that trickles in, one byte every 300 ms: the deadline passes while the worker reads,
// and the wait gives up with 301 once the worker has seen the stop flag after its read. Wine's
// InternetReadFile returns only with the whole body (or the end of the connection), also after
// the waiting thread closed the handles, so the wait lasts as long as the body does.
std::string TricklingBody(int bytes) {
  std::vector<std::string> pieces = {Cat(std::string("HTTP/1.1 200 OK\r\nContent-Length: "),
                                         std::to_string(bytes), std::string("\r\n\r\n"))};
  for (int i = 0; i < bytes; ++i) pieces.push_back("x");
  return Cat(test::PieceURL(pieces), std::string("?gap=300"));
}

TEST(WinINetRequest, ADeadlineDuringASlowBodyGives301) {
  WinINetClient c;
  c.SetTimeout(1, true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(301, c.Get(TricklingBody(8).c_str())) << c.Text();
  const auto waited = std::chrono::steady_clock::now() - start;
  std::printf(
      "deadline during a slow body: \"%s\" after %lld ms, %d bytes kept\n", c.Text().c_str(),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
      static_cast<int>(c.Data().size()));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_EQ("Timeout.", c.Text());
  EXPECT_EQ(0, c.CurrentAction);
  // The client serves the next request.
  c.SetTimeout(10, true);
  EXPECT_EQ(0, c.Get(PeerURL("/echo/after").c_str())) << c.Text();
}

// Interrupt from inside one of the worker's events: the worker waits for the event to return,
// so the stop only marks the request, which then ends with 301; a second action started from
// the event is refused as busy.
class InterruptingClient : public WinINetClient {
 public:
  int FireHeader(const char* name, const char* value) override {
    WinINetClient::FireHeader(name, value);
    if (++headers == 1) {
      interruptResult = Interrupt();
      nestedResult = Get(PeerURL("/echo/nested").c_str());
      nestedText = Text();
    }
    return 0;
  }
  int headers = 0;
  int interruptResult = -1;
  int nestedResult = -1;
  std::string nestedText;
};

TEST(WinINetRequest, InterruptInsideAnEventEndsTheRequestWith301) {
  InterruptingClient c;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(301, c.Get(PeerURL("/echo/interrupted").c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ("Interrupted.", c.Text());
  EXPECT_EQ(0, c.interruptResult);
  EXPECT_EQ(143, c.nestedResult);
  EXPECT_EQ("Busy performing current action.", c.nestedText);
  EXPECT_FALSE(c.Saw("StartTransfer 1"));
  EXPECT_TRUE(c.transferred.empty());
  EXPECT_EQ(0, c.CurrentAction);
  // The next request runs.
  c.headers = 1;
  EXPECT_EQ(0, c.Get(PeerURL("/echo/next").c_str())) << c.Text();
  EXPECT_EQ(0u, c.Data().find("GET /echo/next HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace tavrel
