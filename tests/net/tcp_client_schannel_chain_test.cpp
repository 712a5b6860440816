// The server certificate's check on the platform path through the system's chain engine, with
// a root of this run placed in the prefix's machine Root store before the process asks the
// engine anything: each decision row's code, status text and starting accept, and openssl's
// own verdict on the same certificate and host.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "daemon_peer.h"
#include "support/machine_root.h"
#include "support/test_paths.h"
#include "tls_test_clients.h"

namespace tavrel {
namespace {

using test::Cat;

// The roots' names carry the process's part of the folder's name (a common name holds at most 64
// characters): a root left in the store by an earlier run is
// never taken for this run's.
const char kScript[] = R"(set -e
tag=$(basename "$PWD" | cut -d- -f2,3)
cat > x.cnf <<EOC
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[other]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
[cnonly]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
EOC
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Tavrel SChannel Root $tag" -days 30 -config x.cnf -extensions ca 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout loose.key -out loose.pem -subj "/CN=Tavrel Loose Root $tag" -days 30 -config x.cnf -extensions ca 2>/dev/null
leaf() { # name subject issuer extensions [faketime]
  openssl req -new -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "$2" -config x.cnf 2>/dev/null
  ${5:+faketime -f $5} openssl x509 -req -in $1.csr -CA $3.pem -CAkey $3.key -set_serial $RANDOM -out $1.pem -days ${6:-20} -extfile x.cnf -extensions $4 2>/dev/null
}
leaf good /CN=localhost root leaf
leaf other /CN=other.example root other
leaf cnonly /CN=localhost root cnonly
leaf old /CN=localhost root leaf -3d 1
leaf stray /CN=localhost loose leaf
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in root.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > root.sha1
)";

// Made and placed once per process, before any test runs.
class SChannelRootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = new test::PeerDir("schannel-machine-root");
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    const int rc = test::RunPeerCommand(Cat("cd ", dir_->unix, " && bash make.sh > make.log 2>&1"));
    if (rc) return;
    root_ =
        new test::MachineRoot(dir_->Host("root.der"), test::ReadWholeFile(dir_->Host("root.sha1")));
  }
  void TearDown() override {
    delete root_;
    root_ = nullptr;
  }
  static bool Ready() { return root_ && root_->Placed(); }
  static std::string Log() { return dir_ ? test::ReadWholeFile(dir_->Host("make.log")) : ""; }
  static const test::PeerDir& Dir() { return *dir_; }

 private:
  static test::PeerDir* dir_;
  static test::MachineRoot* root_;
};

test::PeerDir* SChannelRootEnvironment::dir_ = nullptr;
test::MachineRoot* SChannelRootEnvironment::root_ = nullptr;
[[maybe_unused]] ::testing::Environment* const kRootEnvironment =
    ::testing::AddGlobalTestEnvironment(new SChannelRootEnvironment);

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Row {
  const char* name;
  const char* leaf;
  const char* chain;  // what the server sends beside the leaf
  const char* host;
  uint32_t flags;
  int code;            // ConnectTo's result
  uint32_t verdict;    // the number in "Error verifying server certificate: 0x%x", 0 for none
  const char* status;  // the event's status text
  const char* verify;  // openssl verify's options for the same question; null: not asked
};

TEST(TCPClientSChannelChain, EachDecisionRowThroughTheSystemChain) {
  ASSERT_TRUE(SChannelRootEnvironment::Ready()) << SChannelRootEnvironment::Log();
  const test::PeerDir& dir = SChannelRootEnvironment::Dir();
  const Row rows[] = {
      {"trusted", "good", nullptr, "localhost", 0, 0, 0, "OK", "-verify_hostname localhost"},
      {"trusted, by address", "good", nullptr, "127.0.0.1", 0, 0, 0, "OK", "-verify_ip 127.0.0.1"},
      {"another host", "other", nullptr, "localhost", 0, 276, 0x800B010F,
       "[0x800b010f] The certificate's CN name does not match the passed value.",
       "-verify_hostname localhost"},
      {"another host, bit 31", "other", nullptr, "localhost", 0x80000000u, 0, 0, "OK", ""},
      {"expired", "old", nullptr, "localhost", 0, 276, 0x800B0101,
       "[0x800b0101] A required certificate is not within its validity period.",
       "-verify_hostname localhost"},
      {"expired, validity ignored", "old", nullptr, "localhost", 1, 0, 0, "OK", "-no_check_time"},
      {"untrusted root", "stray", "loose", "localhost", 0, 276, 0x800B0109,
       "[0x800b0109] A certification chain processed correctly but terminated in a root "
       "certificate not trusted by the trust provider.",
       "-verify_hostname localhost"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    test::DaemonPeer server("schannel-chain-row");
    std::string command =
        Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix(Cat(r.leaf, ".pem")),
            " -key ", dir.Unix(Cat(r.leaf, ".key")), " -tls1_2 -rev");
    if (r.chain) command += Cat(" -cert_chain ", dir.Unix(Cat(r.chain, ".pem")));
    ASSERT_TRUE(server.Start(command)) << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.SSLSecurityFlags = r.flags;
    EXPECT_EQ(r.code, c.ConnectTo(r.host, server.Port()))
        << c.LastErrorText.CStr() << Joined(c.sslLog);
    EXPECT_EQ(1, c.decision.calls);
    EXPECT_EQ(r.status, c.decision.status);
    EXPECT_EQ(r.code == 0 ? 1 : 0, c.decision.startingAccept);
    EXPECT_EQ(c.decision.subject.rfind("CN=", 0), 0u) << c.decision.subject;
    bool reported = false;
    for (const std::string& e : c.events) reported = reported || e.rfind("Error 280 ", 0) == 0;
    if (r.verdict) {
      char line[96];
      std::snprintf(line, sizeof line, "Error 280 Error verifying server certificate: 0x%x",
                    r.verdict);
      EXPECT_TRUE(c.Saw(line)) << testing::PrintToString(c.events);
      EXPECT_STREQ("Server certificate verification failed. Connection aborted.",
                   c.LastErrorText.CStr());
    } else {
      EXPECT_FALSE(reported) << testing::PrintToString(c.events);
      ASSERT_EQ(0, c.SendText("row\n"));
      EXPECT_TRUE(c.PumpUntil([&] { return c.Received() == "wor\n"; }));
    }
    if (r.verify) {
      const std::string untrusted =
          r.chain ? Cat(" -untrusted ", dir.Unix(Cat(r.chain, ".pem"))) : "";
      const int verified = test::RunPeerCommand(
          Cat("openssl verify -CAfile ", dir.Unix("root.pem"), untrusted, " ", r.verify, " ",
              dir.Unix(Cat(r.leaf, ".pem")), " > /dev/null 2>&1"));
      EXPECT_EQ(verified == 0, r.code == 0) << "openssl verify " << r.verify;
    }
  }
}

// A leaf that names its host in the common name alone: the system's name rule and the
// certificate's own names (the common name where no alternative names are given) agree or the
// own rule decides.
TEST(TCPClientSChannelChain, ACommonNameAloneNamesTheHost) {
  ASSERT_TRUE(SChannelRootEnvironment::Ready()) << SChannelRootEnvironment::Log();
  const test::PeerDir& dir = SChannelRootEnvironment::Dir();
  test::DaemonPeer server("schannel-chain-cn");
  ASSERT_TRUE(
      server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix("cnonly.pem"),
                       " -key ", dir.Unix("cnonly.key"), " -tls1_2 -rev")))
      << server.Read("out.txt");
  TLSLineClient c;
  ASSERT_EQ(0, c.SetSSLActive(true));
  EXPECT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
  EXPECT_EQ("OK", c.decision.status);
  EXPECT_EQ(1, c.decision.startingAccept);
}

// SSLIncludeCertChain: the event's text is the system's chain, the stored root last; off, the
// leaf alone.
TEST(TCPClientSChannelChain, IncludeCertChainGivesTheSystemsChain) {
  ASSERT_TRUE(SChannelRootEnvironment::Ready()) << SChannelRootEnvironment::Log();
  const test::PeerDir& dir = SChannelRootEnvironment::Dir();
  test::DaemonPeer server("schannel-chain-text");
  ASSERT_TRUE(
      server.Start(Cat("openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix("good.pem"),
                       " -key ", dir.Unix("good.key"), " -tls1_2 -rev")))
      << server.Read("out.txt");
  for (int include : {0, 1}) {
    SCOPED_TRACE(include);
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    c.SSLIncludeCertChain = include;
    ASSERT_EQ(0, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    const std::string chain(c.ServerCertificate.CStr(),
                            static_cast<size_t>(c.ServerCertificate.Length()));
    EXPECT_EQ(Count(chain, "-----BEGIN CERTIFICATE-----"), include ? 2u : 1u) << chain;
    EXPECT_EQ(static_cast<int32_t>(chain.size()), c.certificateLength);
    EXPECT_NE(c.decision.issuer.find("Tavrel SChannel Root "), std::string::npos)
        << c.decision.issuer;
  }
}

// SSLCheckOCSP and SSLCheckCRL on the system's chain: the revocation CA of tests/peers, whose
// root is in no store, so the host accepts the chain's verdict while the revocation decides.
TEST(TCPClientSChannelChain, RevocationOnTheSystemsChain) {
  test::PeerDir dir("schannel-chain-revocation");
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/peers/revocation_ca.sh"));
  ASSERT_EQ(0, test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script)));
  const struct {
    const char* leaf;
    const char* settings;
    int result;
    const char* line;
    const char* verdict;
  } cases[] = {
      {"good", "SSLCheckOCSP=2", 0, "OCSP/CRL check OK.",
       "Error 280 Error verifying server certificate: 0x800b010a"},
      {"good", "SSLCheckCRL=2", 0, "OCSP/CRL check OK.",
       "Error 280 Error verifying server certificate: 0x800b010a"},
      // The connection's error is the revocation check's own code and text.
      {"revoked", "SSLCheckOCSP=2", 275, "OCSP/CRL check failed.",
       "Error 280 Error verifying server certificate: 0x118"},
      {"revoked", "SSLCheckCRL=1", 280, "OCSP/CRL check failed.",
       "Error 280 Error verifying server certificate: 0x118"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Cat(k.leaf, " ", k.settings));
    test::DaemonPeer server("schannel-chain-revocation-server");
    ASSERT_TRUE(server.Start(Cat(
        "openssl s_server -accept 127.0.0.1:@PORT@ -cert ", dir.Unix(Cat(k.leaf, ".pem")), " -key ",
        dir.Unix(Cat(k.leaf, ".key")), " -cert_chain ", dir.Unix("ca.pem"), " -tls1_2 -rev")))
        << server.Read("out.txt");
    TLSLineClient c;
    ASSERT_EQ(0, c.SetSSLActive(true));
    ASSERT_EQ(0, c.ConfigText(k.settings, nullptr));
    // The partial chain is accepted by the host; a revoked leaf is not.
    c.decision.forcedAccept = k.result == 0 ? 1 : -1;
    EXPECT_EQ(k.result, c.ConnectTo("localhost", server.Port())) << c.LastErrorText.CStr();
    EXPECT_TRUE(c.Logged(k.line)) << Joined(c.sslLog);
    EXPECT_TRUE(c.Saw(k.verdict)) << testing::PrintToString(c.events);
    EXPECT_EQ(0, c.decision.startingAccept);
    if (k.result) {
      EXPECT_NE(c.decision.status.find("revoked"), std::string::npos) << c.decision.status;
    }
  }
  test::RunPeerCommand(Cat("cd ", dir.unix, " && bash ", script, " stop"));
}

}  // namespace
}  // namespace tavrel
