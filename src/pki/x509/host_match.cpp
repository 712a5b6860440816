// Host names against certificate names: case-insensitive ASCII, a left-most "*" label standing
// for exactly one non-empty label, addresses compared in their canonical text.
#include "pki/x509/host_match.h"

#include <cstring>

#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/x509_decode.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {

namespace {

bool HasControlByte(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // count as control bytes.
    if (static_cast<uint8_t>(text[i]) < 0x20 || text[i] == 0x7F) return true;
  }
  return false;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Compares exactly length characters without looking for a terminator, so callers check both
// lengths first.
bool SameNoCase(const char* a, const char* b, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The pattern comes with a length because an encoded name may contain a NUL; the character test
// then rejects it instead of comparing a shortened name.
bool MatchName(const char* pattern, int32_t patternLength, const char* host) {
  int32_t hostLength = static_cast<int32_t>(std::strlen(host));
  if (patternLength == 0 || hostLength == 0) return false;
  if (!IsHostNameText(pattern, patternLength) || !IsHostNameText(host, hostLength)) return false;
  if (patternLength >= 2 && pattern[0] == '*' && pattern[1] == '.') {
    const char* dot = std::strchr(host, '.');
    if (!dot || dot == host) return false;
    int32_t restLength = hostLength - static_cast<int32_t>(dot - host);
    return restLength == patternLength - 1 && SameNoCase(dot, pattern + 1, restLength);
  }
  return patternLength == hostLength && SameNoCase(pattern, host, hostLength);
}

// Canonical text lets different spellings of one address match. If either side is not an address,
// only identical strings do.
bool MatchAddress(const char* entry, const char* host) {
  ByteString a, b;
  if (!NormalizeIPText(entry, a) || !NormalizeIPText(host, b)) return std::strcmp(entry, host) == 0;
  return a.Equals(b);
}

bool IsAddress(const char* host) {
  uint8_t bytes[16];
  return ParseIPv4Text(host, bytes) || ParseIPv6Text(host, bytes);
}

// GeneralName choices [2] and [7] as context-specific primitive tags: 0x80 + 2 and 0x80 + 7.
constexpr uint8_t kDNSName = 0x82;
constexpr uint8_t kIPAddress = 0x87;

// The dNSName and iPAddress entries of the certificate's subjectAltName as encoded; false when
// the extension does not decode.
bool HostEntries(const X509Certificate& certificate, StringList& dns, StringList& ip) {
  ByteString value;
  if (FindExtensionValue(certificate.tbs.extensions, "2.5.29.17", value) != 0) return false;
  // No extension value means true with both lists empty, which lets callers turn to the common
  // name. False must stay distinct from this, since callers then report no match without that
  // fallback.
  if (value.IsEmpty()) return true;
  Asn1Element names(value.CStr(), value.Length());
  if (names.Parse() != 0 || names.Tag() != kTagSequence) return false;
  for (Asn1Element* name = names.FirstChild(); name; name = name->NextSibling()) {
    ByteString content;
    if (name->GetContent(content) != 0) return false;
    if (name->Tag() == kDNSName && dns.Append(content.CStr(), content.Length()) != 0) return false;
    if (name->Tag() == kIPAddress && ip.Append(content.CStr(), content.Length()) != 0) return false;
  }
  return true;
}

// The first common name of the encoded subject, its BMPString form narrowed when every
// character fits a byte.
bool FirstCommonName(const ByteString& subject, ByteString& out) {
  Asn1Element name(subject.CStr(), subject.Length());
  if (name.Parse() != 0) return false;
  for (Asn1Element* rdn = name.FirstChild(); rdn; rdn = rdn->NextSibling()) {
    if (rdn->Parse() != 0) return false;
    for (Asn1Element* attribute = rdn->FirstChild(); attribute;
         attribute = attribute->NextSibling()) {
      ByteString oid;
      // A malformed attribute ends the search instead of being skipped, so no later common name is
      // used after it.
      if (attribute->Parse() != 0 || !attribute->GetChild(0) || !attribute->GetChild(1) ||
          attribute->GetChild(0)->GetOidAt(0, oid) != 0)
        return false;
      if (std::strcmp(oid.CStr(), "2.5.4.3") != 0) continue;
      const Asn1Element* value = attribute->GetChild(1);
      ByteString content;
      if (value->GetContent(content) != 0) return false;
      // The first common name decides: whether it can be used or not, the function returns here
      // and later ones are not tried.
      if (value->Tag() != kTagBMPString) return out.AssignString(content) == 0;
      out.Clear();
      if (content.Length() % 2) return false;
      for (int32_t i = 0; i < content.Length(); i += 2) {
        // A nonzero high byte fails the name: 00 61 gives "a", whereas 04 30 has no one-byte form.
        if (content.Bytes()[i] != 0 || out.AppendByte(content.Bytes()[i + 1]) != 0) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// Checks length bytes instead of stopping at a NUL, so a NUL inside the name fails the test. "*"
// is allowed because certificate patterns pass through here as well.
bool IsHostNameText(const char* text, int32_t length) {
  if (!text || length <= 0) return false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.' && c != '*')
      return false;
  }
  return true;
}

// name may already be filled when the final character test fails, so read it only after true.
bool CommonNameAsHostName(const X509Certificate& certificate, ByteString& name) {
  StringList dns, ip;
  if (!HostEntries(certificate, dns, ip) || dns.Count() || ip.Count()) return false;
  return FirstCommonName(certificate.tbs.subjectEncoding, name) &&
         IsHostNameText(name.CStr(), name.Length());
}

// Decides first whether the host is an address, as that selects the entries it is compared with.
int MatchCertificateHostName(const X509Certificate& certificate, const char* host) {
  if (!host || !*host) return 0;
  uint8_t address[16];
  int32_t addressLength = 0;
  if (ParseIPv4Text(host, address))
    addressLength = 4;
  else if (ParseIPv6Text(host, address))
    addressLength = 16;
  StringList dns, ip;
  if (!HostEntries(certificate, dns, ip)) return 0;
  // Addresses are compared as raw bytes, and the lengths must agree: an IPv4 host needs a 4-byte
  // entry and does not match a 16-byte one. An address host returns here, so neither dNSName
  // entries nor the common name can match it.
  if (addressLength) {
    for (int32_t i = 0; i < ip.Count(); ++i) {
      if (ip.ItemLength(i) == addressLength &&
          std::memcmp(ip.Item(i), address, static_cast<size_t>(addressLength)) == 0)
        return 1;
    }
    return 0;
  }
  for (int32_t i = 0; i < dns.Count(); ++i) {
    if (MatchName(dns.Item(i), dns.ItemLength(i), host)) return 1;
  }
  // An iPAddress entry alone is enough to rule out the common name.
  if (dns.Count() || ip.Count()) return 0;
  ByteString commonName;
  return FirstCommonName(certificate.tbs.subjectEncoding, commonName) &&
                 MatchName(commonName.CStr(), commonName.Length(), host)
             ? 1
             : 0;
}

int MatchCertCommonName(const char* subjectText, const char* host) {
  if (!subjectText || !host) return 0;
  StringList items;
  if (SplitQuotedList(subjectText, items) != 0) return 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    // The first item starting with "cn=", in any case, gives the answer; later common names are
    // not tried.
    if (items.ItemLength(i) >= 3 && SameNoCase(item, "cn=", 3)) {
      return MatchName(item + 3, items.ItemLength(i) - 3, host) ? 1 : 0;
    }
  }
  return 0;
}

// Looks at the alternative names only and tries both kinds of entry for whatever host is given,
// with no fallback to a subject.
int MatchCertAltNames(const char* altNamesText, const char* host) {
  if (!altNamesText || !*altNamesText || !host || !*host) return 0;
  StringList items;
  if (SplitQuotedList(altNamesText, items) != 0) return 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    int32_t length = items.ItemLength(i);
    if (length >= 4 && SameNoCase(item, "dns:", 4) && MatchName(item + 4, length - 4, host))
      return 1;
    // MatchAddress reads the entry as a C string and would stop at a NUL, so the whole item is
    // checked for control bytes beforehand.
    if (length >= 3 && SameNoCase(item, "ip:", 3) && !HasControlByte(item, length) &&
        MatchAddress(item + 3, host))
      return 1;
  }
  return 0;
}

// The text counterpart of MatchCertificateHostName, working on a subject and a list with "dns:"
// and "ip:" prefixes.
int MatchCertHostName(const char* subjectText, const char* altNamesText, const char* host) {
  if (!host || !*host || HasControlByte(host, static_cast<int32_t>(std::strlen(host)))) return 0;
  StringList items;
  if (altNamesText) SplitQuotedList(altNamesText, items);
  // Only dns: and ip: items count. A list holding just other kinds, such as email:, still lets the
  // subject's common name be used.
  bool hasNames = false;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    if ((items.ItemLength(i) >= 4 && SameNoCase(item, "dns:", 4)) ||
        (items.ItemLength(i) >= 3 && SameNoCase(item, "ip:", 3)))
      hasNames = true;
  }
  // An address host is settled by the ip: items alone and returns before the common name is
  // reached.
  if (IsAddress(host)) {
    for (int32_t i = 0; i < items.Count(); ++i) {
      const char* item = items.Item(i);
      if (items.ItemLength(i) >= 3 && SameNoCase(item, "ip:", 3) && MatchAddress(item + 3, host))
        return 1;
    }
    return 0;
  }
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    if (items.ItemLength(i) >= 4 && SameNoCase(item, "dns:", 4) &&
        MatchName(item + 4, items.ItemLength(i) - 4, host))
      return 1;
  }
  return hasNames ? 0 : MatchCertCommonName(subjectText, host);
}

}  // namespace tavrel
