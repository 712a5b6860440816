// A certificate key kept by Windows behind the provider: a PFX imported by Wine's crypt32 gives
// a context whose key CryptAcquireCertificatePrivateKey hands out as a CryptoAPI key of
// kind 3, which is neither an NCrypt key nor a key exchange or signature key: the
// platform key refuses it with -1 (and NCryptTranslateHandle, a stub that ends the process under
// Wine 8, is never called). Smart-card and TPM key storage providers do not exist under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "crypto/crypto_provider.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "pubkey/keys/platform_ec_key.h"
#include "pubkey/keys/platform_rsa_key.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "/CN=Smart card RSA" -days 30 2>/dev/null
openssl pkcs12 -export -in rsa.pem -inkey rsa.key -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out rsa.pfx 2>/dev/null
)";

TEST(SmartCardKeys, APFXContextOfWineGivesMinusOne) {
  test::PeerDir dir("smart-card-keys");
  std::ofstream(dir.Host("make.sh"), std::ios::binary) << kScript;
  ASSERT_EQ(test::RunPeerCommand("cd " + dir.unix + " && sh make.sh"), 0);
  Certificate certificate;
  const std::string file = dir.Host("rsa.pfx");
  ASSERT_EQ(certificate.SetFromStore(file.data(), -1, "pw", "*", 2), 0);
  const void* context = GetPrivateKeyHandle(certificate);
  ASSERT_NE(context, nullptr);
  for (const char* pin : {"", "1234"}) {
    CryptoProvider provider;
    EXPECT_EQ(provider.SetSmartCardRSAKey(&context, pin, 0), -1);
    EXPECT_EQ(provider.AlgorithmId(), 18);
    EXPECT_NE(dynamic_cast<PlatformRSAKey*>(provider.HeldRSAKey()), nullptr);
    EXPECT_EQ(provider.SetSmartCardECKey(&context, pin, 0x40000), -1);
    EXPECT_EQ(provider.AlgorithmId(), 22);
    EXPECT_NE(dynamic_cast<PlatformECKey*>(provider.HeldECKey()), nullptr);
  }
  std::printf(
      "[ NOTE ] Wine 8: CryptAcquireCertificatePrivateKey gives key kind 3 for a "
      "PFX-imported key; the certificate key is refused with -1\n");
  certificate.Reset();
}

}  // namespace
}  // namespace tavrel
