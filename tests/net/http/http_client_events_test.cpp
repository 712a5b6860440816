// The event operations hand every event to the client's sink with the addresses of their
// parameters; the sink's answers (the Redirect accept flag) come back, its failures do not.
// HTTPFetch runs one request on a client of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "net/http/http_client_sink.h"
#include "net/http/http_fetch.h"
#include "net/loopback_peer.h"

namespace tavrel {
namespace {

using test::Cat;

// Turns each event into one line of text, so that a test can compare a whole sequence. The
// arguments arrive as addresses and are copied into strings during the call, so nothing recorded
// points into the client. The answers are steered by acceptRedirects and failTransfer.
class RecordingSink : public HTTPClientSink {
 public:
  int Connected(int32_t* code, const char** description) override {
    events.push_back(Cat(std::string("Connected "), std::to_string(*code), std::string(" "),
                         std::string(*description)));
    return 0;
  }
  int Disconnected(int32_t* code, const char**) override {
    events.push_back(Cat(std::string("Disconnected "), std::to_string(*code)));
    return 0;
  }
  int Status(const char** version, int32_t* code, const char** description) override {
    events.push_back(Cat(std::string("Status "), std::string(*version), std::string(" "),
                         std::to_string(*code), std::string(" "), std::string(*description)));
    return 0;
  }
  int Header(const char** field, const char** value) override {
    events.push_back(
        Cat(std::string("Header "), std::string(*field), std::string("="), std::string(*value)));
    return 0;
  }
  // Records name, value, path and the secure flag, which gives "SetCookie a=1 / 0" for a cookie
  // "a=1; Path=/". The two unnamed parameters are left out.
  int SetCookie(const char** name, const char** value, const char**, const char**,
                const char** path, int32_t* secure) override {
    events.push_back(Cat(std::string("SetCookie "), std::string(*name), std::string("="),
                         std::string(*value), std::string(" "), std::string(*path),
                         std::string(" "), std::to_string(*secure)));
    return 0;
  }
  int Redirect(const char** location, int32_t* accept) override {
    // Recorded before the flag is overwritten, so the line shows the client's own proposal and not
    // the sink's answer.
    events.push_back(Cat(std::string("Redirect "), std::string(*location), std::string(" "),
                         std::to_string(*accept)));
    *accept = acceptRedirects;
    return 0;
  }
  int StartTransfer(int32_t* direction) override {
    events.push_back(Cat(std::string("StartTransfer "), std::to_string(*direction)));
    return 0;
  }
  int EndTransfer(int32_t* direction) override {
    events.push_back(Cat(std::string("EndTransfer "), std::to_string(*direction)));
    return 0;
  }
  // Only direction 1, the response body, is recorded. The return value applies to both directions,
  // so a set failTransfer would also fail the events of an upload.
  int Transfer(int32_t* direction, int64_t* bytes, int32_t* percent, const char** text,
               int32_t* length) override {
    if (*direction == 1) {
      // The text is zero-terminated for the sink.
      if ((*text)[*length] != 0) zeroTerminated = false;
      // The length bounds the copy, not the terminator, so zero bytes inside a body would be kept.
      transferred.append(*text, *length);
      events.push_back(Cat(std::string("Transfer "), std::to_string(*bytes), std::string(" "),
                           std::to_string(*percent)));
    }
    return failTransfer;
  }
  // Log lines have a list of their own; among the events they would upset the comparison of the
  // order.
  int Log(int32_t*, const char** message, const char** type) override {
    logs.push_back(Cat(std::string(*type), std::string(": "), std::string(*message)));
    return 0;
  }
  std::vector<std::string> events;
  std::vector<std::string> logs;
  std::string transferred;
  // Cleared by the first piece without a terminator and not set again, so one check at the end
  // covers all pieces.
  bool zeroTerminated = true;
  int32_t acceptRedirects = 0;
  int failTransfer = 0;
};

TEST(HTTPClientEvents, GoToTheSinkInOrder) {
  HTTPClient c;
  c.Reset();
  c.SetTimeout(10, true);
  RecordingSink sink;
  c.Sink = &sink;
  c.FollowRedirects = 2;
  sink.acceptRedirects = 1;
  // The body comes in two pieces, "he" and "llo", to give two Transfer events: 2 of 5 bytes is 40
  // percent, then 5 of 5 is 100. This URL has to exist before the redirect below, which carries it
  // in its Location.
  std::string target =
      test::PieceURL({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                      "Set-Cookie: a=1; Path=/\r\n\r\nhe",
                      "llo"});
  std::string redirect =
      test::PieceURL({Cat(std::string("HTTP/1.1 302 Found\r\nLocation: "), target,
                          std::string("\r\nContent-Length: 0\r\n\r\n"))});
  ASSERT_EQ(0, c.Get(redirect.c_str())) << c.LastErrorText.CStr();
  const std::vector<std::string> expected = {
      "Connected 0 OK",
      "Status HTTP/1.1 302 Found",
      Cat(std::string("Header Location="), target),
      "Header Content-Length=0",
      Cat(std::string("Redirect "), target, std::string(" 1")),
      "Status HTTP/1.1 200 OK",
      "Header Content-Length=5",
      "Header Set-Cookie=a=1; Path=/",
      "SetCookie a=1 / 0",
      "StartTransfer 1",
      "Transfer 2 40",
      "Transfer 5 100",
      "EndTransfer 1",
  };
  // Connected and Disconnected lines are taken out before the comparison, so reconnecting between
  // the two answers does not matter. The expected list drops its own first entry to match, and the
  // opening connect is checked separately.
  std::vector<std::string> seen;
  for (const std::string& e : sink.events)
    if (e.rfind("Disconnected", 0) != 0 && e.rfind("Connected", 0) != 0) seen.push_back(e);
  std::vector<std::string> want(expected.begin() + 1, expected.end());
  EXPECT_EQ(seen, want);
  EXPECT_EQ(sink.events.front(), "Connected 0 OK");
  EXPECT_EQ(sink.transferred, "hello");
  EXPECT_TRUE(sink.zeroTerminated);
  // A sink that refuses the redirect stops it.
  sink.acceptRedirects = 0;
  EXPECT_EQ(151, c.Get(redirect.c_str()));
  // A failing handler becomes the event error; the request goes on.
  sink.acceptRedirects = 1;
  sink.failTransfer = 7;
  // Clears what earlier requests may have left, so the 7 below can come only from this transfer.
  c.ClearEventError();
  ASSERT_EQ(0, c.Get(target.c_str()));
  EXPECT_EQ(c.EventErrorCode, 7);
  EXPECT_EQ(c.TransferredData.CStr(), std::string("hello"));
}

TEST(HTTPClientEvents, LogLinesFollowTheLevel) {
  HTTPClient c;
  c.Reset();
  c.SetTimeout(10, true);
  RecordingSink sink;
  c.Sink = &sink;
  c.SetUser("u");
  c.SetPassword("p");
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo?access_token=abc").c_str()));
  // The checks in the loop are mostly negative and would also pass on an empty log. The flag
  // proves that the expected line was there.
  bool sending = false;
  for (const std::string& l : sink.logs) {
    EXPECT_EQ(l.find("RequestHeaders"), std::string::npos) << l;  // level 3 only
    EXPECT_EQ(l.find("abc"), std::string::npos) << l;
    if (l.find("Info: Sending Request: GET (HTTP 1.1) to ") == 0) sending = true;
  }
  EXPECT_TRUE(sending);
  // The second loop must see only the lines of the level 3 request.
  sink.logs.clear();
  c.ConfigText("Loglevel=3", nullptr);
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo?access_token=abc").c_str()));
  bool head = false;
  for (const std::string& l : sink.logs) {
    if (l.rfind("RequestHeaders: ", 0) == 0) {
      // Set only when a request header line was really seen, for the same reason as the flag
      // above.
      head = true;
      EXPECT_NE(l.find("\r\nAuthorization: Basic ******\r\n"), std::string::npos) << l;
    }
    // What the server answers is logged as it came; what the client says is masked.
    if (l.rfind("ResponseBody: ", 0) != 0) {
      EXPECT_EQ(l.find("dTpw"), std::string::npos) << l;
      EXPECT_EQ(l.find("abc"), std::string::npos) << l;
    }
  }
  EXPECT_TRUE(head);
}

TEST(HTTPClientEvents, AsynchronousModeSendsWhenTheConnectCompletes) {
  test::RecordingHTTPClient c;
  // A timeout of -1 makes Get return 0 as soon as the connect is under way. The request is sent
  // and the response read while WaitEvents runs.
  c.SetTimeoutSeconds(-1);
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/async").c_str())) << c.Text();
  EXPECT_EQ(c.StatusCode, 0);  // nothing has been sent yet
  // The loop is bounded, so a response that never comes fails the status check below instead of
  // hanging the test.
  for (int i = 0; i < 400 && !c.ResponseComplete; ++i) c.WaitEvents(5, c.Window);
  EXPECT_EQ(c.StatusCode, 200);
  EXPECT_EQ(c.Data().rfind("GET /echo/async HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(c.TimeoutSeconds, -1);
  EXPECT_TRUE(c.AsyncMode());
  // A timeout of 0 or more waits for the response again.
  c.SetTimeoutSeconds(10);
  EXPECT_FALSE(c.AsyncMode());
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/sync").c_str()));
  EXPECT_EQ(c.Data().rfind("GET /echo/sync HTTP/1.1\r\n", 0), 0u);
}

class InterruptingClient : public test::RecordingHTTPClient {
 public:
  // Interrupts from within the event, while the client is still reading the response head, and
  // then records the header as usual.
  int FireHeader(const char* name, const char* value) override {
    if (interrupt) DoAction(0);
    return test::RecordingHTTPClient::FireHeader(name, value);
  }
  // On from the start, so the first request is cut off; the test turns it off for the second one.
  bool interrupt = true;
};

TEST(HTTPClientEvents, InterruptInAnEventEndsWith301AndAFreshConnection) {
  InterruptingClient c;
  c.KeepAlive = 1;
  // The 301 is the client's result code, not an HTTP status; the server answers 200. Its body is
  // promised as 10 bytes but only 5 are sent, so the response cannot complete by itself.
  EXPECT_EQ(
      301,
      c.Get(test::PieceURL({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "12345"}).c_str()));
  // Closed in spite of KeepAlive: the unread rest of the interrupted response would otherwise be
  // taken for the start of the next one.
  EXPECT_EQ(c.Connected, 0);
  c.interrupt = false;
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo").c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo HTTP/1.1", 0), 0u);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(HTTPFetch, PostsWithTheContentTypeAndFollowsRedirects) {
  // The list alternates names and values. Only the content type is taken from it, here found under
  // a lower-case name; X-Ignored must not reach the server.
  StringList headers;
  headers.AppendCStr("X-Ignored");
  headers.AppendCStr("1");
  headers.AppendCStr("content-type");
  headers.AppendCStr("application/ocsp-request");
  ByteString out;
  ASSERT_EQ(0, HTTPFetch(test::PeerURL("/echo/post").c_str(), &headers, "req", 3, out));
  std::string echoed(out.Data(), out.Length());
  EXPECT_EQ(echoed.rfind("POST /echo/post HTTP/1.1\r\n", 0), 0u) << echoed;
  // The header order is the request path's own (WinINet's, where the system has it).
  EXPECT_NE(echoed.find("\r\nContent-Type: application/ocsp-request\r\n"), std::string::npos)
      << echoed;
  EXPECT_NE(echoed.find("\r\nContent-Length: 3\r\n"), std::string::npos) << echoed;
  // The blank line and "req" are 4 + 3 = 7 bytes, so this position means that nothing follows the
  // body.
  EXPECT_EQ(echoed.rfind("\r\n\r\nreq"), echoed.size() - 7) << echoed;
  EXPECT_EQ(echoed.find("X-Ignored"), std::string::npos);

  // A 307 keeps the method, so the second request must again be a POST. The Location is a bare
  // path and has to be resolved against the URL that was asked for.
  std::string redirect =
      test::PieceURL({Cat(std::string("HTTP/1.1 307 Temporary Redirect\r\n"
                                      "Location: /echo/final\r\n"
                                      "Content-Length: 0\r\n\r\n"))});
  // The same output object is used again; the check at position 0 below shows that the new answer
  // replaces the old one.
  ASSERT_EQ(0, HTTPFetch(redirect.c_str(), &headers, "req", 3, out));
  echoed.assign(out.Data(), out.Length());
  EXPECT_EQ(echoed.rfind("POST /echo/final HTTP/1.1\r\n", 0), 0u) << echoed;
  if (echoed.rfind("\r\n\r\nreq") != echoed.size() - 7) {
    // Wine's WinINet follows a 307 with the method but without the body or added headers.
    std::printf("Wine: WinINet's 307 redirect of a POST drops the body:\n%s\n",
                echoed.c_str());
  }
  // Without headers and data the request is a GET.
  ASSERT_EQ(0, HTTPFetch(test::PeerURL("/echo/get").c_str(), nullptr, nullptr, 0, out));
  EXPECT_EQ(std::string(out.CStr()).rfind("GET /echo/get HTTP/1.1\r\n", 0), 0u);
  // An HTTP error status makes the call fail, though the exchange itself was complete.
  EXPECT_EQ(151,
            HTTPFetch(test::PieceURL({"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"}).c_str(),
                      nullptr, nullptr, 0, out));
}

}  // namespace
}  // namespace tavrel
