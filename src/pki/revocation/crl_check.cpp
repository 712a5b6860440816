// The CRL check of one certificate and of a chain.
#include "pki/revocation/crl_check.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/text/string_list_split.h"
#include "core/text/text_utils.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/certificate/key_store_item.h"
#include "pki/formats/pem.h"
#include "pki/revocation/revocation_fetch.h"
#include "pki/x509/dn_normalize.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {
namespace {

constexpr uint32_t kKeyUsageCRLSign = 0x02;

// A serial's value in lower-case hex without leading zero bytes: serials are compared as
// unsigned numbers, so a list that writes the sign byte (00 C3 9A) names the certificate whose
// serial was encoded without it (C3 9A), as some CAs do.
bool MinimalSerial(const char* hex, ByteString& out) {
  if (std::strlen(hex) % 2) out.AppendCStr("0");
  for (const char* p = hex; *p; ++p) {
    if (!IsHexDigit(*p)) return false;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    out.Append(&c, 1);
  }
  int32_t start = 0;
  const char* d = out.CStr();
  while (out.Length() - start >= 4 && d[start] == '0' && d[start + 1] == '0') start += 2;
  ByteString rest(d + start, out.Length() - start);
  return out.AssignString(rest) == 0;
}

bool IsHTTP(const char* url) {
  return StrNICmp(url, "http://", 7) == 0 || StrNICmp(url, "https://", 8) == 0;
}

int Unobtainable(int32_t& status, ByteString& message, bool strict, const char* text,
                 const char* url) {
  message.AssignCStr(text);
  message.AppendCStr(url);
  if (!strict) return 0;
  status = kResultRevocationFailed;
  return kResultRevocationFailed;
}

bool MaySignCRLs(const X509Certificate& certificate) {
  ByteString value;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.15", value) != 0 || value.IsEmpty())
    return true;
  const uint32_t flags = certificate.GetKeyUsageFlags();
  return ((flags > 0xFF ? flags >> 8 : flags) & kKeyUsageCRLSign) != 0;
}

bool IsCA(const X509Certificate& certificate) {
  ByteString value;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.19", value) != 0 || value.IsEmpty())
    return false;
  Asn1Element sequence(value.CStr(), value.Length());
  if (sequence.Parse() != 0) return false;
  const Asn1Element* flag = sequence.FirstChild();
  ByteString content;
  return flag && flag->Tag() == kTagBoolean && flag->GetContent(content) == 0 &&
         content.Length() == 1 && content.Bytes()[0] != 0;
}

bool SameName(const TextString& a, const TextString& b) {
  ByteString first, second;
  NormalizeDNText(a.CStr(), first);
  NormalizeDNText(b.CStr(), second);
  return first.Equals(second);
}

// The chain certificate that issued the first one (the one checked): of its issuer's name and
// with the key that signed it; a self-issued certificate may be its own issuer.
const X509Certificate* IssuerOf(const CertificateRecords& chain) {
  const X509Certificate& certificate = *chain[0];
  for (int32_t j = 1; j < chain.Count(); ++j) {
    if (SameName(chain[j]->tbs.subjectText, certificate.tbs.issuerText) &&
        VerifyCertificateSignature(certificate, *chain[j]) == 0)
      return chain[j];
  }
  if (SameName(certificate.tbs.subjectText, certificate.tbs.issuerText) &&
      VerifyCertificateSignature(certificate, certificate) == 0)
    return &certificate;
  return nullptr;
}

// An issuingDistributionPoint whose scope holds the certificate fetched from url (RFC 5280
// 5.2.5, 6.3.3 (b)): its full name, when given, names that point; it limits the list neither
// to the other kind of certificate, nor to some reasons, nor to attribute certificates, and the
// list is not an indirect one (entries of other issuers).
bool PointCovers(const X509Extension& extension, const X509Certificate& certificate,
                 const char* url) {
  DERBuffer wrapped(extension.value.CStr(), extension.value.Length());
  ByteString value;
  if (wrapped.GetElement(0, value) != 0) return false;
  Asn1Element point(value.CStr(), value.Length());
  if (point.Parse() != 0 || point.Tag() != kTagSequence) return false;
  for (Asn1Element* field = point.FirstChild(); field; field = field->NextSibling()) {
    ByteString content;
    if (field->GetContent(content) != 0) return false;
    const bool set = content.Length() == 1 && content.Bytes()[0] != 0;
    switch (field->Tag()) {
      case 0xA0: {  // distributionPoint: [0] fullName only
        Asn1Element name(content.CStr(), content.Length());
        if (name.Parse() != 0 || name.Tag() != 0xA0) return false;
        bool named = false;
        for (Asn1Element* entry = name.FirstChild(); entry && !named;
             entry = entry->NextSibling()) {
          ByteString uri;
          named =
              entry->Tag() == 0x86 && entry->GetContent(uri) == 0 && uri.Equals(ByteString(url));
        }
        if (!named) return false;
        break;
      }
      case 0x81:  // onlyContainsUserCerts
        if (set && IsCA(certificate)) return false;
        break;
      case 0x82:  // onlyContainsCACerts
        if (set && !IsCA(certificate)) return false;
        break;
      case 0x84:  // indirectCRL
      case 0x85:  // onlyContainsAttributeCerts
        if (set) return false;
        break;
      default:  // onlySomeReasons, or a field this reader does not know
        return false;
    }
  }
  return true;
}

// Whether the list is a complete CRL of its issuer for the certificate fetched from url: not a
// delta list, no critical extension it does not know (of the list or of an entry, RFC 5280
// 5.2, 5.3), and an issuing distribution point, if any, that covers it.
bool CompleteFor(const X509CRL& crl, const X509Certificate& certificate, const char* url) {
  // reasonCode, holdInstructionCode and invalidityDate; certificateIssuer belongs to indirect
  // lists, which are not used.
  static constexpr const char* kKnownEntry[] = {"2.5.29.21", "2.5.29.23", "2.5.29.24"};
  for (int32_t i = 0; i < crl.criticalEntryExtensions.Count(); ++i) {
    bool known = false;
    for (const char* k : kKnownEntry)
      known = known || !std::strcmp(k, crl.criticalEntryExtensions.ItemText(i));
    if (!known) return false;
  }
  static constexpr const char* kKnown[] = {"2.5.29.20", "2.5.29.35", "2.5.29.18", "2.5.29.46",
                                           "1.3.6.1.5.5.7.1.1"};
  for (int32_t i = 0; i < crl.extensions.Count(); ++i) {
    const X509Extension* extension = crl.extensions.GetAt(i);
    if (!extension) continue;
    const char* oid = extension->oid.CStr();
    if (!std::strcmp(oid, "2.5.29.27")) return false;  // deltaCRLIndicator
    if (!std::strcmp(oid, "2.5.29.28")) {
      if (!PointCovers(*extension, certificate, url)) return false;
      continue;
    }
    bool known = false;
    for (const char* k : kKnown) known = known || !std::strcmp(k, oid);
    if (extension->critical && !known) return false;
  }
  return true;
}

int DecodeChainCertificate(const char* text, int32_t length, X509Certificate& out) {
  ByteString der;
  if (length >= 27 && std::strncmp(text, "-----BEGIN CERTIFICATE-----", 27) == 0) {
    ByteString pem(text, length);
    if (int result = DecodePEM(pem.CStr(), "CERTIFICATE", der, nullptr)) return result;
  } else if (int result = der.Assign(text, length)) {
    return result;
  }
  return DecodeCertificateFull(der.CStr(), der.Length(), out);
}

}  // namespace

bool SerialNumbersEqual(const char* a, const char* b) {
  const bool emptyA = !a || !*a, emptyB = !b || !*b;
  if (emptyA || emptyB) return emptyA && emptyB;
  ByteString first, second;
  return MinimalSerial(a, first) && MinimalSerial(b, second) && first.Equals(second);
}

int CheckCRL(const char* distributionPoints, const char* serialHex, const StringList& chain,
             int32_t& status, ByteString& message, bool strict) {
  StringList points;
  if (distributionPoints && *distributionPoints) {
    if (int result = SplitString(&points, distributionPoints, ", ", true, false, false))
      return result;
  }
  bool anyHTTP = false;
  for (int32_t i = 0; i < points.Count(); ++i) anyHTTP = anyHTTP || IsHTTP(points.Item(i));
  if (!anyHTTP) {
    message.AssignCStr("CRL check failed: CRL is not supported by the certificate.");
    if (!strict) return 0;
    status = kResultRevocationFailed;
    return kResultRevocationFailed;
  }
  CertificateRecords issuers;
  if (int result = issuers.SetCount(chain.Count())) return result;
  for (int32_t i = 0; i < chain.Count(); ++i) {
    X509Certificate* certificate = issuers.GetOrCreate(i);
    if (!certificate) return 200;
    if (int result = DecodeChainCertificate(chain.Item(i), chain.ItemLength(i), *certificate))
      return result;
  }
  for (int32_t i = 0; i < points.Count(); ++i) {
    const char* url = points.Item(i);
    if (!IsHTTP(url)) continue;  // LDAP and other schemes are never fetched
    ByteString body;
    if (RevocationFetch(url, nullptr, nullptr, 0, body) != 0) {
      return Unobtainable(status, message, strict,
                          "Failed to get a valid response from the CRL server: ", url);
    }
    X509CRL crl;
    if (int result = DecodeCRL(body.CStr(), body.Length(), crl)) return result;
    // A complete list of the certificate's own issuer (RFC 5280 6.3.3): of its issuer's name
    // and signed with its issuer's key; another CA's list, even a valid one, proves nothing.
    const X509Certificate* issuer = IssuerOf(issuers);
    if (!issuer || !SameName(crl.issuerText, issuers[0]->tbs.issuerText) || !MaySignCRLs(*issuer)) {
      return Unobtainable(status, message, strict,
                          "CRL check failed: no CRL issuer in the chain: ", url);
    }
    if (VerifySignatureWithKey(issuer->tbs.keyInfo.key, crl.signature.Bytes(),
                               crl.signature.Length(), crl.tbsEncoding.Bytes(),
                               crl.tbsEncoding.Length(), crl.signatureAlgorithm) != 0) {
      status = kResultRevocationFailed;
      message.AssignCStr(
          "Server CRL cert check failed: CRL signature doesn't match CA calculated.");
      return kResultRevocationFailed;
    }
    if (!CompleteFor(crl, *issuers[0], url)) {
      return Unobtainable(status, message, strict,
                          "CRL check failed: the CRL is not complete for the certificate: ", url);
    }
    if (!PeriodIsCurrent(crl.thisUpdate.CStr(), crl.nextUpdate.CStr())) {
      return Unobtainable(status, message, strict,
                          "CRL check failed: the CRL is out of date: ", url);
    }
    for (int32_t j = 0; j < crl.revokedSerials.Count(); ++j) {
      if (SerialNumbersEqual(serialHex, crl.revokedSerials.ItemText(j))) {
        char text[160];
        std::snprintf(text, sizeof text, "The certificate was revoked. The revocation date is: %s",
                      crl.revocationDates.ItemText(j));
        status = kResultRevocationFailed;
        message.AssignCStr(text);
        return kResultRevocationFailed;
      }
    }
  }
  return 0;
}

int CheckCRLChain(const char* distributionPoints, const char* serialHex, const StringList& chain,
                  const StringList& chainDistributionPoints, const StringList& chainSerials,
                  int32_t& status, ByteString& message, bool strict) {
  if (int result = CheckCRL(distributionPoints, serialHex, chain, status, message, strict))
    return result;
  for (int32_t i = 1; i < chain.Count() && chain.Count() >= 2; ++i) {
    // The certificate checked leads its part of the chain; its issuer follows it.
    StringList above;
    for (int32_t j = i; j < chain.Count(); ++j) {
      if (int result = above.Append(chain.Item(j), chain.ItemLength(j))) return result;
    }
    ByteString ignored;
    if (int result = CheckCRL(chainDistributionPoints.Item(i), chainSerials.Item(i), above, status,
                              ignored, false)) {
      message.AssignString(ignored);
      return result;
    }
  }
  return 0;
}

}  // namespace tavrel
