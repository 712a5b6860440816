/*
 * Writes bytes as JSON text into a buffer the caller supplies, after what it already holds. String
 * escaping copies unescaped stretches whole and breaks off only at a byte that needs an escape.
 * Number cleaning trims both ends, skips signs and leading zeros, then copies the rest as it
 * stands. Both stop at the first failed append and return its code, so the buffer may then hold
 * part of the output.
 */
#include "docs/json/json_escape.h"

namespace tavrel {

namespace {

constexpr uint32_t kUTF8 = 65001;

// Bytes that need an escape, for the UTF-8 case (bytes of 127 and up pass).
bool NeedsEscape(uint8_t b, bool escapeSlash) {
  return b < 32 || b == '"' || b == '\\' || (b == '/' && escapeSlash);
}

}  // namespace

template <int N>
int JSONEscapeString(InlineBuffer<N>& out, const char* data, int32_t length, uint32_t codePage,
                     bool escapeSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  const bool utf8 = codePage == kUTF8;
  int32_t runStart = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = static_cast<uint8_t>(data[i]);
    if (!NeedsEscape(b, escapeSlash) && (utf8 || b < 127)) continue;
    // The run is empty between two adjacent escapes. For a"b this appends a, the escape follows,
    // and the append after the loop writes b.
    if (int r = out.Append(data + runStart, i - runStart)) return r;
    char escaped[6] = {'\\', 0, 0, 0, 0, 0};
    int32_t n = 2;
    switch (b) {
      case '"':
      case '\\':
      case '/':
        escaped[1] = static_cast<char>(b);
        break;
      case 8:
        escaped[1] = 'b';
        break;
      case 12:
        escaped[1] = 'f';
        break;
      case 10:
        escaped[1] = 'n';
        break;
      case 13:
        escaped[1] = 'r';
        break;
      case 9:
        escaped[1] = 't';
        break;
      default:
        escaped[1] = 'u';
        escaped[2] = '0';
        escaped[3] = '0';
        escaped[4] = kHex[b >> 4];
        escaped[5] = kHex[b & 15];
        n = 6;
        break;
    }
    if (int r = out.Append(escaped, n)) return r;
    runStart = i + 1;
  }
  return out.Append(data + runStart, length - runStart);
}

template <int N>
int JSONNumberText(InlineBuffer<N>& out, const char* data, int32_t length) {
  int32_t start = 0;
  int32_t end = length;
  auto blank = [](char c) {
    uint8_t b = static_cast<uint8_t>(c);
    return b <= 32 || b >= 128;
  };
  while (start < end && blank(data[start])) ++start;
  while (end > start && blank(data[end - 1])) --end;
  if (start == end) return 0;
  bool negative = false;
  int32_t i = start;
  while (i < end && (data[i] == '-' || data[i] == '0')) {
    if (data[i] == '-') negative = true;
    ++i;
  }
  if (i == end) return out.AppendByte('0');
  // One zero stays before a fraction or exponent ("00.5" -> "0.5"); a sign never doubles.
  if ((data[i] == '.' || data[i] == 'e' || data[i] == 'E') && i > start && data[i - 1] == '0') --i;
  // The loop above skipped the sign, so it is written here once: "-007" leaves i at the 7 and
  // gives "-7".
  if (negative) {
    if (int r = out.AppendByte('-')) return r;
  }
  return out.Append(data + i, end - i);
}

// The template bodies stand in this source file, so a caller elsewhere that uses a buffer size
// without an instantiation here fails to link.
template int JSONEscapeString<99>(InlineBuffer<99>&, const char*, int32_t, uint32_t, bool);
template int JSONEscapeString<30>(InlineBuffer<30>&, const char*, int32_t, uint32_t, bool);
template int JSONEscapeString<1024>(InlineBuffer<1024>&, const char*, int32_t, uint32_t, bool);
template int JSONNumberText<99>(InlineBuffer<99>&, const char*, int32_t);
template int JSONNumberText<30>(InlineBuffer<30>&, const char*, int32_t);

}  // namespace tavrel
