#include "net/proxy/firewall_log_text.h"

#include <cstdio>
#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {
constexpr char kHeader[] = "Proxy-Authorization:";
constexpr int32_t kHeaderLength = sizeof kHeader - 1;
}  // namespace

int FirewallLogText(const void* data, uint32_t n, bool mask, ByteString& out) {
  out.Clear();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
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
