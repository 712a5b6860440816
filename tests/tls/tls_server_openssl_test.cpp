// The engine's server on a loopback socket against openssl s_client and gnutls-cli: versions,
// suites and groups, session resumption across accepted connections (by id and by ticket),
// HelloRetryRequest, client certificates, KeyUpdate and renegotiation.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tls/tls_openssl_peer.h"
#include "tls/tls_server_test_support.h"

namespace tavrel {
namespace {

using test::tls::AcceptingTransport;
using test::tls::TheServerFiles;

constexpr int32_t kTLS10 = 0x00C0, kTLS11 = 0x0300, kTLS12 = 0x0C00;

class SocketOwner : public AcceptingTransport {
 public:
  int WriteTransport(const uint8_t* data, int32_t length) override {
    return test::tls::SendAllToSocket(fd, data, length);
  }
  int fd = -1;
};

// A listening engine on a loopback port; each accepted connection gets an engine with its
// configuration (and so its session cache), answers "pong: " and the data, then closes.
class EngineServer {
 public:
  explicit EngineServer(int32_t protocols) {
    listening.Reset(&listeningOwner, 0);
    listening.enabledProtocols = protocols;
    port = acceptor_.port;
  }
  void Start() {
    acceptor_.Start([this](int s) { Accepted(s); });
  }

  TLSEngine listening;
  AcceptingTransport listeningOwner;
  int port = 0;
  std::atomic<int> accepted{0}, completed{0}, resumed{0}, authenticated{0};
  std::atomic<int> received{0};
  // The key-exchange strength of the last completed handshake.
  std::atomic<int32_t> keyExchangeSize{-1};
  // The failures the connections' engines reported, for the messages of failed expectations.
  std::string Failures() {
    std::lock_guard<std::mutex> guard(lock_);
    return failures_;
  }

 private:
  void Accepted(int s) {
    ++accepted;
    Serve(s);
    // Our side is done: the peer reads to the end before the socket goes, so that bytes it
    // still sends cannot turn the close into a reset that loses the answer.
    ::shutdown(s, SHUT_WR);
    char rest[4096];
    for (int i = 0; i < 40; ++i) {
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(s, rest, sizeof rest, 0) <= 0) break;
    }
    ::close(s);
  }
  void Serve(int s) {
    SocketOwner owner;
    owner.fd = s;
    auto engine = std::make_unique<TLSEngine>();
    engine->Reset(&owner, 0);
    engine->CopyConfiguration(listening);
    if (engine->StartHandshake()) return;
    uint8_t buffer[16384];
    bool counted = false;
    while (!acceptor_.Stopping()) {
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (engine->ReceiveData(buffer, static_cast<int32_t>(n))) break;
      if (!counted && owner.completions) {
        counted = true;
        ++completed;
        if (engine->resumed) ++resumed;
        keyExchangeSize = engine->negotiated.keyExchangeSize;
        if (owner.authentications) ++authenticated;
      }
      // Early data is answered once the handshake is done.
      if (!owner.delivered.empty() && owner.completions) {
        received += static_cast<int>(owner.delivered.size());
        std::string answer = "pong: " + std::string(owner.delivered.begin(), owner.delivered.end());
        owner.delivered.clear();
        int32_t sent = 0;
        engine->SendApplicationData(reinterpret_cast<const uint8_t*>(answer.data()),
                                    static_cast<int32_t>(answer.size()), sent);
        engine->OnDisconnect(0, false);
        break;
      }
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& f : owner.failures) failures_ += "server: " + f + "\n";
  }

  std::mutex lock_;
  std::string failures_;
  // Last, so that its thread has ended before the members it serves with go.
  test::tls::LoopbackAcceptor acceptor_{8};
};

// s_client's whole output, also when it fails.
std::string Client(int port, const std::string& options) {
  const bool named = options.find("-servername") != std::string::npos;
  return test::tls::PeerOutput(
      "(printf 'ping\\n' | timeout 30 openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
      (named ? "" : " -servername localhost") + " -ign_eof " + options + " 2>&1; true)");
}

TEST(TLSServerOpenSSL, VersionsAndSuites) {
  const struct {
    const char* certificate;
    int32_t protocols;
    const char* options;
    const char* protocol;
    const char* cipher;
  } cases[] = {
      {"rsa", kTLS12, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", "TLSv1.2",
       "ECDHE-RSA-AES128-GCM-SHA256"},
      {"rsa", kTLS12, "-tls1_2 -cipher ECDHE-RSA-AES256-GCM-SHA384", "TLSv1.2",
       "ECDHE-RSA-AES256-GCM-SHA384"},
      {"rsa", kTLS12, "-tls1_2 -cipher AES256-SHA256", "TLSv1.2", "AES256-SHA256"},
      {"rsa", kTLS12, "-tls1_2 -cipher DHE-RSA-AES128-GCM-SHA256", "TLSv1.2",
       "DHE-RSA-AES128-GCM-SHA256"},
      {"ec", kTLS12, "-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", "TLSv1.2",
       "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"ec", kTLS12, "-tls1_2 -cipher ECDHE-ECDSA-AES256-SHA -groups P-384:P-256", "TLSv1.2",
       "ECDHE-ECDSA-AES256-SHA"},
      {"rsa", kTLS11, "-tls1_1 -cipher 'ECDHE-RSA-AES128-SHA:@SECLEVEL=0'", "TLSv1.1",
       "ECDHE-RSA-AES128-SHA"},
      {"rsa", kTLS10, "-tls1 -cipher 'AES128-SHA:@SECLEVEL=0'", "TLSv1", "AES128-SHA"},
      {"ec", kTLS10, "-tls1 -cipher 'ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0'", "TLSv1",
       "ECDHE-ECDSA-AES128-SHA"},
      // A TLS 1.3-capable client against a TLS 1.2 server.
      {"rsa", kTLS12 | kTLS11, "", "TLSv1.2", "ECDHE-RSA-AES256-GCM-SHA384"},
      {"ec", kTLS12, "", "TLSv1.2", "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"rsa", kTLS12, "-cipher AES128-GCM-SHA256", "TLSv1.2", "AES128-GCM-SHA256"},
      {"rsa", kTLS11, "-cipher 'ECDHE-RSA-AES128-SHA:@SECLEVEL=0'", "TLSv1.1",
       "ECDHE-RSA-AES128-SHA"},
      // TLS 1.3: each suite, RSA-PSS and ECDSA, several groups.
      {"rsa", 0xFFFF, "-tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256", "TLSv1.3",
       "TLS_AES_128_GCM_SHA256"},
      {"rsa", 0xFFFF, "-tls1_3 -ciphersuites TLS_AES_256_GCM_SHA384 -groups P-384", "TLSv1.3",
       "TLS_AES_256_GCM_SHA384"},
      {"ec", 0xFFFF, "-tls1_3 -ciphersuites TLS_CHACHA20_POLY1305_SHA256 -groups X448", "TLSv1.3",
       "TLS_CHACHA20_POLY1305_SHA256"},
      {"ec384", 0xFFFF, "-groups ffdhe2048", "TLSv1.3", "TLS_AES_256_GCM_SHA384"},
      {"ec", 0xFFFF, "-groups X25519", "TLSv1.3", "TLS_AES_256_GCM_SHA384"},
      // Ed25519 and Ed448 sign the parameters (TLS 1.2) and the CertificateVerify (TLS 1.3)
      // unhashed.
      {"ed25519", kTLS12, "-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256", "TLSv1.2",
       "ECDHE-ECDSA-AES128-GCM-SHA256"},
      {"ed25519", 0xFFFF, "-tls1_3", "TLSv1.3", "TLS_AES_256_GCM_SHA384"},
      {"ed448", kTLS12, "-tls1_2 -sigalgs ed448 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", "TLSv1.2",
       "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"ed448", 0xFFFF, "-tls1_3 -sigalgs ed448:ed25519 -ciphersuites TLS_CHACHA20_POLY1305_SHA256",
       "TLSv1.3", "TLS_CHACHA20_POLY1305_SHA256"},
      {"ec521", kTLS12, "-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", "TLSv1.2",
       "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"ec521", 0xFFFF, "-tls1_3 -sigalgs ecdsa_secp521r1_sha512", "TLSv1.3",
       "TLS_AES_256_GCM_SHA384"},
      {"ec384", kTLS11, "-tls1_1 -cipher 'ECDHE-ECDSA-AES256-SHA:@SECLEVEL=0'", "TLSv1.1",
       "ECDHE-ECDSA-AES256-SHA"},
      {"rsa", 0xFFFF, "-sigalgs rsa_pss_rsae_sha512 -groups P-521", "TLSv1.3",
       "TLS_AES_256_GCM_SHA384"},
      // TLS 1.2 signs the key exchange with a pair the client lists, also when that is not the
      // pair of the suite's PRF hash.
      {"rsa", kTLS12, "-tls1_2 -sigalgs RSA+SHA512 -cipher ECDHE-RSA-AES128-GCM-SHA256", "TLSv1.2",
       "ECDHE-RSA-AES128-GCM-SHA256"},
      {"rsa", kTLS12, "-tls1_2 -sigalgs RSA-PSS+SHA384 -cipher ECDHE-RSA-AES128-GCM-SHA256",
       "TLSv1.2", "ECDHE-RSA-AES128-GCM-SHA256"},
      {"rsa", kTLS12, "-tls1_2 -sigalgs RSA+SHA384 -cipher DHE-RSA-AES128-GCM-SHA256", "TLSv1.2",
       "DHE-RSA-AES128-GCM-SHA256"},
      {"ec", kTLS12, "-tls1_2 -sigalgs ECDSA+SHA512 -cipher ECDHE-ECDSA-AES256-GCM-SHA384",
       "TLSv1.2", "ECDHE-ECDSA-AES256-GCM-SHA384"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EngineServer server(c.protocols);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/" + c.certificate);
    server.Start();
    const std::string out = Client(server.port, c.options);
    // Without a session to print, the summary line names the version.
    EXPECT_TRUE(out.find(std::string("Protocol  : ") + c.protocol + "\n") != std::string::npos ||
                out.find(std::string("New, ") + c.protocol + ", Cipher is ") != std::string::npos)
        << out;
    EXPECT_NE(std::string::npos, out.find(std::string("Cipher is ") + c.cipher + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
    EXPECT_EQ(1, server.completed.load());
  }
}

// DHE under TLS 1.2 with the server's preferred group size for a client without finite-field
// groups: the 1024-bit group (which s_client takes only below its default security level) and
// the 2048- and 3072-bit ones; a client that lists ffdhe groups gets one of them, the one of the
// preferred size when listed.
TEST(TLSServerOpenSSL, DHEGroupSizes) {
  const struct {
    int32_t preferred;
    const char* options;
    int32_t bits;
  } cases[] = {
      {1024, "-tls1_2 -cipher 'DHE-RSA-AES128-GCM-SHA256:@SECLEVEL=1'", 1024},
      {2048, "-tls1_2 -cipher DHE-RSA-AES128-GCM-SHA256", 2048},
      {3072, "-tls1_2 -cipher DHE-RSA-AES256-GCM-SHA384", 3072},
      // s_client lists finite-field groups only when it may speak TLS 1.3 (the server keeps
      // to TLS 1.2).
      {2048, "-groups ffdhe3072 -cipher DHE-RSA-AES128-GCM-SHA256", 3072},
      {3072, "-groups ffdhe2048:ffdhe3072 -cipher DHE-RSA-AES128-GCM-SHA256", 3072},
      {1024, "-groups ffdhe4096:ffdhe2048 -cipher DHE-RSA-AES128-GCM-SHA256", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EngineServer server(kTLS12);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.listening.preferredDHBits = c.preferred;
    server.Start();
    const std::string out = Client(server.port, c.options);
    EXPECT_NE(std::string::npos,
              out.find("Server Temp Key: DH, " + std::to_string(c.bits) + " bits"))
        << out << server.Failures();
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
    EXPECT_EQ(1, server.completed.load());
    EXPECT_EQ(c.bits, server.keyExchangeSize.load());
  }
}

// The key-exchange strength the server reports to s_client: the own key's modulus for RSA, the
// group of an ECDHE or TLS 1.3 exchange (an EC field in whole bytes).
TEST(TLSServerOpenSSL, KeyExchangeStrength) {
  const struct {
    const char* certificate;
    int32_t protocols;
    const char* options;
    int32_t strength;
  } cases[] = {
      {"rsa", kTLS12, "-tls1_2 -cipher AES128-GCM-SHA256", 2048},
      {"rsa2040", kTLS12, "-tls1_2 -cipher AES256-SHA256", 2040},
      {"rsa2040", kTLS10, "-tls1 -cipher 'AES128-SHA:@SECLEVEL=0'", 2040},
      {"rsa", kTLS12, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256 -groups P-521", 528},
      {"rsa", kTLS12, "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256 -groups P-384", 384},
      {"rsa", 0xFFFF, "-tls1_3 -groups P-521", 528},
      {"rsa", 0xFFFF, "-tls1_3 -groups X448", 448},
      {"rsa", 0xFFFF, "-tls1_3 -groups X25519", 256},
      {"rsa", 0xFFFF, "-tls1_3 -groups ffdhe3072", 3072},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EngineServer server(c.protocols);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/" + c.certificate);
    server.Start();
    const std::string out = Client(server.port, c.options);
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
    EXPECT_EQ(1, server.completed.load());
    EXPECT_EQ(c.strength, server.keyExchangeSize.load());
  }
}

// -reconnect: five more connections, each resumed from the cache the accepted engines share.
TEST(TLSServerOpenSSL, ReconnectResumesAcrossConnections) {
  for (const char* cipher : {"ECDHE-RSA-AES128-GCM-SHA256", "AES128-SHA"}) {
    SCOPED_TRACE(cipher);
    EngineServer server(kTLS12);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.Start();
    const std::string out =
        Client(server.port, std::string("-tls1_2 -reconnect -cipher ") + cipher);
    size_t reused = 0;
    for (size_t at = out.find("Reused, "); at != std::string::npos;
         at = out.find("Reused, ", at + 1)) {
      ++reused;
    }
    EXPECT_EQ(5u, reused) << out;
    EXPECT_EQ(5, server.resumed.load());
    EXPECT_EQ(6, server.completed.load());
  }
}

// Commands on s_client's input a second apart: 'k' and 'K' send a TLS 1.3 KeyUpdate (the
// second asks for ours), 'R' renegotiates a TLS 1.2 connection; the data after it must still
// be read and answered.
TEST(TLSServerOpenSSL, KeyUpdateAndRenegotiation) {
  const struct {
    const char* options;
    const char* command;
  } cases[] = {{"-tls1_3", "k"}, {"-tls1_3", "K"}, {"-tls1_2", "R"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.command);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.Start();
    const std::string out = test::tls::PeerOutput(
        std::string("((sleep 1; printf '") + c.command +
        "\\n'; sleep 1; printf 'ping\\n'; sleep 1) | timeout 30 openssl s_client -connect "
        "127.0.0.1:" +
        std::to_string(server.port) + " -servername localhost " + c.options + " 2>&1; true)");
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
  }
}

// A client whose only share is for a group the server does not take gets a HelloRetryRequest
// and completes with the group asked for.
TEST(TLSServerOpenSSL, HelloRetryRequest) {
  EngineServer server(0xFFFF);
  test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
  server.listening.supportedGroups13.AssignCStr("ecdhe_secp384r1,ecdhe_secp256r1");
  server.Start();
  const std::string out = Client(server.port, "-tls1_3 -groups X25519:P-256:P-384");
  EXPECT_NE(std::string::npos, out.find("New, TLSv1.3, Cipher is")) << out;
  EXPECT_NE(std::string::npos, out.find("Server Temp Key: ECDH, prime256v1")) << out;
  EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
}

// TLS 1.3 tickets: the next connection resumes with one; saved and offered under another
// server name it is passed over for a full handshake.
TEST(TLSServerOpenSSL, TicketsResumeUnderTheirServerName) {
  EngineServer server(0xFFFF);
  test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
  server.Start();
  const std::string dir = test::PeerTempDir("tls-server-tickets");
  const std::string file = "'" + test::PeerPath(dir) + "/session.pem'";
  std::string out = Client(server.port, "-tls1_3 -sess_out " + file);
  EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
  out = Client(server.port, "-tls1_3 -sess_in " + file);
  EXPECT_NE(std::string::npos, out.find("Reused, TLSv1.3")) << out;
  EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
  EXPECT_EQ(1, server.resumed.load());
  out = Client(server.port, "-tls1_3 -sess_in " + file + " -servername other.example");
  EXPECT_NE(std::string::npos, out.find("New, TLSv1.3")) << out;
  EXPECT_EQ(1, server.resumed.load());
}

// A ticket offered again after a HelloRetryRequest: the binder covers the message_hash and the
// HelloRetryRequest before the second ClientHello.
TEST(TLSServerOpenSSL, TicketAfterHelloRetryRequest) {
  EngineServer server(0xFFFF);
  test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
  server.listening.supportedGroups13.AssignCStr("ecdhe_secp256r1");
  server.Start();
  const std::string dir = test::PeerTempDir("tls-server-hrr-ticket");
  const std::string file = "'" + test::PeerPath(dir) + "/session.pem'";
  std::string out = Client(server.port, "-tls1_3 -groups X25519:P-256 -sess_out " + file);
  ASSERT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
  out = Client(server.port, "-tls1_3 -groups X25519:P-256 -sess_in " + file);
  EXPECT_NE(std::string::npos, out.find("Reused, TLSv1.3")) << out << server.Failures();
  EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
  EXPECT_EQ(1, server.resumed.load());
}

// 0-RTT: with a limit set, a ticket's next connection sends its data early and has it taken;
// a ticket issued without one allows no early data.
TEST(TLSServerOpenSSL, EarlyData) {
  for (const uint32_t limit : {16384u, 0u}) {
    SCOPED_TRACE(limit);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.listening.maxEarlyDataSize = limit;
    server.Start();
    const std::string dir = test::PeerTempDir("tls-server-early");
    const std::string session = "'" + test::PeerPath(dir) + "/session.pem'";
    const std::string early = "'" + test::PeerPath(dir) + "/early.txt'";
    test::RunPeerCommand("printf 'early ping\\n' > " + early);
    std::string out = Client(server.port, "-tls1_3 -sess_out " + session);
    ASSERT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
    out = Client(server.port, "-tls1_3 -sess_in " + session + " -early_data " + early);
    EXPECT_NE(std::string::npos, out.find("Reused, TLSv1.3")) << out << server.Failures();
    if (limit) {
      EXPECT_NE(std::string::npos, out.find("Early data was accepted")) << out;
      EXPECT_NE(std::string::npos, out.find("pong: early ping")) << out << server.Failures();
    } else {
      EXPECT_NE(std::string::npos, out.find("Early data was not sent")) << out;
    }
  }
}

// Early data the server does not take is passed over and the handshake goes on: a server that
// allows none now, a HelloRetryRequest (the data then comes before the second ClientHello), and
// a ticket offered under another name (a full handshake under keys the data was not sealed with).
TEST(TLSServerOpenSSL, RejectedEarlyDataIsSkipped) {
  EngineServer issuing(0xFFFF);
  test::tls::LoadOwnCertificate(issuing.listening, TheServerFiles().dir + "/rsa");
  issuing.listening.maxEarlyDataSize = 16384;
  issuing.Start();
  const std::string dir = test::PeerTempDir("tls-server-early-skip");
  const std::string session = "'" + test::PeerPath(dir) + "/session.pem'";
  const std::string early = "'" + test::PeerPath(dir) + "/early.txt'";
  test::RunPeerCommand("head -c 12000 /dev/zero | tr '\\0' e > " + early);
  std::string out = Client(issuing.port, "-tls1_3 -groups X25519:P-256 -sess_out " + session);
  ASSERT_NE(std::string::npos, out.find("pong: ping")) << out << issuing.Failures();
  const struct {
    const char* name;
    uint32_t limit;
    const char* groups;
    const char* options;
    const char* handshake;
  } cases[] = {
      {"early data off", 0, nullptr, "", "Reused, TLSv1.3"},
      {"HelloRetryRequest", 16384, "ecdhe_secp256r1", "", "Reused, TLSv1.3"},
      {"another name", 16384, nullptr, " -servername other.example", "New, TLSv1.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.listening.maxEarlyDataSize = c.limit;
    if (c.groups) server.listening.supportedGroups13.AssignCStr(c.groups);
    server.Start();
    out = Client(server.port, std::string("-tls1_3 -groups X25519:P-256 -sess_in ") + session +
                                  " -early_data " + early + c.options);
    EXPECT_NE(std::string::npos, out.find("Early data was rejected")) << out << server.Failures();
    EXPECT_NE(std::string::npos, out.find(c.handshake)) << out << server.Failures();
    EXPECT_NE(std::string::npos, out.find("pong: ping\n")) << out << server.Failures();
    EXPECT_EQ(std::string::npos, out.find("pong: eee")) << out;
    EXPECT_EQ(1, server.completed.load());
  }
}

// Client certificates: s_client's RSA certificate is read, checked by the owner and proved by
// its CertificateVerify under TLS 1.2 and TLS 1.0.
TEST(TLSServerOpenSSL, ClientCertificate) {
  const std::string dir = TheServerFiles().dir;
  // Under TLS 1.2 ECDSA and EdDSA certificates too: the CertificateRequest names ecdsa_sign and
  // their pairs, and s_client signs with the pair it picks from that list.
  const struct {
    const char* version;
    const char* key;
  } accepted[] = {{"-tls1_3", "client"},
                  {"-tls1_2", "client"},
                  {"-tls1 -cipher 'DEFAULT:@SECLEVEL=0'", "client"},
                  {"-tls1_2", "ec"},
                  {"-tls1_2", "ec384"},
                  {"-tls1_2", "ed25519"},
                  {"-tls1_2 -client_sigalgs RSA+SHA512", "client"}};
  for (const auto& c : accepted) {
    SCOPED_TRACE(std::string(c.version) + " " + c.key);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, dir + "/rsa");
    server.listening.requireClientCertificate = 1;
    server.Start();
    const std::string out =
        Client(server.port, std::string(c.version) + " -cert '" + dir + "/" + c.key +
                                ".pem' -key '" + dir + "/" + c.key + ".key'");
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
    EXPECT_EQ(1, server.authenticated.load());
  }
  // Without one the handshake fails, and the client reads the server's alert (under TLS 1.3
  // it comes after the server's Finished, under the server's application key).
  const struct {
    const char* version;
    const char* alert;
  } refusals[] = {{"-tls1_3", "alert certificate required"},
                  {"-tls1_2", "alert handshake failure"}};
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.version);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, dir + "/rsa");
    server.listening.requireClientCertificate = 1;
    server.Start();
    const std::string out = Client(server.port, c.version);
    EXPECT_EQ(std::string::npos, out.find("pong: ping")) << out;
    EXPECT_NE(std::string::npos, out.find(c.alert)) << out;
    EXPECT_EQ(0, server.completed.load());
  }
}

// A client certificate of 24 KB, larger than a record, from s_client cutting its records at
// 512 bytes: under TLS 1.3 the server joins the pieces of the protected Certificate.
TEST(TLSServerOpenSSL, ClientCertificateLargerThanARecord) {
  const std::string dir = TheServerFiles().dir;
  const std::string big = test::PeerPath(dir) + "/bigclient";
  ASSERT_EQ(0, test::RunPeerCommand(
                   "openssl req -x509 -nodes -days 2 -subj /CN=client -newkey rsa:2048 -addext "
                   "extendedKeyUsage=clientAuth -addext nsComment=$(head -c 24000 /dev/zero | "
                   "tr '\\0' x) -keyout '" +
                   big + ".key' -out '" + big + ".pem'"));
  for (const char* version : {"-tls1_3", "-tls1_2"}) {
    SCOPED_TRACE(version);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, dir + "/rsa");
    server.listening.requireClientCertificate = 1;
    server.Start();
    const std::string out =
        Client(server.port, std::string(version) + " -max_send_frag 512 -cert '" + big +
                                ".pem' -key '" + big + ".key'");
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
    EXPECT_EQ(1, server.authenticated.load());
  }
}

// The client's EdDSA certificate under TLS 1.3 (our CertificateRequest lists ed25519 and ed448;
// s_client signs with ed448 only when its own list names it).
TEST(TLSServerOpenSSL, EdDSAClientCertificate) {
  const std::string dir = TheServerFiles().dir;
  for (const char* key : {"ed25519", "ed448"}) {
    SCOPED_TRACE(key);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, dir + "/rsa");
    server.listening.requireClientCertificate = 1;
    server.Start();
    const std::string out = Client(
        server.port, std::string("-tls1_3 -sigalgs ") + key + ":rsa_pss_rsae_sha256 -cert '" + dir +
                         "/" + key + ".pem' -key '" + dir + "/" + key + ".key'");
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out << server.Failures();
    EXPECT_EQ(1, server.authenticated.load());
  }
}

// s_client leaves ed448 out of its signature_algorithms unless told to list it: with only an
// Ed448 certificate the server has no signature the client takes and refuses the handshake
// with a handshake_failure alert, under TLS 1.2 as under TLS 1.3.
TEST(TLSServerOpenSSL, Ed448CertificateRefusesClientsWithoutIt) {
  for (const char* options :
       {"-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384", "-tls1_3", "-sigalgs ed25519"}) {
    SCOPED_TRACE(options);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/ed448");
    server.Start();
    const std::string out = Client(server.port, options);
    EXPECT_EQ(std::string::npos, out.find("pong: ping")) << out;
    EXPECT_NE(std::string::npos, out.find("alert handshake failure")) << out;
    EXPECT_EQ(std::string::npos, out.find("wrong signature type")) << out;
    EXPECT_EQ(0, server.completed.load());
  }
}

// gnutls-cli (its finite-field groups and DHE are off in the system's priorities; s_client
// covers them): each version and key exchange, and resumption (-r: a second connection with the
// first one's session) by id under TLS 1.2 and by ticket under TLS 1.3.
TEST(TLSServerOpenSSL, GnuTLSClient) {
  const struct {
    const char* priority;
    bool resume;
    const char* description;
  } cases[] = {
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3", false, "(TLS1.3-X.509)-(ECDHE-SECP256R1)-(RSA-PSS-RSAE"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3:-GROUP-ALL:+GROUP-X25519", false,
       "(TLS1.3-X.509)-(ECDHE-X25519)"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2", false, "(TLS1.2-X.509)-(ECDHE-SECP256R1)-(RSA-SHA384)"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+RSA", false, "(TLS1.2-X.509)-(RSA)"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2", true, "(TLS1.2-X.509)"},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3", true, "(TLS1.3-X.509)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    EngineServer server(0xFFFF);
    test::tls::LoadOwnCertificate(server.listening, TheServerFiles().dir + "/rsa");
    server.Start();
    const std::string out = test::tls::PeerOutput(
        "((printf 'ping\\n'; sleep 1) | timeout 30 gnutls-cli --insecure --sni-hostname localhost "
        "--port " +
        std::to_string(server.port) + " --priority '" + c.priority + "'" + (c.resume ? " -r" : "") +
        " 127.0.0.1 2>&1; true)");
    EXPECT_NE(std::string::npos, out.find(c.description)) << out << server.Failures();
    EXPECT_NE(std::string::npos, out.find("pong: ping")) << out;
    if (c.resume) {
      EXPECT_NE(std::string::npos, out.find("This is a resumed session")) << out;
      EXPECT_EQ(1, server.resumed.load());
    }
  }
}

}  // namespace
}  // namespace tavrel
#endif
