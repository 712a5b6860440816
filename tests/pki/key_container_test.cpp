// The provider texts of a CryptoAPI key container, and its acquisition where no CryptoAPI is.
#include "pki/certificate/key_container.h"

#include <gtest/gtest.h>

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
#endif

}  // namespace
}  // namespace tavrel
