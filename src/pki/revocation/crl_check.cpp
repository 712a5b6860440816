// The CRL check of one certificate and of a chain.
#include "pki/revocation/crl_check.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/text/string_list_split.h"
#include "core/text/text_utils.h"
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
    // The issuer is the chain certificate of that name; without one the list proves nothing.
    ByteString crlIssuer;
    NormalizeDNText(crl.issuerText.CStr(), crlIssuer);
    const X509Certificate* issuer = nullptr;
    for (int32_t j = 0; j < issuers.Count() && !issuer; ++j) {
      ByteString name;
      NormalizeDNText(issuers[j]->tbs.subjectText.CStr(), name);
      if (name.Equals(crlIssuer)) issuer = issuers[j];
    }
    if (!issuer || !MaySignCRLs(*issuer)) {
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
    ByteString ignored;
    if (int result = CheckCRL(chainDistributionPoints.Item(i), chainSerials.Item(i), chain, status,
                              ignored, false)) {
      message.AssignString(ignored);
      return result;
    }
  }
  return 0;
}

}  // namespace tavrel
