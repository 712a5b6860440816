// Certificates and CRLs: decoding with every getter and the re-encoding from the fields.
#include <cstddef>
#include <cstdint>

#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_encode.h"
#include "pki/x509/x509_verify.h"

// Runs the same bytes through three decoders in turn: certificate, CRL and certificate choice. The
// getters, checks and re-encoding run only on a certificate that passed both decoding steps. No
// result is compared, so only a crash or sanitizer report fails a run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int32_t length = static_cast<int32_t>(size);
  tavrel::X509Certificate cert;
  if (tavrel::DecodeCertificate(data, length, cert) == 0 &&
      cert.DecodeCertificateForVerify() == 0) {
    cert.GetSubjectAltNames(true);
    cert.GetSubjectAltNames(false);
    cert.GetExtendedKeyUsage();
    cert.GetCRLDistributionPoints();
    cert.GetOCSPResponderURL();
    cert.GetCAIssuersURL();
    cert.GetKeyUsageText();
    cert.GetSerialHex();
    cert.GetEffectiveDate("yyyy-MM-dd");
    cert.GetExpirationDate("yyyy-MM-dd");
    tavrel::MatchCertHostName(cert.tbs.subjectText.CStr(), cert.GetSubjectAltNames(true), "a.b.c");
    tavrel::HasUnknownCriticalExtension(cert);
    tavrel::MayIssue(cert, 0);
    // The certificate stands in as its own issuer, since the input holds just one.
    tavrel::SatisfiesNameConstraints(cert, cert);
    tavrel::X509Certificate copy;
    copy.Copy(cert);
    // Both stored encodings are emptied in the copy, so the encoder cannot reuse them.
    copy.encoding.Clear();
    copy.tbsEncoding.Clear();
    tavrel::DERBuffer again;
    tavrel::EncodeCertificate(copy, again);
  }
  tavrel::X509CRL crl;
  tavrel::DecodeCRL(data, length, crl);
  tavrel::CertificateChoice choice;
  tavrel::DecodeCertificateChoice(data, length, choice);
  return 0;
}
