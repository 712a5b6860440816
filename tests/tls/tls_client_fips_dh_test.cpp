// A FIPS-mode client against an openssl s_server that offers DHE only: the FIPS suite list holds
// no DHE suite, so the server refuses the hello and the handshake ends at once with its code and
// text (286, the server's HANDSHAKE_FAILURE alert), never with a hang or a success. Should a DHE
// suite be negotiated, its key pair would come from CNG, which natively and under Wine 8 (no
// "DH" algorithm) is not there.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/process_switches.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Client;
using test::tls::Files;
using test::tls::OpenSSLServer;

TEST(TLSClientFIPSDH, DHEHandshakeWithoutCNGFailsClearly) {
  const std::string dir = Files().dir;
  OpenSSLServer server("-tls1_2 -cipher 'DHE-RSA-AES128-GCM-SHA256:@SECLEVEL=0' -cert '" + dir +
                       "/rsa.pem' -key '" + dir + "/rsa.key' -dhparam '" + dir +
                       "/dh2048.pem' -www -naccept 1");
  Switches().useFIPSCompliantAPI = true;
  Client client(server.Connect(), 0x0C00, 0);
  ASSERT_GE(client.owner.fd, 0);
  const auto start = std::chrono::steady_clock::now();
  const int rc = client.Handshake();
  Switches().useFIPSCompliantAPI = false;
  EXPECT_EQ(rc, 286);
  EXPECT_NE(client.engine.handshakeState, 10);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_FALSE(client.owner.failures.empty());
  EXPECT_EQ(client.owner.failures.back(), "286 Received fatal alert: HANDSHAKE_FAILURE");
}

}  // namespace
}  // namespace tavrel
#endif
