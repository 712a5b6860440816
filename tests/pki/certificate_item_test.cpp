#include "pki/x509/certificate_item.h"

#include <gtest/gtest.h>

#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {
namespace {

TEST(CertificateItem, KeyOnlyItemsGetASelfSignedCertificate) {
  KeyHolder key;
  key.keyType = kKeyRSA;
  RSAEngine engine;
  ASSERT_EQ(engine.SetKeySize(1024), 0);
  ASSERT_EQ(engine.Generate(true, key.rsaParts, 0), 0);
  KeyHolder publicOnly;
  publicOnly.keyType = kKeyRSA;
  publicOnly.rsaParts.n.AssignString(key.rsaParts.n);
  publicOnly.rsaParts.e.AssignString(key.rsaParts.e);
  for (const KeyHolder* item : {&key, &publicOnly}) {
    ByteString pem, der;
    ASSERT_EQ(CertificateGetEncoded(nullptr, item, pem), 0);
    ASSERT_EQ(DecodePEM(pem.CStr(), "CERTIFICATE", der, nullptr), 0);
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
    EXPECT_EQ(VerifyCertificateSignature(cert, cert) == 0, item == &key);
    // An item with a certificate gives that certificate's own PEM text.
    ByteString again;
    ASSERT_EQ(CertificateGetEncoded(&cert, item, again), 0);
    EXPECT_TRUE(again.Equals(pem));
  }
  ByteString text("x");
  EXPECT_EQ(CertificateGetEncoded(nullptr, nullptr, text), 0);
  EXPECT_TRUE(text.IsEmpty());
  ByteString data("signed data"), signature;
  EXPECT_EQ(CertificateVerifySignature(nullptr, data, signature, "SHA256", false),
            kResultNoCurrentKey);
}

}  // namespace
}  // namespace tavrel
