#include "core/text/byte_string_encode.h"

#include "core/codec/base64.h"
#include "core/codec/hex.h"

namespace tavrel {

int Int64ToText(char* buffer, int size, int64_t value) {
  if (!buffer || size < 1) return 0;
  char digits[20];
  int n = 0;
  // Work on the magnitude as unsigned so that the most negative value has one.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int written = 0;
  if (value < 0 && written < size - 1) buffer[written++] = '-';
  while (n > 0 && written < size - 1) buffer[written++] = digits[--n];
  buffer[written] = 0;
  return written;
}

namespace bytes {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint64_t ParseHex64(const char* data, int32_t length) {
  uint64_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    int digit = HexValue(data[i]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

int HexText(char* out, uint32_t value) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHexDigits[value & 15];
    value >>= 4;
  } while (value);
  int written = 0;
  out[written++] = '0';
  out[written++] = 'x';
  while (n > 0) out[written++] = digits[--n];
  return written;
}

void HexBytesInto(char* out, const uint8_t* data, int32_t length) {
  HexEncodeInto(out, data, length, false);
}

int64_t Base64Length(int32_t length, bool wrap, int32_t width, bool urlSafe) {
  return Base64EncodedLength(length, wrap, width, urlSafe);
}

void Base64Into(char* out, const uint8_t* data, int32_t length, bool wrap, int32_t width,
                bool urlSafe) {
  Base64EncodeInto(out, data, length, wrap, width, urlSafe);
}

int64_t FoldedRoom(int32_t length, int32_t width) {
  if (length < 0) length = 0;
  return static_cast<int64_t>(length) / width * 3 + length + 4;
}

int32_t FoldInto(char* out, const char* data, int32_t length, int32_t width) {
  int32_t written = 0;
  int32_t countdown = width;
  for (int32_t i = 0; i < length; ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') c = ' ';
    if (countdown <= 0 && (c == ' ' || c == '\t')) {
      if (i == length - 1) break;
      out[written++] = '\r';
      out[written++] = '\n';
      countdown = width;
    }
    out[written++] = c;
    --countdown;
  }
  return written;
}

}  // namespace bytes
}  // namespace tavrel
