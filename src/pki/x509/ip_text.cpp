#include "pki/x509/ip_text.h"

#include <cstring>

namespace tavrel {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int FormatIPAddress(const uint8_t* bytes, int32_t length, ByteString& out) {
  out.Clear();
  if (length == 4) {
    for (int i = 0; i < 4; ++i) {
      int result = (i ? out.AppendByte('.') : 0);
      if (!result) result = out.AppendUInt(bytes[i]);
      if (result) return result;
    }
    return 0;
  }
  if (length != 16) return out.AppendHexBytes(bytes, length);
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i)
    groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      int result = out.AppendCStr(i == 0 ? "::" : ":");
      if (result) return result;
      i += bestLength - 1;
      continue;
    }
    char text[6];
    int n = 0;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (groups[i] >> shift) & 0xF;
      if (digit || started || shift == 0) {
        text[n++] = kDigits[digit];
        started = true;
      }
    }
    if (i < 7) text[n++] = ':';
    int result = out.Append(text, n);
    if (result) return result;
  }
  return 0;
}

bool ParseIPv4Text(const char* text, uint8_t out[4]) {
  if (!text) return false;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (*p < '0' || *p > '9') return false;
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      if (++digits > 3 || value > 255) return false;
    }
    out[i] = static_cast<uint8_t>(value);
    if (i < 3 && *p++ != '.') return false;
  }
  return *p == 0;
}

bool ParseIPv6Text(const char* text, uint8_t out[16]) {
  if (!text || !std::strchr(text, ':')) return false;
  uint16_t head[8], tail[8];
  int headCount = 0, tailCount = 0;
  bool gap = false;
  const char* p = text;
  if (p[0] == ':') {
    if (p[1] != ':') return false;
    gap = true;
    p += 2;
  }
  while (*p) {
    if (headCount + tailCount >= 8) return false;
    // A dotted IPv4 tail takes the last two groups.
    const char* dot = std::strchr(p, '.');
    const char* colon = std::strchr(p, ':');
    if (dot && !colon) {
      uint8_t v4[4];
      if (!ParseIPv4Text(p, v4) || headCount + tailCount > 6) return false;
      uint16_t* groups = gap ? tail : head;
      int& count = gap ? tailCount : headCount;
      groups[count++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
      groups[count++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
      p += std::strlen(p);
      break;
    }
    int value = 0, digits = 0;
    while (HexValue(*p) >= 0) {
      value = value * 16 + HexValue(*p++);
      if (++digits > 4) return false;
    }
    if (digits == 0) return false;
    (gap ? tail[tailCount++] : head[headCount++]) = static_cast<uint16_t>(value);
    if (*p == 0) break;
    if (*p++ != ':') return false;
    if (*p == ':') {
      if (gap) return false;
      gap = true;
      ++p;
    } else if (*p == 0) {
      return false;
    }
  }
  int total = headCount + tailCount;
  if (gap ? total > 7 : total != 8) return false;
  uint16_t groups[8] = {0};
  for (int i = 0; i < headCount; ++i) groups[i] = head[i];
  for (int i = 0; i < tailCount; ++i) groups[8 - tailCount + i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(groups[i]);
  }
  return true;
}

bool NormalizeIPText(const char* text, ByteString& out) {
  uint8_t bytes[16];
  if (ParseIPv4Text(text, bytes)) return FormatIPAddress(bytes, 4, out) == 0;
  if (ParseIPv6Text(text, bytes)) return FormatIPAddress(bytes, 16, out) == 0;
  return false;
}

}  // namespace tavrel
