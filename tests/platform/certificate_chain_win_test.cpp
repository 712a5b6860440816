// The system's chain engine behind GetWindowsChain, VerifyChainWithPlatform and GetChain, with a
// test root placed in the prefix's machine Root store; and crypt32's life with the library's
// start-up and tear-down. The root goes into the registry before this process asks the chain
// engine anything: the engine reads its stores once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/string_list.h"
#include "net/http/http_fetch.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/platform_chain.h"
#include "pki/revocation/revocation_fetch.h"
#include "platform/certificate_chain.h"
#include "platform/startup.h"
#include "support/machine_root.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

constexpr uint32_t kPolicyUntrustedRoot = 0x800B0109u;
constexpr uint32_t kPolicyExpired = 0x800B0101u;
constexpr uint32_t kPolicyWrongName = 0x800B010Fu;
constexpr uint32_t kPolicyNoChain = 0x800B010Au;
constexpr uint32_t kTrustUntrustedRoot = 0x20;
constexpr uint32_t kTrustPartialChain = 0x10000;

const char kConfig[] = R"([req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
authorityKeyIdentifier = keyid
)";

// A root for the machine store, a current leaf and an expired one under it; another root that
// no store holds, with a leaf of its own. The roots sign with RSA: Wine 8's chain refuses an
// ECDSA signature whose r or s is shorter than the curve (0x80096004), which P-256 gives about
// once in 128 signatures.
const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj "/CN=Tavrel Machine Root $1" -days 30 -config x.cnf -extensions ca 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -subj "/CN=Tavrel Other Root $1" -days 30 -config x.cnf -extensions ca 2>/dev/null
for n in good stray old; do
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $n.key -out $n.csr -subj /CN=localhost -config x.cnf 2>/dev/null
done
openssl x509 -req -in good.csr -CA root.pem -CAkey root.key -set_serial 11 -out good.pem -days 20 -extfile x.cnf -extensions leaf 2>/dev/null
openssl x509 -req -in stray.csr -CA other.pem -CAkey other.key -set_serial 12 -out stray.pem -days 20 -extfile x.cnf -extensions leaf 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout named.key -out named.csr -subj "/C=XX/O=Tavrel Names/OU=a+OU=b/CN=localhost" -multivalue-rdn -config x.cnf 2>/dev/null
openssl x509 -req -in named.csr -CA root.pem -CAkey root.key -set_serial 14 -out named.pem -days 20 -extfile x.cnf -extensions leaf 2>/dev/null
openssl x509 -in named.pem -noout -subject -nameopt sep_comma_plus_space | sed 's/^subject=//; s/ + / /g' > named.subject
faketime -f '-3d' openssl x509 -req -in old.csr -CA root.pem -CAkey root.key -set_serial 13 -out old.pem -days 1 -extfile x.cnf -extensions leaf 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in root.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > root.sha1
)";

class MachineRootStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("machine-root");
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    const std::string token = dir_->unix.substr(dir_->unix.rfind('/') + 1);
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && sh make.sh '" + token + "'"), 0);
    root_ =
        new test::MachineRoot(dir_->Host("root.der"), test::ReadWholeFile(dir_->Host("root.sha1")));
    ASSERT_TRUE(root_->Placed());
  }
  static void TearDownTestSuite() {
    delete root_;
    delete dir_;
    root_ = nullptr;
    dir_ = nullptr;
  }
  void TearDown() override {
    while (plat::GetStartupState().references > 0) plat::GlobalStaticDestroy();
  }
  static void Load(Certificate& certificate, const char* name) {
    const std::string text = test::ReadWholeFile(dir_->Host(name));
    ASSERT_EQ(certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "", "*", 99),
              0);
  }
  static ByteString DER(const char* name) {
    Certificate certificate;
    Load(certificate, name);
    ByteString der;
    EXPECT_EQ(certificate.GetEncodedDER(der), 0);
    return der;
  }
  static uint32_t Verify(const char* file, const char* host) {
    PlatformChainOptions options;
    options.host = host;
    PlatformChainReport report;
    return static_cast<uint32_t>(VerifyChainWithPlatform(DER(file), options, report));
  }
  static test::PeerDir* dir_;
  static test::MachineRoot* root_;
};

test::PeerDir* MachineRootStore::dir_ = nullptr;
test::MachineRoot* MachineRootStore::root_ = nullptr;

TEST_F(MachineRootStore, PolicyStatusOfEachChain) {
  struct Case {
    const char* file;
    const char* host;
    uint32_t policy;
  };
  const Case cases[] = {
      {"good.pem", "localhost", 0},
      {"good.pem", "", 0},  // no name to check
      {"other.pem", "", kPolicyUntrustedRoot},
      {"stray.pem", "localhost", kPolicyNoChain},  // its issuer is in no store
      {"old.pem", "localhost", kPolicyExpired},
      {"good.pem", "other.example", kPolicyWrongName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " for '" << c.host << "'");
    EXPECT_EQ(Verify(c.file, c.host), c.policy);
  }
}

std::string Text(const TextString& text) {
  return std::string(text.CStr(), static_cast<size_t>(text.Length()));
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each row: the certificate, what the peer sent beside it, the host, the security flags, and
// the result with its status text.
TEST_F(MachineRootStore, TheDecisionOfEachRow) {
  struct Case {
    const char* name;
    const char* file;
    const char* sent;
    const char* host;
    uint32_t flags;
    uint32_t result;
  };
  const Case cases[] = {
      {"trusted", "good.pem", nullptr, "localhost", 0, 0},
      {"no name to check", "good.pem", nullptr, "", 0, 0},
      {"another host", "good.pem", nullptr, "other.example", 0, kPolicyWrongName},
      {"another host, bit 31", "good.pem", nullptr, "other.example", 0x80000000u, 0},
      {"untrusted root", "other.pem", nullptr, "localhost", 0, kPolicyUntrustedRoot},
      {"issuer in no store", "stray.pem", nullptr, "localhost", 0, kPolicyNoChain},
      // The issuer the peer sent completes the chain, up to a root no store trusts.
      {"issuer sent", "stray.pem", "other.pem", "localhost", 0, kPolicyUntrustedRoot},
      {"expired", "old.pem", nullptr, "localhost", 0, kPolicyExpired},
      // The security flags are the policy's flags: ignore the validity period, allow an
      // unknown CA.
      {"expired, flag 0x1", "old.pem", nullptr, "localhost", 0x1, 0},
      {"untrusted root, flag 0x10", "other.pem", nullptr, "", 0x10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformChainOptions options;
    options.host = c.host;
    options.securityFlags = c.flags;
    ByteString sent;
    if (c.sent) {
      sent = DER(c.sent);
      options.received = &sent;
      options.receivedCount = 1;
    }
    PlatformChainReport report;
    EXPECT_EQ(static_cast<uint32_t>(VerifyChainWithPlatform(DER(c.file), options, report)),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(Text(report.statusText), "OK");
    } else {
      char head[16];
      std::snprintf(head, sizeof head, "[0x%x] ", c.result);
      EXPECT_EQ(Text(report.statusText), std::string(head) + PlatformPolicyStatusText(c.result));
    }
    EXPECT_EQ(Text(report.subject).rfind("CN=", 0), 0u) << Text(report.subject);
    EXPECT_EQ(Count(Text(report.chainText), "-----BEGIN CERTIFICATE-----"), 1u);
  }
}

// The names as the system writes them, against openssl's reading of the same certificate
// (a multi-valued name part is joined by a space).
TEST_F(MachineRootStore, SubjectAndIssuerAreTheSystemsX500Texts) {
  PlatformChainOptions options;
  options.host = "localhost";
  PlatformChainReport report;
  ASSERT_EQ(VerifyChainWithPlatform(DER("named.pem"), options, report), 0);
  std::string subject = test::ReadWholeFile(dir_->Host("named.subject"));
  while (!subject.empty() && (subject.back() == '\n' || subject.back() == '\r')) subject.pop_back();
  EXPECT_EQ(Text(report.subject), subject);
  EXPECT_EQ(Text(report.issuer).rfind("CN=Tavrel Machine Root ", 0), 0u) << Text(report.issuer);
}

// SSLIncludeCertChain: every element of the system's chain, the stored root last; off, the
// certificate alone.
TEST_F(MachineRootStore, TheChainTextFollowsIncludeCertChain) {
  PlatformChainOptions options;
  options.host = "localhost";
  options.includeChain = true;
  PlatformChainReport report;
  ASSERT_EQ(VerifyChainWithPlatform(DER("good.pem"), options, report), 0);
  const std::string chain = Text(report.chainText);
  EXPECT_EQ(Count(chain, "-----BEGIN CERTIFICATE-----"), 2u) << chain;
  EXPECT_NE(chain.find("-----END CERTIFICATE-----\r\n\r\n-----BEGIN"), std::string::npos) << chain;
  const std::string root = test::ReadWholeFile(dir_->Host("root.pem"));
  std::string last = chain.substr(chain.rfind("-----BEGIN"));
  last.erase(std::remove(last.begin(), last.end(), '\r'), last.end());
  EXPECT_EQ(last.substr(0, 200), root.substr(0, 200));
}

// A host name that is no UTF-8 cannot be handed to the system's name check.
TEST_F(MachineRootStore, AHostNameThatCannotBeConvertedGives285) {
  PlatformChainOptions options;
  options.host = "\x80localhost";
  PlatformChainReport report;
  EXPECT_EQ(VerifyChainWithPlatform(DER("good.pem"), options, report), 285);
  EXPECT_EQ(Text(report.statusText), "Server name does not match server certificate.");
}

TEST_F(MachineRootStore, TheSystemChainEndsInTheStoredRoot) {
  Certificate leaf;
  Load(leaf, "good.pem");
  StringList chain;
  uint32_t errorStatus = 1, infoStatus = 0;
  ASSERT_EQ(GetWindowsChain(leaf, chain, errorStatus, infoStatus), 0);
  ASSERT_EQ(chain.Count(), 2);
  EXPECT_EQ(errorStatus, 0u);
  const std::string root = test::ReadWholeFile(dir_->Host("root.der"));
  EXPECT_EQ(std::string(chain.Item(1), static_cast<size_t>(chain.ItemLength(1))), root);

  // No trusted sources of its own: the chain comes from the system and is trusted.
  CertificateList list;
  uint32_t status = 99;
  ASSERT_EQ(leaf.GetChain(list, status, 0, "", "", "", ""), 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(status, 0u);
  EXPECT_NE(std::string(list[1]->GetSubject()).find("Tavrel Machine Root"), std::string::npos);

  // A leaf whose issuer no store holds: the chain stops below it.
  Certificate stray;
  Load(stray, "stray.pem");
  ASSERT_EQ(GetWindowsChain(stray, chain, errorStatus, infoStatus), 0);
  EXPECT_EQ(chain.Count(), 1);
  EXPECT_EQ(errorStatus, kTrustPartialChain);
  ASSERT_EQ(stray.GetChain(list, status, 0, "", "", "", ""), 0);
  EXPECT_NE(status & 32u, 0u);
}

TEST_F(MachineRootStore, Crypt32LivesWithTheLibrary) {
  plat::GlobalStaticInit();
  EXPECT_TRUE(plat::GetStartupState().crypt32Loaded);
  plat::GlobalStaticDestroy();
  EXPECT_FALSE(plat::GetStartupState().crypt32Loaded);

  // A chain call with nothing started starts the library, crypt32 with it.
  EXPECT_EQ(Verify("good.pem", "localhost"), 0u);
  EXPECT_TRUE(plat::GetStartupState().crypt32Loaded);
  plat::GlobalStaticDestroy();
  EXPECT_FALSE(plat::GetStartupState().crypt32Loaded);
}

TEST_F(MachineRootStore, WithoutCrypt32TheCertificateStandsAlone) {
  plat::StartupTestHooks hooks;
  hooks.missingCrypt32 = true;
  plat::SetStartupTestHooks(hooks);
  plat::GlobalStaticInit();
  plat::SetStartupTestHooks(plat::StartupTestHooks());
  EXPECT_FALSE(plat::GetStartupState().crypt32Loaded);

  Certificate leaf;
  Load(leaf, "good.pem");
  StringList chain;
  uint32_t errorStatus = 0, infoStatus = 0;
  ASSERT_EQ(GetWindowsChain(leaf, chain, errorStatus, infoStatus), 0);
  EXPECT_EQ(chain.Count(), 1);
  EXPECT_EQ(errorStatus, kTrustUntrustedRoot);
  PlatformChainOptions options;
  PlatformChainReport report;
  EXPECT_EQ(VerifyChainWithPlatform(DER("good.pem"), options, report), 274);
  EXPECT_STREQ(report.statusText.CStr(), "can't get certificate chain (error 0x7f).");
  CertificateList list;
  uint32_t status = 0;
  ASSERT_EQ(leaf.GetChain(list, status, 0, "", "", "", ""), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_NE(status & 32u, 0u);
  plat::GlobalStaticDestroy();
}

// OCSP and CRL on the system's chain, with the revocation CA of tests/peers and this library's
// HTTP client: the peer sends its CA and root, the root is in no store.
class PlatformRevocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("platform-revocation");
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && bash " + Script()), 0);
    SupplyDefaultRevocationFetcher(HTTPFetch);
  }
  static void TearDownTestSuite() {
    test::RunPeerCommand("cd " + dir_->unix + " && bash " + Script() + " stop");
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Script() {
    return test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/revocation_ca.sh");
  }
  static ByteString DER(const char* name) {
    const std::string text = test::ReadWholeFile(dir_->Host(name));
    Certificate certificate;
    EXPECT_EQ(certificate.SetFromStore(text.data(), static_cast<int32_t>(text.size()), "", "*", 99),
              0);
    ByteString der;
    EXPECT_EQ(certificate.GetEncodedDER(der), 0);
    return der;
  }
  static test::PeerDir* dir_;
};

test::PeerDir* PlatformRevocation::dir_ = nullptr;

TEST_F(PlatformRevocation, OCSPThenCRLOnTheSystemsChain) {
  struct Case {
    const char* leaf;
    int32_t flags;
    int result;
    int code;
  };
  const Case cases[] = {
      // No problem found: the policy's own verdict stands.
      {"good", 0x8, static_cast<int>(kPolicyUntrustedRoot), 0},
      {"good", 0x2, static_cast<int>(kPolicyUntrustedRoot), 0},
      {"good", 0xA, static_cast<int>(kPolicyUntrustedRoot), 0},
      {"revoked", 0x8, 280, 275},
      {"revoked", 0x4, 280, 275},
      {"revoked", 0x2, 280, 280},
      {"revoked", 0x1, 280, 280},
      {"revoked", 0, static_cast<int>(kPolicyUntrustedRoot), 0},
  };
  const ByteString sent[2] = {DER("ca.pem"), DER("root.pem")};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leaf << " flags " << c.flags);
    PlatformChainOptions options;
    options.host = "localhost";
    options.revocationFlags = c.flags;
    options.received = sent;
    options.receivedCount = 2;
    PlatformChainReport report;
    EXPECT_EQ(VerifyChainWithPlatform(DER((std::string(c.leaf) + ".pem").c_str()), options, report),
              c.result)
        << Text(report.statusText) << " / " << Text(report.revocationText);
    EXPECT_EQ(report.revocationCode, c.code) << Text(report.revocationText);
    if (c.code) {
      EXPECT_FALSE(report.revocationText.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace tavrel
