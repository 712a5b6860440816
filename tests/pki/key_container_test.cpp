// The provider texts of a CryptoAPI key container, and its acquisition where no CryptoAPI is.
#include "pki/certificate/key_container.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

TEST(KeyContainer, ProviderTextsNameTheProviderAndItsType) {
  struct Case {
    const char* text;
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {"", "", 1},
      {"Microsoft Enhanced RSA and AES Cryptographic Provider",
       "Microsoft Enhanced RSA and AES Cryptographic Provider", 24},
      {"Microsoft Base DSS Cryptographic Provider", "Microsoft Base DSS Cryptographic Provider", 3},
      {"Microsoft Base Cryptographic Provider v1.0", "Microsoft Base Cryptographic Provider v1.0",
       1},
      {"Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider:13",
       "Microsoft Enhanced DSS and Diffie-Hellman Cryptographic Provider", 13},
      {"AES:3", "AES", 3},
  };
  KeyContainer container;
  EXPECT_EQ(container.ProviderType, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    container.SetProvider("Other:12");
    container.SetProvider(c.text);
    EXPECT_STREQ(container.ProviderName.CStr(), c.name);
    EXPECT_EQ(container.ProviderType, c.type);
  }
  container.Release();
  EXPECT_EQ(container.ProviderType, 1);
  EXPECT_TRUE(container.ProviderName.IsEmpty());
}

#if !defined(_WIN32)
TEST(KeyContainer, WithoutCryptoAPINothingIsAcquired) {
  KeyContainer container;
  // The user's key set, then the machine's: both missing.
  EXPECT_EQ(container.Acquire("Microsoft Base DSS Cryptographic Provider", "pem_key_1", 0, true),
            kResultContainerNotAcquired);
  EXPECT_EQ(container.LastError, 0x7Fu);
  EXPECT_EQ(container.AcquiredFlags, kMachineKeySet);
  EXPECT_EQ(container.ProviderContext, 0u);
  EXPECT_EQ(container.ProviderType, 3);
}

// A key without certificate asks CryptoAPI for a container; without one nothing is left.
TEST(KeyContainer, AKeyOnlyItemWithoutCryptoAPI) {
  test::PeerDir dir("key-container-native");
  ASSERT_EQ(test::RunPeerCommand("cd " + dir.unix +
                                 " && openssl genpkey -algorithm RSA -out rsa.key 2>/dev/null"),
            0);
  Certificate certificate;
  const std::string file = dir.Host("rsa.key");
  ASSERT_EQ(certificate.SetFromStore(file.data(), -1, "", "*", 6), 0);
  EXPECT_EQ(BuildWindowsContext(certificate), 0x7F);
  EXPECT_STREQ(certificate.LastErrorText.CStr(), "Could not acquire provider (error 0x7f).");
  EXPECT_TRUE(certificate.KeyContainerName.IsEmpty());
  EXPECT_EQ(certificate.ContainerFlags, 0u);
  EXPECT_EQ(certificate.KeyContainer.ProviderContext, 0u);
  EXPECT_EQ(certificate.CertContext, nullptr);
  // Nothing at all to build from: nothing is built.
  Certificate empty;
  EXPECT_EQ(BuildWindowsContext(empty), 0);
}
#endif

}  // namespace
}  // namespace tavrel
