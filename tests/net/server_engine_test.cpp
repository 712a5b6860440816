// The completion-port engine on its own and under the listening server, the TLS hooks of the
// server's disconnect, and the server under load from Python clients in each mode.
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config_setting.h"
#include "loopback_peer.h"
#include "net/iocp_engine.h"
#include "net/server_socket.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/iocp.h"
#include "platform/sspi_calls.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

// Records the notifications the engine delivers to it.
class NotifyRecorder : public SocketBase {
 public:
  // While this is null an accept is only recorded; the test sets it before registering, so that
  // the accepted socket is also taken over.
  tavrel::IOCPEngine* engine = nullptr;
  std::vector<std::string> seen;
  // The last socket taken from the engine. The recorder does not close it: the test has to
  // unregister and close it.
  plat::SocketHandle accepted = plat::kInvalidSocket;
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // Only the low word of lParam is kept, which holds the event code. The high word, where this
    // kind of message carries its error, is dropped, so a failed event is recorded like a
    // successful one. An FD_READ under message 1125 becomes "1125 1".
    seen.push_back(Cat(std::to_string(message), " ", std::to_string(lParam & 0xFFFF)));
    if ((lParam & 0xFFFF) == plat::kFdAccept && engine) accepted = engine->TakeAccepted(wParam);
    return 0;
  }
  bool Saw(const std::string& what) const {
    for (const std::string& s : seen)
      if (s == what) return true;
    return false;
  }
};

// Fixed counts for the engine's ProcessorCount pointer, so that the expected pool size does not
// depend on the machine the test runs on.
int TwoProcessors() {
  return 2;
}
int TwentyProcessors() {
  return 20;
}
int TwentyFourProcessors() {
  return 24;
}

// The engine's two settings are static and shared by the whole process. Putting them back in a
// destructor also covers an ASSERT that leaves the test early; otherwise the next test would run
// with a changed count or limit.
struct EngineSeams {
  ~EngineSeams() {
    IOCPEngine::ProcessorCount = &plat::ProcessorCount;
    IOCPEngine::ThreadLimit = -1;
  }
};

// Checks the pool size first as plain arithmetic and then on started engines. 2 processors give 4
// workers, while 20 and 24 both give 32, so the size stops growing at 32.
TEST(IOCPEngine, PoolFollowsTheProcessorCount) {
  EngineSeams restore;
  EXPECT_EQ(4, IOCPEngine::PoolSize(2));
  EXPECT_EQ(32, IOCPEngine::PoolSize(20));
  EXPECT_EQ(32, IOCPEngine::PoolSize(24));
  // The two edges differ: a negative count gives the full 32 and a count of 0 gives no workers.
  EXPECT_EQ(32, IOCPEngine::PoolSize(-1));
  EXPECT_EQ(0, IOCPEngine::PoolSize(0));
  const struct {
    int (*count)();
    int32_t workers;
  } rows[] = {{&TwoProcessors, 4}, {&TwentyProcessors, 32}, {&TwentyFourProcessors, 32}};
  // The count is replaced before the engine is built, and each engine is shut down before the next
  // row starts its own.
  for (const auto& row : rows) {
    IOCPEngine::ProcessorCount = row.count;
    IOCPEngine engine;
    ASSERT_EQ(0, engine.Start());
    EXPECT_EQ(row.workers, engine.WorkerCount());
    engine.Shutdown();
    EXPECT_FALSE(engine.IsStarted());
  }
  // The real count goes back here by hand, since the rest of the test needs it before the
  // restoring destructor runs.
  IOCPEngine::ProcessorCount = &plat::ProcessorCount;
  IOCPEngine real;
  ASSERT_EQ(0, real.Start());
  EXPECT_EQ(IOCPEngine::PoolSize(plat::ProcessorCount()), real.WorkerCount());
  // Workers blocked in their wait end within about a second.
  const uint32_t start = plat::GetTickCount();
  real.Shutdown();
  // The unsigned difference stays right even when the tick counter wraps between the two readings.
  // 1500 ms leaves about half a second of slack over the expected second.
  EXPECT_LT(plat::GetTickCount() - start, 1500u);
}

// Sends back whatever it receives and logs what happened. Normal ends are not logged, so after a
// good run the log holds nothing but "Connected" entries.
class EchoServer : public ServerSocket {
 public:
  std::vector<std::string> events;
  int FireConnected(int32_t id, int code, const char*) override {
    events.push_back(Cat("Connected ", std::to_string(id), " ", std::to_string(code)));
    return 0;
  }
  int FireDataIn(int32_t id, const char* data, uint32_t n, int) override {
    // What the socket does not take now waits in the connection's queue for its FD_WRITE.
    const int result = FlushConnection(GetConnection(id), data, n);
    // A would-block result is normal here and is not logged. For other failures the connection is
    // looked up again, and 0 is logged as its sent count when the id no longer has one.
    if (result != 0 && result != plat::kWsaEWouldBlock)
      events.push_back(
          Cat("Send ", std::to_string(id), " ", std::to_string(result), " ",
              std::to_string(GetConnection(id) ? GetConnection(id)->LastSentCount : 0)));
    return 0;
  }
  int FireError(int32_t id, int code, const char* description) override {
    events.push_back(
        Cat("Error ", std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  int FireDisconnected(int32_t id, int code, const char* description) override {
    // Under load hundreds of clients end with code 0; logging those would bury the few ends that
    // carry an error.
    if (code != 0)
      events.push_back(
          Cat("Disconnected ", std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  // The log without its "Connected" entries, one per line, for a failure message. The rfind from
  // position 0 is a prefix test, and the cut at 2000 characters keeps a run with many errors
  // readable.
  std::string Unusual() const {
    std::string out;
    for (const std::string& e : events)
      if (e.rfind("Connected", 0) != 0) out.append(e).append("\n");
    return out.substr(0, 2000);
  }
  // Parses a "Key=value" text and hands it to Config, whose result is returned. The answer is not
  // used, so this is for setting keys and not for reading them.
  int Set(const char* text) {
    ConfigSetting s;
    s.Parse(text);
    const char* answer = nullptr;
    return Config(s, &answer);
  }
  // Pumps the server on the calling thread until the condition holds. The condition is tested
  // first, so one that is already true returns without a pump. The time is checked between passes
  // only, so a long pass can run past millis; false means the time ran out.
  template <typename F>
  bool PumpUntil(F condition, uint32_t millis = 5000) {
    const uint32_t start = plat::GetTickCount();
    while (!condition()) {
      if (plat::GetTickCount() - start > millis) return false;
      PumpConnections();
    }
    return true;
  }
};

// The system completes a loopback connect from the listener's backlog, so this blocking call
// returns before the server has pumped. The caller owns the handle and has to close it.
plat::SocketHandle ConnectTo(int port) {
  plat::SocketHandle s = plat::OpenStreamSocket(false);
  plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), static_cast<uint16_t>(port));
  return s;
}

// With a limit of 3 the engine runs with three workers and still accepts. With a limit of 0 it
// does not start, yet listening succeeds and clients are accepted without an engine. The inner
// scope destroys the first server before the limit changes.
TEST(IOCPEngine, PartialStartRunsAndAFailedStartFallsBackToWindowMessages) {
  EngineSeams restore;
  IOCPEngine::ThreadLimit = 3;
  {
    EchoServer server;
    ASSERT_EQ(0, server.Set("UseIOCP=true"));
    ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
    ASSERT_EQ(0, server.SetListening(true));
    ASSERT_NE(nullptr, server.Engine());
    EXPECT_EQ(3, server.Engine()->WorkerCount());
    plat::SocketHandle c = ConnectTo(server.GetLocalPort());
    EXPECT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 1; }));
    plat::CloseSocketHandle(c);
  }
  IOCPEngine::ThreadLimit = 0;
  EchoServer server;
  ASSERT_EQ(0, server.Set("UseIOCP=true"));
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true));
  // The fallback is silent: SetListening returned 0, and only the null engine shows that window
  // messages are in use.
  EXPECT_EQ(nullptr, server.Engine());
  plat::SocketHandle c = ConnectTo(server.GetLocalPort());
  EXPECT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 1; }));
  plat::CloseSocketHandle(c);
}

// Drives one connection through its life on the engine alone, with no server socket around it.
// Each step waits for the recorded notification that allows the next one, so the steps cannot be
// reordered freely.
TEST(IOCPEngine, AcceptReadWriteAndCloseNotifications) {
  IOCPEngine engine;
  ASSERT_EQ(0, engine.Start());
  NotifyRecorder owner;
  owner.engine = &engine;
  plat::SocketHandle listener = plat::OpenStreamSocket(false);
  // Port 0 lets the system pick a free port, which is read back below for the client.
  ASSERT_EQ(0, plat::BindIPv4(listener, plat::InetAddr("127.0.0.1"), 0));
  ASSERT_EQ(0, plat::ListenOn(listener, 16));
  uint16_t port = 0;
  plat::GetLocalIPv4(listener, nullptr, &port);
  // The listener reports under 1128 and the accepted connection under 1125, so the recorded text
  // shows which of the two an event belongs to.
  ASSERT_EQ(0, engine.Register(&owner, &IOCPEngine::SocketNotifyCallback, listener, 1128,
                               plat::kFdAccept));
  plat::SocketHandle client = ConnectTo(port);
  auto pump = [&](auto condition) {
    // Bounded by the clock: a wait returns at once while notifications are queued.
    const uint32_t start = plat::GetTickCount();
    while (!condition() && plat::GetTickCount() - start < 5000) engine.Wait(10);
    // The condition runs once more after the loop, so an event from the last wait still counts. It
    // therefore has to stay true when repeated; the reading conditions below manage that by
    // appending to strings that outlive the call.
    return condition();
  };
  ASSERT_TRUE(pump([&] { return owner.Saw("1125 16"); }));
  // The order matters here, not just the presence: the accept comes first, and the connect event
  // of the new socket follows before the test has registered that socket itself.
  EXPECT_EQ("1128 8", owner.seen[0]);
  EXPECT_EQ("1125 16", owner.seen[1]);
  ASSERT_NE(plat::kInvalidSocket, owner.accepted);
  const plat::SocketHandle accepted = owner.accepted;
  // 35 is 32 + 2 + 1, so close, write and read events are asked for. Registering alone brings a
  // first FD_WRITE, although nothing has been sent yet.
  ASSERT_EQ(0, engine.Register(&owner, &IOCPEngine::SocketNotifyCallback, accepted, 1125, 35));
  ASSERT_TRUE(pump([&] { return owner.Saw("1125 2"); }));
  char buffer[16];
  // Nothing has arrived, so the receive fails with would-block. A result of 0 is kept for the end
  // of the stream, as the last receive of this test shows.
  EXPECT_EQ(-1, engine.Receive(accepted, buffer, sizeof buffer, 0));
  EXPECT_EQ(plat::kWsaEWouldBlock, engine.GetError(accepted));
  // A second send while the first is in flight is refused until its FD_WRITE.
  const std::string big(131072, 'b');
  EXPECT_EQ(131072, engine.Send(accepted, big.data(), 131072, 0));
  EXPECT_EQ(-1, engine.Send(accepted, "x", 1, 0));
  EXPECT_EQ(plat::kWsaEWouldBlock, engine.GetError(accepted));
  // Drops the FD_WRITE that came with the registration, so that the one awaited below belongs to
  // the big send.
  owner.seen.clear();
  std::string got;
  ASSERT_TRUE(pump([&] {
    plat::SelectReady ready;
    // Client and engine share this thread. The select with no wait keeps the client's blocking
    // receive from stopping the engine's waits.
    if (plat::SelectOne(client, false, 0, &ready) > 0 && ready.readable) {
      char b[65536];
      const int n = plat::RecvSocket(client, b, sizeof b, 0);
      if (n > 0) got.append(b, n);
    }
    // Both parts are needed: the FD_WRITE and the client's last byte may come in either order.
    // With at most 65536 bytes a pass, the 131072 bytes take at least two passes.
    return owner.Saw("1125 2") && got.size() == big.size();
  }));
  // After its FD_WRITE the connection takes a send again; this is the same one-byte send that was
  // refused above.
  EXPECT_EQ(1, engine.Send(accepted, "x", 1, 0)) << engine.GetError(accepted);
  std::string tail;
  ASSERT_TRUE(pump([&] {
    char b[4];
    plat::SelectReady ready;
    if (plat::SelectOne(client, false, 0, &ready) > 0 && ready.readable) {
      const int n = plat::RecvSocket(client, b, sizeof b, 0);
      if (n > 0) tail.append(b, n);
    }
    return tail == "x";
  })) << tail.size();
  // The peer's bytes, then its close: FD_CLOSE, FD_READ, and a receive of 0.
  ASSERT_EQ(3, plat::SendSocket(client, "abc", 3, 0));
  ASSERT_TRUE(pump([&] { return owner.Saw("1125 1"); }));
  EXPECT_EQ(3, engine.Receive(accepted, buffer, sizeof buffer, 0));
  EXPECT_EQ("abc", std::string(buffer, 3));
  // Forgets the FD_READ of "abc", so that the read event checked below is the one that belongs to
  // the close.
  owner.seen.clear();
  plat::CloseSocketHandle(client);
  ASSERT_TRUE(pump([&] { return owner.Saw("1125 32"); }));
  // This only gives the read event time to arrive. Its result is checked further down, after the
  // order of the events.
  pump([&] { return owner.Saw("1125 1"); });
  // The FD_WRITE of the last send may come late; of the rest the close comes first.
  std::vector<std::string> others;
  for (const std::string& e : owner.seen)
    if (e != "1125 2") others.push_back(e);
  ASSERT_FALSE(others.empty());
  EXPECT_EQ("1125 32", others[0]);
  EXPECT_TRUE(owner.Saw("1125 1"));
  EXPECT_EQ(0, engine.Receive(accepted, buffer, sizeof buffer, 0));
  // Each socket is unregistered before its handle is closed, since the system may give a closed
  // handle's number to another socket.
  engine.Unregister(accepted);
  plat::CloseSocketHandle(accepted);
  engine.Unregister(listener);
  plat::CloseSocketHandle(listener);
  engine.Shutdown();
}

// Covers a listener on the IPv6 loopback with an IPv6 client, and one on an IPv4-mapped address
// that a plain IPv4 client reaches.
TEST(IOCPEngine, IPv6AndDualStackListenersAccept) {
  struct Row {
    const char* mode;
    const char* host;
    bool clientIPv6;
  };
  for (const Row& row :
       {Row{"UseIPv6=true", "::1", true}, Row{"UseIPv6=2", "::ffff:127.0.0.1", false}}) {
    // The skip leaves the whole test, so the row with the IPv4 client does not run either.
    if (test::Peer().port6 == 0) GTEST_SKIP() << "no IPv6 loopback on this system";
    EchoServer server;
    ASSERT_EQ(0, server.Set("UseIOCP=true"));
    ASSERT_EQ(0, server.Set(row.mode));
    ASSERT_EQ(0, server.SetLocalHost(row.host)) << row.host;
    ASSERT_EQ(0, server.SetListening(true)) << row.host << " " << server.LastErrorText.CStr();
    const int port = server.GetLocalPort();
    plat::SocketHandle c = plat::OpenStreamSocket(row.clientIPv6);
    if (row.clientIPv6) {
      plat::SockAddrIn6 loopback;
      // The IPv6 loopback address is fifteen zero bytes followed by a one.
      loopback.address[15] = 1;
      ASSERT_EQ(0, plat::ConnectIPv6(c, loopback, static_cast<uint16_t>(port)));
    } else {
      ASSERT_EQ(0, plat::ConnectIPv4(c, plat::InetAddr("127.0.0.1"), static_cast<uint16_t>(port)));
    }
    EXPECT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 1; })) << row.host;
    EXPECT_EQ(3, plat::SendSocket(c, "v6!", 3, 0));
    char b[8] = {};
    std::string got;
    // The result is not needed: if the time runs out, the comparison below shows what did arrive.
    server.PumpUntil([&] {
      plat::SelectReady ready;
      if (plat::SelectOne(c, false, 0, &ready) > 0 && ready.readable) {
        const int n = plat::RecvSocket(c, b, sizeof b, 0);
        if (n > 0) got.append(b, n);
      }
      return got.size() >= 3;
    });
    EXPECT_EQ("v6!", got) << row.host;
    plat::CloseSocketHandle(c);
  }
}

// A hundred clients connect and reset at once. If each of them used up a pending accept for good,
// the ordinary client at the end would get no echo.
TEST(IOCPEngine, ClientsThatResetAtOnceDoNotUseUpTheAccepts) {
  EchoServer server;
  ASSERT_EQ(0, server.Set("UseIOCP=true"));
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true));
  const int port = server.GetLocalPort();
  for (int i = 0; i < 100; ++i) {
    plat::SocketHandle c = ConnectTo(port);
    // Linger on with a time of 0 makes the close send a reset instead of an orderly end.
    plat::SetLingerOption(c, 1, 0);
    plat::CloseSocketHandle(c);
  }
  // The condition is never true, so this pumps for a fixed half second. The count is 0 before the
  // first accept as well, so checking it at once would prove nothing.
  server.PumpUntil([&] { return false; }, 500);
  EXPECT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 0; }));
  plat::SocketHandle c = ConnectTo(port);
  ASSERT_EQ(2, plat::SendSocket(c, "ok", 2, 0));
  std::string got;
  EXPECT_TRUE(server.PumpUntil([&] {
    plat::SelectReady ready;
    if (plat::SelectOne(c, false, 0, &ready) > 0 && ready.readable) {
      char b[8];
      const int n = plat::RecvSocket(c, b, sizeof b, 0);
      if (n > 0) got.append(b, n);
    }
    return got == "ok";
  }));
  plat::CloseSocketHandle(c);
}

// ---- the TLS hooks of the disconnect

class TLSSeamServer : public EchoServer {
 public:
  // Counts the close messages instead of sending them, since these tests run no handshake and have
  // no session to encrypt with.
  int closeNotifies = 0;
  // Null stands for a server without a certificate; a test that needs to listen points it at
  // something.
  void* key = nullptr;
  void* GetSSLCertKey() override { return key; }
  int SendCloseNotify(int32_t, int, int) override {
    ++closeNotifies;
    return 0;
  }
};

TEST(ServerTLSHooks, TLSAtAcceptNeedsACertificate) {
  TLSSeamServer server;
  server.TLSAtAccept = 1;
  server.TLSStartMode = kTLSStartAtAccept;
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  // The key is still null, so listening is refused with 282 before the server becomes active.
  EXPECT_EQ(282, server.SetListening(true));
  EXPECT_STREQ("A valid certificate is required before the server can be activated.",
               server.LastErrorText.CStr());
  EXPECT_FALSE(server.IsListening());
}

// Credentials the platform path's listening takes without a system certificate behind the
// seam's key: a table that hands out a handle and frees it.
int32_t TAVREL_SYSAPI FakeAcquire(const char*, const char*, uint32_t, void*, void*, void*, void*,
                                  plat::SecHandle* handle, int64_t*) {
  // The 0 returned below is success for SSPI. The handle only has to be filled in, because the
  // matching free does nothing with it.
  handle->lower = handle->upper = 1;
  return 0;
}
int32_t TAVREL_SYSAPI FakeFree(plat::SecHandle*) {
  return 0;
}

// Takes three clients through three ways to disconnect: nothing queued, output that cannot go out,
// and a flush that fails. The established state is set by hand on each connection.
TEST(ServerTLSHooks, DisconnectOfAnEstablishedSession) {
  plat::SSPICalls calls;
  calls.AcquireCredentialsHandleA = FakeAcquire;
  calls.FreeCredentialsHandle = FakeFree;
  plat::SetSSPICallsForTest(&calls);
  // Declared before the server and after the table: the server is destroyed first, while the table
  // is still in place, and the table is taken out before it goes out of scope.
  struct Restore {
    ~Restore() { plat::SetSSPICallsForTest(nullptr); }
  } restore;
  TLSSeamServer server;
  int dummy = 0;
  server.key = &dummy;
  server.TLSAtAccept = 1;
  server.TLSStartMode = kTLSStartAtAccept;
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true));
  const int port = server.GetLocalPort();
  plat::SocketHandle a = ConnectTo(port);
  plat::SocketHandle b = ConnectTo(port);
  plat::SocketHandle c = ConnectTo(port);
  ASSERT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 3; }));
  EXPECT_EQ(0, server.Disconnect(7));  // an empty element
  EXPECT_EQ(126, server.Disconnect(1001));
  // Without queued output: the close goes out and the connection ends.
  ServerConnection* one = server.GetConnection(1);
  one->TLSState = kServerTLSEstablished;
  EXPECT_EQ(0, server.Disconnect(1));
  EXPECT_EQ(1, server.closeNotifies);
  EXPECT_TRUE(server.PumpUntil([&] { return server.GetConnection(1) == nullptr; }));
  // Queued output that the socket cannot take: 10035 and the text, still established.
  ServerConnection* two = server.GetConnection(2);
  two->TLSState = kServerTLSEstablished;
  // 48 << 20 is 50331648 bytes, meant to be far more than the socket takes while client b reads
  // nothing, so part of it stays queued.
  const std::string bulk(48 << 20, 'q');
  two->QueuedOutput.Assign(bulk.data(), static_cast<int32_t>(bulk.size()));
  EXPECT_EQ(10035, server.Disconnect(2));
  EXPECT_STREQ("Operation would block. (To force disconnection, set Linger false).",
               server.LastErrorText.CStr());
  EXPECT_EQ(kServerTLSEstablished, two->TLSState);
  // Still one: the close message must not go out ahead of data that is still queued.
  EXPECT_EQ(1, server.closeNotifies);
  // A flush that fails: its error is the result; the close is sent and the state drops.
  ServerConnection* three = server.GetConnection(3);
  three->TLSState = kServerTLSEstablished;
  three->QueuedOutput.AssignCStr("pending");
  plat::SetLingerOption(c, 1, 0);
  plat::CloseSocketHandle(c);
  // Gives the reset time to reach the server's socket. Nothing is pumped meanwhile, so the server
  // has not yet dealt with the reset when Disconnect tries to flush.
  tavrel::test::SleepAtLeast(std::chrono::milliseconds(200));
  const int result = server.Disconnect(3);
  EXPECT_TRUE(result == plat::kWsaEConnReset || result == plat::kWsaEConnAborted) << result;
  EXPECT_EQ(2, server.closeNotifies);
  // The pointer is read before the next pump; connection 1 above shows that an ended connection is
  // gone after pumping.
  EXPECT_EQ(kServerTLSNone, three->TLSState);
  plat::CloseSocketHandle(a);
  plat::CloseSocketHandle(b);
}

// ---- load

enum class Mode { kWindow, kSelect, kEngine };

// The load runs in its own method because a failing ASSERT leaves only the function it stands in.
// The test body still goes on to its leak checks, after the local server has been destroyed.
class ServerLoadTest : public ::testing::TestWithParam<Mode> {
 protected:
  void RunLoad(Mode mode);
  int32_t launchHandles = 0;
};

TEST_P(ServerLoadTest, FiveHundredClientsAndTenThousandExchanges) {
  {
    // The system's first accept keeps a handle of its own for the process: one client first.
    EchoServer warmUp;
    ASSERT_EQ(0, warmUp.SetLocalHost("127.0.0.1"));
    ASSERT_EQ(0, warmUp.SetListening(true));
    plat::SocketHandle c = ConnectTo(warmUp.GetLocalPort());
    EXPECT_TRUE(warmUp.PumpUntil([&] { return warmUp.ConnectionCount() == 1; }));
    plat::CloseSocketHandle(c);
    EXPECT_TRUE(warmUp.PumpUntil([&] { return warmUp.ConnectionCount() == 0; }));
  }
  // Both baselines are taken once the warm-up server is gone, so what it sets up on first use does
  // not count as a leak.
  const long blocksBefore = plat::HeapLiveBlocks();
  const int32_t handlesBefore = plat::ProcessHandleCount();
  RunLoad(GetParam());
  EXPECT_EQ(blocksBefore, plat::HeapLiveBlocks());
  // Whatever handles starting the peer left with the process (none is expected) are allowed
  // for: a leak shows as more handles than that.
  EXPECT_LE(plat::ProcessHandleCount(), handlesBefore + launchHandles);
}

void ServerLoadTest::RunLoad(Mode mode) {
  EchoServer server;
  server.SelectWaitMillis = 2;
  // Window messages are the default, so kWindow needs no setting.
  if (mode == Mode::kSelect) {
    ASSERT_EQ(0, server.Set("UseWindowsMessages=false"));
  }
  if (mode == Mode::kEngine) {
    ASSERT_EQ(0, server.Set("UseIOCP=true"));
  }
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true));
  const std::string dir = test::PeerTempDir("server-load");
  // One file under two names: out is the path as the peer's command line sees it, hostOut as this
  // process opens it.
  const std::string out = Cat(test::PeerPath(dir), "/result");
#ifdef _WIN32
  const std::string hostOut = Cat(dir, "\\result");
#else
  const std::string hostOut = Cat(dir, "/result");
#endif
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/server_load.py"));
  const int32_t beforeLaunch = plat::ProcessHandleCount();
  // The closing & puts the clients in the background, so this call returns and the server can be
  // pumped while they run. 500 clients with 20 exchanges each make the 10000 of the expected
  // result.
  test::RunPeerCommand(Cat("/usr/bin/python3 ", script, " --port ",
                           std::to_string(server.GetLocalPort()),
                           " --clients 500 --exchanges 20 --seconds 90 --out ", out, " &"));
  launchHandles = plat::ProcessHandleCount() - beforeLaunch;
  std::string result;
  int32_t most = 0;
  ASSERT_TRUE(server.PumpUntil(
      [&] {
        if (server.ConnectionCount() > most) most = server.ConnectionCount();
        // The file is opened anew on each pass. While it is missing or empty getline fails and the
        // pumping goes on. The 120 seconds allowed exceed the 90 given to the clients, which
        // leaves them time to report.
        std::ifstream in(hostOut);
        return static_cast<bool>(std::getline(in, result));
      },
      120000));
  EXPECT_EQ("ok 10000", result) << server.Unusual();
  // More than one connection at once shows that the clients really overlapped and were not served
  // one by one.
  EXPECT_GT(most, 1);
  EXPECT_TRUE(server.PumpUntil([&] { return server.ConnectionCount() == 0; }));
  if (server.Engine()) {
    // Closed records go at an idle wait.
    EXPECT_TRUE(server.PumpUntil([&] { return server.Engine()->RecordCount() == 1; }));
  }
  // Id 3 was in use during the load; now that its connection has ended, a send to it is refused.
  EXPECT_EQ(126, server.Send(3, "x", 1));
  EXPECT_TRUE(server.IsListening());
  EXPECT_EQ(0, server.Shutdown());
  EXPECT_EQ(nullptr, server.Engine());
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerLoadTest,
                         ::testing::Values(Mode::kWindow, Mode::kSelect, Mode::kEngine));

}  // namespace
}  // namespace tavrel
