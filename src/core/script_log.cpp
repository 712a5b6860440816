#include "core/script_log.h"

#include <cstring>

namespace tavrel {

bool HasRawLineEnds(const uint8_t* data, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (data[i] == '\r') {
      if (i + 1 < n && data[i + 1] == '\n') {
        ++i;
        continue;
      }
      return true;
    }
    if (data[i] == '\n') return true;
  }
  return false;
}

int EscapeForScriptLog(ByteString& out, const uint8_t* data, uint32_t n, bool rawLineEnds) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    int result = 0;
    if ((b == '\r' || b == '\n') && !rawLineEnds) {
      result = out.AppendByte(b);
    } else if (b < 32 || b > 122) {
      const char escaped[4] = {'\\', static_cast<char>('0' + (b >> 6)),
                               static_cast<char>('0' + ((b >> 3) & 7)),
                               static_cast<char>('0' + (b & 7))};
      result = out.Append(escaped, 4);
    } else if (b == '\\' || b == '$' || b == '"' || b == '[' || b == ']') {
      result = out.AppendByte('\\');
      if (result == 0) result = out.AppendByte(b);
    } else {
      result = out.AppendByte(b);
    }
    if (result != 0) return result;
  }
  return 0;
}

int AppendScriptBlock(ByteString& out, int direction, const uint8_t* data, uint32_t n) {
  const bool raw = HasRawLineEnds(data, n);
  const char* command = nullptr;
  if (direction == kTraceSent)
    command = "expect -exact";
  else if (direction == kTraceReceived)
    command = raw ? "send -binary" : "send -nonewline";
  else
    return 0;
  int result = out.AppendCStr("\r\n");
  if (result == 0) result = out.AppendCStr(command);
  if (result == 0) result = out.AppendCStr(" \"");
  if (result == 0) result = EscapeForScriptLog(out, data, n, raw);
  if (result == 0) result = out.AppendCStr("\"\r\n");
  return result;
}

namespace {

constexpr const char* kSensitiveHeaders[] = {"Authorization", "Proxy-Authorization", "Cookie"};

bool StartsWithNoCase(const uint8_t* p, uint32_t n, const char* name) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  if (n < length) return false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t a = p[i], b = static_cast<uint8_t>(name[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<uint8_t>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Length of the header name and colon at p when it is a sensitive header, else 0.
uint32_t SensitiveNameLength(const uint8_t* p, uint32_t n) {
  for (const char* name : kSensitiveHeaders) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    if (StartsWithNoCase(p, n, name) && n > length && p[length] == ':') return length + 1;
  }
  return 0;
}

}  // namespace

bool MaskSensitiveHeaders(const uint8_t* data, uint32_t n, ByteString& out) {
  out.Clear();
  bool masked = false;
  uint32_t i = 0;
  while (i < n) {
    const bool lineStart = i == 0 || data[i - 1] == '\n';
    const uint32_t nameLength = lineStart ? SensitiveNameLength(data + i, n - i) : 0;
    if (nameLength == 0) {
      out.AppendByte(data[i++]);
      continue;
    }
    out.Append(data + i, nameLength);
    i += nameLength;
    while (i < n && data[i] == ' ') out.AppendByte(data[i++]);
    uint32_t end = i;
    while (end < n && data[end] != '\r' && data[end] != '\n') ++end;
    if (end > i) {
      out.AppendCStr("********");
      masked = true;
    }
    i = end;
  }
  return masked;
}

}  // namespace tavrel
