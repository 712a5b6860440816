// What the platform path reports of the handshake against what openssl s_server -trace shows
// it chose: the version and suite of the ServerHello ("Selected ..."), and the negotiated
// parameters the system gives afterwards; with an RSA and a P-256 server certificate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "daemon_peer.h"
#include "support/test_paths.h"
#include "tls_test_clients.h"

namespace tavrel {
namespace {

using test::Cat;

// A P-256 server certificate for localhost under the test CA; made once.
const test::PeerDir& ECLeaf() {
  static const test::PeerDir* dir = [] {
    auto* made = new test::PeerDir("schannel-ec-leaf");
    test::RunPeerCommand(
        Cat("cd ", made->unix,
            " && printf 'subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > ec.ext"
            " && openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
            "-subj /CN=localhost -keyout ec.key -out ec.csr && openssl x509 -req -days 2 "
            "-set_serial 41 -in ec.csr -CA ",
            PKI().dir.Unix("ca.pem"), " -CAkey ", PKI().dir.Unix("ca.key"),
            " -extfile ec.ext -out ec.pem"));
    return made;
  }();
  return *dir;
}

// The text after "prefix" up to the end of its line, in the first line holding it.
std::string After(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return "";
  const size_t start = at + prefix.size();
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return "";
}

TEST(TCPClientSChannelTrace, SelectedAndNegotiatedAgreeWithTheServersTrace) {
  const struct {
    const char* name;
    bool ec;
    const char* options;
  } cases[] = {
      {"RSA, TLS 1.2", false, "-tls1_2"},
      {"RSA, TLS 1.1", false, "-tls1_1 -cipher DEFAULT@SECLEVEL=0"},
      {"RSA, TLS 1.0", false, "-tls1 -cipher DEFAULT@SECLEVEL=0"},
      {"P-256, TLS 1.2", true, "-tls1_2"},
      {"P-256, TLS 1.0", true, "-tls1 -cipher DEFAULT@SECLEVEL=0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string cert = k.ec ? ECLeaf().Unix("ec.pem") : PKI().Cert();
    const std::string key = k.ec ? ECLeaf().Unix("ec.key") : PKI().Key();
    test::DaemonPeer server("schannel-trace");
    ASSERT_TRUE(server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", cert, " -key ",
                                 key, " ", k.options, " -trace -rev")))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.decision.forcedAccept = 1;
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    ASSERT_EQ(0, c.SendText("traced\n"));
    ASSERT_TRUE(c.PumpUntil([&] { return c.Received() == "decart\n"; }));
    const std::string trace = server.Read("out.txt");
    // "server_version=0x303 (TLS 1.2)" and "cipher_suite {0xC0, 0x2F} TLS_ECDHE_..."
    const std::string shown = After(trace.substr(trace.find("ServerHello")), "server_version=");
    const size_t open = shown.find("(TLS ");
    ASSERT_NE(open, std::string::npos) << trace;
    const std::string version = "TLS" + shown.substr(open + 5, shown.find(')') - open - 5);
    const std::string suite = After(trace.substr(trace.find("ServerHello")), "cipher_suite {");
    unsigned high = 0, low = 0;
    char name[96] = {0};
    ASSERT_EQ(3, std::sscanf(suite.c_str(), "0x%x, 0x%x} %95s", &high, &low, name)) << suite;
    char id[16];
    std::snprintf(id, sizeof id, "(0x%04x)", (high << 8) | low);
    EXPECT_TRUE(c.Logged(Cat("Selected TLS Version: ", version)))
        << testing::PrintToString(c.sslLog);
    EXPECT_TRUE(c.Logged(Cat("Selected Cipher Suite: ", name, " ", id)))
        << testing::PrintToString(c.sslLog);
    EXPECT_EQ(name, std::string(c.SSLNegotiatedCipherSuite.CStr()));
    // The system's report: the same protocol, the suite's cipher and strength, its exchange.
    const std::string negotiated = LineStarting(c.sslLog, "Negotiated SSL parameters: ");
    const std::string protocol = version == "TLS1.0" ? "TLS1" : version;
    EXPECT_NE(negotiated.find(Cat("Protocol: ", protocol, " Cipher: AES ")), std::string::npos)
        << negotiated;
    const std::string suiteName = name;
    const char* strength = suiteName.find("AES_256") != std::string::npos ? "256" : "128";
    EXPECT_NE(negotiated.find(Cat("Cipher strength: ", strength, " ")), std::string::npos)
        << negotiated;
    if (suiteName.find("ECDHE_") != std::string::npos) {
      EXPECT_NE(negotiated.find("Key exchange: ECDH Ephemeral"), std::string::npos) << negotiated;
    }
    EXPECT_STREQ(protocol.c_str(), c.SSLNegotiatedVersion.CStr());
    EXPECT_EQ(std::stoi(strength), static_cast<int>(c.SSLNegotiatedKeySize));
    // The P-256 leaf signs the exchange with ECDSA, the RSA one with RSA.
    EXPECT_NE(suiteName.find(k.ec ? "_ECDSA_" : "_RSA_"), std::string::npos) << suiteName;
  }
}

}  // namespace
}  // namespace tavrel
