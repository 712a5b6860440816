// The peer's certificate chain: validity, a chain to a trusted root through the certificate
// chain builder, the usage of the end certificate and the host name, then the owner's decision.
#include <cstdio>
#include <memory>

#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

constexpr int32_t kIgnoreValidity = 1;
constexpr int32_t kIgnoreUntrustedRoot = 16;
constexpr uint32_t kIgnoreHostName = 0x80000000u;
constexpr int kStatusNotInValidity = static_cast<int>(0x800B0101u);
constexpr int kStatusUntrustedRoot = static_cast<int>(0x800B0109u);
constexpr int kStatusWrongUsage = static_cast<int>(0x800B0110u);
constexpr int kStatusNameMismatch = 275;
constexpr int kResultVerificationFailed = 280;
constexpr uint8_t kAlertCertificateUnknown = 46;
constexpr char kServerAuthOid[] = "1.3.6.1.5.5.7.3.1";
constexpr char kClientAuthOid[] = "1.3.6.1.5.5.7.3.2";

using OwnedCertificates = std::vector<std::unique_ptr<X509Certificate>>;

int Decode(const ByteString& der, OwnedCertificates& out) {
  auto certificate = std::make_unique<X509Certificate>();
  if (int rc = DecodeCertificateBytes(der, *certificate)) return rc;
  if (int rc = certificate->encoding.AssignString(der)) return rc;
  if (int rc = certificate->DecodeCertificateForVerify()) return rc;
  out.push_back(std::move(certificate));
  return 0;
}

// Trusted: the same subject and public key as a trusted certificate, or the same encoding.
bool IsTrusted(const X509Certificate& certificate, const OwnedCertificates& anchors) {
  for (const auto& anchor : anchors) {
    if (anchor->encoding.Equals(certificate.encoding)) return true;
    if (anchor->tbs.subjectText.Equals(certificate.tbs.subjectText) &&
        anchor->tbs.keyInfo.key.Equals(certificate.tbs.keyInfo.key)) {
      return true;
    }
  }
  return false;
}

int AddPointer(CertificatePool& pool, X509Certificate* certificate) {
  const int32_t n = pool.Count();
  const int rc = pool.SetCount(n + 1);
  return rc ? rc : pool.Store(n, certificate);
}

bool InValidityPeriod(const X509Certificate& certificate) {
  return CheckValidityPeriod(certificate.tbs.notBefore.CStr(), certificate.tbs.notAfter.CStr()) == 0;
}

}  // namespace

int TLSEngine::VerifyPeerCertificateChain(const std::vector<ByteString>& received) {
  const char* label = role ? "Server" : "Client";
  int status = 0;
  const char* statusText = "OK";
  if (role && !acceptedServerCert.IsEmpty()) {
    ByteString accepted;
    const bool pem = acceptedServerCert.Find("BEGIN CERTIFICATE", 0) >= 0;
    if (pem ? DecodePEM(acceptedServerCert.CStr(), "CERTIFICATE", accepted, nullptr) == 0
            : accepted.AssignString(acceptedServerCert) == 0) {
      if (accepted.Equals(received.front())) return 1;
    }
  }
  peerChainPem.Clear();
  for (const ByteString& der : received) {
    ByteString pem;
    if (int rc = PEMEncode(der.Bytes(), der.Length(), "CERTIFICATE", pem)) return rc;
    if (!peerChainPem.IsEmpty()) peerChainPem.AppendCStr("\r\n");
    peerChainPem.Append(pem.Bytes(), pem.Length());
  }
  OwnedCertificates peer, anchors;
  for (const ByteString& der : received) {
    if (Decode(der, peer) != 0) break;
  }
  StringList trustedTexts;
  FormatCertificatesPEM(serverCACerts.CStr(), trustedTexts);
  for (int32_t i = 0; i < trustedTexts.Count(); ++i) {
    ByteString der;
    if (DecodePEM(trustedTexts.Item(i), "CERTIFICATE", der, nullptr) == 0) Decode(der, anchors);
  }
  X509Certificate* leaf = peer.empty() ? nullptr : peer.front().get();
  if (!leaf) {
    status = kStatusUntrustedRoot;
    statusText = "A certification chain processed correctly but terminated in a root certificate "
                 "not trusted by the trust provider.";
  }
  // Trusted certificates are tried before the ones the peer sent.
  CertificatePool pool;
  for (const auto& a : anchors) AddPointer(pool, a.get());
  for (size_t i = 1; i < peer.size(); ++i) AddPointer(pool, peer[i].get());
  CertificateChain chain;
  if (leaf && BuildChain(leaf, pool, chain) != 0) chain.Clear();
  if (!status && !(securityFlags & kIgnoreValidity)) {
    for (int32_t i = 0; i < chain.Count(); ++i) {
      if (!InValidityPeriod(*chain.GetAt(i))) {
        status = kStatusNotInValidity;
        statusText = "A required certificate is not within its validity period.";
      }
    }
  }
  if (!status && !(securityFlags & kIgnoreUntrustedRoot) &&
      (chain.Count() == 0 || !IsTrusted(*chain.GetAt(chain.Count() - 1), anchors))) {
    status = kStatusUntrustedRoot;
    statusText = "A certification chain processed correctly but terminated in a root certificate "
                 "not trusted by the trust provider.";
  }
  if (!status && (HasUnknownCriticalExtension(*leaf) ||
                  !CertificateAllowsUsage(*leaf, role ? kServerAuthOid : kClientAuthOid))) {
    status = kStatusWrongUsage;
    statusText = "The certificate is not valid for the requested usage.";
  }
  if (!status && role && !(static_cast<uint32_t>(securityFlags) & kIgnoreHostName)) {
    TextString altNames;
    altNames.AssignCStr(leaf->GetSubjectAltNames(true));
    if (MatchCertHostName(leaf->tbs.subjectText.CStr(), altNames.CStr(), serverName.CStr()) != 1) {
      status = kStatusNameMismatch;
      statusText = "Server name does not match server certificate";
    }
  }
  if (status) {
    char line[512];
    std::snprintf(line, sizeof line, "Error verifying %s certificate: %4x %s", label,
                  static_cast<unsigned>(status), statusText);
    ReportStatus(line);
    ReportError(kResultVerificationFailed, line);
  }
  int accept = status == 0 ? 1 : 0;
  if (AuthenticatePeerCertificate(peerChainPem.CStr(), received.front(), status, statusText,
                                  accept) != 0) {
    return 0;
  }
  if (accept) return 1;
  SendFatalAlert(kAlertCertificateUnknown, nullptr);
  char line[128];
  std::snprintf(line, sizeof line, "%s certificate verification failed. Aborting connection...",
                label);
  ReportStatus(line);
  std::snprintf(line, sizeof line, "%s certificate verification failed. Connection aborted.", label);
  Fail(kResultVerificationFailed, line);
  return 0;
}

}  // namespace tavrel
