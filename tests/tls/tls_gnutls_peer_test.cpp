// The TLS 1.2 client against gnutls-serv on loopback: client certificates (RSA and P-256, from
// a PEM text and a PFX) that a server requiring and verifying them accepts, and a HelloRequest
// from a server that did not confirm secure renegotiation. POSIX only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>

#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Client;
using test::tls::Files;
using test::tls::OpenSSLServer;

constexpr int32_t kTLS12 = 0x0C00;
const char kTLS12Only[] = "NORMAL:-VERS-ALL:+VERS-TLS1.2";

std::string LastFailure(const Client& client) {
  return client.owner.failures.empty() ? std::string() : client.owner.failures.back();
}

// gnutls-serv with the RSA certificate of the generated files and the given options.
std::string GnuTLSOptions(const std::string& priority, const std::string& extra) {
  const std::string dir = Files().dir;
  return "--priority '" + priority + "' --x509certfile '" + dir + "/rsa.pem' --x509keyfile '" +
         dir + "/rsa.key' " + extra;
}

TEST(TLSGnuTLSPeer, ClientCertificatesPassARequiringServer) {
  const std::string dir = Files().dir;
  ASSERT_EQ(0, test::RunPeerCommand(
                   "cd '" + dir +
                   "' && for k in rsa ec; do openssl pkcs12 -export -in $k.pem -inkey $k.key "
                   "-passout pass:pw -out $k-client.pfx && cat $k.pem $k.key > $k-client.pem; "
                   "done"));
  const struct {
    const char* key;
    const char* store;
    int32_t storeType;
    const char* password;
    const char* algorithm;  // as the server's page names the client's key
  } cases[] = {
      {"rsa", "rsa-client.pem", 6, "", "Subject Public Key Algorithm: RSA"},
      {"rsa", "rsa-client.pfx", 2, "pw", "Subject Public Key Algorithm: RSA"},
      {"ec", "ec-client.pem", 6, "", "Subject Public Key Algorithm: EC"},
      {"ec", "ec-client.pfx", 2, "pw", "Subject Public Key Algorithm: EC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    OpenSSLServer server(GnuTLSOptions(kTLS12Only, "--http --require-client-cert "
                                                   "--verify-client-cert --x509cafile '" +
                                                       dir + "/" + c.key + ".pem'"),
                         false, "", "gnutls-serv -p ");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    const std::string store = dir + "/" + c.store;
    ASSERT_EQ(0, client.engine.SetOwnCertificate(store.data(), static_cast<int32_t>(store.size()),
                                                 c.storeType, c.password, "*"))
        << client.engine.lastFailureText.CStr();
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("TLS1.2")) << page;
    EXPECT_NE(std::string::npos, page.find(c.algorithm)) << page;
  }
  // Without a certificate, and with one the server does not trust, the server refuses.
  for (const char* store : {"", "ec-client.pem"}) {
    SCOPED_TRACE(*store ? "untrusted certificate" : "no certificate");
    OpenSSLServer server(GnuTLSOptions(kTLS12Only, "--http --require-client-cert "
                                                   "--verify-client-cert --x509cafile '" +
                                                       dir + "/rsa.pem'"),
                         false, "", "gnutls-serv -p ");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    if (*store) {
      const std::string path = dir + "/" + store;
      ASSERT_EQ(0, client.engine.SetOwnCertificate(path.data(), static_cast<int32_t>(path.size()),
                                                   6, "", "*"));
    }
    const int rc = client.Handshake();
    EXPECT_TRUE(rc != 0 || client.Get().empty()) << rc;
  }
}

// gnutls-serv's echo mode asks for a new handshake when it reads "**REHANDSHAKE**": with secure
// renegotiation confirmed the engine renegotiates; without it (%DISABLE_SAFE_RENEGOTIATION) it
// answers the HelloRequest with the warning alert no_renegotiation (100) and keeps the session.
TEST(TLSGnuTLSPeer, HelloRequestWithAndWithoutSecureRenegotiation) {
  for (const bool safe : {true, false}) {
    SCOPED_TRACE(safe ? "secure renegotiation" : "%DISABLE_SAFE_RENEGOTIATION");
    const std::string priority =
        std::string(kTLS12Only) + (safe ? "" : ":%DISABLE_SAFE_RENEGOTIATION");
    // The server's output goes to a file of the test (the comment drops the fixture's own
    // redirection).
    const std::string logFile = Files().dir + (safe ? "/reneg-safe.log" : "/reneg-unsafe.log");
    OpenSSLServer server(GnuTLSOptions(priority, "--echo >'" + logFile + "' 2>&1 #"), false, "",
                         "gnutls-serv -p ");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    ASSERT_EQ(0, client.Handshake()) << LastFailure(client);
    EXPECT_EQ(safe ? 1 : 0, client.engine.peerSecureRenegotiation);
    const char request[] = "**REHANDSHAKE**\n";
    int32_t sent = 0;
    ASSERT_EQ(0, client.engine.SendApplicationData(reinterpret_cast<const uint8_t*>(request),
                                                   sizeof request - 1, sent));
    const auto refused = [&] {
      for (const std::string& line : client.owner.statuses) {
        if (line == "Renegotiate is disabled. Send NO_RENEGOTIATION alert message.") return true;
      }
      return false;
    };
    if (safe) {
      EXPECT_EQ(0, client.Pump([&] { return client.owner.completions == 2; })) << LastFailure(client);
      EXPECT_FALSE(refused());
    } else {
      EXPECT_EQ(0, client.Pump(refused)) << LastFailure(client);
      EXPECT_EQ(1, client.owner.completions);
    }
    // With renegotiation the session still carries data (the server echoes a line); without,
    // gnutls-serv reports the warning alert and ends the connection.
    if (safe) {
      const char line[] = "after\n";
      client.owner.delivered.clear();
      ASSERT_EQ(0, client.engine.SendApplicationData(reinterpret_cast<const uint8_t*>(line),
                                                     sizeof line - 1, sent));
      EXPECT_EQ(0, client.Pump([&] {
        return std::string(client.owner.delivered.begin(), client.owner.delivered.end())
                   .find("after") != std::string::npos;
      }));
    } else {
      client.Pump([] { return false; });
      const std::string log = test::tls::ReadText(logFile);
      EXPECT_NE(std::string::npos, log.find("A TLS warning alert has been received")) << log;
    }
  }
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32
