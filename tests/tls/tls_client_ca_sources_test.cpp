// The CA settings of a client engine against openssl s_server on loopback: CA sources trusted
// for the server's chain (files and texts, unreadable ones passed over), thumbprints that keep a
// certificate the server sent out of the chain, and the CA certificates that complete the chain
// of the own certificate for a server that trusts only the root.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <string>

#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Client;
using test::tls::Files;
using test::tls::OpenSSLServer;
using test::tls::PeerOutput;
using test::tls::ReadText;

constexpr int32_t kTLS12 = 0x0C00;
constexpr int kUntrusted = static_cast<int>(0x800B0109u);

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '-'))
    text.pop_back();
  return text;
}

// The SHA-256 of a PEM certificate's DER as openssl and sha256sum compute it.
std::string Thumbprint(const std::string& pemFile) {
  return Trimmed(PeerOutput("openssl x509 -in '" + pemFile + "' -outform DER | sha256sum"));
}

struct ChainCase {
  const char* name;
  std::string serverCACerts, caFilePaths, excluded;
  int status;
};

TEST(TLSClientCASources, TrustAndExclusionDecideTheServerChain) {
  const std::string dir = Files().dir;
  const std::string root = ReadText(dir + "/root.pem");
  const std::string interThumbprint = Thumbprint(dir + "/inter.pem");
  ASSERT_EQ(64u, interThumbprint.size()) << interThumbprint;
  const std::string missing = dir + "/no-such-ca.pem";
  const ChainCase cases[] = {
      {"no trusted source", "", "", "", kUntrusted},
      {"root as a CA file", "", dir + "/root.pem", "", 0},
      {"unreadable file passed over", "", missing + ";" + dir + "/root.pem", "", 0},
      {"only an unreadable file", "", missing, "", kUntrusted},
      {"root text as a CA source", "", root, "", 0},
      {"server CA certificates", root, "", "", 0},
      {"intermediate excluded", root, "", "00ff," + interThumbprint, kUntrusted},
      {"intermediate excluded, root as a file", "", dir + "/root.pem", interThumbprint, kUntrusted},
      {"another thumbprint excluded", root, "",
       "6d99fb265eb1c5b3744765fcbc648f3cd8e1bffafdc4c2f99b9d47cf7ff1c24f", 0},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSSLServer server("-quiet -tls1_2 -cert '" + dir + "/leaf.pem' -key '" + dir +
                         "/leaf.key' -cert_chain '" + dir + "/inter.pem' -www -naccept 1");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    client.owner.acceptPeer = -1;
    client.engine.serverCACerts.AssignCStr(c.serverCACerts.c_str());
    client.engine.caFilePaths.AssignCStr(c.caFilePaths.c_str());
    client.engine.excludedCACerts.AssignCStr(c.excluded.c_str());
    const int rc = client.Handshake();
    EXPECT_EQ(c.status, client.owner.lastStatus);
    EXPECT_EQ(c.status == 0 ? 0 : 280, rc);
    if (c.status == 0) {
      EXPECT_NE(std::string::npos, client.Get().find("Protocol  : TLSv1.2"));
    }
  }
}

// A client certificate stored without its intermediate: a server that trusts only the root
// accepts it once the intermediate comes from the CA certificates or a CA file.
TEST(TLSClientCASources, CACertificatesCompleteTheOwnChain) {
  const std::string dir = Files().dir;
  ASSERT_EQ(0, test::RunPeerCommand(
                   "cd '" + dir + "' && cat clientonly.pem clientonly.key > clientonly-alone.pem"));
  const std::string store = dir + "/clientonly-alone.pem";
  const struct {
    const char* name;
    std::string caCerts, caFilePaths;
    bool accepted;
  } cases[] = {
      {"no CA certificates", "", "", false},
      {"intermediate as CA certificates", ReadText(dir + "/inter.pem"), "", true},
      {"intermediate and root as CA files", "", dir + "/inter.pem;" + dir + "/root.pem", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSSLServer server("-quiet -tls1_2 -cert '" + dir + "/rsa.pem' -key '" + dir +
                         "/rsa.key' -Verify 2 -CAfile '" + dir +
                         "/root.pem' -verify_return_error -www -naccept 1");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    client.engine.caCerts.AssignCStr(c.caCerts.c_str());
    client.engine.caFilePaths.AssignCStr(c.caFilePaths.c_str());
    ASSERT_EQ(0, client.engine.SetOwnCertificate(store.data(), static_cast<int32_t>(store.size()),
                                                 6, "", "*"))
        << client.engine.lastFailureText.CStr();
    EXPECT_EQ(c.accepted, !client.engine.ownIntermediates.IsEmpty());
    const int rc = client.Handshake();
    if (c.accepted) {
      ASSERT_EQ(0, rc);
      EXPECT_NE(std::string::npos, client.Get().find("Client certificate"));
    } else {
      EXPECT_NE(0, rc);
    }
  }
}

TEST(TLSClientCASources, ClearingTheOwnCertificateForgetsItsKeys) {
  const std::string dir = Files().dir;
  ASSERT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && cat rsa.pem rsa.key > rsa-both.pem"));
  const std::string both = dir + "/rsa-both.pem";
  TLSEngine engine;
  ASSERT_EQ(0, engine.SetOwnCertificate(both.data(), static_cast<int32_t>(both.size()), 6, "", "*"))
      << engine.lastFailureText.CStr();
  EXPECT_FALSE(engine.ownCertificate.IsEmpty());
  EXPECT_TRUE(engine.ownRSAKey.HasPrivateKey());
  engine.ClearOwnCertificate();
  EXPECT_TRUE(engine.ownCertificate.IsEmpty());
  EXPECT_FALSE(engine.ownRSAKey.HasPrivateKey());
  EXPECT_TRUE(engine.ownIntermediates.IsEmpty());
}

}  // namespace
}  // namespace tavrel
#endif  // _WIN32
