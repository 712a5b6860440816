// The system stores under Wine: the local machine's Root store (which lists the host's roots)
// searched by "*", by exact, substring and "CN=" subjects and by thumbprints of each length, and
// stores that do not exist.
#include <gtest/gtest.h>

#include <process.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/codec/hex.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

#if defined(_WIN32)

int LoadSystem(Certificate& certificate, int32_t storeType, const char* store,
               const char* subject) {
  return certificate.SetFromStore(store, -1, "", subject, storeType);
}

std::string Thumbprint(const ByteString& der, const char* hashName, bool upper) {
  HashObject hash;
  ByteString value, text;
  EXPECT_EQ(hash.SetAlgorithmByName(hashName), 0);
  EXPECT_EQ(hash.HashData(der.CStr(), static_cast<uint32_t>(der.Length()), value), 0);
  HexEncodeCase(value.CStr(), value.Length(), upper, text);
  return text.CStr();
}

// ISRG Root X1 is one of the host's roots (Debian's ca-certificates) that Wine lists.
constexpr char kRootSubject[] = "C=US, O=Internet Security Research Group, CN=ISRG Root X1";

TEST(SystemCertificateStores, TheMachineRootStoreBySubjectAndThumbprint) {
  Certificate first;
  ASSERT_EQ(LoadSystem(first, 1, "Root", kRootSubject), 0) << first.LastErrorText.CStr();
  EXPECT_EQ(first.GetStoreType(), 1);
  EXPECT_STREQ(first.GetSubject(), kRootSubject);
  ASSERT_NE(first.CertContext, nullptr);
  EXPECT_FALSE(first.HasPrivateKey());
  EXPECT_EQ(first.KeyStoreHandle, nullptr);
  const ByteString der = first.keyStore.GetCurrentCertificate()->encoding;
  struct Case {
    std::string subject;
    int expected;
  };
  const Case cases[] = {
      {"o=Internet Security Research Group,cn=ISRG Root X1,c=US", 0},  // normalised
      {"CN=ISRG Root X1, O=Internet Security Research Group, C=US", 0},
      {"ISRG Root X1", 0},     // substring
      {"CN=ISRG Root X1", 0},  // again without "CN="
      {"Thumbprint=" + Thumbprint(der, "SHA1", true), 0},
      {"thumbprint = " + Thumbprint(der, "SHA256", false), 0},
      {"THUMBPRINT=" + Thumbprint(der, "MD5", false), 0},
      {"Thumbprint=" + Thumbprint(der, "SHA1", false).substr(1), 272},
      {"Thumbprint=" + std::string(40, '0'), 272},
      // The enumeration asks for a certificate with a private key; the roots have none.
      {"*", 272},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    Certificate certificate;
    EXPECT_EQ(LoadSystem(certificate, 1, "Root", c.subject.c_str()), c.expected)
        << certificate.LastErrorText.CStr();
    if (c.expected == 0) {
      ASSERT_NE(certificate.keyStore.GetCurrentCertificate(), nullptr);
      EXPECT_TRUE(certificate.keyStore.GetCurrentCertificate()->encoding.Equals(der));
    } else {
      EXPECT_EQ(std::string(certificate.LastErrorText.CStr())
                    .rfind("The certificate could not be found (0x", 0),
                0u)
          << certificate.LastErrorText.CStr();
    }
  }
  // A copy holds its own reference to the system certificate, not the key's store.
  Certificate copy;
  ASSERT_EQ(copy.Copy(first), 0);
  EXPECT_NE(copy.CertContext, nullptr);
  EXPECT_EQ(copy.KeyStoreHandle, nullptr);
  first.Reset();
  EXPECT_EQ(first.CertContext, nullptr);
  EXPECT_STREQ(copy.GetSubject(), kRootSubject);
}

TEST(SystemCertificateStores, StoresThatDoNotExist) {
  for (int32_t storeType : {0, 1}) {
    Certificate certificate;
    EXPECT_EQ(LoadSystem(certificate, storeType, "TavrelNoSuchStore", "*"), 271);
    EXPECT_STREQ(certificate.LastErrorText.CStr(),
                 "The certificate store could not be opened (0x2).");
    EXPECT_EQ(certificate.CertContext, nullptr);
  }
  // Nothing to look for opens nothing.
  Certificate certificate;
  EXPECT_EQ(LoadSystem(certificate, 0, "TavrelNoSuchStore", ""), 0);
}

// PFX files in the form Wine's import reads (3DES bags, SHA-1 MAC), a P-256 one and the pair
// of a certificate and its key.
const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "/CN=Windows RSA" -days 30 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.pem -subj "/CN=Windows EC" -days 30 2>/dev/null
for k in rsa ec; do
  openssl pkcs12 -export -in $k.pem -inkey $k.key -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out $k.pfx 2>/dev/null
done
openssl x509 -in rsa.pem -outform DER -out rsa.der
cat rsa.pem rsa.key > rsa-pair.pem
)";

// reg.exe of the prefix; its exit status.
int Reg(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"reg.exe"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return static_cast<int>(_spawnvp(_P_WAIT, "reg.exe", argv.data()));
}

// Wine keeps every imported RSA key in one container named "root".
bool ImportedKeyPresent() {
  // One value only: the key pair itself stays out of the test's output.
  return Reg({"query", "HKCU\\Software\\Wine\\Crypto\\RSA\\root", "/v",
              "KeyExchangePermissions"}) == 0;
}

TEST(SystemCertificateStores, WindowsContextsForFileCertificates) {
  test::PeerDir dir("windows-context");
  std::ofstream(dir.Host("make.sh"), std::ios::binary) << kScript;
  ASSERT_EQ(test::RunPeerCommand("cd " + dir.unix + " && sh make.sh"), 0);
  {
    Certificate rsa;
    const std::string file = dir.Host("rsa.pfx");
    ASSERT_EQ(rsa.SetFromStore(file.data(), -1, "pw", "*", 2), 0) << rsa.LastErrorText.CStr();
    ASSERT_EQ(BuildWindowsContext(rsa), 0) << rsa.LastErrorText.CStr();
    EXPECT_NE(rsa.CertContext, nullptr);
    EXPECT_NE(rsa.KeyStoreHandle, nullptr);
    EXPECT_NE(rsa.AcquiredKey, 0u);
    EXPECT_TRUE(ImportedKeyPresent());
    EXPECT_EQ(GetPrivateKeyHandle(rsa), rsa.CertContext);
    rsa.Reset();  // the purge takes the imported key's container along
    EXPECT_EQ(rsa.CertContext, nullptr);
    EXPECT_FALSE(ImportedKeyPresent());
  }
  {
    // Wine's import refuses EC keys: the clear error of the import.
    Certificate ec;
    const std::string file = dir.Host("ec.pfx");
    ASSERT_EQ(ec.SetFromStore(file.data(), -1, "pw", "*", 2), 0) << ec.LastErrorText.CStr();
    EXPECT_EQ(BuildWindowsContext(ec), 271);
    EXPECT_EQ(std::string(ec.LastErrorText.CStr())
                  .rfind("The certificate store could not be opened. (error 0x", 0),
              0u)
        << ec.LastErrorText.CStr();
    EXPECT_EQ(ec.CertContext, nullptr);
  }
  {
    // A certificate alone gets a context without key.
    Certificate alone;
    const std::string file = dir.Host("rsa.der");
    ASSERT_EQ(alone.SetFromStore(file.data(), -1, "", "*", 6), 0);
    ASSERT_EQ(BuildWindowsContext(alone), 0) << alone.LastErrorText.CStr();
    EXPECT_NE(alone.CertContext, nullptr);
    EXPECT_EQ(alone.KeyStoreHandle, nullptr);
    EXPECT_EQ(alone.AcquiredKey, 0u);
  }
  {
    // The PEM pair imports as the PFX it became (aes256-cbc bags, which Wine reads).
    Certificate pair;
    const std::string file = dir.Host("rsa-pair.pem");
    ASSERT_EQ(pair.SetFromStore(file.data(), -1, "pw", "*", 6), 0) << pair.LastErrorText.CStr();
    ASSERT_EQ(BuildWindowsContext(pair), 0) << pair.LastErrorText.CStr();
    EXPECT_NE(pair.AcquiredKey, 0u);
    EXPECT_TRUE(ImportedKeyPresent());
    pair.Reset();
    EXPECT_FALSE(ImportedKeyPresent());
  }
}

#endif

}  // namespace
}  // namespace tavrel
