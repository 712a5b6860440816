// The peer's certificate chain: validity, a chain to a trusted root through the certificate
// chain builder, the usage of the end certificate and the host name, then the owner's decision.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/codec/hex.h"
#include "core/text/string_list_split.h"
#include "crypto/crypto_provider.h"
#include "pki/certificate/key_store.h"
#include "pki/formats/pem.h"
#include "pki/revocation/crl_check.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/x509/host_match.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

// Decides whether the peer's certificates are accepted. The received and the trusted certificates
// are decoded into lists that own them, a pool of plain pointers to them feeds the chain builder,
// and missing issuers may be fetched for a second try. Validity, trust, usage, revocation and host
// name are then checked in that order; the first failure sets status, and the later ones run only
// while it is zero. Unless the signature algorithm already rules the certificate out, the verdict
// then goes to AuthenticatePeerCertificate, and the accept value that comes back settles the
// matter.
constexpr int32_t kIgnoreValidity = 1;
constexpr int32_t kIgnoreUntrustedRoot = 16;
// This is the top bit of 32, so securityFlags is cast to unsigned before it is tested.
constexpr uint32_t kIgnoreHostName = 0x80000000u;
constexpr int kStatusNotInValidity = static_cast<int>(0x800B0101u);
constexpr int kStatusUntrustedRoot = static_cast<int>(0x800B0109u);
constexpr int kStatusWrongUsage = static_cast<int>(0x800B0110u);
constexpr int kStatusNameMismatch = 275;
constexpr int kResultVerificationFailed = 280;
constexpr uint8_t kAlertCertificateUnknown = 46;
// The usage asked of the end certificate depends on the role: a client wants server authentication
// in it, a server wants client authentication.
constexpr char kServerAuthOid[] = "1.3.6.1.5.5.7.3.1";
constexpr char kClientAuthOid[] = "1.3.6.1.5.5.7.3.2";

using OwnedCertificates = std::vector<std::unique_ptr<X509Certificate>>;

// Appends only when every step has succeeded, so a failure leaves the list as it was. Each
// certificate lives in its own allocation, which keeps the pointers held by a pool valid while the
// list grows.
int Decode(const ByteString& der, OwnedCertificates& out) {
  auto certificate = std::make_unique<X509Certificate>();
  if (int rc = DecodeCertificateBytes(der, *certificate)) return rc;
  // The encoding is kept because the trust test, the excluded thumbprints and the revocation
  // checks all work on it.
  if (int rc = certificate->encoding.AssignString(der)) return rc;
  if (int rc = certificate->DecodeCertificateForVerify()) return rc;
  out.push_back(std::move(certificate));
  return 0;
}

// Trusted: the same subject and public key as a trusted certificate, or the same encoding.
bool IsTrusted(const X509Certificate& certificate, const OwnedCertificates& anchors) {
  for (const auto& anchor : anchors) {
    if (anchor->encoding.Equals(certificate.encoding)) return true;
    // This lets a root that was issued again, or cross-signed by another authority, count as the
    // trusted one although its bytes differ.
    if (anchor->tbs.subjectText.Equals(certificate.tbs.subjectText) &&
        anchor->tbs.keyInfo.key.Equals(certificate.tbs.keyInfo.key)) {
      return true;
    }
  }
  return false;
}

// Stores the plain pointer only, so the list that owns the certificate has to outlive the use of
// the pool. With two entries in it, the count becomes 3 and the pointer goes to index 2.
int AddPointer(CertificatePool& pool, X509Certificate* certificate) {
  const int32_t n = pool.Count();
  const int rc = pool.SetCount(n + 1);
  return rc ? rc : pool.Store(n, certificate);
}

// The hash and key of a certificate signature algorithm name, as TLS12SignatureAlgorithms
// writes them.
const char* SignaturePair(const char* name) {
  struct Pair {
    const char* name;
    const char* pair;
  };
  static constexpr Pair kPairs[] = {
      {"RSA_SHA1", "sha1-rsa"},
      {"RSA_SHA1RSA", "sha1-rsa"},
      {"RSA_MD5", "md5-rsa"},
      {"RSA_MD5RSA", "md5-rsa"},
      {"RSA-SHA224", "sha224-rsa"},
      {"RSA_SHA224RSA", "sha224-rsa"},
      {"RSA-SHA256", "sha256-rsa"},
      {"RSA_SHA256RSA", "sha256-rsa"},
      {"RSA-SHA384", "sha384-rsa"},
      {"RSA_SHA384RSA", "sha384-rsa"},
      {"RSA-SHA512", "sha512-rsa"},
      {"RSA_SHA512RSA", "sha512-rsa"},
      {"DATA_STRUCTURE", "sha1-dsa"},
      {"DSA-SHA1", "sha1-dsa"},
      {"DSA-WITH-SHA256", "sha256-dsa"},
      {"ECDSA_SHA1", "sha1-ecdsa"},
      {"ECDSA_SHA224", "sha224-ecdsa"},
      {"ECDSA-WITH-SHA224", "sha224-ecdsa"},
      {"ECDSA_SHA256", "sha256-ecdsa"},
      {"ECDSA-WITH-SHA256", "sha256-ecdsa"},
      {"ECDSA_SHA384", "sha384-ecdsa"},
      {"ECDSA-WITH-SHA384", "sha384-ecdsa"},
      {"ECDSA_SHA512", "sha512-ecdsa"},
      {"ECDSA-WITH-SHA512", "sha512-ecdsa"},
  };
  // Spaces and case are ignored for this one name alone: "sha1 RSA" becomes SHA1RSA and matches.
  std::string compact;
  for (const char* p = name; *p; ++p) {
    if (*p != ' ') compact += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  if (compact == "SHA1RSA") return "sha1-rsa";
  // The table is searched with spaces removed but case kept, so "RSA-SHA256" gives sha256-rsa
  // while "rsa-sha256" finds nothing.
  std::string exact;
  for (const char* p = name; *p; ++p) {
    if (*p != ' ') exact += *p;
  }
  for (const Pair& pair : kPairs) {
    if (exact == pair.name) return pair.pair;
  }
  // With no pair the caller reports the algorithm as unrecognized and refuses the certificate.
  return nullptr;
}

bool ListedPair(const char* list, const char* pair) {
  StringList names;
  SplitStringTrimmed(list, ",", &names);
  for (int32_t i = 0; i < names.Count(); ++i) {
    // Entries are compared whole and with their case: in "sha256-rsa, sha1-rsa" the pair sha1-rsa
    // is found, but sha1 alone is not.
    if (!std::strcmp(names.Item(i), pair)) return true;
  }
  return false;
}

// The certificates of each ";"-separated CA source (a file name or the certificates
// themselves) that loads; the others are passed over.
void LoadCASources(const char* sources, OwnedCertificates& out) {
  StringList entries;
  if (!sources || !*sources || SplitStringTrimmed(sources, ";", &entries) != 0) return;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    KeyStore store;
    ByteString ignored;
    CertificatePool found;
    if (store.Load(entries.Item(i), entries.ItemLength(i), true, "", &ignored, nullptr) != 0 ||
        store.CollectCertificates(found) != 0) {
      continue;
    }
    // Each certificate is decoded anew into the caller's list because store and found last only
    // for this turn of the loop. One that fails to decode is passed over.
    for (int32_t k = 0; k < found.Count(); ++k) Decode(found.GetAt(k)->encoding, out);
  }
}

// The SHA-256 thumbprint (lower-case hex) of the encoding is one of the list.
bool IsExcluded(const ByteString& encoding, const StringList& thumbprints) {
  ByteString digest, text;
  if (thumbprints.Count() == 0 ||
      ComputeHashByName("SHA256", encoding.CStr(), encoding.Length(), digest) != 0 ||
      HexEncode(text, digest.CStr(), digest.Length()) != 0) {
    return false;
  }
  return thumbprints.Find(text.CStr()) >= 0;
}

// A subjectAltName extension that does not decode names no host, and the common name does not
// stand in for it.
bool HasMalformedAltNames(const X509Certificate& certificate) {
  const ExtensionList& extensions = certificate.tbs.extensions;
  for (int32_t i = 0; i < extensions.Count(); ++i) {
    const X509Extension* extension = extensions.GetAt(i);
    // Only the first such extension is looked at; a certificate with two has already failed the
    // duplicate test by the time the host name is checked. Without any, the result is false and
    // the name matching decides alone.
    if (!extension || std::strcmp(extension->oid.CStr(), "2.5.29.17") != 0) continue;
    ByteString value, names;
    return FindExtensionValue(extensions, "2.5.29.17", value) != 0 ||
           GeneralNamesToText(value.CStr(), value.Length(), true, names) != 0;
  }
  return false;
}

bool InValidityPeriod(const X509Certificate& certificate) {
  return CheckValidityPeriod(certificate.tbs.notBefore.CStr(), certificate.tbs.notAfter.CStr()) ==
         0;
}

}  // namespace

int TLSEngine::VerifyPeerCertificateChain(const std::vector<ByteString>& received) {
  const char* label = role ? "Server" : "Client";
  int status = 0;
  const char* statusText = "OK";
  // A server certificate equal byte for byte to the configured one is accepted at once, before the
  // chain, the dates, the host name and the owner's decision. Any other goes through the full
  // checks.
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
    // Stops at the first certificate that does not decode: if the second of three fails, only the
    // end certificate is left. If the first fails, peer stays empty.
    if (Decode(der, peer) != 0) break;
  }
  StringList trustedTexts;
  FormatCertificatesPEM(serverCACerts.CStr(), trustedTexts);
  for (int32_t i = 0; i < trustedTexts.Count(); ++i) {
    ByteString der;
    if (DecodePEM(trustedTexts.Item(i), "CERTIFICATE", der, nullptr) == 0) Decode(der, anchors);
  }
  LoadCASources(caFilePaths.CStr(), anchors);
  StringList excluded;
  if (!excludedCACerts.IsEmpty()) SplitStringTrimmed(excludedCACerts.CStr(), ",", &excluded);
  X509Certificate* leaf = peer.empty() ? nullptr : peer.front().get();
  // Without an end certificate status is set here, whatever the flags say. That also guards the
  // code below, where each use of *leaf is reached only while status is zero.
  if (!leaf) {
    status = kStatusUntrustedRoot;
    statusText =
        "A certification chain processed correctly but terminated in a root certificate "
        "not trusted by the trust provider.";
  }
  // Trusted certificates are tried before the ones the peer sent.
  CertificatePool pool;
  for (const auto& a : anchors) AddPointer(pool, a.get());
  // A certificate of the peer's whose thumbprint is excluded takes no part in the chain.
  for (size_t i = 1; i < peer.size(); ++i) {
    if (!IsExcluded(peer[i]->encoding, excluded)) AddPointer(pool, peer[i].get());
  }
  CertificateChain chain;
  // A chain that can't be built is left empty; the trust test below treats that as an untrusted
  // root.
  if (leaf && BuildChain(leaf, pool, chain) != 0) chain.Clear();
  // Declared outside the block because the pool, and the chain built from it, can refer to these
  // certificates until the checks are over.
  OwnedCertificates fetched;
  if (chain.Count() > 0 && !IsTrusted(*chain.GetAt(chain.Count() - 1), anchors)) {
    // The issuers named by the last certificate's CA-issuers URL, then the chain once more.
    TextString url(chain.GetAt(chain.Count() - 1)->GetCAIssuersURL());
    ByteString text;
    if (!url.IsEmpty() && FetchIssuerChain(url.CStr(), text) == 0 && !text.IsEmpty()) {
      StringList texts;
      FormatCertificatesPEM(text.CStr(), texts);
      for (int32_t i = 0; i < texts.Count(); ++i) {
        ByteString der;
        if (DecodePEM(texts.Item(i), "CERTIFICATE", der, nullptr) == 0 &&
            Decode(der, fetched) == 0) {
          // Fetched certificates join the pool but not anchors, so they can close a gap but can't
          // make a chain trusted by themselves. If a server sends only its own certificate, issued
          // by A, and A is issued by the trusted R, fetching A lets the second build reach R.
          AddPointer(pool, fetched.back().get());
        }
      }
      chain.Clear();
      if (BuildChain(leaf, pool, chain) != 0) chain.Clear();
    }
  }
  if (!status && !(securityFlags & kIgnoreValidity)) {
    // Covers every certificate of the chain, the trusted end included; an empty chain passes here
    // and is left to the next test.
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
    statusText =
        "A certification chain processed correctly but terminated in a root certificate "
        "not trusted by the trust provider.";
  }
  // Two instances of one extension (RFC 5280 4.2) leave its meaning open, like an unknown
  // critical one.
  if (!status && (HasUnknownCriticalExtension(*leaf) || HasDuplicateExtensions(*leaf) ||
                  !CertificateAllowsUsage(*leaf, role ? kServerAuthOid : kClientAuthOid))) {
    status = kStatusWrongUsage;
    statusText = "The certificate is not valid for the requested usage.";
  }
  if (!status && revocationFlags) {
    // Only a chain built to a trusted certificate is checked, and only on its certificates.
    if (chain.Count() > 0 && IsTrusted(*chain.GetAt(chain.Count() - 1), anchors)) {
      if (int rc = CheckChainRevocation(chain, status, statusText)) return rc;
    } else if (revocationFlags & (kRevocationCRLStrict | kRevocationOCSPStrict)) {
      // In strict mode a check that can't be made counts as a failure; in lenient mode the reason
      // is only logged and status stays zero.
      status = kResultVerificationFailed;
      statusText = "OCSP/CRL check failed: the chain does not end in a trusted certificate.";
      ReportStatus("OCSP/CRL check failed.");
    } else {
      ReportStatus(
          "OCSP/CRL check could not be completed: the chain does not end in a trusted "
          "certificate.");
    }
  }
  if (!status && role && !(static_cast<uint32_t>(securityFlags) & kIgnoreHostName)) {
    // Only a result of exactly 1 is a match; any other value counts as a mismatch.
    if (HasMalformedAltNames(*leaf) || MatchCertificateHostName(*leaf, serverName.CStr()) != 1) {
      status = kStatusNameMismatch;
      statusText = "Server name does not match server certificate";
    }
  }
  const char* signatureName = leaf ? OidToName(leaf->signatureAlgorithm.oid.CStr()) : "";
  if (role && pending.version == kVersionTLS12 && !signatureAlgorithms12.IsEmpty() &&
      signatureName && *signatureName) {
    // Applies to a TLS 1.2 client with a configured list, and looks only at the algorithm that
    // signed the end certificate, not at the rest of the chain.
    const char* pair = SignaturePair(signatureName);
    std::string text;
    if (!pair) {
      text = std::string("Unrecognized server certificate signature algorithm (") + signatureName +
             ").";
    } else if (!ListedPair(signatureAlgorithms12.CStr(), pair)) {
      text = std::string("Unsupported certificate signature algorithm (") + signatureName +
             "). Supported signature algorithms: " + signatureAlgorithms12.CStr();
    }
    if (!text.empty()) {
      ReportStatus(text.c_str());
      Fail(kStatusNameMismatch, text.c_str());
      // This refusal doesn't depend on status and returns before AuthenticatePeerCertificate, so
      // the owner can't override it.
      return 0;
    }
  }
  if (status) {
    char line[512];
    // The cast prints the status as unsigned hex: a validity failure shows as 800b0101, a name
    // mismatch (275) as 113.
    std::snprintf(line, sizeof line, "Error verifying %s certificate: %4x %s", label,
                  static_cast<unsigned>(status), statusText);
    ReportStatus(line);
    // The failure is reported but does not end the method, as the certificate may still be
    // accepted below.
    ReportError(kResultVerificationFailed, line);
  }
  // Starts as this method's own verdict, is handed to AuthenticatePeerCertificate, and is read
  // again afterwards.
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
  std::snprintf(line, sizeof line, "%s certificate verification failed. Connection aborted.",
                label);
  Fail(kResultVerificationFailed, line);
  return 0;
}

// The revocation checks of a chain that was built to a trusted certificate, on its own
// certificates. A check that could not be completed passes in lenient mode with its reason
// logged.
int TLSEngine::CheckChainRevocation(const CertificateChain& chain, int& status,
                                    const char*& statusText) {
  // Three lists in step: index i in each belongs to certificate i of the chain, with 0 the end
  // certificate. The chain must not be empty, which the caller has tested, since entry 0 is used
  // below without a check.
  StringList der, points, serials;
  for (int32_t i = 0; i < chain.Count(); ++i) {
    X509Certificate* element = chain.GetAt(i);
    int rc = der.Append(element->encoding.CStr(), element->encoding.Length());
    if (!rc) rc = points.AppendCStr(element->GetCRLDistributionPoints());
    if (!rc) rc = serials.AppendCStr(element->GetSerialHex());
    if (rc) return rc;
  }
  ByteString incomplete;
  revocationText.Clear();
  // Either bit starts the check; the strict one is also passed on to it.
  if (revocationFlags & (kRevocationOCSP | kRevocationOCSPStrict)) {
    ByteString message;
    const int rc = CheckOCSP(chain.GetAt(0)->encoding, der, message,
                             (revocationFlags & kRevocationOCSPStrict) != 0);
    if (rc) {
      status = rc;
      // The message ends with this block, while statusText is still read by the caller for its log
      // line and for the owner's decision. The text is therefore copied to a member and the
      // pointer aimed at that.
      revocationText.AssignString(message);
      statusText = revocationText.CStr();
    } else if (!message.IsEmpty()) {
      incomplete.AssignString(message);
    }
  }
  // CRLs are consulted only if OCSP found nothing against the chain, so a status it set is not
  // overwritten.
  if (!status && (revocationFlags & (kRevocationCRL | kRevocationCRLStrict))) {
    ByteString message;
    int32_t crlStatus = 0;
    const int rc = CheckCRLChain(points.Item(0), serials.Item(0), der, points, serials, crlStatus,
                                 message, (revocationFlags & kRevocationCRLStrict) != 0);
    if (rc) {
      status = rc;
      revocationText.AssignString(message);
      statusText = revocationText.CStr();
    } else if (!message.IsEmpty() && incomplete.IsEmpty()) {
      // Only one reason is logged: what OCSP left here takes precedence over that of the CRL
      // check.
      incomplete.AssignString(message);
    }
  }
  // A failed check still returns 0, because the finding travels in status; a nonzero return comes
  // only from filling the lists.
  if (status) {
    ReportStatus("OCSP/CRL check failed.");
  } else if (!incomplete.IsEmpty()) {
    ByteString line("OCSP/CRL check could not be completed: ");
    line.AppendString(incomplete);
    ReportStatus(line.CStr());
  } else {
    ReportStatus("OCSP/CRL check OK.");
  }
  return 0;
}

}  // namespace tavrel
