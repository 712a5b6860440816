#include "net/proxy/firewall_log_text.h"

#include <cstdio>
#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {
constexpr char kHeader[] = "Proxy-Authorization:";
constexpr int32_t kHeaderLength = sizeof kHeader - 1;

// The SOCKS 5 user and password request (RFC 1929): 0x01, user length, user, password length,
// password, and nothing else. No other firewall request starts with 0x01.
bool IsSocks5Credentials(const uint8_t* bytes, uint32_t n) {
  if (n < 3 || bytes[0] != 0x01) return false;
  const uint32_t userEnd = 2u + bytes[1];
  return userEnd < n && n == userEnd + 1u + bytes[userEnd];
}
}  // namespace

int FirewallLogText(const void* data, uint32_t n, bool mask, ByteString& out) {
  out.Clear();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (mask && IsSocks5Credentials(bytes, n)) {
    // Version, user length and user stay readable; the password and its length do not.
    if (int r = FirewallLogText(bytes, 2u + bytes[1], false, out)) return r;
    return out.AppendCStr("******");
  }
  uint32_t i = 0;
  while (i < n) {
    const bool lineStart = i == 0 || bytes[i - 1] == '\n';
    if (mask && lineStart && n - i > static_cast<uint32_t>(kHeaderLength) &&
        http::StartsWithNoCase(reinterpret_cast<const char*>(bytes + i), kHeaderLength, kHeader)) {
      // The header name, the blanks and the scheme word stay; the credentials do not.
      uint32_t end = i;
      while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      uint32_t k = i + static_cast<uint32_t>(kHeaderLength);
      while (k < end && bytes[k] == ' ') ++k;
      while (k < end && bytes[k] != ' ') ++k;
      if (int r = out.Append(bytes + i, k - i)) return r;
      if (int r = out.AppendCStr(" ******")) return r;
      i = end;
      continue;
    }
    const uint8_t b = bytes[i++];
    int result = 0;
    if ((b >= 32 && b <= 127) || b == '\r' || b == '\n') {
      result = out.AppendByte(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%x", b);
      result = out.AppendCStr(hex);
    }
    if (result) return result;
  }
  return 0;
}

}  // namespace tavrel
