// The listening server with TLS at accept on its own engine, against openssl s_client and
// gnutls-cli started as Linux peers and against the library's own TCP client: lines both ways
// under TLS 1.2 and 1.3, client certificates with SSLAuthenticateClients, the certificate hook
// putting another certificate in place, and sessions resumed across accepted connections.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/config_setting.h"
#include "loopback_peer.h"
#include "net/server_socket.h"
#include "platform/clock.h"
#include "pubkey/keys/key_generation.h"
#include "support/fips_mode.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Cat;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Self-signed certificates made once: the server's (CN=localhost, RSA), the one the hook
// switches to (CN=hooked, P-256), an Ed25519 one (CN=edwards) and a client's (CN=client), the
// server ones each as one PEM file with its key.
struct ServerPKI {
  test::PeerDir dir{"server-tls-pki"};
  ServerPKI() {
    const std::string req = "openssl req -x509 -nodes -days 2 ";
    test::RunPeerCommand(
        Cat("cd ", dir.unix, " && ", req,
            "-subj /CN=localhost -newkey rsa:2048 -keyout server.key -out server.crt && ", req,
            "-subj /CN=hooked -newkey ec -pkeyopt ec_paramgen_curve:P-256 -keyout hooked.key "
            "-out hooked.crt && ",
            req,
            "-subj /CN=client -addext extendedKeyUsage=clientAuth -newkey rsa:2048 "
            "-keyout client.key -out client.crt && ",
            req,
            "-subj /CN=edwards -newkey ed25519 -keyout edwards.key -out edwards.crt && "
            "cat server.crt server.key > server.pem && cat hooked.crt hooked.key > hooked.pem && "
            "cat edwards.crt edwards.key > edwards.pem && ",
            req,
            "-subj '/CN=Client CA' -addext basicConstraints=critical,CA:TRUE -addext "
            "keyUsage=keyCertSign -newkey rsa:2048 -keyout ca.key -out ca.crt && "
            "openssl req -new -nodes -subj /CN=member -newkey rsa:2048 -keyout member.key "
            "-out member.csr && printf 'extendedKeyUsage=clientAuth\\n' > member.ext && "
            "openssl x509 -req -days 2 -set_serial 9 -in member.csr -CA ca.crt -CAkey ca.key "
            "-extfile member.ext -out member.crt"));
    serverPem = ReadWhole(dir.Host("server.pem"));
  }
  std::string serverPem;
};

const ServerPKI& PKI() {
  static const ServerPKI* pki = new ServerPKI();
  return *pki;
}

// A shell command run in the background; its output goes to a file of its own directory.
class BackgroundPeer {
 public:
  BackgroundPeer(const std::string& name, const std::string& command) : dir_(name) {
    test::RunPeerCommand(Cat("((", command, ") > ", dir_.unix, "/out 2>&1; echo $? > ", dir_.unix,
                             "/status.part; mv ", dir_.unix, "/status.part ", dir_.unix,
                             "/status) </dev/null >/dev/null 2>&1 &"));
  }
  bool Done() const { return std::ifstream(dir_.Host("status")).good(); }
  int Status() const {
    std::ifstream in(dir_.Host("status"));
    int status = -1;
    in >> status;
    return status;
  }
  std::string Output() const { return ReadWhole(dir_.Host("out")); }
  const test::PeerDir& dir() const { return dir_; }

 private:
  test::PeerDir dir_;
};

// A TLS server on the own engine that answers each line with "echo: " and the line.
class TLSEchoServer : public ServerSocket {
 public:
  TLSEchoServer() {
    TLSStartMode = kTLSStartAtAccept;
    TLSAtAccept = 1;
    DefaultTerminator.AssignCStr("\n");
    SelectWaitMillis = 5;
  }
  int SetConfig(const char* text) {
    ConfigSetting s;
    s.Parse(text);
    const char* answer = nullptr;
    return Config(s, &answer);
  }
  int Start(const std::string& protocols, const std::string& pem = PKI().serverPem) {
    if (int rc = SetConfig("UseInternalSecurityAPI=true")) return rc;
    if (int rc = SetConfig(Cat("SSLEnabledProtocols=", protocols).c_str())) return rc;
    if (int rc = SetSSLCert(7, pem.data(), static_cast<int32_t>(pem.size()), "", "*")) return rc;
    if (int rc = SetLocalHost("127.0.0.1")) return rc;
    return SetListening(true);
  }
  int FireConnected(int32_t id, int code, const char* description) override {
    events.push_back(
        Cat("Connected ", std::to_string(id), " ", std::to_string(code), " ", description));
    if (code == 0) {
      ServerConnection* c = GetConnection(id);
      versions.push_back(c ? c->SSLNegotiatedVersion.CStr() : "");
    }
    return 0;
  }
  int FireDataIn(int32_t id, const char* data, uint32_t n, int endOfLine) override {
    const std::string line(data, n);
    lines.push_back(Cat(line, " ", std::to_string(endOfLine)));
    pending[id] += Cat("echo: ", line, "\n");
    return SendPending(id);
  }
  // Answers go out as far as the connection takes them; the rest waits for ReadyToSend.
  int SendPending(int32_t id) {
    std::string& out = pending[id];
    while (!out.empty()) {
      const int rc = Send(id, out.data(), static_cast<uint32_t>(out.size()));
      ServerConnection* c = GetConnection(id);
      out.erase(0, rc == 0 ? out.size() : (c ? c->LastSentCount : out.size()));
      if (rc != 0) break;
    }
    return 0;
  }
  int FireReadyToSend(int32_t id) override { return SendPending(id); }
  int FireDisconnected(int32_t id, int code, const char*) override {
    events.push_back(Cat("Disconnected ", std::to_string(id), " ", std::to_string(code)));
    return 0;
  }
  int FireError(int32_t id, int code, const char* description) override {
    errors.push_back(Cat(std::to_string(id), " ", std::to_string(code), " ", description));
    return 0;
  }
  int FireSSLStatus(int32_t, const char* message) override {
    status.emplace_back(message);
    return 0;
  }
  int FireSSLClientAuthentication(int32_t, const void*, int32_t length, const char* subject,
                                  const char* issuer, const char* statusText,
                                  int* accept) override {
    clientCertificates.push_back(Cat(subject, " | ", issuer, " | ", std::to_string(*accept)));
    certificateLength = length;
    clientStatus = statusText;
    if (acceptClients >= 0) *accept = acceptClients;
    return 0;
  }
  int FireSSLConnectionRequest(int32_t, const char* suites, const char*, int& storeType,
                               ByteString& store, ByteString& password,
                               ByteString& subject) override {
    offeredSuites = suites;
    if (hookStore.empty()) return 0;
    storeType = 6;
    store.AssignCStr(hookStore.c_str());
    password.Clear();
    subject.AssignCStr("*");
    return 0;
  }

  bool Logged(const std::string& line) const {
    for (const std::string& s : status)
      if (s == line) return true;
    return false;
  }
  size_t CountEvents(const std::string& part) const {
    size_t n = 0;
    for (const std::string& e : events) n += e.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  bool Has(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event) return true;
    return false;
  }
  // Pumps until the peer has ended (or 40 s passed).
  bool PumpUntilDone(const BackgroundPeer& peer) {
    const uint32_t start = plat::GetTickCount();
    while (!peer.Done()) {
      if (plat::GetTickCount() - start > 40000) return false;
      PumpConnections();
    }
    // What the peer's last bytes started is finished too.
    const uint32_t end = plat::GetTickCount();
    while (plat::GetTickCount() - end < 100) PumpConnections();
    return true;
  }

  std::vector<std::string> events, lines, errors, status, versions, clientCertificates;
  std::map<int32_t, std::string> pending;
  std::string clientStatus, offeredSuites, hookStore;
  int32_t certificateLength = 0;
  int acceptClients = -1;
};

std::string SClient(TLSEchoServer& server, const std::string& options,
                    const std::string& input = "printf 'ping\\nsecond line\\n'; sleep 2") {
  return Cat("(", input, ") | timeout 30 openssl s_client -connect 127.0.0.1:",
             std::to_string(server.GetLocalPort()), " ", options);
}

struct VersionCase {
  const char* name;
  const char* protocols;  // the server's SSLEnabledProtocols
  const char* option;     // s_client's
  const char* negotiated;
};

class ServerTLSVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ServerTLSVersions, LinesGoBothWaysWithOpenSSL) {
  const VersionCase& k = GetParam();
  TLSEchoServer server;
  ASSERT_EQ(0, server.Start(k.protocols)) << server.LastErrorText.CStr();
  BackgroundPeer peer(Cat("server-tls-", k.name), SClient(server, k.option));
  ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
  const std::string out = peer.Output();
  EXPECT_NE(std::string::npos, out.find("echo: ping\n")) << out;
  EXPECT_NE(std::string::npos, out.find("echo: second line\n")) << out;
  EXPECT_EQ((std::vector<std::string>{"ping 1", "second line 1"}), server.lines);
  EXPECT_TRUE(server.Has("Connected 1 0 OK")) << testing::PrintToString(server.events);
  EXPECT_EQ(std::vector<std::string>{k.negotiated}, server.versions);
  EXPECT_TRUE(server.Logged("Using internal security API."));
  EXPECT_TRUE(server.Logged("Waiting for SSL handshake."));
  EXPECT_TRUE(server.errors.empty()) << testing::PrintToString(server.errors);
}

INSTANTIATE_TEST_SUITE_P(Versions, ServerTLSVersions,
                         ::testing::Values(VersionCase{"TLS12", "3072", "-tls1_2", "TLS1.2"},
                                           VersionCase{"TLS13", "15360", "-tls1_3", "TLS1.3"},
                                           VersionCase{"Either", "15360", "", "TLS1.3"}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ServerTLS, LinesGoBothWaysWithGnuTLS) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
  struct {
    const char* priority;
    const char* negotiated;
  } cases[] = {{"NORMAL:-VERS-ALL:+VERS-TLS1.3", "TLS1.3"},
               {"NORMAL:-VERS-ALL:+VERS-TLS1.2", "TLS1.2"}};
  for (const auto& k : cases) {
    server.versions.clear();
    server.lines.clear();
    BackgroundPeer peer(
        "server-tls-gnutls",
        Cat("(printf 'ping\\n'; sleep 2) | timeout 30 gnutls-cli --insecure --priority ",
            k.priority, " -p ", std::to_string(server.GetLocalPort()), " 127.0.0.1"));
    ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
    EXPECT_NE(std::string::npos, peer.Output().find("echo: ping")) << peer.Output();
    EXPECT_EQ(std::vector<std::string>{"ping 1"}, server.lines) << k.priority;
    EXPECT_EQ(std::vector<std::string>{k.negotiated}, server.versions) << k.priority;
  }
}

TEST(ServerTLS, EdwardsCertificateAndGnuTLSResumption) {
  TLSEchoServer server;
  const std::string pem = ReadWhole(PKI().dir.Host("edwards.pem"));
  ASSERT_EQ(0, server.Start("15360", pem)) << server.LastErrorText.CStr();
  BackgroundPeer openssl("server-tls-edwards", SClient(server, "-tls1_3"));
  ASSERT_TRUE(server.PumpUntilDone(openssl)) << openssl.Output();
  EXPECT_NE(std::string::npos, openssl.Output().find("subject=CN = edwards")) << openssl.Output();
  EXPECT_NE(std::string::npos, openssl.Output().find("echo: ping")) << openssl.Output();
  // gnutls-cli -r connects again with the session of its first connection.
  for (const char* version : {"+VERS-TLS1.3", "+VERS-TLS1.2"}) {
    BackgroundPeer gnutls(
        "server-tls-gnutls-resume",
        Cat("(printf 'ping\\n'; sleep 2) | timeout 30 gnutls-cli --insecure -r --priority "
            "NORMAL:-VERS-ALL:",
            version, " -p ", std::to_string(server.GetLocalPort()), " 127.0.0.1"));
    ASSERT_TRUE(server.PumpUntilDone(gnutls)) << gnutls.Output();
    EXPECT_NE(std::string::npos, gnutls.Output().find("This is a resumed session"))
        << version << gnutls.Output();
  }
}

TEST(ServerTLS, ClientCertificatesWithSSLAuthenticateClients) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.SetConfig("SSLAuthenticateClients=true"));
  ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
  const std::string cert =
      Cat("-cert ", PKI().dir.Unix("client.crt"), " -key ", PKI().dir.Unix("client.key"));
  struct {
    const char* option;
    int accept;
    bool served;
  } cases[] = {{"-tls1_3", 1, true}, {"-tls1_2", 1, true}, {"-tls1_3", -1, false}};
  for (const auto& k : cases) {
    server.acceptClients = k.accept;
    server.lines.clear();
    server.events.clear();
    server.clientCertificates.clear();
    BackgroundPeer peer("server-tls-client-cert", SClient(server, Cat(k.option, " ", cert)));
    ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
    // The self-signed certificate is not trusted: the event starts from a refusal.
    ASSERT_EQ(1u, server.clientCertificates.size()) << k.option;
    EXPECT_NE(std::string::npos, server.clientCertificates[0].find("CN=client | CN=client | 0"))
        << server.clientCertificates[0];
    EXPECT_EQ(0u, server.clientStatus.find("[0x")) << server.clientStatus;
    EXPECT_GT(server.certificateLength, 100);
    if (k.served) {
      EXPECT_NE(std::string::npos, peer.Output().find("echo: ping")) << peer.Output();
      EXPECT_EQ(2u, server.lines.size());
    } else {
      EXPECT_TRUE(server.lines.empty());
      EXPECT_EQ(1u, server.CountEvents(" 276 ")) << testing::PrintToString(server.events);
    }
  }
  // A certificate under a CA of SSLClientCACerts is trusted: the event starts from acceptance.
  const std::string ca = ReadWhole(PKI().dir.Host("ca.crt"));
  server.SSLServerCACerts.AssignCStr(ca.c_str());  // SSLClientCACerts
  server.acceptClients = -1;
  server.clientCertificates.clear();
  server.lines.clear();
  BackgroundPeer member("server-tls-member",
                        SClient(server, Cat("-tls1_3 -cert ", PKI().dir.Unix("member.crt"),
                                            " -key ", PKI().dir.Unix("member.key"))));
  ASSERT_TRUE(server.PumpUntilDone(member)) << member.Output();
  ASSERT_EQ(1u, server.clientCertificates.size());
  EXPECT_NE(std::string::npos, server.clientCertificates[0].find("CN=member | CN=Client CA | 1"))
      << server.clientCertificates[0];
  EXPECT_EQ(std::string::npos, server.clientStatus.find("[0x")) << server.clientStatus;
  EXPECT_EQ(2u, server.lines.size());
  // Without a certificate the handshake fails with the setting's text.
  server.errors.clear();
  server.events.clear();
  BackgroundPeer peer("server-tls-no-cert", SClient(server, "-tls1_3"));
  ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
  EXPECT_EQ(1u, server.CountEvents(
                    " 276 Client did not send any certificates and SSLAuthenticateClients is true"))
      << testing::PrintToString(server.events);
  EXPECT_EQ(std::string::npos, peer.Output().find("echo: ping"));
}

TEST(ServerTLS, TheCertificateHookPutsAnotherCertificateInPlace) {
  for (const char* option : {"-tls1_3", "-tls1_2"}) {
    TLSEchoServer server;
    server.hookStore = PKI().dir.Host("hooked.pem");
    ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
    BackgroundPeer peer("server-tls-hook", SClient(server, option));
    ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
    const std::string out = peer.Output();
    EXPECT_NE(std::string::npos, out.find("subject=CN = hooked")) << out;
    EXPECT_NE(std::string::npos, out.find("echo: ping")) << out;
    EXPECT_TRUE(server.Logged("The certificate is changed in the event SSLConnectionRequest."));
    EXPECT_NE(std::string::npos, server.offeredSuites.find("TLS_")) << server.offeredSuites;
    // The server's own certificate is untouched for the next client.
    server.hookStore.clear();
    BackgroundPeer second("server-tls-hook-2", SClient(server, option));
    ASSERT_TRUE(server.PumpUntilDone(second)) << second.Output();
    EXPECT_NE(std::string::npos, second.Output().find("subject=CN = localhost")) << second.Output();
  }
}

TEST(ServerTLS, SessionsResumeAcrossAcceptedConnections) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
  // TLS 1.2 by session id: five reconnections, each resumed on a new accepted connection.
  BackgroundPeer reconnect("server-tls-reconnect",
                           SClient(server, "-tls1_2 -reconnect", "sleep 4"));
  ASSERT_TRUE(server.PumpUntilDone(reconnect)) << reconnect.Output();
  EXPECT_EQ(5u, CountOf(reconnect.Output(), "Reused, TLSv1.2")) << reconnect.Output();
  // TLS 1.3 by ticket: the second client offers the first one's ticket.
  test::PeerDir tickets("server-tls-tickets");
  BackgroundPeer first("server-tls-ticket-1",
                       SClient(server, Cat("-tls1_3 -sess_out ", tickets.Unix("s"))));
  ASSERT_TRUE(server.PumpUntilDone(first)) << first.Output();
  BackgroundPeer second("server-tls-ticket-2",
                        SClient(server, Cat("-tls1_3 -sess_in ", tickets.Unix("s"))));
  ASSERT_TRUE(server.PumpUntilDone(second)) << second.Output();
  EXPECT_NE(std::string::npos, second.Output().find("Reused, TLSv1.3")) << second.Output();
  EXPECT_NE(std::string::npos, second.Output().find("echo: ping")) << second.Output();
}

TEST(ServerTLS, EarlyDataWithMaxEarlyDataSize) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.SetConfig("MaxEarlyDataSize=16384"));
  ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
  test::PeerDir files("server-tls-early");
  {
    std::ofstream early(files.Host("early.txt"), std::ios::binary);
    early << "early\n";
  }
  BackgroundPeer first("server-tls-early-1",
                       SClient(server, Cat("-tls1_3 -sess_out ", files.Unix("s"))));
  ASSERT_TRUE(server.PumpUntilDone(first)) << first.Output();
  server.lines.clear();
  BackgroundPeer second("server-tls-early-2",
                        SClient(server, Cat("-tls1_3 -sess_in ", files.Unix("s"), " -early_data ",
                                            files.Unix("early.txt"))));
  ASSERT_TRUE(server.PumpUntilDone(second)) << second.Output();
  EXPECT_NE(std::string::npos, second.Output().find("Early data was accepted")) << second.Output();
  // The early line comes before the handshake ends (an answer to it would have to wait for
  // the end); the lines after it are answered.
  EXPECT_EQ((std::vector<std::string>{"early 1", "ping 1", "second line 1"}), server.lines);
  EXPECT_NE(std::string::npos, second.Output().find("echo: second line")) << second.Output();
}

// The server refuses a renegotiation with the warning no_renegotiation; s_client itself gives
// up on that warning ("no renegotiation") with a fatal alert and ends the connection.
TEST(ServerTLS, RenegotiationIsRefusedWithAWarning) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.Start("3072")) << server.LastErrorText.CStr();
  BackgroundPeer peer(
      "server-tls-renegotiation",
      SClient(server, "-tls1_2",
              "printf 'ping\\n'; sleep 1; printf 'R\\n'; sleep 1; printf 'after\\n'; sleep 1"));
  ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
  EXPECT_TRUE(server.Logged("Renegotiate is disabled. Send NO_RENEGOTIATION alert message."))
      << testing::PrintToString(server.status);
  EXPECT_NE(std::string::npos, peer.Output().find("RENEGOTIATING")) << peer.Output();
  EXPECT_NE(std::string::npos, peer.Output().find("no renegotiation")) << peer.Output();
  EXPECT_EQ(std::vector<std::string>{"ping 1"}, server.lines);
  // The client's fatal alert after it gave up is the server's error report.
  EXPECT_EQ(std::vector<std::string>{"1 286 Received fatal alert: HANDSHAKE_FAILURE"},
            server.errors);
}

TEST(ServerTLS, ListeningNeedsTheCertificatesPrivateKey) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.SetConfig("UseInternalSecurityAPI=true"));
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  EXPECT_EQ(282, server.SetListening(true));
  const std::string certificateOnly = ReadWhole(PKI().dir.Host("server.crt"));
  ASSERT_EQ(0, server.SetSSLCert(7, certificateOnly.data(),
                                 static_cast<int32_t>(certificateOnly.size()), "", "*"))
      << server.LastErrorText.CStr();
  // A certificate's public key is a key, but the own engine needs the private one.
  EXPECT_EQ(202, server.SetListening(true));
  EXPECT_STREQ("Private key is not available", server.LastErrorText.CStr());
  EXPECT_FALSE(server.IsListening());
  const std::string& pem = PKI().serverPem;
  ASSERT_EQ(0, server.SetSSLCert(7, pem.data(), static_cast<int32_t>(pem.size()), "", "*"));
  EXPECT_EQ(0, server.SetListening(true)) << server.LastErrorText.CStr();
}

TEST(ServerTLS, FailedHandshakesAreReportedAndTheServerGoesOn) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.Start("15360")) << server.LastErrorText.CStr();
  auto connect = [&] {
    plat::SocketHandle s = plat::OpenStreamSocket(false);
    plat::ConnectIPv4(s, plat::InetAddr("127.0.0.1"), static_cast<uint16_t>(server.GetLocalPort()));
    return s;
  };
  auto pumpUntil = [&](auto condition) {
    const uint32_t start = plat::GetTickCount();
    while (!condition()) {
      if (plat::GetTickCount() - start > 10000) return false;
      server.PumpConnections();
    }
    return true;
  };
  // Application data before any handshake: the engine's failure is the Connected code and
  // text, and the connection ends.
  plat::SocketHandle garbage = connect();
  plat::SendSocket(garbage, "\x17\x03\x03\x00\x05hello", 10, 0);
  ASSERT_TRUE(pumpUntil([&] { return server.CountEvents("Disconnected 1") == 1; }))
      << testing::PrintToString(server.events);
  EXPECT_TRUE(server.Has("Connected 1 276 Unprotected application data received"))
      << testing::PrintToString(server.events);
  plat::CloseSocketHandle(garbage);
  // A client that goes away during the handshake.
  server.events.clear();
  server.errors.clear();
  plat::SocketHandle quitter = connect();
  ASSERT_TRUE(pumpUntil([&] { return server.ConnectionCount() == 1; }));
  plat::CloseSocketHandle(quitter);
  ASSERT_TRUE(pumpUntil([&] { return server.ConnectionCount() == 0; }));
  EXPECT_TRUE(server.Has("Connected 1 -1 [cid 1] error during handshake[1]: 0x0"))
      << testing::PrintToString(server.events);
  EXPECT_EQ(0u, server.CountEvents("Disconnected"));
  // The server still serves.
  BackgroundPeer peer("server-tls-after-failures", SClient(server, "-tls1_3"));
  ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
  EXPECT_NE(std::string::npos, peer.Output().find("echo: ping")) << peer.Output();
}

// FIPS mode: the server's key-exchange key pair comes from the platform. Where the platform
// cannot make it (Wine 8 has neither CNG's ECDH keys nor its "DH"), the handshake fails with the
// platform's status in its text, and the client is told nothing more than the closed line.
TEST(ServerTLS, FIPSKeyExchangeKeysComeFromThePlatform) {
  const struct {
    const char* protocols;  // the server's SSLEnabledProtocols
    const char* option;     // s_client's
  } cases[] = {{"3072", "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256 -groups P-256"},
               {"15360", "-tls1_3 -groups P-256"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.option);
    int platform = 0;
    {
      test::FIPSMode fips;
      ECKeyParts parts;
      platform = GenerateECKeyPair(0, parts, 2, nullptr);
    }
    TLSEchoServer server;
    ASSERT_EQ(0, server.Start(k.protocols)) << server.LastErrorText.CStr();
    test::FIPSMode fips;
    BackgroundPeer peer(Cat("server-tls-fips"), SClient(server, k.option));
    ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
    if (platform) {
      std::printf("note: the platform's P-256 key pair: 0x%x\n", static_cast<unsigned>(platform));
      char text[96];
      std::snprintf(text, sizeof text, "Could not generate the key exchange key pair (error 0x%X).",
                    static_cast<unsigned>(platform));
      // The server reports a failed handshake as 276 with the engine's text.
      EXPECT_TRUE(server.Has(Cat("Connected 1 276 ", text)))
          << testing::PrintToString(server.events);
      EXPECT_TRUE(server.lines.empty());
    } else {
      EXPECT_NE(std::string::npos, peer.Output().find("echo: ping\n")) << peer.Output();
    }
  }
}

// The library's own client against the server, in one thread: the server's pump serves both.
class OwnTLSClient : public test::RecordingClient {
 public:
  int OnSSLServerAuthentication(const void*, int32_t, const char* subject, const char*, const char*,
                                int* accept) override {
    serverSubject = subject;
    *accept = 1;
    return 0;
  }
  bool Saw(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event) return true;
    return false;
  }
  std::string serverSubject;
};

// How the server hears of its sockets: window messages, its own select passes, or the
// completion-port engine.
const char* const kModes[] = {"", "UseWindowsMessages=false", "UseIOCP=true"};

class ServerTLSModes : public ::testing::TestWithParam<int> {};

TEST_P(ServerTLSModes, OwnClientAndOwnServer) {
  for (const char* protocols : {"3072", "15360"}) {
    TLSEchoServer server;
    if (*kModes[GetParam()]) {
      ASSERT_EQ(0, server.SetConfig(kModes[GetParam()]));
    }
    ASSERT_EQ(0, server.Start(protocols)) << server.LastErrorText.CStr();
    OwnTLSClient c;
    c.Buffer.SetLineMode(true);
    ASSERT_EQ(0, c.SetSSLActive(true));
    ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
    ConfigSetting s;
    s.Parse(Cat("SSLEnabledProtocols=", protocols).c_str());
    const char* answer = nullptr;
    ASSERT_EQ(0, c.Config(s, &answer));
    ASSERT_EQ(0, c.SetRemoteHost("127.0.0.1"));
    ASSERT_EQ(0, c.SetRemotePort(server.GetLocalPort()));
    ASSERT_EQ(0, c.SetConnected(true, 0)) << c.LastErrorText.CStr();
    auto pumpUntil = [&](auto condition) {
      const uint32_t start = plat::GetTickCount();
      while (!condition()) {
        if (plat::GetTickCount() - start > 20000) return false;
        server.PumpConnections();
        c.WaitEvents(1, c.Window);  // the client's notifications, in the modes without a window
      }
      return true;
    };
    ASSERT_TRUE(pumpUntil([&] { return c.IsConnectionReady(); }))
        << testing::PrintToString(c.events) << testing::PrintToString(server.errors);
    EXPECT_EQ("CN=localhost", c.serverSubject);
    // A line, and one far longer than a record and the server's line buffer.
    const std::string big(40000, 'b');
    ASSERT_EQ(0, c.SendText(Cat("hello\n", big, "\n").c_str()));
    ASSERT_TRUE(pumpUntil([&] {
      std::string got;
      for (const std::string& u : c.units) got += u;
      return got.find("echo: hello") != std::string::npos &&
             got.size() >= std::string("echo: hello").size() + big.size();
    })) << testing::PrintToString(server.lines.size());
    EXPECT_EQ("hello 1", server.lines.at(0));
    size_t served = 0;
    for (size_t i = 1; i < server.lines.size(); ++i) served += server.lines[i].size() - 2;
    EXPECT_EQ(big.size(), served);
    EXPECT_EQ((std::vector<std::string>{protocols == std::string("3072") ? "TLS1.2" : "TLS1.3"}),
              server.versions);
    // The server ends the session (close_notify) through either operation; the client sees
    // the end and the connection goes.
    if (protocols == std::string("3072")) {
      ASSERT_EQ(0, server.Disconnect(1));
    } else {
      ASSERT_EQ(0, server.ShutdownTLS(1));
    }
    ASSERT_TRUE(pumpUntil([&] { return c.disconnected && server.ConnectionCount() == 0; }))
        << testing::PrintToString(c.events);
    EXPECT_TRUE(c.Saw("Status SSL connection terminated. 0 OK"))
        << testing::PrintToString(c.events);
  }
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  const char* const names[] = {"WindowMessages", "Select", "CompletionPort"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerTLSModes, ::testing::Values(0, 1, 2), ModeName);

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The platform path (SChannel) of the listening server under Wine 8: inbound credentials are
// acquired, but its schannel has no server side (AcceptSecurityContext answers the first
// ClientHello with 0x80090302), so each handshake fails and the server goes on accepting.
TEST(ServerTLSPlatform, WineRefusesTheServerHandshakeAndTheServerKeepsAccepting) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.SetConfig("SSLEnabledProtocols=3072"));
  ASSERT_EQ(0, server.SetSSLCert(7, PKI().serverPem.data(),
                                 static_cast<int32_t>(PKI().serverPem.size()), "", "*"));
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true)) << server.LastErrorText.CStr();
  EXPECT_TRUE(server.HasSChannelCredentials());
  // Each refused connection is gone before the next comes, so each is connection #1.
  for (int round = 1; round <= 2; ++round) {
    BackgroundPeer peer(Cat("server-schannel-", std::to_string(round)),
                        SClient(server, "-tls1_2", "sleep 1"));
    ASSERT_TRUE(server.PumpUntilDone(peer)) << peer.Output();
    size_t refused = 0;
    for (const std::string& e : server.errors)
      refused += e == "1 276 Error handshaking with connection #1 (code 0x80090302).";
    EXPECT_EQ(static_cast<size_t>(round), refused) << testing::PrintToString(server.errors);
    EXPECT_TRUE(server.Logged("Using platform security API."));
  }
}

TEST(ServerTLSPlatform, AClientThatStaysSilentOrHangsUpEndsTheHandshake) {
  TLSEchoServer server;
  ASSERT_EQ(0, server.SetConfig("DefaultConnectionTimeout=1"));
  ASSERT_EQ(0, server.SetSSLCert(7, PKI().serverPem.data(),
                                 static_cast<int32_t>(PKI().serverPem.size()), "", "*"));
  ASSERT_EQ(0, server.SetLocalHost("127.0.0.1"));
  ASSERT_EQ(0, server.SetListening(true)) << server.LastErrorText.CStr();
  const std::string port = std::to_string(server.GetLocalPort());
  BackgroundPeer silent("server-schannel-silent",
                        Cat("bash -c 'exec 3<>/dev/tcp/127.0.0.1/", port, "; sleep 4'"));
  ASSERT_TRUE(server.PumpUntilDone(silent)) << silent.Output();
  EXPECT_TRUE(server.Has("Connected 1 301 [cid 1] error during handshake[1]: Timeout."))
      << testing::PrintToString(server.events);
  BackgroundPeer hangup("server-schannel-hangup",
                        Cat("bash -c 'exec 3<>/dev/tcp/127.0.0.1/", port, "; sleep 1'"));
  ASSERT_TRUE(server.PumpUntilDone(hangup)) << hangup.Output();
  // The first connection is gone: the one that hangs up is #1 again.
  EXPECT_TRUE(server.Has("Connected 1 -1 [cid 1] error during handshake[1]: 0x0"))
      << testing::PrintToString(server.events);
}

}  // namespace
}  // namespace tavrel
