// The signatures the engine makes with its own EdDSA certificate: the key loaded as the
// connections load it keeps its curve, and SignWithOwnCertificate gives the very signature
// openssl pkeyutl makes with the same key over the same data (EdDSA is deterministic).
#include <gtest/gtest.h>

#include <string>

#include "pki/certificate/certificate.h"
#include "tls/tls_server_test_support.h"

namespace tavrel {
namespace {

using test::tls::TheServerFiles;

TEST(TLSOwnCertificateSignature, EdDSAMatchesOpenSSLByteForByte) {
  const std::string dir = TheServerFiles().dir;
  const struct {
    const char* certificate;
    int32_t curveId;
    size_t signatureLength;
  } cases[] = {{"ed25519", 3, 64}, {"ed448", 4, 114}};
  // Data shaped as a TLS 1.3 CertificateVerify content, and a single byte.
  const std::string messages[] = {std::string(64, ' ') + "TLS 1.3, server CertificateVerify" +
                                      std::string(1, '\0') + std::string(48, '\x5a'),
                                  std::string(1, '\x03')};
  for (const auto& c : cases) {
    for (const std::string& message : messages) {
      SCOPED_TRACE(std::string(c.certificate) + " " + std::to_string(message.size()));
      TLSEngine engine;
      test::tls::LoadOwnCertificate(engine, dir + "/" + c.certificate);
      EXPECT_EQ(c.curveId, engine.ownECKey.curveId);
      EXPECT_FALSE(engine.ownRSAKey.HasPrivateKey());

      ByteString data, signature;
      ASSERT_EQ(0, data.Append(message.data(), static_cast<int32_t>(message.size())));
      ASSERT_EQ(0, SignWithOwnCertificate(engine.ownSigningCertificate, data, "SHA512", false,
                                          signature));

      const std::string work = test::PeerTempDir("tls-own-signature");
      const std::string w = std::string("'").append(test::PeerPath(work)).append("'");
      {
        FILE* f = std::fopen((work + "/message.bin").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(message.data(), 1, message.size(), f);
        std::fclose(f);
      }
      const std::string key = test::PeerPath(dir) + "/" + c.certificate + ".key";
      ASSERT_EQ(0, test::RunPeerCommand("openssl pkeyutl -sign -rawin -inkey '" + key + "' -in " +
                                        w + "/message.bin -out " + w + "/peer.sig"));
      std::string expected;
      ASSERT_TRUE(test::ReadFile(work + "/peer.sig", expected));
      EXPECT_EQ(c.signatureLength, expected.size());
      EXPECT_EQ(expected, std::string(signature.CStr(), signature.Length()));
    }
  }
}

}  // namespace
}  // namespace tavrel
