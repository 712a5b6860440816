// The certificate object's PEM text of its current item and the signature checks with its
// current key, against keys, certificates and signatures made by the OpenSSL command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/process_switches.h"
#include "pki/certificate/certificate.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "pubkey/rsa/rsa_engine.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

int Load(Certificate& certificate, const std::string& store) {
  return certificate.SetFromStore(store.data(), static_cast<int32_t>(store.size()), "", "*", 99);
}

std::string Encoded(Certificate& certificate, int& result) {
  const char* text = nullptr;
  int32_t length = -1;
  result = certificate.GetEncoded(text, length);
  EXPECT_NE(text, nullptr);
  return text ? std::string(text, length) : std::string();
}

TEST(CertificateCurrentItem, KeyOnlyItemsGetASelfSignedCertificate) {
  KeyHolder key;
  key.keyType = kKeyRSA;
  RSAEngine engine;
  ASSERT_EQ(engine.SetKeySize(1024), 0);
  ASSERT_EQ(engine.Generate(true, key.rsaParts, 0), 0);
  ByteString privatePEM, publicPEM;
  ASSERT_EQ(ExportPrivateKey(key, privatePEM, true), 0);
  ASSERT_EQ(ExportPublicKey(key, publicPEM, true), 0);
  for (const ByteString* store : {&privatePEM, &publicPEM}) {
    const bool withPrivate = store == &privatePEM;
    SCOPED_TRACE(withPrivate ? "private key" : "public key");
    Certificate certificate;
    ASSERT_EQ(Load(certificate, std::string(store->CStr(), store->Length())), 0);
    ASSERT_EQ(certificate.keyStore.GetCurrentCertificate(), nullptr);
    int result = -1;
    std::string pem = Encoded(certificate, result);
    ASSERT_EQ(result, 0);
    ByteString der;
    ASSERT_EQ(DecodePEM(pem.c_str(), "CERTIFICATE", der, nullptr), 0);
    X509Certificate cert;
    ASSERT_EQ(DecodeCertificate(der.CStr(), der.Length(), cert), 0);
    ASSERT_EQ(cert.DecodeCertificateForVerify(), 0);
    EXPECT_STREQ(cert.tbs.subjectText.CStr(), "CN=pem_cert");
    EXPECT_STREQ(cert.tbs.issuerText.CStr(), "CN=pem_cert");
    EXPECT_STREQ(cert.tbs.serialText.CStr(), "01");
    EXPECT_STREQ(cert.signatureAlgorithm.oid.CStr(), "1.2.840.113549.1.1.5");
    ByteString n(cert.tbs.keyInfo.key.rsaParts.n);
    if (n.CharAt(0) == 0) n.DeleteLeft(1);  // the INTEGER content keeps its sign byte
    EXPECT_TRUE(n.Equals(key.rsaParts.n));
    EXPECT_EQ(VerifyCertificateSignature(cert, cert) == 0, withPrivate);
    // The copy is the same certificate but for its validity, which starts at the second it is
    // made, and, for a public key, the signature of a new throwaway signer.
    ByteString copy, copyDer;
    ASSERT_EQ(certificate.GetEncodedCopy(copy), 0);
    ASSERT_EQ(DecodePEM(copy.CStr(), "CERTIFICATE", copyDer, nullptr), 0);
    X509Certificate copied;
    ASSERT_EQ(DecodeCertificate(copyDer.CStr(), copyDer.Length(), copied), 0);
    ASSERT_EQ(copied.DecodeCertificateForVerify(), 0);
    EXPECT_STREQ(copied.tbs.subjectText.CStr(), "CN=pem_cert");
    EXPECT_STREQ(copied.tbs.serialText.CStr(), "01");
    EXPECT_TRUE(copied.tbs.keyInfo.key.rsaParts.n.Equals(cert.tbs.keyInfo.key.rsaParts.n));
    EXPECT_EQ(VerifyCertificateSignature(copied, copied) == 0, withPrivate);

    // In FIPS mode a key alone gets no certificate.
    Switches().useFIPSCompliantAPI = true;
    EXPECT_EQ(Encoded(certificate, result), "");
    EXPECT_EQ(result, 9999);
    Switches().useFIPSCompliantAPI = false;
    EXPECT_STREQ(certificate.LastErrorText.CStr(), "Unsupported certificate in FIPS mode.");
  }
  Certificate empty;
  int result = -1;
  EXPECT_EQ(Encoded(empty, result), "");
  EXPECT_EQ(result, 0);
  ByteString data("signed data"), signature;
  EXPECT_EQ(empty.VerifySignature(data, signature, "SHA256", false), kResultNoCurrentKey);
  int32_t valid = 7;
  EXPECT_EQ(empty.VerifyWithCurrentKey(signature, data, "SHA256", false, 0, true, valid),
            kResultNoCurrentKey);
  EXPECT_EQ(valid, 0);
}

// The current certificate's own PEM text; signatures openssl made with the certificate's key
// verify with its public key and with the private key loaded beside it (a PSS salt as long as
// the hash), and fail once a byte changes.
TEST(CertificateCurrentItem, CertificateTextAndSignaturesOfOpenSSL) {
  PeerDir dir(test::CurrentTestName());
  std::ofstream(dir.Host("data"), std::ios::binary) << "data signed by openssl";
  struct Case {
    const char* name;
    const char* newkey;  // openssl req -newkey
    const char* sign;    // openssl pkeyutl options, or "" for raw (EdDSA) input
    const char* hash;
    bool pss;
  } const cases[] = {
      {"rsa sha256", "rsa:2048", "-pkeyopt digest:sha256", "SHA256", false},
      {"rsa-pss sha384", "rsa:2048",
       "-pkeyopt digest:sha384 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest",
       "SHA384", true},
      {"rsa-pss sha256", "rsa:2048",
       "-pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:digest",
       "SHA256", true},
      {"ecdsa p-256", "ec -pkeyopt ec_paramgen_curve:P-256", "-pkeyopt digest:sha256", "SHA256",
       false},
      {"ed25519", "ed25519", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hashed = *c.hash ? std::string("openssl dgst -") + c.hash + " -binary data" +
                                             " > digest && openssl pkeyutl -sign -in digest "
                                       : std::string("openssl pkeyutl -sign -rawin -in data ");
    ASSERT_EQ(RunPeerCommand("cd " + dir.unix + " && openssl req -x509 -newkey " + c.newkey +
                             " -nodes -keyout key.pem -out cert.pem -subj /CN=signer -days 2 "
                             "2>/dev/null && " +
                             hashed + "-inkey key.pem " + c.sign + " -out sig"),
              0);
    const std::string pem = test::ReadWholeFile(dir.Host("cert.pem"));
    const std::string key = test::ReadWholeFile(dir.Host("key.pem"));
    const std::string sig = test::ReadWholeFile(dir.Host("sig"));
    const std::string text = test::ReadWholeFile(dir.Host("data"));
    ByteString data(text.data(), static_cast<int32_t>(text.size()));
    ByteString signature(sig.data(), static_cast<int32_t>(sig.size()));
    ByteString bad(signature);
    bad.SetCharAt(bad.Length() / 2, static_cast<char>(bad.CharAt(bad.Length() / 2) ^ 1));
    for (const std::string& store : {pem, pem + key}) {
      Certificate certificate;
      ASSERT_EQ(Load(certificate, store), 0);
      int result = -1;
      std::string encoded = Encoded(certificate, result);
      ASSERT_EQ(result, 0);
      ByteString ours, theirs;
      ASSERT_EQ(DecodePEM(encoded.c_str(), "CERTIFICATE", ours, nullptr), 0);
      ASSERT_EQ(DecodePEM(pem.c_str(), "CERTIFICATE", theirs, nullptr), 0);
      EXPECT_TRUE(ours.Equals(theirs));
      EXPECT_EQ(certificate.VerifySignature(data, signature, c.hash, c.pss), 1);
      EXPECT_EQ(certificate.VerifySignature(data, bad, c.hash, c.pss), 0);
      int32_t valid = 0;
      EXPECT_EQ(certificate.VerifyWithCurrentKey(signature, data, c.hash, c.pss, -1, true, valid),
                0);
      EXPECT_EQ(valid, 1);
    }
  }
}

}  // namespace
}  // namespace tavrel
