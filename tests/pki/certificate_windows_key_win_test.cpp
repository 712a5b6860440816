// Keys that Windows holds for a certificate, under Wine: signing a digest and decrypting with the
// key of the certificate's system context when the key store has no private part, the file key
// in FIPS mode going through the platform's key, and the FIPS-mode copy of a store certificate
// through CNG's key storage provider. Wine 8 gives every PFX-imported RSA key the CryptoAPI key
// kind 3, which the certificate-key opening cannot use, refuses NCryptDecrypt and
// refuses NCryptOpenKey, so each of these answers the platform's status (asked of the platform
// first, so a system that has the key gets the operation itself checked instead).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "platform/certificate_store.h"
#include "pubkey/keys/cng_certificate_key.h"
#include "support/fips_mode.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

#if defined(_WIN32)

// PFX in the form Wine's import reads (3DES bags, SHA-1 MAC); a line encrypted by openssl with
// the certificate's public key (PKCS #1 v1.5).
const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -out rsa.pem -subj "/CN=Windows Key RSA" -days 30 2>/dev/null
openssl pkcs12 -export -in rsa.pem -inkey rsa.key -passout pass:pw -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out rsa.pfx 2>/dev/null
openssl x509 -in rsa.pem -outform DER -out rsa.der
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -outform DER -out ec.der -subj "/CN=Windows Key EC" -days 30 2>/dev/null
printf 'a secret line' > line.txt
openssl pkeyutl -encrypt -certin -inkey rsa.pem -in line.txt -out line.enc
printf 'a signed line' | openssl dgst -sha256 -binary > digest.bin
)";

const test::PeerDir& Files() {
  static const test::PeerDir& dir = test::PeerFilesMadeBy("certificate-windows-key", kScript);
  return dir;
}

// A file the script made, as the library's byte string.
ByteString Bytes(const std::string& file) {
  const std::string content = test::ReadWholeFile(Files().Host(file));
  ByteString bytes;
  EXPECT_EQ(bytes.Assign(content.data(), static_cast<int32_t>(content.size())), 0);
  return bytes;
}

std::string KeyText(int status) {
  char text[64];
  std::snprintf(text, sizeof text, "Cannot acquire private key (error 0x%x).",
                static_cast<unsigned>(status));
  return text;
}

// The RSA PFX with its system context (the key imported into a store of its own).
struct ImportedPFX {
  Certificate certificate;
  ImportedPFX() {
    const std::string file = Files().Host("rsa.pfx");
    EXPECT_EQ(certificate.SetFromStore(file.data(), -1, "pw", "*", 2), 0)
        << certificate.LastErrorText.CStr();
    EXPECT_EQ(BuildWindowsContext(certificate), 0) << certificate.LastErrorText.CStr();
  }
  ~ImportedPFX() { certificate.Reset(); }  // the purge removes the imported key
};

// A certificate read from its DER alone whose system context is one that names a key: the key
// store has no private part, Windows holds the key.
void HoldingTheWindowsKey(Certificate& alone, const ImportedPFX& pfx) {
  const std::string file = Files().Host("rsa.der");
  ASSERT_EQ(alone.SetFromStore(file.data(), -1, "", "*", 6), 0);
  ASSERT_FALSE(alone.keyStore.HasPrivateKey());
  alone.CertContext = plat::DuplicateStoreCertificate(pfx.certificate.CertContext);
  ASSERT_NE(alone.CertContext, nullptr);
  std::string container;
  ASSERT_TRUE(plat::StoreCertificateKeyContainer(alone.CertContext, container));
}

TEST(CertificateWindowsKey, SignDigestAndDecryptUseTheKeyWindowsHolds) {
  ImportedPFX pfx;
  ASSERT_NE(pfx.certificate.CertContext, nullptr);
  Certificate alone;
  HoldingTheWindowsKey(alone, pfx);
  const void* context = alone.CertContext;
  CryptoProvider platform;
  const int opened = platform.SetSmartCardRSAKey(&context, "", 0);
  if (opened) std::printf("note: the certificate's key does not open: 0x%x\n", opened);

  const ByteString digest = Bytes("digest.bin"), encrypted = Bytes("line.enc");
  ByteString signature, plain;
  const int signedRc =
      alone.SignDigest(digest.Bytes(), digest.Length(), "SHA256", false, true, signature);
  const int decryptedRc = alone.DecryptWithPrivateKey(encrypted.Bytes(), encrypted.Length(), plain);
  if (opened) {
    EXPECT_EQ(signedRc, opened);
    EXPECT_EQ(decryptedRc, opened);
    EXPECT_EQ(KeyText(opened), alone.LastErrorText.CStr());
  } else {
    ASSERT_EQ(signedRc, 0);
    int32_t valid = 0;
    ASSERT_EQ(platform.RSAVerify(digest.Bytes(), digest.Length(), signature.Bytes(),
                                 signature.Length(), "SHA256", valid, false, -1, true),
              0);
    EXPECT_EQ(valid, 1);
    ASSERT_EQ(decryptedRc, 0);
    EXPECT_STREQ(plain.CStr(), "a secret line");
  }
  alone.Reset();

  // Certificates alone: the context made for them names no key, so the private part is missing.
  for (const char* file : {"rsa.der", "ec.der"}) {
    SCOPED_TRACE(file);
    Certificate withoutKey;
    const std::string path = Files().Host(file);
    ASSERT_EQ(withoutKey.SetFromStore(path.data(), -1, "", "*", 6), 0);
    const bool rsa = std::string(file) == "rsa.der";
    EXPECT_EQ(
        withoutKey.SignDigest(digest.Bytes(), digest.Length(), "SHA256", false, true, signature),
        rsa ? 1111 : 1404);
    EXPECT_NE(withoutKey.CertContext, nullptr);  // built on first use
    EXPECT_EQ(withoutKey.DecryptWithPrivateKey(encrypted.Bytes(), encrypted.Length(), plain),
              rsa ? 1111 : 9998);
  }
}

// A file key decrypts through the provider: the own engine by default, the platform's key in
// FIPS mode (Wine 8's NCryptDecrypt refuses it).
TEST(CertificateWindowsKey, AFileKeyDecryptsThroughTheProvidersChoice) {
  Certificate file;
  const std::string path = Files().Host("rsa.pfx");
  ASSERT_EQ(file.SetFromStore(path.data(), -1, "pw", "*", 2), 0) << file.LastErrorText.CStr();
  const ByteString encrypted = Bytes("line.enc");
  ByteString plain;
  ASSERT_EQ(file.DecryptWithPrivateKey(encrypted.Bytes(), encrypted.Length(), plain), 0);
  EXPECT_STREQ(plain.CStr(), "a secret line");

  test::FIPSMode fips;
  CryptoProvider platform;
  int expected = platform.SetRSAKey(file.keyStore.GetCurrentKey()->rsaParts, 2);
  ByteString direct;
  if (!expected)
    expected = platform.RSADecrypt(encrypted.Bytes(), encrypted.Length(), direct, false, nullptr, 0,
                                   nullptr, nullptr);
  if (expected) std::printf("note: the platform's RSA decryption answers 0x%x\n", expected);
  plain.Clear();
  EXPECT_EQ(file.DecryptWithPrivateKey(encrypted.Bytes(), encrypted.Length(), plain), expected);
  if (!expected) {
    EXPECT_STREQ(plain.CStr(), "a secret line");
  }
  file.Reset();
}

// FIPS mode: the store certificate's key is exported from the software key storage provider by
// the container its key-provider property names. Where the provider refuses (Wine 8's
// NCryptOpenKey), and for a context without a key container, the certificate alone is loaded.
TEST(CertificateWindowsKey, TheFIPSCopyOfAStoreCertificateFallsBackToItsDER) {
  ImportedPFX pfx;
  void* context = pfx.certificate.CertContext;
  ASSERT_NE(context, nullptr);
  const ByteString der = Bytes("rsa.der");
  std::string container;
  ASSERT_TRUE(plat::StoreCertificateKeyContainer(context, container));
  EXPECT_FALSE(container.empty());
  int32_t size = 0;
  const int exported = ExportKeyFromStorageProvider(container.c_str(), nullptr,
                                                    "Microsoft Software Key Storage Provider",
                                                    "RSAPRIVATEBLOB", nullptr, size);
  if (exported) {
    std::printf("note: the provider refuses the key \"%s\": 0x%x\n", container.c_str(), exported);
    EXPECT_EQ(size, 0);
  }
  {
    test::FIPSMode fips;
    Certificate target;
    KeyStore store;
    ASSERT_EQ(ExportStoreCertificate(target, store, context), 0) << target.LastErrorText.CStr();
    ASSERT_NE(store.GetCurrentCertificate(), nullptr);
    EXPECT_TRUE(store.GetCurrentCertificate()->encoding.EqualsBytes(der.Bytes(), der.Length()));
    EXPECT_EQ(store.HasPrivateKey(), exported == 0);
  }

  // A context without key: no key container, the certificate alone.
  Certificate alone;
  const std::string path = Files().Host("rsa.der");
  ASSERT_EQ(alone.SetFromStore(path.data(), -1, "", "*", 6), 0);
  ASSERT_NE(GetPrivateKeyHandle(alone), nullptr);
  EXPECT_FALSE(plat::StoreCertificateKeyContainer(alone.CertContext, container));
  test::FIPSMode fips;
  Certificate target;
  KeyStore store;
  ASSERT_EQ(ExportStoreCertificate(target, store, alone.CertContext), 0)
      << target.LastErrorText.CStr();
  ASSERT_NE(store.GetCurrentCertificate(), nullptr);
  EXPECT_TRUE(store.GetCurrentCertificate()->encoding.EqualsBytes(der.Bytes(), der.Length()));
  EXPECT_FALSE(store.HasPrivateKey());
  alone.Reset();
}

#endif

}  // namespace
}  // namespace tavrel
