// Host names against certificate names: case-insensitive ASCII, a left-most "*" label standing
// for exactly one non-empty label, addresses compared in their canonical text.
#include <cstring>

#include "pki/x509/dn_text.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/x509_verify.h"

namespace tavrel {

namespace {

bool HasControlByte(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(text[i]) < 0x20 || text[i] == 0x7F) return true;
  }
  return false;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool SameNoCase(const char* a, const char* b, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool MatchName(const char* pattern, int32_t patternLength, const char* host) {
  int32_t hostLength = static_cast<int32_t>(std::strlen(host));
  if (patternLength == 0 || hostLength == 0) return false;
  if (HasControlByte(pattern, patternLength) || HasControlByte(host, hostLength)) return false;
  if (patternLength >= 2 && pattern[0] == '*' && pattern[1] == '.') {
    const char* dot = std::strchr(host, '.');
    if (!dot || dot == host) return false;
    int32_t restLength = hostLength - static_cast<int32_t>(dot - host);
    return restLength == patternLength - 1 && SameNoCase(dot, pattern + 1, restLength);
  }
  return patternLength == hostLength && SameNoCase(pattern, host, hostLength);
}

bool MatchAddress(const char* entry, const char* host) {
  ByteString a, b;
  if (!NormalizeIPText(entry, a) || !NormalizeIPText(host, b)) return std::strcmp(entry, host) == 0;
  return a.Equals(b);
}

bool IsAddress(const char* host) {
  uint8_t bytes[16];
  return ParseIPv4Text(host, bytes) || ParseIPv6Text(host, bytes);
}

}  // namespace

int MatchCertCommonName(const char* subjectText, const char* host) {
  if (!subjectText || !host) return 0;
  StringList items;
  if (SplitQuotedList(subjectText, items) != 0) return 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    if (items.ItemLength(i) >= 3 && SameNoCase(item, "cn=", 3)) {
      return MatchName(item + 3, items.ItemLength(i) - 3, host) ? 1 : 0;
    }
  }
  return 0;
}

int MatchCertAltNames(const char* altNamesText, const char* host) {
  if (!altNamesText || !*altNamesText || !host || !*host) return 0;
  StringList items;
  if (SplitQuotedList(altNamesText, items) != 0) return 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    int32_t length = items.ItemLength(i);
    if (length >= 4 && SameNoCase(item, "dns:", 4) && MatchName(item + 4, length - 4, host))
      return 1;
    if (length >= 3 && SameNoCase(item, "ip:", 3) && !HasControlByte(item, length) &&
        MatchAddress(item + 3, host))
      return 1;
  }
  return 0;
}

int MatchCertHostName(const char* subjectText, const char* altNamesText, const char* host) {
  if (!host || !*host || HasControlByte(host, static_cast<int32_t>(std::strlen(host)))) return 0;
  StringList items;
  if (altNamesText) SplitQuotedList(altNamesText, items);
  bool hasNames = false;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const char* item = items.Item(i);
    if ((items.ItemLength(i) >= 4 && SameNoCase(item, "dns:", 4)) ||
        (items.ItemLength(i) >= 3 && SameNoCase(item, "ip:", 3)))
      hasNames = true;
  }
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
