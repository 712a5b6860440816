// The engine's TLS 1.3 client against openssl s_server on loopback: every suite, the groups
// the server has (a HelloRetryRequest when it takes none of our shares), certificate kinds and
// schemes, client certificates, ticket resumption, KeyUpdate in both directions and the
// key-log lines.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <sstream>
#include <string>

#include "support/sleep_at_least.h"
#include "tls/cipher_suite_lists.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Client;
using test::tls::Files;
using test::tls::LoadClientCertificate;
using test::tls::OpenSSLServer;
using test::tls::ReadText;

constexpr int32_t kTLS12 = 0x0C00, kTLS13 = 0x3000;

std::string LastFailure(const Client& client) {
  return client.owner.failures.empty() ? std::string() : client.owner.failures.back();
}

std::string Certificate(const std::string& name) {
  const std::string dir = Files().dir;
  return " -cert '" + dir + "/" + name + ".pem' -key '" + dir + "/" + name + ".key'";
}

TEST(TLS13ClientHandshake, SuitesAndGroupsWithOpenSSLServer) {
  const struct {
    const char* opensslSuite;
    uint32_t suite;
    const char* groups;
    bool retry;
    int32_t protocols;
  } cases[] = {
      {"TLS_AES_128_GCM_SHA256", 0x1301, "X25519", false, kTLS13},
      {"TLS_AES_256_GCM_SHA384", 0x1302, "P-256", false, kTLS13 | kTLS12},
      {"TLS_CHACHA20_POLY1305_SHA256", 0x1303, "P-384", false, kTLS13},
      {"TLS_AES_128_GCM_SHA256", 0x1301, "ffdhe2048", false, kTLS13},
      {"TLS_AES_256_GCM_SHA384", 0x1302, "X448", true, kTLS13},
      {"TLS_AES_128_GCM_SHA256", 0x1301, "P-521", true, kTLS13 | kTLS12},
      {"TLS_CHACHA20_POLY1305_SHA256", 0x1303, "ffdhe4096", true, kTLS13},
      {"TLS_AES_128_GCM_SHA256", 0x1301, "ffdhe6144", true, kTLS13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.opensslSuite) + " " + c.groups);
    OpenSSLServer server(std::string("-tls1_3 -ciphersuites ") + c.opensslSuite + " -groups " +
                         c.groups + Certificate("rsa") + " -www -naccept 1");
    Client client(server.Connect(), c.protocols, c.suite);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_EQ(10, client.engine.handshakeState);
    EXPECT_EQ(1, client.engine.tls13);
    EXPECT_EQ(c.retry ? 1 : 0, client.engine.helloRetryRequested);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("Protocol  : TLSv1.3\n")) << page;
    EXPECT_NE(std::string::npos, page.find(std::string("Cipher    : ") + c.opensslSuite + "\n"))
        << page;
  }
}

// Each certificate kind with each scheme s_server may sign with, chosen by -sigalgs.
TEST(TLS13ClientHandshake, ServerSignatureSchemes) {
  const std::string dir = Files().dir;
  const struct {
    const char* certificate;
    const char* sigalgs;
    const char* remote;
  } cases[] = {
      {"rsa", "rsa_pss_rsae_sha256", "rsa_pss_sha256"},
      {"rsa", "rsa_pss_rsae_sha384", "rsa_pss_sha384"},
      {"rsa", "rsa_pss_rsae_sha512", "rsa_pss_sha512"},
      {"ec", "ecdsa_secp256r1_sha256", "ecdsa_secp256r1_sha256"},
      {"ec384", "ecdsa_secp384r1_sha384", "ecdsa_secp384r1_sha384"},
      {"ed25519", "ed25519", "ed25519"},
      {"ed448", "ed448", "ed448"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sigalgs);
    OpenSSLServer server(std::string("-tls1_3 -sigalgs ") + c.sigalgs + Certificate(c.certificate) +
                         " -www -naccept 1");
    Client client(server.Connect(), kTLS13, 0);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_STREQ(c.remote, client.engine.remoteSignatureScheme.CStr());
    EXPECT_NE(std::string::npos, client.Get().find("Protocol  : TLSv1.3\n"));
  }
}

// A server demanding a certificate gets ours (RSA-PSS, ECDSA on each curve, EdDSA) and accepts
// its signature. openssl leaves ed448 out of its CertificateRequest unless told to list it.
TEST(TLS13ClientHandshake, SendsClientCertificate) {
  const std::string dir = Files().dir;
  for (const char* key : {"rsa", "ec", "ec384", "ec521", "ed25519", "ed448"}) {
    SCOPED_TRACE(key);
    const std::string sigalgs =
        std::string(key) == "ed448" ? " -client_sigalgs ed448:rsa_pss_rsae_sha256" : "";
    OpenSSLServer server(std::string("-tls1_3") + Certificate("rsa") + sigalgs +
                         " -Verify 1 -CAfile '" + dir + "/" + key +
                         ".pem' -verify_return_error -www -naccept 1");
    Client client(server.Connect(), kTLS13, 0);
    LoadClientCertificate(client.engine, dir + "/" + key);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_EQ(1, client.engine.certificateRequested);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("Client certificate")) << page;
    EXPECT_EQ(std::string::npos, page.find("no client certificate available")) << page;
  }
}

// Without a certificate of our own the client answers the request with an empty Certificate,
// which a server that insists on one refuses.
TEST(TLS13ClientHandshake, RequestedCertificateMissing) {
  const std::string dir = Files().dir;
  OpenSSLServer server("-tls1_3" + Certificate("rsa") +
                       " -Verify 1 -verify_return_error -www "
                       "-naccept 1");
  Client client(server.Connect(), kTLS13, 0);
  const int rc = client.Handshake();
  // The server's alert comes after our Finished: the handshake completed on our side or the
  // alert ended it.
  if (rc == 0) {
    const std::string page = client.Get();
    EXPECT_EQ(std::string::npos, page.find("Protocol  : TLSv1.3")) << page;
  }
  EXPECT_EQ(1, client.engine.certificateRequested);
  EXPECT_EQ(0u, LastFailure(client).find("286 Received fatal alert: ")) << LastFailure(client);
}

// Tickets of the first connection let the second resume by PSK; under another host name the
// ticket is not offered.
TEST(TLS13ClientHandshake, ResumesWithTicket) {
  for (bool otherHost : {false, true}) {
    SCOPED_TRACE(otherHost ? "other host" : "same host");
    OpenSSLServer server("-tls1_3 -num_tickets 2" + Certificate("rsa") + " -www -naccept 2");
    Client first(server.Connect(), kTLS13, 0);
    ASSERT_EQ(0, first.Handshake()) << LastFailure(first);
    EXPECT_NE(std::string::npos, first.Get().find("New, "));
    EXPECT_TRUE(first.engine.session.HoldsTLS13Ticket());
    ASSERT_FALSE(first.engine.session.ticket.IsEmpty());
    Client second(server.Connect(), kTLS13, 0, &first.engine);
    if (otherHost) second.engine.serverName.AssignCStr("other");
    ASSERT_EQ(0, second.Handshake()) << LastFailure(second);
    EXPECT_EQ(otherHost ? 0 : 1, second.engine.pskAccepted);
    const std::string page = second.Get();
    EXPECT_NE(std::string::npos, page.find(otherHost ? "New, " : "Reused, ")) << page;
  }
}

// A PSK hello after a HelloRetryRequest carries a binder over the rewritten transcript.
TEST(TLS13ClientHandshake, ResumesAfterHelloRetryRequest) {
  OpenSSLServer server("-tls1_3 -groups P-521" + Certificate("ec") + " -www -naccept 2");
  Client first(server.Connect(), kTLS13, 0);
  ASSERT_EQ(0, first.Handshake()) << LastFailure(first);
  first.Get();
  Client second(server.Connect(), kTLS13, 0, &first.engine);
  ASSERT_EQ(0, second.Handshake()) << LastFailure(second);
  EXPECT_EQ(1, second.engine.helloRetryRequested);
  EXPECT_EQ(1, second.engine.pskAccepted);
  EXPECT_NE(std::string::npos, second.Get().find("Reused, "));
}

// 'k' on s_server's input sends a KeyUpdate, 'K' one that asks for ours: the client reads the
// next records under the new secret and answers the request; the lines that follow arrive.
TEST(TLS13ClientHandshake, KeyUpdatesFromServer) {
  OpenSSLServer server("-tls1_3" + Certificate("rsa") + " -naccept 1", true);
  Client client(server.Connect(), kTLS13, 0);
  ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
  const auto received = [&](const std::string& text) {
    return std::string(client.owner.delivered.begin(), client.owner.delivered.end()).find(text) !=
           std::string::npos;
  };
  server.Command("one\n");
  ASSERT_EQ(0, client.Pump([&] { return received("one\n"); }));
  const auto updates = [&] {
    int n = 0;
    for (const std::string& s : client.owner.statuses) n += s == "KeyUpdate message received";
    return n;
  };
  int round = 0;
  for (const char* command : {"k\n", "K\n", "k\n", "K\n"}) {
    SCOPED_TRACE(command);
    // s_server takes a command only as a read of its own: the next line goes once the update
    // it sends at once has come.
    server.Command(command);
    ASSERT_EQ(0, client.Pump([&] { return updates() == round + 1; })) << LastFailure(client);
    const std::string line = "after " + std::to_string(++round) + "\n";
    server.Command(line.c_str());
    ASSERT_EQ(0, client.Pump([&] { return received(line); })) << LastFailure(client);
    // Our data under the new write secret still reaches the server, which answers it.
    const char ping[] = "ping\n";
    int32_t sent = 0;
    ASSERT_EQ(0,
              client.engine.SendApplicationData(reinterpret_cast<const uint8_t*>(ping), 5, sent));
  }
  EXPECT_EQ(4, updates());
  // The client's own update asks for the server's, which precedes its next data.
  ASSERT_EQ(0, client.engine.SendKeyUpdate(true));
  tavrel::test::SleepAtLeast(std::chrono::milliseconds(300));
  server.Command("last\n");
  EXPECT_EQ(0, client.Pump([&] { return received("last\n"); })) << LastFailure(client);
  EXPECT_EQ(5, updates());
}

// Our key-log lines for a TLS 1.3 handshake are the ones s_server writes.
TEST(TLS13ClientHandshake, KeyLogLinesMatchServer) {
  const std::string dir = test::PeerTempDir("tls13-client-keylog");
  const std::string ours = dir + "/ours.txt", theirs = dir + "/theirs.txt";
  {
    OpenSSLServer server("-tls1_3 -groups P-384" + Certificate("rsa") +
                         " -www -naccept 1 "
                         "-keylogfile '" +
                         theirs + "'");
    Client client(server.Connect(), kTLS13, 0);
    client.engine.keyLogFile.AssignCStr(ours.c_str());
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    client.Get();
  }
  const std::string ourLog = ReadText(ours), theirLog = ReadText(theirs);
  std::istringstream lines(ourLog);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_NE(std::string::npos, theirLog.find(line + "\n")) << line << "\n" << theirLog;
  }
  EXPECT_EQ(5, count) << ourLog;
}

// s_server pads its records; the padding is removed before the content type.
TEST(TLS13ClientHandshake, PaddedRecords) {
  OpenSSLServer server("-tls1_3 -record_padding 512" + Certificate("rsa") + " -www -naccept 1");
  Client client(server.Connect(), kTLS13, 0);
  ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
  EXPECT_NE(std::string::npos, client.Get().find("Protocol  : TLSv1.3\n"));
}

// gnutls-serv with one suite and one group by its priority string: each TLS 1.3 suite, and
// groups it takes directly or only after a HelloRetryRequest (this gnutls build enables no
// finite-field group under TLS 1.3; s_server covers those).
TEST(TLS13ClientHandshake, SuitesAndGroupsWithGnuTLSServer) {
  const std::string dir = Files().dir;
  const struct {
    const char* cipher;
    uint32_t suite;
    const char* group;
    bool retry;
    const char* certificate;
  } cases[] = {
      {"AES-128-GCM", 0x1301, "X25519", false, "rsa"},
      {"AES-256-GCM", 0x1302, "SECP256R1", false, "ec"},
      {"CHACHA20-POLY1305", 0x1303, "SECP384R1", false, "rsa"},
      {"AES-128-GCM", 0x1301, "X448", true, "ed25519"},
      {"AES-256-GCM", 0x1302, "SECP521R1", true, "rsa"},
      {"CHACHA20-POLY1305", 0x1303, "X25519", false, "ed448"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cipher) + " " + c.group);
    const std::string priority = std::string("NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+") +
                                 c.cipher + ":-GROUP-ALL:+GROUP-" + c.group;
    OpenSSLServer server("--http --priority '" + priority + "' --x509certfile '" + dir + "/" +
                             c.certificate + ".pem' --x509keyfile '" + dir + "/" + c.certificate +
                             ".key'",
                         false, "", "gnutls-serv -p ");
    Client client(server.Connect(), kTLS13, c.suite);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_EQ(c.retry ? 1 : 0, client.engine.helloRetryRequested);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("TLS1.3")) << page;
    EXPECT_NE(std::string::npos, page.find(c.cipher)) << page;
  }
}

// Offering TLS 1.3 with older versions to a server that speaks only an older one gives a
// handshake of that version, for each kind of key exchange.
TEST(TLS13ClientHandshake, FallsBackToOlderServer) {
  constexpr int32_t kTLS11 = 0x0300;
  const struct {
    const char* options;
    const char* certificate;
    int32_t protocols;
    const char* protocol;
    const char* cipher;
  } cases[] = {
      {"-tls1_2", "rsa", kTLS13 | kTLS12, "TLSv1.2", "ECDHE-RSA-AES256-GCM-SHA384"},
      {"-tls1_2 -cipher AES128-GCM-SHA256", "rsa", kTLS13 | kTLS12, "TLSv1.2",
       "AES128-GCM-SHA256"},
      {"-tls1_2", "ec", kTLS13 | kTLS12 | kTLS11, "TLSv1.2", "ECDHE-ECDSA-AES256-GCM-SHA384"},
      {"-tls1_1 -cipher 'ECDHE-RSA-AES128-SHA:@SECLEVEL=0'", "rsa", kTLS13 | kTLS12 | kTLS11,
       "TLSv1.1", "ECDHE-RSA-AES128-SHA"},
      {"-tls1_1 -cipher 'ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0'", "ec", kTLS13 | kTLS12 | kTLS11,
       "TLSv1.1", "ECDHE-ECDSA-AES128-SHA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    OpenSSLServer server(std::string(c.options) + Certificate(c.certificate) +
                         " -www -naccept 1");
    Client client(server.Connect(), c.protocols, 0);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_EQ(0, client.engine.tls13);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find(std::string("Protocol  : ") + c.protocol + "\n"))
        << page;
    EXPECT_NE(std::string::npos, page.find(c.cipher)) << page;
  }
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32
