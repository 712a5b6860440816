#include "net/server_connection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace tavrel {
namespace {

// Records what the connection asks of its server, with the busy count at the time.
class RecordingOwner : public ServerConnectionOwner {
 public:
  const ServerConnection* connection = nullptr;
  std::vector<std::string> calls;
  std::vector<std::string> units;
  int writable = 0;

  void Record(const std::string& name, int32_t id, const std::string& rest = "") {
    std::string line = name;
    line.append(" ").append(std::to_string(id));
    if (!rest.empty()) line.append(" ").append(rest);
    if (connection) line.append(" busy=").append(std::to_string(connection->BusyCount));
    calls.push_back(line);
  }
  int OnConnectionData(int32_t id, const char* data, uint32_t n, int endOfLine) override {
    units.emplace_back(data, n);
    Record("Data", id, std::string(data, n).append(" ").append(std::to_string(endOfLine)));
    return 0;
  }
  int ProcessConnectionData(int32_t id, const char* data, uint32_t n, bool flush) override {
    Record("Decrypted", id, std::string(data, n).append(flush ? " flush" : ""));
    return 0;
  }
  int OnConnectionWritable(int32_t id) override {
    ++writable;
    if (writable == 1) Record("Writable", id);
    return 0;
  }
  int OnConnectionClosed(int32_t id, int code, const char* description) override {
    Record("Closed", id, std::to_string(code).append(" ").append(description));
    return 7;
  }
  int FireConnectedThunk(int32_t id, int code, const char* description) override {
    Record("Connected", id, std::to_string(code).append(" ").append(description));
    return 0;
  }
  int CheckReadyToSend(int32_t id) override {
    Record("CheckReadyToSend", id);
    return 0;
  }
  int FireError(int32_t id, int code, const char* description) override {
    Record("Error", id, std::to_string(code).append(" ").append(description));
    return 0;
  }
  int FireSSLStatus(int32_t id, const char* message) override {
    Record("SSLStatus", id, message);
    return 0;
  }
  int FireSSLClientAuthentication(int32_t id, const void* certificate, int32_t length,
                                  const char* subject, const char* issuer, const char* status,
                                  int*) override {
    Record("SSLClientAuthentication", id,
           std::string(static_cast<const char*>(certificate), length)
               .append(" ")
               .append(subject)
               .append(" ")
               .append(issuer)
               .append(" ")
               .append(status));
    return 0;
  }
  int RequestServerCertificate(int32_t id, const char* suites, const char* algorithms,
                               int& storeType, ByteString&, ByteString&, ByteString&) override {
    storeType = 6;
    Record("SSLConnectionRequest", id, std::string(suites).append(" ").append(algorithms));
    return 0;
  }
  int RemoveConnection(int32_t id) override {
    Record("Remove", id);
    return 0;
  }
};

// A loopback pair made through the socket layer: the test's client socket (blocking) and the
// accepted socket, which goes to a ServerConnection with the id 3.
class ServerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint32_t loopback = plat::InetAddr("127.0.0.1");
    listener = plat::OpenStreamSocket(false);
    ASSERT_NE(plat::kInvalidSocket, listener);
    ASSERT_EQ(0, plat::BindIPv4(listener, loopback, 0));
    ASSERT_EQ(0, plat::ListenOn(listener, 1));
    uint16_t port = 0;
    ASSERT_EQ(0, plat::GetLocalIPv4(listener, nullptr, &port));
    client = plat::OpenStreamSocket(false);
    ASSERT_EQ(0, plat::ConnectIPv4(client, loopback, port));
    const plat::SocketHandle accepted = plat::AcceptOn(listener);
    ASSERT_NE(plat::kInvalidSocket, accepted);
    owner.connection = &connection;
    ASSERT_EQ(0, connection.Attach(&owner, 3, accepted, nullptr));
  }
  void TearDown() override {
    if (client != plat::kInvalidSocket) plat::CloseSocketHandle(client);
    if (listener != plat::kInvalidSocket) plat::CloseSocketHandle(listener);
  }

  template <typename F>
  bool PumpUntil(F condition, uint32_t millis = 5000) {
    const uint32_t start = plat::GetTickCount();
    while (!condition()) {
      if (plat::GetTickCount() - start > millis) return false;
      connection.WaitEvents(5, connection.Window);
    }
    return true;
  }
  void ClientSends(const std::string& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              plat::SendSocket(client, bytes.data(), static_cast<int>(bytes.size()), 0));
  }
  // What the client reads until the wanted count arrives, the peer closes or 5 s pass.
  std::string ClientReads(size_t wanted) {
    std::string got;
    const uint32_t start = plat::GetTickCount();
    while (got.size() < wanted && plat::GetTickCount() - start < 5000) {
      plat::SelectReady ready;
      if (plat::SelectOne(client, false, 50, &ready) <= 0 || !ready.readable) continue;
      char buffer[4096];
      const int n = plat::RecvSocket(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    return got;
  }
  bool HasCall(const std::string& call) const {
    for (const std::string& c : owner.calls)
      if (c == call) return true;
    return false;
  }

  plat::SocketHandle listener = plat::kInvalidSocket;
  plat::SocketHandle client = plat::kInvalidSocket;
  RecordingOwner owner;
  ServerConnection connection;
};

TEST_F(ServerConnectionTest, AttachedConnectionStandsWithServerDefaults) {
  EXPECT_EQ(1, connection.Connected);
  EXPECT_EQ(3, connection.ConnectionId);
  EXPECT_EQ(0u, connection.GetTimeout());
  EXPECT_EQ(1, connection.Linger);
  EXPECT_EQ(kServerTLSNone, connection.TLSState);
  EXPECT_FALSE(connection.IsBusy());
  ASSERT_TRUE(PumpUntil([&] { return owner.writable > 0; }));
  EXPECT_TRUE(HasCall("Writable 3 busy=1"));
}

TEST_F(ServerConnectionTest, DataInIsCutIntoLinesAndForwardedWithTheId) {
  connection.Buffer.SetLineMode(true);
  ClientSends("one\r\ntwo\r");
  ASSERT_TRUE(PumpUntil([&] { return owner.units.size() >= 1; }));
  ClientSends("\nthr");
  ASSERT_TRUE(PumpUntil([&] { return owner.units.size() >= 2; }));
  ClientSends("ee\r\n");
  ASSERT_TRUE(PumpUntil([&] { return owner.units.size() >= 3; }));
  EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), owner.units);
  EXPECT_TRUE(HasCall("Data 3 three 1 busy=1"));
  EXPECT_FALSE(connection.IsBusy());
}

TEST_F(ServerConnectionTest, OwnTerminatorAndRawBlocks) {
  ASSERT_EQ(0, connection.SetEOL("||", 2));
  ClientSends("ab||cd||");
  ASSERT_TRUE(PumpUntil([&] { return owner.units.size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), owner.units);
}

TEST_F(ServerConnectionTest, SendReachesTheClient) {
  ASSERT_EQ(0, connection.SendText("hello\r\n"));
  EXPECT_EQ("hello\r\n", ClientReads(7));
  const std::string bulk(300000, 'x');
  ASSERT_EQ(0, connection.SendBytes(bulk.data(), static_cast<uint32_t>(bulk.size()), false, false));
  EXPECT_EQ(bulk.size(), ClientReads(bulk.size()).size());
}

TEST_F(ServerConnectionTest, ClientCloseDeliversTheRestThenClosesAndRemoves) {
  connection.Buffer.SetLineMode(true);
  ClientSends("last\r\ntail");
  plat::CloseSocketHandle(client);
  client = plat::kInvalidSocket;
  ASSERT_TRUE(PumpUntil([&] { return connection.Socket == plat::kInvalidSocket; }));
  EXPECT_EQ((std::vector<std::string>{"Data 3 last 1 busy=1", "Data 3 tail 0 busy=1",
                                      "Closed 3 0 OK busy=1", "Remove 3 busy=1"}),
            std::vector<std::string>(owner.calls.end() - 4, owner.calls.end()));
  EXPECT_EQ(0, connection.Connected);
  EXPECT_FALSE(connection.IsBusy());
}

TEST_F(ServerConnectionTest, ServerSideDisconnectUnmapsFirstAndReallyClosesTheSocket) {
  connection.ExternalSocket = 1;  // cleared by the disconnect, so the socket is closed here
  owner.calls.clear();
  EXPECT_EQ(0, connection.Connect(false));
  EXPECT_EQ(
      (std::vector<std::string>{"Remove 3 busy=1", "Closed 3 0 OK busy=1", "Remove 3 busy=1"}),
      owner.calls);
  EXPECT_EQ(plat::kInvalidSocket, connection.Socket);
  EXPECT_EQ(0, connection.ExternalSocket);
  EXPECT_FALSE(connection.IsBusy());
  EXPECT_EQ("", ClientReads(1));  // end of stream: the peer's socket is closed
}

TEST_F(ServerConnectionTest, ReconnectOfAnAttachedConnectionIsRefused) {
  EXPECT_EQ(104, connection.Connect(true));
  EXPECT_STREQ("Already connected. If you want to reconnect, close the current connection first.",
               connection.LastErrorText.CStr());
  EXPECT_FALSE(connection.IsBusy());
}

TEST(ServerConnection, DisconnectWithAnErrorCarriesTheWinsockText) {
  RecordingOwner owner;
  ServerConnection connection;
  connection.Owner = &owner;
  connection.ConnectionId = 2;
  EXPECT_EQ(7, connection.OnDisconnected(10054));
  EXPECT_EQ(
      (std::vector<std::string>{"Closed 2 10054 [10054] Connection reset by peer", "Remove 2"}),
      owner.calls);
}

TEST(ServerConnection, TLSHooksForwardToTheServer) {
  RecordingOwner owner;
  ServerConnection connection;
  connection.Owner = &owner;
  connection.ConnectionId = 5;
  int accept = 0;
  connection.HandshakePending = 1;
  EXPECT_EQ(0, connection.OnHandshakeComplete());
  EXPECT_EQ(0u, connection.HandshakePending);
  connection.HandshakePending = 1;
  EXPECT_EQ(0, connection.CompleteHandshake("bad record mac"));
  EXPECT_EQ(0u, connection.HandshakePending);
  connection.FireSSLStatus("Waiting");
  connection.FireSSLError(280, "alert");
  connection.DeliverDecryptedData("plain", 5);
  connection.OnServerCertificate("DER", 3, "CN=c", "CN=ca", "ok");
  ByteString store, password, subject;
  connection.RequestServerCertificate("TLS_AES_128_GCM_SHA256", "ecdsa_secp256r1_sha256", accept,
                                      store, password, subject);
  EXPECT_EQ(6, accept);
  EXPECT_EQ(0, connection.FireConnectionStatus("Remote host disconnected.", 0));
  EXPECT_EQ(0, connection.OnConnectComplete(0));
  EXPECT_EQ((std::vector<std::string>{
                "Connected 5 0 OK", "CheckReadyToSend 5", "Connected 5 276 bad record mac",
                "SSLStatus 5 Waiting", "Error 5 280 alert", "Decrypted 5 plain",
                "SSLClientAuthentication 5 DER CN=c CN=ca ok",
                "SSLConnectionRequest 5 TLS_AES_128_GCM_SHA256 ecdsa_secp256r1_sha256"}),
            owner.calls);
}

}  // namespace
}  // namespace tavrel
