// The WinINet path with a stand-in worker thread: its nine notifications become the client's
// events, its exit code the result; a deadline stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"
#include "platform/message_pump.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

// Plays the worker on its own thread: posts a fixed run of notifications to the client's window,
// then reports itself finished. The client's side polls it through the overrides.
class StandInWorker : public WinINetWorker {
 public:
  StandInWorker(HTTPClient& client, bool hang, int exitCode)
      : client_(client), exitCode_(exitCode) {
    // Started in the body, after the members have been initialised, because Run uses arrays_ and
    // done_ at once.
    thread_ = std::thread([this, hang] { Run(hang); });
  }
  ~StandInWorker() override {
    // The thread uses this object's members, so it must end before they are destroyed. With hang
    // set, the join returns only once the client has set WorkerAbort.
    if (thread_.joinable()) thread_.join();
  }
  bool Finished() override { return done_; }
  int ExitCode() override { return exitCode_; }
  void CloseHandles() override { ++closed; }

  std::atomic<int> closed{0};
  // Run posts this field's address, and OnSSLServerAuthentication writes the answer through it.
  int accept = 0;

 private:
  // Only a pointer to the parameters travels in the message, so they are kept in arrays_ until the
  // worker is destroyed. Run uses each code once; posting a code twice could replace an array that
  // the client has yet to read.
  void Post(uintptr_t code, const std::vector<intptr_t>& params) {
    arrays_[code] = params;
    plat::PostWindowMessage(client_.Window, kMsgWinINetStatus, code,
                            reinterpret_cast<intptr_t>(arrays_[code].data()));
  }
  void Run(bool hang) {
    // Passes string literals as integers. Their static storage keeps the pointers valid whenever
    // the message is handled.
    auto t = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
    Post(1, {0, t("OK")});
    Post(6, {t("handshake done")});
    Post(7, {t("CERT"), 4, t("CN=subject"), t("CN=issuer"), t("ok"),
             reinterpret_cast<intptr_t>(&accept)});
    Post(8, {1});
    Post(5, {t("Content-Type"), t("text/plain")});
    // Direction, byte count, percent, data and length, arriving as "Transfer 1 -5 50 data". The
    // negative count shows that the sign survives the trip through the array.
    Post(9, {1, -5, 50, t("data"), 4});
    Post(3, {1});
    Post(4, {12345, t("an error")});
    Post(2, {0, t("closed")});
    // All nine messages are already queued here, so a hanging worker differs only in never
    // finishing until it is told to abort.
    if (hang) {
      while (!client_.WorkerAbort) tavrel::test::SleepAtLeast(std::chrono::milliseconds(5));
    }
    // Keeps Finished() false for at least 50 ms after the last post, which gives the client time
    // to handle the queued messages before it sees the end.
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
    done_ = true;
  }
  HTTPClient& client_;
  int exitCode_;
  std::vector<intptr_t> arrays_[10];
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Adds the connection, error and SSL events to the base class's record, and lists Transfer in
// events, which the base class does not.
class WinINetClient : public test::RecordingHTTPClient {
 public:
  std::unique_ptr<WinINetWorker> StartWinInetWorker() override {
    auto worker = std::make_unique<StandInWorker>(*this, hang, exitCode);
    // Non-owning: the return value hands the worker to the caller, so this pointer is good only
    // while the client keeps that worker.
    last = worker.get();
    ++started;
    return worker;
  }
  int OnConnected(int code, const char* description) override {
    events.push_back(Cat(std::string("Connected "), std::to_string(code), std::string(" "),
                         std::string(description)));
    return 0;
  }
  int OnDisconnected(int code, const char* description) override {
    events.push_back(Cat(std::string("Disconnected "), std::to_string(code), std::string(" "),
                         std::string(description)));
    return 0;
  }
  int OnError(int code, const char* description) override {
    events.push_back(Cat(std::string("Error "), std::to_string(code), std::string(" "),
                         std::string(description)));
    return 0;
  }
  int OnSSLStatus(const char* message) override {
    events.push_back(Cat(std::string("SSLStatus "), std::string(message)));
    return 0;
  }
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override {
    events.push_back(Cat(std::string("SSLServerAuthentication "),
                         std::string(static_cast<const char*>(certificate), length),
                         std::string(" "), std::string(subject), std::string(" "),
                         std::string(issuer), std::string(" "), std::string(status)));
    *accept = 1;
    return 0;
  }
  int FireTransfer(int direction, int64_t bytes, int32_t percent, const void* data,
                   int32_t length) override {
    events.push_back(Cat(std::string("Transfer "), std::to_string(direction), std::string(" "),
                         std::to_string(bytes), std::string(" "), std::to_string(percent),
                         std::string(" "), std::string(static_cast<const char*>(data), length)));
    return 0;
  }
  // Read when a worker is started, so hang and exitCode must be set before DoAction.
  bool hang = false;
  int exitCode = 0;
  int started = 0;
  StandInWorker* last = nullptr;
};

TEST(HTTPClientWinINet, TheNineNotificationsBecomeEvents) {
  WinINetClient c;
  c.UseWinInet = 1;
  c.exitCode = 0;
  ASSERT_EQ(0, c.SetURL("http://127.0.0.1/x", false));
  ASSERT_EQ(0, c.DoAction(1));
  // The order is that of the posts in Run (1, 6, 7, 8, 5, 9, 3, 4, 2), not that of the codes.
  const std::vector<std::string> expected = {
      "Connected 0 OK",
      "SSLStatus handshake done",
      "SSLServerAuthentication CERT CN=subject CN=issuer ok",
      "StartTransfer 1",
      "Header Content-Type: text/plain",
      "Transfer 1 -5 50 data",
      "EndTransfer 1",
      "Error 12345 an error",
      "Disconnected 0 closed",
  };
  EXPECT_EQ(c.events, expected);
  EXPECT_EQ(c.last->accept, 1);  // the answer went back through the array
  EXPECT_EQ(c.CurrentAction, 0);
  // The worker's exit code is the result.
  c.events.clear();
  c.exitCode = 12157;
  EXPECT_EQ(12157, c.DoAction(2));
  // Each of the two requests started a worker of its own.
  EXPECT_EQ(c.started, 2);
  // Action 4 while idle resets the request without a worker.
  EXPECT_EQ(0, c.DoAction(4));
  EXPECT_EQ(c.started, 2);
  EXPECT_TRUE(c.URL.IsEmpty());
}

TEST(HTTPClientWinINet, ADeadlineStopsTheWorker) {
  WinINetClient c;
  c.UseWinInet = 1;
  c.hang = true;
  c.SetTimeout(1, true);
  ASSERT_EQ(0, c.SetURL("http://127.0.0.1/x", false));
  // The worker would wait forever, so only the deadline can end this call, and 301 is its result.
  EXPECT_EQ(301, c.DoAction(1));
  EXPECT_EQ(c.last->closed, 2);
  // The flag stays set after the call; it is what lets the worker's loop end and its destructor
  // join.
  EXPECT_EQ(c.WorkerAbort, 1);
  EXPECT_EQ(c.CurrentAction, 0);
  // Without a worker (a system without WinINet) the path is not available.
  class NoWorker : public test::RecordingHTTPClient {
    std::unique_ptr<WinINetWorker> StartWinInetWorker() override { return nullptr; }
  };
  NoWorker n;
  n.UseWinInet = 1;
  EXPECT_EQ(151, n.DoAction(1));
  EXPECT_EQ(n.Text(), "The WinINet request path is not available.");
  // The client's own worker is the system's WinINet request.
  test::RecordingHTTPClient real;
  real.UseWinInet = 1;
  // No URL has been set, so the system's request fails before it could reach a server.
  EXPECT_EQ(152, real.DoAction(1));
  EXPECT_EQ(real.Text(), "No server specified in URL");
  EXPECT_EQ(0, real.Get(test::PeerURL("/echo/real").c_str())) << real.Text();
  // Position 0: the reply opens with the request line that the peer received.
  EXPECT_EQ(0u, real.Data().find("GET /echo/real HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, real.Data().find("\r\nConnection: Keep-Alive\r\n"))
      << real.Data();  // WinINet's own header
}

}  // namespace
}  // namespace tavrel
