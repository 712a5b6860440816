/*
 * Runs the server socket against real loopback clients, with most tests repeated for window
 * messages, select and the completion port. The fixture chooses the mode before listening starts;
 * a test then sets its options, listens, connects and pumps. Apart from one reader thread, server
 * and clients share the test's thread, so waiting means pumping the server until a recorded event,
 * a count or the client's stream shows the result. The host-name resolver and the FIPS switch
 * belong to the whole process, so the tests that change them put them back.
 */
#include "net/server_socket.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config_setting.h"
#include "core/process_switches.h"
#include "loopback_peer.h"
#include "net/iocp_engine.h"
#include "platform/clock.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

// A server that records its events ("Connected 1 0 OK", "DataIn 2 abc 1", ...).
class RecordingServer : public ServerSocket {
 public:
  // Holds connects and disconnects only. Errors go to a list of their own, so a test can count
  // events or expect none.
  std::vector<std::string> events;
  std::vector<std::string> errors;
  std::string received;
  bool refuse = false;
  bool echo = false;
  int closeInDataIn = 0;  // the id whose DataIn handler disconnects it
  // Stays -1 until the disconnecting handler has run, then 1 if the connection still existed right
  // after Disconnect and 0 if not.
  int busyInDataIn = -1;
  std::vector<std::string> requests;

  int FireConnected(int32_t id, int code, const char* description) override {
    events.push_back(
        Cat("Connected ", std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  int FireConnectionRequest(const char* address, int32_t port, int* accept) override {
    requests.push_back(Cat(address, " ", std::to_string(port)));
    // The flag is only cleared on a refusal; otherwise the server's own preset stands.
    if (refuse) *accept = 0;
    return 0;
  }
  int FireDataIn(int32_t id, const char* data, uint32_t n, int) override {
    received.append(data, n);
    // The result is not looked at. With the engine, a test therefore waits for SendDone before it
    // provokes the next echo, which would otherwise be refused.
    if (echo) Send(id, data, n);
    if (id == closeInDataIn) {
      Disconnect(id);
      busyInDataIn = GetConnection(id) ? 1 : 0;
    }
    return 0;
  }
  int FireDisconnected(int32_t id, int code, const char* description) override {
    events.push_back(
        Cat("Disconnected ", std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  int FireError(int32_t id, int code, const char* description) override {
    errors.push_back(
        Cat("Error ", std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  int FireReadyToSend(int32_t) override { return 0; }

  // Compares the whole text, so the code and the description have to match as well as the id.
  bool Has(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event) return true;
    return false;
  }
  bool HasError(const std::string& error) const {
    for (const std::string& e : errors)
      if (e == error) return true;
    return false;
  }
  int SetConfig(const char* text) {
    ConfigSetting s;
    s.Parse(text);
    const char* answer = nullptr;
    return Config(s, &answer);
  }
  // A key without "=" reads the setting. The answer is copied into a string at once, and a null
  // answer becomes "", so a missing answer and an empty one look the same here.
  std::string Query(const char* key) {
    ConfigSetting s;
    s.Parse(key);
    const char* answer = nullptr;
    Config(s, &answer);
    return answer ? answer : "";
  }
};

enum class Mode { kWindow, kSelect, kEngine };

// Gives each run a readable suffix. GoogleTest takes only letters, digits and underscores in these
// names.
std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  switch (info.param) {
    case Mode::kWindow:
      return "WindowMessages";
    case Mode::kSelect:
      return "Select";
    default:
      return "CompletionPort";
  }
}

// A blocking loopback client of the test thread.
struct Client {
  plat::SocketHandle s = plat::kInvalidSocket;
  explicit Client(int port, const char* from = nullptr, bool ipv6 = false) {
    s = plat::OpenStreamSocket(ipv6);
    // Binding to another 127.x.x.x address before the connect makes the server see that address as
    // the peer, which is how the client-list tests pose as different hosts. Port 0 leaves the port
    // to the system.
    if (from) plat::BindIPv4(s, plat::InetAddr(from), 0);
    if (ipv6) {
      plat::SockAddrIn6 loopback;
      loopback.address[15] = 1;
      plat::ConnectIPv6(s, loopback, static_cast<uint16_t>(port));
    } else {
      plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), static_cast<uint16_t>(port));
    }
  }
  ~Client() { Close(); }
  // The handle is cleared after closing, so that a test may close early and the destructor does
  // not close the same number a second time.
  void Close() {
    if (s != plat::kInvalidSocket) plat::CloseSocketHandle(s);
    s = plat::kInvalidSocket;
  }
  // Linger on with a time of 0 turns the close into a reset, so the server sees an aborted
  // connection and no orderly end.
  void Reset() {
    plat::SetLingerOption(s, 1, 0);
    Close();
  }
  int SendText(const std::string& text) {
    return plat::SendSocket(s, text.data(), static_cast<int>(text.size()), 0);
  }
  // What can be read now: the bytes, "" when nothing, and eof set at the end of the stream.
  std::string ReadNow(bool* eof) {
    std::string got;
    for (;;) {
      plat::SelectReady ready;
      // The socket is blocking, so each receive is preceded by a select without waiting. Otherwise
      // an idle stream would hold up the thread that also has to pump the server.
      if (plat::SelectOne(s, false, 0, &ready) <= 0 || !ready.readable) return got;
      char buffer[65536];
      const int n = plat::RecvSocket(s, buffer, sizeof buffer, 0);
      // An orderly end (0) and an error such as a reset both count as closed. eof is only ever set
      // here, so the caller has to clear it first; bytes read before the end are still returned.
      if (n <= 0) {
        *eof = true;
        return got;
      }
      got.append(buffer, n);
    }
  }
};

class ServerSocketTest : public ::testing::TestWithParam<Mode> {
 protected:
  // The mode has to be chosen before a test listens. kWindow sets nothing, since window messages
  // are the default.
  void SetUp() override {
    server.SelectWaitMillis = 5;
    if (GetParam() == Mode::kSelect) {
      ASSERT_EQ(0, server.SetConfig("UseWindowsMessages=false"));
    }
    if (GetParam() == Mode::kEngine) {
      ASSERT_EQ(0, server.SetConfig("UseIOCP=true"));
    }
  }
  int StartListening() {
    // The host comes first because it cannot be changed while listening. The port is read
    // afterwards, when the system has picked one, and the clients connect to it.
    const int hostResult = server.SetLocalHost("127.0.0.1");
    if (hostResult != 0) return hostResult;
    const int result = server.SetListening(true);
    port = server.GetLocalPort();
    return result;
  }
  // The condition runs before every pump and may do work of its own, such as reading from a
  // client. False means that millis went by without it holding.
  template <typename F>
  bool PumpUntil(F condition, uint32_t millis = 5000) {
    const uint32_t start = plat::GetTickCount();
    while (!condition()) {
      if (plat::GetTickCount() - start > millis) return false;
      server.PumpConnections();
    }
    return true;
  }
  // The engine takes one send of a connection at a time and refuses the next with 10035 until
  // the workers have reaped the last one: a test that sends again waits for that first (the
  // other modes' sockets take a small send at once).
  bool SendDone(int32_t id) {
    // Without an engine, or when the connection is gone, there is nothing to wait for. The
    // connection is looked up anew on each pass because pumping may remove it.
    return PumpUntil([&] {
      const ServerConnection* c = server.GetConnection(id);
      return !server.Engine() || !c || !server.Engine()->SendInFlight(c->Socket);
    });
  }
  void PumpFor(uint32_t millis) {
    const uint32_t start = plat::GetTickCount();
    while (plat::GetTickCount() - start < millis) server.PumpConnections();
  }
  // Pumps until the client sees the end of its stream; what it read on the way.
  std::string ReadUntilClosed(Client& c, bool* closed, uint32_t millis = 5000) {
    // When the time runs out, closed stays false and the bytes read so far are returned, so
    // callers check closed and not just the text.
    std::string got;
    *closed = false;
    PumpUntil(
        [&] {
          got += c.ReadNow(closed);
          return *closed;
        },
        millis);
    return got;
  }
  // Returns what has arrived once there are at least n bytes, which can be more than n, or fewer
  // if the stream ends or the time runs out. Callers compare the whole string and so notice both.
  std::string ReadCount(Client& c, size_t n, uint32_t millis = 5000) {
    std::string got;
    bool eof = false;
    PumpUntil(
        [&] {
          got += c.ReadNow(&eof);
          return got.size() >= n || eof;
        },
        millis);
    return got;
  }

  // The id of a client's connection: the engine's accepts may complete in any order, so the
  // second client to connect can be the first connection.
  int32_t IdOf(const Client& c) {
    // The client's own local port is the peer port the server sees, which ties the two ends
    // together. Only ids 1 to 8 are searched, enough for these tests; 0 means that no connection
    // matches.
    uint16_t local = 0;
    plat::GetLocalIPv4(c.s, nullptr, &local);
    for (int32_t id = 1; id <= 8; ++id) {
      ServerConnection* connection = server.GetConnection(id);
      if (connection && connection->GetPeerPort() == local) return id;
    }
    return 0;
  }

  RecordingServer server;
  int port = 0;
};

TEST_P(ServerSocketTest, IdsAreGivenLowestFirstAndReused) {
  ASSERT_EQ(0, StartListening());
  ASSERT_NE(0, port);
  if (GetParam() == Mode::kEngine) {
    EXPECT_TRUE(server.Engine() && server.Engine()->IsStarted());
  }
  Client a(port), b(port), c(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 3; }));
  // The count and the events are awaited separately, so the test does not depend on the Connected
  // handler having run by the time the count reaches three.
  ASSERT_TRUE(PumpUntil([&] { return server.events.size() == 3; }));
  EXPECT_TRUE(server.Has("Connected 1 0 OK"));
  EXPECT_TRUE(server.Has("Connected 3 0 OK"));
  EXPECT_EQ("1 2 3", server.Query("ConnectionList"));
  // b need not be connection 2, so its id is looked up while it is still connected.
  const int32_t idB = IdOf(b);
  ASSERT_NE(0, idB);
  b.Close();
  ASSERT_TRUE(
      PumpUntil([&] { return server.Has(Cat("Disconnected ", std::to_string(idB), " 0 OK")); }));
  EXPECT_EQ(nullptr, server.GetConnection(idB));
  Client d(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 3; }));
  // The freed id is the lowest one available, so d fills the gap and the list reads the same as
  // before.
  EXPECT_EQ("1 2 3", server.Query("ConnectionList"));
  ASSERT_NE(nullptr, server.GetConnection(idB));
  EXPECT_EQ("127.0.0.1", std::string(server.GetConnection(idB)->GetPeerAddress()));
  // The UID is not reused with the id: d is the fourth connection of this server and gets 4,
  // whichever id it took over.
  EXPECT_EQ(4u, server.GetConnection(idB)->ConnectionUID);
}

TEST_P(ServerSocketTest, EchoLinesHalfCloseAndReset) {
  server.echo = true;
  ASSERT_EQ(0, StartListening());
  Client a(port), b(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 2; }));
  const int32_t idA = IdOf(a), idB = IdOf(b);
  ASSERT_TRUE(idA != 0 && idB != 0);
  ASSERT_EQ(5, a.SendText("hello"));
  EXPECT_EQ("hello", ReadCount(a, 5));
  // The echo of "hello" must be finished first, or the engine would refuse the echo of "!" and the
  // check below would miss it.
  ASSERT_TRUE(SendDone(idA));
  // A half-close from the client ends the connection with 0.
  plat::SendSocket(a.s, "!", 1, 0);
  plat::ShutdownSend(a.s);
  bool closed = false;
  // The "!" was sent just before the half-close, so it must still be echoed before the server
  // closes its side.
  EXPECT_EQ("!", ReadUntilClosed(a, &closed));
  EXPECT_TRUE(closed);
  const std::string endedA = Cat("Disconnected ", std::to_string(idA), " 0 OK");
  // On a failure the lambda prints all recorded events, which shows how the connection ended
  // instead.
  ASSERT_TRUE(PumpUntil([&] { return server.Has(endedA); })) << [&] {
    std::string all;
    for (const std::string& e : server.events) all += e + "; ";
    return all;
  }();
  // A reset ends it with the reset's code.
  ASSERT_TRUE(PumpUntil([&] { return server.GetConnection(idB) != nullptr; }));
  b.Reset();
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
  const std::string endedB = Cat("Disconnected ", std::to_string(idB));
  bool found = false;
  // A reset may be reported as 10054 or as a plain end, and both pass. The rfind from 0 is a
  // prefix test, so the text after 10054 does not matter.
  for (const std::string& e : server.events)
    if (e.rfind(endedB + " 10054", 0) == 0 || e == endedB + " 0 OK") found = true;
  EXPECT_TRUE(found);
}

// With three slots taken, the fourth client is accepted and closed at once, so it sees its stream
// end and is not left waiting in the backlog. The error carries id 0, since that client never got
// a connection.
TEST_P(ServerSocketTest, FullServerAcceptsAndClosesTheNextClient) {
  ASSERT_EQ(0, server.SetMaxConnections(3));
  ASSERT_EQ(0, StartListening());
  Client a(port), b(port), c(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 3; }));
  Client d(port);
  bool closed = false;
  ReadUntilClosed(d, &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(server.HasError("Error 0 200 Out of connection slots."));
  EXPECT_EQ(3, server.ConnectionCount());
  // MaxConnections is fixed once listening was asked for, also after switching off.
  EXPECT_EQ(108, server.SetMaxConnections(10));
  EXPECT_STREQ("Can't change MaxConnections after setting Listening to True.",
               server.LastErrorText.CStr());
  EXPECT_EQ(0, server.Reset());
}

TEST_P(ServerSocketTest, RefusedConnectionRequestGivesNoConnected) {
  server.refuse = true;
  ASSERT_EQ(0, StartListening());
  Client a(port);
  bool closed = false;
  ReadUntilClosed(a, &closed);
  EXPECT_TRUE(closed);
  // The handler was asked exactly once. The client's port is chosen by the system, so only the
  // start of the request, the address, is compared.
  ASSERT_EQ(1u, server.requests.size());
  EXPECT_EQ(0u, server.requests[0].find("127.0.0.1 "));
  // Neither a Connected nor a Disconnected event: a refused client leaves no trace in the events.
  EXPECT_TRUE(server.events.empty());
  EXPECT_EQ(0, server.ConnectionCount());
}

TEST_P(ServerSocketTest, ListeningStatesAndTheirTexts) {
  EXPECT_EQ(0, server.GetLocalPort());
  ASSERT_EQ(0, StartListening());
  EXPECT_NE(0, server.GetLocalPort());
  // Switching on twice is accepted through SetListening, while a direct Listen(true) reports the
  // state as error 104.
  EXPECT_EQ(0, server.SetListening(true));
  EXPECT_EQ(104, server.Listen(true));
  EXPECT_STREQ("Dovrek is already listening.", server.LastErrorText.CStr());
  // The address is fixed while listening. Even setting a port that is not in use is refused, and
  // the change is allowed again after switching off below.
  EXPECT_EQ(106, server.SetLocalPort(1234));
  EXPECT_STREQ("Cannot change LocalPort when Dovrek is Listening.", server.LastErrorText.CStr());
  EXPECT_EQ(107, server.SetLocalHost("127.0.0.2"));
  EXPECT_STREQ("Cannot change LocalHost when Dovrek is Listening.", server.LastErrorText.CStr());
  server.echo = true;
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  // Switching off keeps the accepted connection and its events.
  EXPECT_EQ(0, server.SetListening(false));
  EXPECT_EQ(0, server.SetListening(false));
  EXPECT_FALSE(server.IsListening());
  a.SendText("still");
  EXPECT_EQ("still", ReadCount(a, 5));
  // Accepted now, although the connection of client a is still open: only listening locks the
  // port.
  EXPECT_EQ(0, server.SetLocalPort(0));
  EXPECT_EQ(0, server.SetListening(true));
  EXPECT_NE(port, 0);
}

TEST_P(ServerSocketTest, ClientListsDecideBeforeAnyEvent) {
  struct Row {
    const char* allowed;
    const char* denied;
    bool admit2;  // a client bound to 127.0.0.2
    bool admit3;  // a client bound to 127.0.0.3
  };
  const Row rows[] = {
      {"*", "", true, true},
      {"127.0.0.2", "", true, false},
      {"127.0.0.*", " 10.0.0.1 , 127.0.0.3 ", true, false},
      {" 10.0.0.1 ,127.0.0.3", "", false, true},
      {"", "127.0.0.?", false, false},
      {"127.0.0.1", "", false, false},
  };
  ASSERT_EQ(0, StartListening());
  for (const Row& row : rows) {
    // The lists change while the server is listening, and each change has to take effect for the
    // next client.
    ASSERT_EQ(0, server.SetConfig(Cat("AllowedClients=", row.allowed).c_str()));
    ASSERT_EQ(0, server.SetConfig(Cat("DeniedClients=", row.denied).c_str()));
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
      const bool admit = std::strcmp(from, "127.0.0.2") == 0 ? row.admit2 : row.admit3;
      // Cleared for each client, so that an admitted one must leave exactly one request and a
      // refused one none. That shows the lists are checked before the handler is called.
      server.requests.clear();
      Client c(port, from);
      if (admit) {
        EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }))
            << row.allowed << " / " << row.denied << " / " << from;
        EXPECT_EQ(1u, server.requests.size());
        c.Close();
        // The old connection must be gone before the next client, or a count of 1 could be the
        // previous client's.
        PumpUntil([&] { return server.ConnectionCount() == 0; });
      } else {
        bool closed = false;
        ReadUntilClosed(c, &closed);
        EXPECT_TRUE(closed) << row.allowed << " / " << row.denied << " / " << from;
        EXPECT_TRUE(server.requests.empty());
      }
    }
  }
}

// The look-ups of the host-list entries: counted, then answered by the default resolver or
// by a stand-in that gives "localhost" the address 127.0.0.2.
int g_lookups = 0;
int CountingRealResolve(void* context, const char* name, StringList* out) {
  ++g_lookups;
  return ServerSocket::ResolveListedHost(context, name, out);
}
int CountingStandIn(void*, const char* name, StringList* out) {
  ++g_lookups;
  // A non-zero result means that the name is unknown, and the list is left as it was.
  if (std::string(name) != "localhost") return 1;
  return out->AppendCStr("127.0.0.2");
}

// Installs a host-list resolver for one test and puts the default back.
class ResolverScope {
 public:
  explicit ResolverScope(HostNameResolver resolver) { ServerSocket::NameResolver = resolver; }
  // Puts back the default and not the resolver found before, so these scopes are not meant to be
  // nested.
  ~ResolverScope() { ServerSocket::NameResolver = &ServerSocket::ResolveListedHost; }
};

TEST(ServerHostResolver, LooksUpNamesAndNothingElse) {
  ServerSocket server;  // starts the socket library
  StringList addresses;
  ASSERT_EQ(0, ServerSocket::ResolveListedHost(nullptr, "localhost", &addresses));
  bool loopback = false;
  for (int32_t i = 0; i < addresses.Count(); ++i)
    loopback = loopback || std::string(addresses.Item(i)) == "127.0.0.1";
  EXPECT_TRUE(loopback);
  StringList none;
  // The .invalid domain is reserved and never resolves, which makes the failure the same on every
  // network.
  EXPECT_NE(0, ServerSocket::ResolveListedHost(nullptr, "no-such-host.invalid", &none));
  EXPECT_EQ(0, none.Count());
}

TEST_P(ServerSocketTest, HostNameEntryIsLookedUpOnceWhenSet) {
  struct Row {
    HostNameResolver resolver;
    const char* admitted;  // the client address the "localhost" entry admits
    const char* refused;
  };
  const Row rows[] = {
      {&CountingRealResolve, "127.0.0.1", "127.0.0.2"},
      {&CountingStandIn, "127.0.0.2", "127.0.0.3"},
  };
  ASSERT_EQ(0, StartListening());
  for (const Row& row : rows) {
    // The resolver has to be in place before the list is set, because the name is looked up at
    // that moment and not when a client connects.
    ResolverScope scope(row.resolver);
    g_lookups = 0;
    ASSERT_EQ(0, server.SetConfig("AllowedClients=10.0.0.1, localhost"));
    EXPECT_EQ(1, g_lookups);
    {
      Client admitted(port, row.admitted);
      EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; })) << row.admitted;
      admitted.Close();
      PumpUntil([&] { return server.ConnectionCount() == 0; });
    }
    Client refused(port, row.refused);
    bool closed = false;
    ReadUntilClosed(refused, &closed);
    EXPECT_TRUE(closed) << row.refused;
    EXPECT_EQ(1, g_lookups);  // none per accept
    // The setting reads back as it was written, with the name and not the address it resolved to.
    EXPECT_EQ("10.0.0.1, localhost", server.Query("AllowedClients"));
  }
}

TEST_P(ServerSocketTest, NameThatDoesNotResolveMatchesNothing) {
  ResolverScope scope(&CountingRealResolve);
  ASSERT_EQ(0, StartListening());
  g_lookups = 0;
  // Denied: nothing, so the allow list decides; allowed: only the address entry.
  ASSERT_EQ(0, server.SetConfig("DeniedClients=no-such-host.invalid"));
  // Names that cannot be resolved do not make the setting fail; it is stored, and the entry just
  // matches nobody.
  ASSERT_EQ(0, server.SetConfig("AllowedClients=no-such-host.invalid, 127.0.0.2"));
  // One look-up for each of the two settings. The count is checked again at the end, so neither
  // the admitted nor the refused client caused another.
  EXPECT_EQ(2, g_lookups);
  {
    Client admitted(port, "127.0.0.2");
    EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
    admitted.Close();
    PumpUntil([&] { return server.ConnectionCount() == 0; });
  }
  Client refused(port, "127.0.0.1");
  bool closed = false;
  ReadUntilClosed(refused, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(2, g_lookups);
}

TEST_P(ServerSocketTest, ClientClosedInsideItsDataInIsRemovedAfterwards) {
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  server.closeInDataIn = 1;
  a.SendText("bye");
  bool closed = false;
  ReadUntilClosed(a, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(1, server.busyInDataIn);  // still there while its handler ran
  // The connection goes away only after its handler has returned, so a handler can still use the
  // connection it has just disconnected.
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
  EXPECT_TRUE(server.Has("Disconnected 1 0 OK"));
}

TEST_P(ServerSocketTest, UnknownIdsAndPerIdKeys) {
  ASSERT_EQ(0, StartListening());
  EXPECT_EQ(126, server.Send(5, "x", 1));
  // Send gives this text without a full stop and CheckConnectionId gives it with one. Both
  // spellings are checked on purpose and are not interchangeable.
  EXPECT_STREQ("Invalid ConnectionId", server.LastErrorText.CStr());
  EXPECT_EQ(126, server.CheckConnectionId(5));
  EXPECT_STREQ("Invalid ConnectionId.", server.LastErrorText.CStr());
  EXPECT_EQ(126, server.Disconnect(5));
  EXPECT_FALSE(server.IsConnected(5));
  // Reading a per-id key for an unknown id gives a plain "0", while setting one, as in the next
  // check, gives 126.
  EXPECT_EQ("0", server.Query("ClientSocketHandle[5]"));
  EXPECT_EQ(126, server.SetConfig("IdleTimeout[5]=3"));
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  EXPECT_EQ(std::to_string(server.GetConnection(1)->Socket), server.Query("ClientSocketHandle[1]"));
  // The handle can be read but not set: the result is the same -1 that an unknown key gives.
  EXPECT_EQ(-1, server.SetConfig("ClientSocketHandle[1]=3"));
  EXPECT_EQ("1", server.Query("ConnectionUID[1]"));
  EXPECT_EQ(0, server.SetConfig("IdleTimeout[1]=7"));
  EXPECT_EQ("7", server.Query("IdleTimeout[1]"));
  EXPECT_TRUE(server.IsConnected(1));
  EXPECT_TRUE(server.IsConnectionReady(1));
  EXPECT_EQ(0, server.SetEOL(1, "\r\n", 2));
  const char* eol = nullptr;
  uint32_t eolLength = 0;
  // The length is returned beside the pointer, so the string is built from both and does not rely
  // on a terminator.
  ASSERT_EQ(0, server.GetEOL(1, &eol, &eolLength));
  EXPECT_EQ("\r\n", std::string(eol, eolLength));
  EXPECT_EQ(0u, server.GetConnectionTimeout(1));
  EXPECT_EQ(278, server.SetCertStoreType(20));
  EXPECT_EQ(0, server.SetCertStoreType(2));
}

TEST_P(ServerSocketTest, IdleTimeoutAndHandshakeDeadlineEndConnectionsAtUpkeep) {
  // The default is set before the client connects, so that the new connection starts out with it.
  ASSERT_EQ(0, server.SetConfig("DefaultIdleTimeout=1"));
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  const uint32_t start = plat::GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }, 4000));
  // The clock starts only once the connection has been seen, a little after its idle time began.
  // The lower bound is therefore 800 ms and not the full second.
  EXPECT_GE(plat::GetTickCount() - start, 800u);
  // Switches the idle timeout off, so that the next connection can end only through its handshake
  // deadline.
  ASSERT_EQ(0, server.SetConfig("DefaultIdleTimeout=0"));
  Client b(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  ServerConnection* c = server.GetConnection(1);
  ASSERT_NE(nullptr, c);
  c->HandshakeDeadlineSet = 1;
  // The deadline is set 10 ms in the past, so the connection is overdue at the next upkeep without
  // any handshake having been started.
  c->HandshakeDeadline = plat::GetTickCount() - 10;
  server.PumpConnections();
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
}

TEST_P(ServerSocketTest, FileGoesOutInPiecesAndBlocksPlainSends) {
  const std::string dir = test::PeerTempDir("server-file");
#ifdef _WIN32
  const std::string path = Cat(dir, "\\data.bin");
#else
  const std::string path = Cat(dir, "/data.bin");
#endif
  std::string content;
  // The pattern repeats every 251 bytes. A 4096-byte piece is not a multiple of that (it leaves
  // 80), so a lost or swapped piece changes the content and is noticed.
  for (int i = 0; i < 10000; ++i) content.push_back(static_cast<char>(i % 251));
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before it is sent.
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  ServerConnection* c = server.GetConnection(1);
  ASSERT_EQ(0, server.SendFile(1, path.c_str()));
  // A plain send would land in the middle of the file's bytes, so it is refused until the file is
  // done.
  EXPECT_EQ(703, server.Send(1, "x", 1));
  EXPECT_STREQ("Component is busy.", server.LastErrorText.CStr());
  std::vector<uint32_t> pieces;
  // The test drives the pieces itself and measures each one by how far FileBytesSent has moved.
  while (c->IsSendingFile()) {
    const int64_t before = c->FileBytesSent;
    const int result = server.SendFileChunk(c);
    if (result == plat::kWsaEWouldBlock) {
      server.PumpConnections();  // a piece still in flight
    } else {
      ASSERT_EQ(0, result);
    }
    // A pass that only waited moves nothing and is not recorded as a piece.
    if (c->FileBytesSent != before)
      pieces.push_back(static_cast<uint32_t>(c->FileBytesSent - before));
  }
  if (GetParam() == Mode::kEngine) {
    // The workers complete pieces on their own time: one pass may find two of them done. Each
    // step is still whole 4096-byte pieces, the last one ending with the 1808-byte rest.
    ASSERT_FALSE(pieces.empty());
    uint32_t total = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      total += pieces[i];
      // Two finished pieces in one step give 8192, which leaves 0. A last step of 4096 + 1808 =
      // 5904 leaves 1808, just as 1808 alone does.
      EXPECT_EQ(i + 1 == pieces.size() ? 1808u : 0u, pieces[i] % 4096) << i;
    }
    EXPECT_EQ(10000u, total);
  } else {
    // 10000 bytes are two pieces of 4096 and a rest of 1808.
    EXPECT_EQ((std::vector<uint32_t>{4096, 4096, 1808}), pieces);
  }
  EXPECT_EQ(content, ReadCount(a, content.size()));
  // The file's last piece may still be in flight with the engine; only after that does a plain
  // send go through again.
  ASSERT_TRUE(SendDone(1));
  EXPECT_EQ(0, server.Send(1, "x", 1));
}

TEST_P(ServerSocketTest, QueuedSendsGoOutInThresholdBlocks) {
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  ServerConnection* c = server.GetConnection(1);
  // Output is held back until four bytes are there. Of "abcdef" the block "abcd" goes out and "ef"
  // stays; "gh" then fills the next block, and "efgh" goes out.
  c->QueueThreshold = 4;
  ASSERT_EQ(0, server.SendQueued(1, "abcdef", 6));
  EXPECT_EQ("abcd", ReadCount(a, 4));
  EXPECT_EQ("ef", std::string(c->QueueBlock.CStr(), c->QueueBlock.Length()));
  ASSERT_TRUE(SendDone(1));
  ASSERT_EQ(0, server.SendQueued(1, "gh", 2));
  EXPECT_EQ("efgh", ReadCount(a, 4));
  // A threshold of 0 turns the holding back off, so the two bytes of "ij" go out at once.
  c->QueueThreshold = 0;
  ASSERT_TRUE(SendDone(1));
  ASSERT_EQ(0, server.SendQueued(1, "ij", 2));
  EXPECT_EQ("ij", ReadCount(a, 2));
}

TEST_P(ServerSocketTest, SendAllWaitsForASlowReaderAndEndsWithTheTimeout) {
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  ServerConnection* c = server.GetConnection(1);
  ASSERT_EQ(0, c->SetTimeout(5, true));
  const std::string bulk(3 << 20, 'z');
  // A reader that takes its time: the send would block again and again, and waits.
  std::string got;
  // Send does not return until everything is taken, so the client has to be read from another
  // thread. got is shared without a lock, and this thread looks at it only after the join.
  std::thread reader([&] {
    char buffer[16384];
    while (got.size() < bulk.size()) {
      const int n = plat::RecvSocket(a.s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, n);
      // Only the first 200000 bytes are read slowly. That is enough to make the send wait, and the
      // rest then goes at full speed to keep the test short.
      if (got.size() < 200000) tavrel::test::SleepAtLeast(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(0, server.Send(1, bulk.data(), static_cast<uint32_t>(bulk.size())));
  reader.join();
  EXPECT_EQ(bulk.size(), got.size());
  // Nobody reads now: the wait passes end with the Timeout and 301.
  ASSERT_EQ(0, c->SetTimeout(1, true));
  int result = 0;
  // The socket buffers may still take some data without a reader, so a first send can succeed. The
  // loop repeats up to 32 times, 96 MiB in all, and stops at the first failure.
  for (int i = 0; i < 32 && result == 0; ++i)
    result = server.Send(1, bulk.data(), static_cast<uint32_t>(bulk.size()));
  EXPECT_EQ(301, result);
}

TEST_P(ServerSocketTest, ConfigKeysAndTheirCouplings) {
  EXPECT_EQ("True", server.Query("BindExclusively"));
  // The two settings exclude each other: sharing the port switches the exclusive bind off.
  ASSERT_EQ(0, server.SetConfig("ShareLocalPort=True"));
  EXPECT_EQ("False", server.Query("BindExclusively"));
  EXPECT_EQ("True", server.Query("ShareLocalPort"));
  EXPECT_EQ("0", server.Query("KeepAlive"));
  // A time of 0 leaves keep-alive off, while any time set, here 1, switches it on as well.
  ASSERT_EQ(0, server.SetConfig("KeepAliveTime=0"));
  EXPECT_EQ("0", server.Query("KeepAlive"));
  ASSERT_EQ(0, server.SetConfig("KeepAliveTime=1"));
  EXPECT_EQ("1", server.Query("KeepAlive"));
  // Two names for one value: what is set under the first is read back under the second. The same
  // holds for several pairs further down.
  ASSERT_EQ(0, server.SetConfig("KeepAliveRetryCount=4"));
  EXPECT_EQ("4", server.Query("KeepAliveProbes"));
  EXPECT_EQ("1000", server.Query("MaxConnections"));
  // The allowed range is 1 to 100000; the values just outside it are refused and the upper limit
  // itself is taken.
  EXPECT_EQ(108, server.SetConfig("MaxConnections=0"));
  EXPECT_EQ(108, server.SetConfig("MaxConnections=100001"));
  EXPECT_EQ(0, server.SetConfig("MaxConnections=100000"));
  // The socket table grows with the limit and holds 109 entries more than the connections allowed.
  EXPECT_EQ(100109, server.SocketTable.Size());
  EXPECT_EQ(0, server.SetConfig("MaxConnections=1000"));
  EXPECT_EQ("*", server.Query("AllowedClients"));
  EXPECT_EQ("", server.Query("DeniedClients"));
  EXPECT_EQ("2048", server.Query("MaxLineLength"));
  EXPECT_EQ("50", server.Query("MaxReadTime"));
  ASSERT_EQ(0, server.SetConfig("MaxReceiveDataTime=70"));
  EXPECT_EQ("70", server.Query("MaxReadTime"));
  EXPECT_EQ("1", server.Query("Linger"));
  EXPECT_EQ("1024", server.Query("PreferredDHGroupBits"));
  EXPECT_EQ("True", server.Query("SSLUseExtendedMasterSecret"));
  ASSERT_EQ(0, server.SetConfig("OpenSSLCipherList=AES"));
  EXPECT_EQ("AES", server.Query("SSLEnabledCipherSuites"));
  ASSERT_EQ(0, server.SetConfig("MaskSensitive=true"));
  EXPECT_TRUE(server.GetMaskSensitiveData());
  ASSERT_EQ(0, server.SetConfig("SSLClientCACerts=abc"));
  EXPECT_EQ("abc", server.Query("SSLServerCACerts"));
  // 5000000000 does not fit in 32 bits, so the value must be kept and printed in 64.
  ASSERT_EQ(0, server.SetConfig("MaxTransferRate=5000000000"));
  EXPECT_EQ("5000000000", server.Query("MaxTransferRate"));
  // The largest unsigned 32-bit value: handled as signed, it would come back as -1.
  ASSERT_EQ(0, server.SetConfig("InBufferSize=4294967295"));
  EXPECT_EQ("4294967295", server.Query("InBufferSize"));
  EXPECT_EQ(-1, server.SetConfig("NoSuchServerKey=1"));
  EXPECT_EQ("3072", server.Query("SSLEnabledProtocols"));
}

TEST_P(ServerSocketTest, TLSListsAreParsedWhenSet) {
  // The rows run in order on one server, so a list accepted in one row is still set in the next.
  // For TLS 1.2 signatures the error names only the bad entry, while the TLS 1.3 lists are quoted
  // whole.
  const struct {
    const char* setting;
    const char* key;
    const char* answer;  // "" when refused
    const char* text;
  } cases[] = {
      {"TLS12SignatureAlgorithms=sha256-rsa,sha384-ecdsa", "TLS12SignatureAlgorithms",
       "sha256-rsa,sha384-ecdsa", ""},
      {"TLS12SignatureAlgorithms=sha256-rsa,md4-bogus", "", "",
       "Invalid TLS12SignatureAlgorithms value 'md4-bogus'."},
      {"TLS13SignatureAlgorithms=ed25519,rsa_pss_sha256", "TLS13SignatureAlgorithms",
       "ed25519,rsa_pss_sha256", ""},
      {"TLS13SignatureAlgorithms=ecdsa_secp256r1_sha256,no_such_scheme", "", "",
       "Invalid TLS13SignatureAlgorithms value 'ecdsa_secp256r1_sha256,no_such_scheme'."},
      {"TLS13KeyShareGroups=ecdhe_x25519,ecdhe_nogroup", "", "",
       "Invalid TLS13KeyShareGroups value 'ecdhe_x25519,ecdhe_nogroup'."},
      {"TLS13SupportedGroups=ecdhe_x25519", "TLS13SupportedGroups", "ecdhe_x25519", ""},
      {"TLS12SupportedGroups=nothing_at_all", "", "",
       "Invalid TLS12SupportedGroups value 'nothing_at_all'."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.setting);
    // For a refused row this keeps the signature list as it stands. In the second row that is
    // "sha256-rsa,sha384-ecdsa" from the first, which must survive the refusal.
    const std::string before = *k.key ? "" : server.Query("TLS12SignatureAlgorithms");
    const int result = server.SetConfig(k.setting);
    if (*k.answer) {
      EXPECT_EQ(0, result) << server.LastErrorText.CStr();
      EXPECT_EQ(k.answer, server.Query(k.key));
    } else {
      EXPECT_EQ(202, result);
      EXPECT_STREQ(k.text, server.LastErrorText.CStr());
      EXPECT_EQ(before, server.Query("TLS12SignatureAlgorithms"));  // a refused list stores nothing
    }
  }
  // Under the FIPS switch the suite list answers its FIPS suites only.
  ASSERT_EQ(0, server.SetConfig("SSLEnabledCipherSuites=*"));
  EXPECT_EQ("*", server.Query("SSLEnabledCipherSuites"));
  // The switch acts on the whole process, so it is on for this one query only and off again before
  // the checks. The stored "*" is not changed; only the answer is.
  Switches().useFIPSCompliantAPI = true;
  const std::string fips = server.Query("SSLEnabledCipherSuites");
  Switches().useFIPSCompliantAPI = false;
  EXPECT_NE("*", fips);
  // ChaCha20 is not a FIPS-approved cipher and must be gone, while the AES suites have to remain.
  EXPECT_EQ(std::string::npos, fips.find("CHACHA20")) << fips;
  EXPECT_NE(std::string::npos, fips.find("AES")) << fips;
}

TEST_P(ServerSocketTest, NewConnectionsTakeTheServersDebugLog) {
  const std::string log = Cat(test::PeerTempDir("server-debug-log"), "/debug.log");
  // The log file is set before the client connects, because the check is that a new connection
  // takes it over from the server.
  ASSERT_EQ(0, server.SetLogDebugFile(log.c_str()));
  ASSERT_EQ(0, StartListening());
  Client a(port);
  ASSERT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
  const ServerConnection* c = server.GetConnection(IdOf(a));
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ(log.c_str(), c->LogDebugFile.CStr());
  EXPECT_EQ(1, c->DebugLogOn);
}

// With ModeName the runs are called, for example,
// Modes/ServerSocketTest.EchoLinesHalfCloseAndReset/Select, so a failure shows its mode and one
// mode can be run by a filter.
INSTANTIATE_TEST_SUITE_P(Modes, ServerSocketTest,
                         ::testing::Values(Mode::kWindow, Mode::kSelect, Mode::kEngine), ModeName);

}  // namespace
}  // namespace tavrel
