// The system stores under Wine: the local machine's Root store (which lists the host's roots)
// searched by "*", by exact, substring and "CN=" subjects and by thumbprints of each length, and
// stores that do not exist.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/hex.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"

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

#endif

}  // namespace
}  // namespace tavrel
