// The system's chain engine behind GetWindowsChain, VerifyChainWithPlatform and GetChain, with a
// test root placed in the prefix's machine Root store; and crypt32's life with the library's
// start-up and tear-down. The root goes into the registry before this process asks the chain
// engine anything: the engine reads its stores once.
#include <gtest/gtest.h>
#include <process.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/string_list.h"
#include "pki/certificate/certificate.h"
#include "platform/certificate_chain.h"
#include "platform/startup.h"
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
faketime -f '-3d' openssl x509 -req -in old.csr -CA root.pem -CAkey root.key -set_serial 13 -out old.pem -days 1 -extfile x.cnf -extensions leaf 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der
openssl x509 -in root.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > root.sha1
)";

// reg.exe of the prefix; its exit status.
int Reg(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"reg.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return static_cast<int>(_spawnvp(_P_WAIT, "reg.exe", argv.data()));
}

class MachineRootStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("machine-root");
    std::ofstream(dir_->Host("x.cnf"), std::ios::binary) << kConfig;
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kScript;
    const std::string token = dir_->unix.substr(dir_->unix.rfind('/') + 1);
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && sh make.sh '" + token + "'"), 0);
    // A registry store entry: the certificate property (32), one, the length, the DER; under
    // the upper-case SHA-1 of the DER.
    const std::string der = test::ReadWholeFile(dir_->Host("root.der"));
    std::string blob =
        "20000000"
        "01000000";
    char hex[3];
    for (int shift = 0; shift < 32; shift += 8) {
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>((der.size() >> shift) & 0xFF));
      blob += hex;
    }
    for (unsigned char c : der) {
      std::snprintf(hex, sizeof hex, "%02X", c);
      blob += hex;
    }
    std::string sha1 = test::ReadWholeFile(dir_->Host("root.sha1"));
    while (!sha1.empty() && (sha1.back() == '\n' || sha1.back() == '\r')) sha1.pop_back();
    ASSERT_EQ(sha1.size(), 40u);
    key_ = new std::string("HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" +
                           sha1);
    ASSERT_EQ(Reg({"add", *key_, "/v", "Blob", "/t", "REG_BINARY", "/d", blob, "/f"}), 0);
  }
  static void TearDownTestSuite() {
    if (key_) Reg({"delete", *key_, "/f"});
    delete key_;
    delete dir_;
    key_ = nullptr;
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
  static test::PeerDir* dir_;
  static std::string* key_;
};

test::PeerDir* MachineRootStore::dir_ = nullptr;
std::string* MachineRootStore::key_ = nullptr;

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
    uint32_t policy = 1;
    ASSERT_EQ(VerifyChainWithPlatform(DER(c.file), c.host, true, policy), 0);
    EXPECT_EQ(policy, c.policy) << std::hex << policy;
  }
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
  uint32_t policy = 1;
  ASSERT_EQ(VerifyChainWithPlatform(DER("good.pem"), "localhost", true, policy), 0);
  EXPECT_EQ(policy, 0u);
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
  uint32_t policy = 0;
  EXPECT_EQ(VerifyChainWithPlatform(DER("good.pem"), "localhost", true, policy), 275);
  CertificateList list;
  uint32_t status = 0;
  ASSERT_EQ(leaf.GetChain(list, status, 0, "", "", "", ""), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_NE(status & 32u, 0u);
  plat::GlobalStaticDestroy();
}

}  // namespace
}  // namespace tavrel
