// The HTTP client on the own engine against openssl s_server serving the bad chains of
// tests/data/tls/bad_chains.sh: the status the certificate event sees, the accept it starts
// with, the result of the request, and SSLSecurityFlags lifting a status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http_test_peer.h"
#include "net/daemon_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Cat;
using test::DaemonPeer;

using ChainClient = test::OwnEngineHTTPSClient;

// Connects the client to openssl s_server with sound and broken certificate chains and checks how
// the certificate decision settles the request. Chains runs a shell script once to generate the
// certificates in a peer directory, which later calls share. The test trusts the generated root,
// starts a server for each case and connects with the case's host and flags. Status 0 must lead to
// a delivered page, any other status to result 280 with that status recorded.
const test::PeerDir& Chains() {
  static const test::PeerDir* dir = [] {
    auto* made = new test::PeerDir("http-bad-chains");
    const std::string script =
        test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/data/tls/bad_chains.sh"));
    EXPECT_EQ(0, test::RunPeerCommand(Cat("cd ", made->unix, " && sh ", script)));
    return made;
  }();
  return *dir;
}

TEST(HTTPClientBadChains, StatusAcceptAndResult) {
  const struct {
    const char* name;
    const char* leaf;
    // Both hosts reach the same listener; the certificates are accepted for localhost, so the
    // address provokes the name mismatch.
    const char* host;
    // Each nonzero value is paired with a row that fails without it: 1 lifts the validity error,
    // 0x80000000 the name mismatch and 16 the untrusted root.
    uint32_t flags;
    unsigned status;
    // Null where only the code in front of the message is checked.
    const char* text;
  } cases[] = {
      {"trusted chain", "good", "localhost", 0, 0, "OK"},
      {"expired leaf", "expired", "localhost", 0, 0x800B0101u,
       "A required certificate is not within its validity period."},
      {"expired leaf, validity ignored", "expired", "localhost", 1, 0, "OK"},
      {"expired intermediate", "underpast", "localhost", 0, 0x800B0101u,
       "A required certificate is not within its validity period."},
      {"address not in the certificate", "good", "127.0.0.1", 0, 275,
       "Server name does not match server certificate"},
      {"address not in the certificate, name ignored", "good", "127.0.0.1", 0x80000000u, 0, "OK"},
      {"leaf acting as CA", "undernotca", "localhost", 0, 0x800B0109u, nullptr},
      {"pathlen exceeded", "deep", "localhost", 0, 0x800B0109u, nullptr},
      {"outside the name constraints", "outside", "localhost", 0, 0x800B0109u, nullptr},
      {"root names and serial with another key", "forged", "localhost", 0, 0x800B0109u, nullptr},
      {"untrusted root ignored", "forged", "localhost", 16, 0, "OK"},
  };
  const test::PeerDir& dir = Chains();
  std::string root;
  ASSERT_TRUE(test::ReadFile(dir.Host("root.pem"), root));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    DaemonPeer server("tls-bad-chain");
    const std::string base = dir.Unix(k.leaf);
    // The server is held to TLS 1.2, and -www makes it answer with a page naming the protocol,
    // which the success branch looks for.
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -tls1_2 -cert ", base,
                                 ".pem -key ", base, ".key -cert_chain ", base, ".chain -www")))
        << server.Read("out.txt");
    ChainClient c;
    c.SSLServerCACerts.AssignCStr(root.c_str());
    c.SSLSecurityFlags = k.flags;
    const int rc = c.Get(Cat("https://", k.host, ":", std::to_string(server.Port()), "/").c_str());
    // The certificate event has to fire exactly once, for an accepted chain as well as for a
    // refused one.
    EXPECT_EQ(1, c.decisions);
    if (k.status == 0) {
      EXPECT_EQ(0, rc) << c.Text();
      EXPECT_EQ(1, c.startingAccept);
      EXPECT_EQ("OK", c.status);
      EXPECT_NE(c.Data().find("TLSv1.2"), std::string::npos) << c.Data();
    } else {
      char code[32];
      // The recorded status starts with the code in lower-case hex: 275 gives "[0x113] " and
      // 0x800B0101 gives "[0x800b0101] ".
      std::snprintf(code, sizeof code, "[0x%x] ", k.status);
      EXPECT_EQ(280, rc) << c.Text();
      EXPECT_EQ(0, c.startingAccept);
      EXPECT_EQ(c.status.rfind(code, 0), 0u) << c.status;
      if (k.text) {
        EXPECT_EQ(Cat(code, k.text), c.status);
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
