// FIPS-mode handshakes of the own engine against openssl s_server. In FIPS mode every key-exchange
// key pair comes from the platform (CNG's ECDH keys for the EC groups, CNG's "DH" for the
// finite-field groups); where the platform cannot make one (Wine 8 has neither), the handshake
// ends at once with the platform's status as its code and a text naming it, never with a hang or
// a success. The FIPS suite list holds no DHE suite, so a server with DHE suites only refuses the
// hello. Each case first asks the platform itself for such a key pair, so the expected outcome
// is the platform's: on a system whose CNG makes the pair the handshake must succeed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "daemon_peer.h"
#include "pubkey/kex/key_exchange_params.h"
#include "pubkey/keys/cng_dh.h"
#include "pubkey/keys/key_generation.h"
#include "support/fips_mode.h"
#include "support/peer_command.h"
#include "tls/keys/key_exchange_groups.h"
#include "tls_test_clients.h"

namespace tavrel {
namespace {

using test::Cat;

// What the platform answers for a key pair of the group in FIPS mode (0 when it makes one): its
// EC key generation, or its DH key generation over the group's prime and generator.
int PlatformKeyPairStatus(int32_t group) {
  test::FIPSMode fips;
  KeyExchangeParams k(1);
  if (SetKeyExchangeGroup(k, group) != 0) return -2;
  if (k.isECGroup) {
    ECKeyParts parts;
    return GenerateECKeyPair(k.peerKey.curveId, parts, 2, nullptr);
  }
  GenerateKeyShareKey(k);  // fills in the group's p and g
  BigInteger y, x;
  return CNGDHGenerateKeyPair(k.g, k.p, y, x);
}

std::string KeyPairText(int status) {
  char text[96];
  std::snprintf(text, sizeof text, "Could not generate the key exchange key pair (error 0x%X).",
                static_cast<unsigned>(status));
  return text;
}

// Each server first outside FIPS mode, where the own key exchange completes the handshake with
// the suite named, then in FIPS mode.
TEST(TCPClientFIPS, KeyExchangeThroughThePlatformEndsWithItsStatus) {
  const struct {
    const char* name;
    const char* server;     // s_server's options
    const char* protocols;  // SSLEnabledProtocols
    const char* groups;     // TLS13KeyShareGroups, when set
    int32_t group;          // whose platform key pair FIPS mode needs; 0: none is reached
    const char* suite;      // negotiated outside FIPS mode, and in it when the platform can
  } cases[] = {
      {"ECDHE-RSA P-256 TLS 1.2", "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256 -groups P-256",
       "SSLEnabledProtocols=3072", "", 23, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
      {"ECDHE-RSA P-384 TLS 1.2", "-tls1_2 -cipher ECDHE-RSA-AES128-SHA256 -groups P-384",
       "SSLEnabledProtocols=3072", "", 24, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256"},
      {"ffdhe2048 TLS 1.3", "-tls1_3 -groups ffdhe2048", "SSLEnabledProtocols=12288",
       "TLS13KeyShareGroups=ffdhe_2048", 256, "TLS_AES_256_GCM_SHA384"},
      {"P-256 TLS 1.3", "-tls1_3 -groups P-256", "SSLEnabledProtocols=12288",
       "TLS13KeyShareGroups=ecdhe_secp256r1", 23, "TLS_AES_256_GCM_SHA384"},
      {"DHE-RSA TLS 1.2", "-tls1_2 -cipher DHE-RSA-AES128-GCM-SHA256", "SSLEnabledProtocols=3072",
       "", 0, "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256"},
  };
  for (const auto& k : cases) {
    const int platform = k.group ? PlatformKeyPairStatus(k.group) : 0;
    if (platform) std::printf("note: %s: the platform answers 0x%X\n", k.name, platform);
    for (bool fipsMode : {false, true}) {
      SCOPED_TRACE(Cat(k.name, fipsMode ? " in FIPS mode" : ""));
      test::DaemonPeer server("tls-fips-s-server");
      ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", PKI().Cert(),
                                   " -key ", PKI().Key(), " ", k.server, " -rev")))
          << server.Read("out.txt");
      TLSLineClient c;
      ASSERT_EQ(0, c.SetSSLActive(true));
      ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderOwn));
      ASSERT_EQ(0, c.ConfigText(k.protocols, nullptr));
      if (*k.groups) {
        ASSERT_EQ(0, c.ConfigText(k.groups, nullptr));
      }
      c.SSLServerCACerts.AssignCStr(PKI().caPem.c_str());
      std::unique_ptr<test::FIPSMode> fips;
      if (fipsMode) fips = std::make_unique<test::FIPSMode>();
      const auto start = std::chrono::steady_clock::now();
      const int rc = c.ConnectTo("localhost", server.Port());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
      if (fipsMode && !k.group) {
        // No FIPS suite for the server to take: its handshake_failure alert.
        EXPECT_EQ(286, rc);
        EXPECT_STREQ("Received fatal alert: HANDSHAKE_FAILURE", c.LastErrorText.CStr());
        EXPECT_TRUE(c.Saw("Disconnected 286 Received fatal alert: HANDSHAKE_FAILURE"))
            << testing::PrintToString(c.events);
        EXPECT_TRUE(c.PumpUntil([&] {
          return server.Read("out.txt").find("no shared cipher") != std::string::npos;
        })) << server.Read("out.txt");
      } else if (fipsMode && platform) {
        EXPECT_EQ(platform, rc);
        EXPECT_EQ(KeyPairText(platform), c.LastErrorText.CStr());
        EXPECT_TRUE(
            c.Saw(Cat("Disconnected ", std::to_string(platform), " ", KeyPairText(platform))))
            << testing::PrintToString(c.events);
        EXPECT_FALSE(c.IsConnectionReady());
      } else {
        ASSERT_EQ(0, rc) << c.LastErrorText.CStr() << server.Read("out.txt");
        EXPECT_STREQ(k.suite, c.SSLNegotiatedCipherSuite.CStr());
        ASSERT_EQ(0, c.SendText("a line over tls\n"));
        EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "slt revo enil a\n"; }));
      }
    }
  }
}

}  // namespace
}  // namespace tavrel
