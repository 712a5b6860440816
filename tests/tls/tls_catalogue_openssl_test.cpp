// Every TLS 1.0-1.2 suite of the catalogue that openssl s_server offers at @SECLEVEL=0, each
// with a certificate of its kind (RSA, ECDSA, none for the anonymous ones), negotiated over
// TLS 1.2 and carrying the server's page. POSIX only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tls/cipher_suite_catalogue.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::Client;
using test::tls::Files;
using test::tls::OpenSSLServer;

constexpr int32_t kTLS12 = 0x0C00;

struct PeerSuite {
  std::string name;            // OpenSSL's
  std::string authentication;  // "RSA", "ECDSA", "None", ...
};

// The TLS 1.2 suites this openssl offers at @SECLEVEL=0, by code.
std::map<uint32_t, PeerSuite> PeerSuites() {
  std::map<uint32_t, PeerSuite> out;
  std::istringstream lines(test::tls::PeerOutput(
      "openssl ciphers -V -s -tls1_2 'ALL:COMPLEMENTOFALL:@SECLEVEL=0'"));
  for (std::string line; std::getline(lines, line);) {
    unsigned high = 0, low = 0;
    char name[128] = "", version[32] = "", kx[64] = "", au[64] = "";
    if (std::sscanf(line.c_str(), " 0x%x,0x%x - %127s %31s %63s %63s", &high, &low, name, version,
                    kx, au) == 6 &&
        std::string(au).rfind("Au=", 0) == 0) {
      out[high << 8 | low] = {name, std::string(au).substr(3)};
    }
  }
  return out;
}

TEST(TLSCatalogueOpenSSL, EverySharedSuiteNegotiates) {
  const std::map<uint32_t, PeerSuite> peer = PeerSuites();
  ASSERT_GT(peer.size(), 30u);
  const std::string dir = Files().dir;
  int tried = 0;
  for (int32_t i = 0; i < kCipherSuiteCount; ++i) {
    const CipherSuiteParameters& row = CipherSuiteCatalogue()[i];
    const auto it = peer.find(row.id);
    if (row.id >= 0x1300 && row.id <= 0x13FF) continue;  // TLS 1.3
    if (it == peer.end()) continue;
    const PeerSuite& p = it->second;
    std::string certificate;
    if (p.authentication == "RSA") {
      certificate = " -cert '" + dir + "/rsa.pem' -key '" + dir + "/rsa.key'";
    } else if (p.authentication == "ECDSA") {
      certificate = " -cert '" + dir + "/ec.pem' -key '" + dir + "/ec.key'";
    } else if (p.authentication == "None") {
      certificate = " -nocert";
    } else {
      continue;  // a certificate kind the generated files do not have
    }
    SCOPED_TRACE(p.name + " " + row.name);
    ++tried;
    OpenSSLServer server("-quiet -tls1_2 -cipher '" + p.name + ":@SECLEVEL=0'" + certificate +
                         " -dhparam '" + dir + "/dh2048.pem' -www -naccept 1");
    Client client(server.Connect(), kTLS12, row.id);
    ASSERT_GE(client.owner.fd, 0);
    const int rc = client.Handshake();
    EXPECT_EQ(0, rc) << (client.owner.failures.empty() ? "" : client.owner.failures.back());
    if (rc) continue;
    const std::string page = client.Get();
    EXPECT_NE(std::string::npos, page.find("Cipher    : " + p.name + "\n")) << page;
  }
  EXPECT_GT(tried, 30);
}

// The key exchange groups, DH prime sizes and TLS 1.2 signature algorithms (of the default
// TLS12SignatureAlgorithms, which has no PSS pair) the server picks: the engine takes each and
// reports the size and the scheme it verified.
TEST(TLSCatalogueOpenSSL, GroupsPrimesAndSignatureAlgorithms) {
  const std::string dir = Files().dir;
  ASSERT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && (test -f dh1024.pem || openssl dhparam "
                                    "-out dh1024.pem 1024 2>/dev/null)"));
  // tests/data/tls/dh1028.pem: a safe prime whose size is not a whole number of bytes.
  const std::string dh1028 =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/data/tls/dh1028.pem");
  ASSERT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && (test -f rsa2040.pem || openssl req "
                                    "-x509 -nodes -days 2 -subj /CN=localhost -newkey rsa:2040 "
                                    "-keyout rsa2040.key -out rsa2040.pem 2>/dev/null)"));
  const struct {
    const char* cipher;
    const char* certificate;
    std::string extra;
    int32_t keyExchangeBits;  // 0: not checked
    const char* scheme;       // the ServerKeyExchange signature as the engine names it
  } cases[] = {
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-groups P-256", 256, nullptr},
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-groups P-384", 384, nullptr},
      // An EC group counts its field in whole bytes.
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-groups P-521", 528, nullptr},
      {"DHE-RSA-AES128-GCM-SHA256", "rsa", "-dhparam '" + dir + "/dh1024.pem'", 1024, nullptr},
      {"DHE-RSA-AES128-GCM-SHA256", "rsa", "-dhparam '" + dir + "/dh2048.pem'", 2048, nullptr},
      {"DHE-RSA-AES128-GCM-SHA256", "rsa", "-dhparam '" + dh1028 + "'", 1028, nullptr},
      {"AES128-GCM-SHA256", "rsa", "", 2048, nullptr},
      {"AES256-SHA256", "rsa2040", "", 2040, nullptr},
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-sigalgs RSA+SHA256", 0, "SHA256"},
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-sigalgs RSA+SHA384", 0, "SHA384"},
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-sigalgs RSA+SHA512", 0, "SHA512"},
      {"ECDHE-RSA-AES128-GCM-SHA256", "rsa", "-sigalgs RSA+SHA1", 0, "SHA1"},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", "ec", "-sigalgs ECDSA+SHA256", 0, "SHA256"},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", "ec", "-sigalgs ECDSA+SHA384", 0, "SHA384"},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", "ec", "-sigalgs ECDSA+SHA1", 0, "SHA1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cipher) + " " + c.extra);
    OpenSSLServer server(std::string("-quiet -tls1_2 -cipher '") + c.cipher + ":@SECLEVEL=0' -cert '" +
                         dir + "/" + c.certificate + ".pem' -key '" + dir + "/" + c.certificate +
                         ".key' " + c.extra + " -www -naccept 1");
    Client client(server.Connect(), kTLS12, 0);
    ASSERT_GE(client.owner.fd, 0);
    const int rc = client.Handshake();
    EXPECT_EQ(0, rc) << (client.owner.failures.empty() ? "" : client.owner.failures.back());
    if (rc) continue;
    if (c.keyExchangeBits) {
      EXPECT_EQ(c.keyExchangeBits, client.engine.negotiated.keyExchangeSize);
    }
    if (c.scheme) {
      EXPECT_STREQ(c.scheme, client.engine.remoteSignatureScheme.CStr());
    }
    EXPECT_NE(std::string::npos, client.Get().find(std::string("Cipher    : ") + c.cipher));
  }
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32
