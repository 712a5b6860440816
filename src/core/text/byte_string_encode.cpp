#include "core/text/byte_string_encode.h"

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
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t Base64LineBytes(int32_t width) {
  return width > 0 && width % 4 == 0 ? width / 4 * 3 : 48;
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
  for (int32_t i = 0; i < length; ++i) {
    *out++ = kHexDigits[data[i] >> 4];
    *out++ = kHexDigits[data[i] & 15];
  }
}

int64_t Base64Length(int32_t length, bool wrap, int32_t width, bool urlSafe) {
  if (length <= 0) return 0;
  int64_t n = length;
  int64_t chars = urlSafe ? (n * 4 + 2) / 3 : (n + 2) / 3 * 4;
  if (wrap) chars += (n - 1) / Base64LineBytes(width) * 2;
  return chars;
}

void Base64Into(char* out, const uint8_t* data, int32_t length, bool wrap, int32_t width,
                bool urlSafe) {
  const char* alphabet = urlSafe ? kBase64Url : kBase64;
  const int32_t lineBytes = Base64LineBytes(width);
  for (int32_t i = 0; i < length; i += 3) {
    if (wrap && i > 0 && i % lineBytes == 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    int32_t left = length - i;
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (left > 2) group |= data[i + 2];
    *out++ = alphabet[(group >> 18) & 63];
    *out++ = alphabet[(group >> 12) & 63];
    if (left > 1) {
      *out++ = alphabet[(group >> 6) & 63];
    } else if (!urlSafe) {
      *out++ = '=';
    }
    if (left > 2) {
      *out++ = alphabet[group & 63];
    } else if (!urlSafe) {
      *out++ = '=';
    }
  }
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
