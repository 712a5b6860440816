// Bad server chains made with the OpenSSL CLI at test time and served by openssl s_server: the
// status code and text the host sees, the accept it starts with, the refusal without its
// consent (alert 46, 280), the security flags that lift a status, and openssl verify agreeing
// with the verdict. POSIX only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pki/hostile_names.h"
#include "tls/tls_openssl_peer.h"

namespace tavrel {
namespace {

using test::tls::OpenSSLServer;
using test::tls::ReadText;

constexpr int32_t kTLS12 = 0x0C00;
constexpr int kNotInValidity = static_cast<int>(0x800B0101u);
constexpr int kUntrusted = static_cast<int>(0x800B0109u);
constexpr int kNameMismatch = 275;

const char kNotInValidityText[] = "A required certificate is not within its validity period.";
const char kUntrustedText[] =
    "A certification chain processed correctly but terminated in a root certificate not trusted "
    "by the trust provider.";
const char kNameMismatchText[] = "Server name does not match server certificate";

// Keeps the status text beside the code.
class TextTransport : public test::tls::SocketTransport {
 public:
  int AuthenticatePeerCertificate(const char* chain, const ByteString& certificate, int statusCode,
                                  const char* statusText, int& accept) override {
    text = statusText ? statusText : "";
    return SocketTransport::AuthenticatePeerCertificate(chain, certificate, statusCode, statusText,
                                                        accept);
  }
  std::string text;
};

// The chains of tests/data/tls/bad_chains.sh, in a folder of their own.
struct BadChains {
  std::string dir;
  BadChains() {
    dir = test::PeerTempDir("tls-bad-chains");
    EXPECT_EQ(0, test::RunPeerCommand("cd '" + dir + "' && sh '" + TAVREL_SOURCE_DIR +
                                      "/tests/data/tls/bad_chains.sh'"));
  }
};

const BadChains& Chains() {
  static const BadChains* chains = new BadChains();
  return *chains;
}

struct ChainCase {
  const char* name;
  const char* leaf;  // served with LEAF.chain after it
  const char* host;
  int32_t flags;
  int status;
  const char* text;
};

// openssl verify of the leaf with its chain against the root, for the host: true when it
// accepts.
bool OpenSSLVerifies(const ChainCase& c) {
  const std::string& dir = Chains().dir;
  std::string command = "cd '" + dir +
                        "' && openssl verify -x509_strict -purpose sslserver "
                        "-CAfile root.pem -untrusted " +
                        c.leaf + ".chain -verify_hostname " + c.host;
  if (c.flags & 1) command += " -no_check_time";
  command += std::string(" ") + c.leaf + ".pem";
  return test::RunPeerCommand(command) == 0;
}

// Runs the handshake over the owner's socket: 0 once complete, else the engine's result (-3
// when the server closed first).
int Handshake(TLSEngine& engine, TextTransport& owner) {
  if (int start = engine.StartHandshake()) return start;
  uint8_t buffer[8192];
  while (owner.completions == 0) {
    const ssize_t n = ::recv(owner.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return -3;
    if (int r = engine.ReceiveData(buffer, static_cast<int32_t>(n))) return r;
  }
  return 0;
}

// Serves base.pem (with base.chain after it when chained) to a client engine that trusts root
// and checks the status and text the host sees, the accept it starts with, and the outcome with
// the host's answer (-1 leaves the engine's).
void ServeAndCheck(const std::string& base, bool chained, const std::string& root,
                   const ChainCase& c, int hostAnswer) {
  OpenSSLServer server("-quiet -tls1_2 -cert '" + base + ".pem' -key '" + base + ".key'" +
                       (chained ? " -cert_chain '" + base + ".chain'" : std::string()) +
                       " -www -naccept 1");
  TextTransport owner;
  owner.fd = server.Connect();
  ASSERT_GE(owner.fd, 0);
  owner.acceptPeer = hostAnswer;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.enabledProtocols = kTLS12;
  engine.securityFlags = c.flags;
  engine.serverName.AssignCStr(c.host);
  engine.serverCACerts.AssignCStr(root.c_str());
  const int rc = Handshake(engine, owner);
  ::close(owner.fd);
  EXPECT_EQ(c.status, owner.lastStatus);
  char code[16] = "";
  if (c.status) std::snprintf(code, sizeof code, "[0x%x] ", static_cast<unsigned>(c.status));
  EXPECT_EQ(std::string(code) + c.text, owner.text);
  EXPECT_EQ(c.status == 0 ? 1 : 0, owner.startingAccept);
  if (c.status == 0 || hostAnswer == 1) {
    EXPECT_EQ(0, rc) << (owner.failures.empty() ? "" : owner.failures.back());
  } else {
    EXPECT_EQ(280, rc);
    ASSERT_FALSE(owner.failures.empty());
    EXPECT_EQ("280 Server certificate verification failed. Connection aborted.",
              owner.failures.back());
  }
}

TEST(TLSBadChains, StatusTextAcceptAndRefusal) {
  const ChainCase cases[] = {
      {"trusted chain", "good", "localhost", 0, 0, "OK"},
      {"expired leaf", "expired", "localhost", 0, kNotInValidity, kNotInValidityText},
      {"expired leaf, validity ignored", "expired", "localhost", 1, 0, "OK"},
      {"expired intermediate", "underpast", "localhost", 0, kNotInValidity, kNotInValidityText},
      {"expired intermediate, validity ignored", "underpast", "localhost", 1, 0, "OK"},
      {"wildcard one label", "wild", "a.example.test", 0, 0, "OK"},
      {"wildcard two labels", "wild", "a.b.example.test", 0, kNameMismatch, kNameMismatchText},
      {"wildcard for the bare domain", "wild", "example.test", 0, kNameMismatch, kNameMismatchText},
      {"leaf acting as CA", "undernotca", "localhost", 0, kUntrusted, kUntrustedText},
      {"pathlen exceeded", "deep", "localhost", 0, kUntrusted, kUntrustedText},
      {"outside the name constraints", "outside", "localhost", 0, kUntrusted, kUntrustedText},
      {"root names and serial with another key", "forged", "localhost", 0, kUntrusted,
       kUntrustedText},
  };
  const std::string& dir = Chains().dir;
  const std::string root = ReadText(dir + "/root.pem");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status == 0, OpenSSLVerifies(c)) << "openssl verify disagrees";
    for (int hostAnswer : {-1, 1}) {
      SCOPED_TRACE(hostAnswer < 0 ? "engine decides" : "host accepts");
      ServeAndCheck(dir + "/" + c.leaf, true, root, c, hostAnswer);
    }
  }
}

// Leaves of a CA whose name constraints permit only attacker.com (tests/pki/hostile_names.py),
// each served alone: names that only look like bank.com in a text form, and a common name that
// stands in for the host name, are refused for bank.com as openssl verify refuses them.
TEST(TLSBadChains, HostileNamesUnderAConstrainedCA) {
  const test::HostileNames names("tls-hostile-names");
  const ChainCase cases[] = {
      {"dNSName bank.com\\0.attacker.com", "nul", "bank.com", 0, kNameMismatch, kNameMismatchText},
      {"dNSName bank.com,dns:x.attacker.com", "comma", "bank.com", 0, kNameMismatch,
       kNameMismatchText},
      {"otherName dns:bank.com", "upn", "bank.com", 0, kNameMismatch, kNameMismatchText},
      {"CN=bank.com outside the constraints", "cn", "bank.com", 0, kUntrusted, kUntrustedText},
      {"CN=x.attacker.com", "cnallowed", "x.attacker.com", 0, 0, "OK"},
      {"dNSName x.attacker.com", "good", "x.attacker.com", 0, 0, "OK"},
  };
  const std::string root = ReadText(names.dir.host + "/ca.pem");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status == 0,
              test::RunPeerCommand("openssl verify -x509_strict -purpose sslserver -CAfile '" +
                                   names.dir.unix + "/ca.pem' -verify_hostname " + c.host + " '" +
                                   names.dir.unix + "/" + c.leaf + ".pem'") == 0)
        << "openssl verify disagrees";
    ServeAndCheck(names.dir.host + "/" + c.leaf, false, root, c, -1);
  }
}

}  // namespace
}  // namespace tavrel

#endif  // _WIN32
