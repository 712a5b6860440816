// The certificates and CRLs of the pyca x509 vectors: each decodes, with every getter and a
// byte-exact re-encoding, or fails with the code of a malformed or missing element.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Lists only the regular files directly in the folder. Subfolders are not entered, so the test can
// name both pyca-vectors/x509 and its custom folder without taking a file twice.
std::vector<std::string> Files(const std::string& relative) {
  std::vector<std::string> out;
  std::error_code error;
  // With the error_code overload a missing folder yields an empty list where the other overload
  // would throw. The minimum counts at the end of each test then fail.
  for (const auto& entry : std::filesystem::directory_iterator(test::VectorPath(relative), error)) {
    if (entry.is_regular_file()) out.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting keeps the order of the failure messages the same from
  // run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// The marker may stand anywhere, so text in front of the first block doesn't hide a PEM file.
bool IsPEM(const std::string& content) {
  return content.find("-----BEGIN") != std::string::npos;
}

// Content without a PEM marker is taken as DER unchanged. A PEM file without a readable block of
// this label gives an empty result, which the certificate test counts as kAsn1NotFound.
ByteString DerOf(const std::string& content, const char* label) {
  ByteString der;
  if (!IsPEM(content)) {
    der.Assign(content.data(), static_cast<int32_t>(content.size()));
  } else if (DecodePEM(content.c_str(), label, der, nullptr) != 0) {
    der.Clear();
  }
  return der;
}

bool IsCodeOfMalformedInput(int rc) {
  return rc == kAsn1Malformed || rc == kAsn1NotFound;
}

// Decodes a certificate fully; 0 or the first failing code.
int CheckCertificate(const ByteString& der, const std::string& name) {
  X509Certificate cert;
  int rc = DecodeCertificate(der.CStr(), der.Length(), cert);
  if (rc) return rc;
  rc = cert.DecodeCertificateForVerify();
  if (rc) return rc;
  // The results are dropped on purpose: the calls only have to run on every certificate that
  // decoded, whether or not it has the extension asked for.
  cert.GetSubjectAltNames(true);
  cert.GetSubjectAltNames(false);
  cert.GetExtendedKeyUsage();
  cert.GetCRLDistributionPoints();
  cert.GetOCSPResponderURL();
  cert.GetCAIssuersURL();
  cert.GetKeyUsageText();
  cert.GetSerialHex();
  cert.GetEffectiveDate("yyyy-MM-dd HH:mm:ss");
  X509Certificate copy;
  EXPECT_EQ(copy.Copy(cert), 0);
  // Drops the stored encodings from the copy, so that output equal to the original has to be built
  // from the decoded fields.
  copy.encoding.Clear();
  copy.tbsEncoding.Clear();
  DERBuffer again;
  EXPECT_EQ(EncodeCertificate(copy, again), 0) << name;
  // The record keeps the signature bytes, not a count of unused bits (two PKITS certificates
  // spoil their signatures that way).
  Asn1Element outer(cert.encoding.CStr(), cert.encoding.Length());
  // Child 2 of the outer sequence is the signature, after the signed part and the algorithm. Bytes
  // are compared only when the bit string is made of whole bytes; any unused bits leave a
  // remainder and skip the comparison.
  int32_t bits = 0;
  ByteString signature;
  if (outer.Parse() == 0 && outer.GetChild(2) &&
      outer.GetChild(2)->GetBitStringAt(0, signature, &bits) == 0 && bits % 8 == 0) {
    EXPECT_EQ(std::string(again.CStr(), again.Length()),
              std::string(cert.encoding.CStr(), cert.encoding.Length()))
        << name;
  }
  // A re-encoding that differs has already failed the test through EXPECT_EQ, but the certificate
  // still counts as decoded.
  return 0;
}

TEST(PycaX509Vectors, CertificatesDecodeOrReportMalformedInput) {
  int decoded = 0, refused = 0;
  for (const char* folder :
       {"pyca-vectors/x509/custom", "pyca-vectors/x509/ed25519", "pyca-vectors/x509/ed448",
        "pyca-vectors/x509/PKITS_data/certs", "pyca-vectors/x509"}) {
    for (const std::string& path : Files(folder)) {
      std::string name = std::filesystem::path(path).filename().string();
      if (name.find("crl") != std::string::npos || name.find("sct") != std::string::npos) continue;
      std::string content;
      ASSERT_TRUE(test::ReadFile(path, content));
      // Skips PEM files of other kinds. A request ends its marker in "CERTIFICATE REQUEST-----",
      // which doesn't contain "CERTIFICATE-----".
      if (IsPEM(content) && content.find("CERTIFICATE-----") == std::string::npos) continue;
      ByteString der = DerOf(content, "CERTIFICATE");
      int rc = der.IsEmpty() ? kAsn1NotFound : CheckCertificate(der, name);
      if (rc == 0) {
        ++decoded;
      } else {
        EXPECT_TRUE(IsCodeOfMalformedInput(rc)) << name << " " << rc;
        ++refused;
      }
    }
  }
  // The lower bound catches absent folders as well as a decoder that refuses too much; the upper
  // bound keeps refusals with a permitted code from growing unnoticed.
  EXPECT_GT(decoded, 450);
  EXPECT_LT(refused, 40);
}

TEST(PycaX509Vectors, CRLsDecodeWithTheirEntries) {
  int decoded = 0;
  std::vector<std::string> paths = Files("pyca-vectors/x509/PKITS_data/crls");
  for (const std::string& path : Files("pyca-vectors/x509/custom"))
    if (path.find("crl_") != std::string::npos) paths.push_back(path);
  for (const std::string& path : paths) {
    std::string name = std::filesystem::path(path).filename().string();
    std::string content;
    ASSERT_TRUE(test::ReadFile(path, content));
    ByteString der = DerOf(content, "X509 CRL");
    X509CRL crl;
    // A file without a CRL block arrives here with length 0 and must be refused with one of the
    // two permitted codes.
    int rc = DecodeCRL(der.CStr(), der.Length(), crl);
    if (rc == 0) {
      ++decoded;
      // Serials and dates are kept in two parallel lists, so an entry without its date would shift
      // all the later pairs.
      EXPECT_EQ(crl.revokedSerials.Count(), crl.revocationDates.Count());
      // A time from year to second, such as 20240131120000, takes 14 characters.
      EXPECT_GE(crl.thisUpdate.Length(), 14) << name;
    } else {
      EXPECT_TRUE(IsCodeOfMalformedInput(rc)) << name << " " << rc;
    }
    // This file may not take the refusal branch above: it must decode, with every one of its
    // entries.
    if (name == "crl_almost_10k.pem") {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(crl.revokedSerials.Count(), 9999);
    }
  }
  EXPECT_GT(decoded, 190);
}

}  // namespace
}  // namespace tavrel
