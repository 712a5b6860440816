// Hexadecimal text of bytes (digests, thumbprints, key logs) and the hex dump of the debug log
// and the TLS trace. The string forms return 0 or 200, and -1 for malformed input where stated.
#pragma once

#include <cstdint>

#include "core/codec/coder_output.h"
#include "core/text/text_utils.h"

namespace tavrel {

// ---- the byte-level core

// Two digits per byte, high nibble first.
void HexEncodeInto(char* out, const uint8_t* data, int64_t length, bool upperCase);

// Characters of a hex dump of length bytes (see HexDump).
int64_t HexDumpLength(int64_t length, int32_t prefixLength);
void HexDumpInto(char* out, const uint8_t* data, int64_t length, const char* prefix,
                 int32_t prefixLength);

// ---- on byte strings

// Appends two lower-case digits per byte; a length below 1 appends nothing.
template <class S>
int HexEncode(S& target, const void* data, int32_t length) {
  if (!data || length < 1) return 0;
  return AppendComputed(
      target, int64_t{length} * 2, data, length,
      [&](char* out, const uint8_t* bytes) { HexEncodeInto(out, bytes, length, false); });
}

template <class S>
int HexEncodeCase(const void* data, int32_t length, bool upperCase, S& target) {
  if (!data || length < 1) return 0;
  return AppendComputed(
      target, int64_t{length} * 2, data, length,
      [&](char* out, const uint8_t* bytes) { HexEncodeInto(out, bytes, length, upperCase); });
}

// Replaces the content by its hex text (lowerCase false: upper-case digits), working backwards
// inside the doubled string.
template <class S>
int ToHexInPlace(S& text, bool lowerCase) {
  int32_t n = text.Length();
  if (n < 1) return 0;
  if (int64_t{n} * 2 > INT32_MAX) return kResultOutOfMemory;
  int result = text.SetData(n * 2, nullptr);
  if (result) return result;
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  uint8_t* b = text.Bytes();
  for (int32_t i = n - 1; i >= 0; --i) {
    uint8_t v = b[i];
    b[2 * i] = static_cast<uint8_t>(digits[v >> 4]);
    b[2 * i + 1] = static_cast<uint8_t>(digits[v & 15]);
  }
  return 0;
}

// Appends one byte per two characters of the zero-terminated text; a pair that is not hex, and
// a last digit left alone, give 0xFF.
template <class S>
int HexDecode(S& target, const char* text) {
  if (!text) return 0;
  int64_t n = 0;
  while (text[n]) ++n;
  return AppendComputed(target, (n + 1) / 2, text, static_cast<int32_t>(n),
                        [&](char* out, const uint8_t* in) {
                          const char* t = reinterpret_cast<const char*>(in);
                          for (int64_t i = 0; i < n; i += 2) {
                            char pair[2] = {t[i], i + 1 < n ? t[i + 1] : '\0'};
                            *out++ = static_cast<char>(HexPairToByte(pair));
                          }
                        });
}

// Replaces hex text (either case) by its bytes: 0; -1 for an odd length or a non-hex character
// (the length is then unchanged and the content not to be relied on). Empty text gives 0.
template <class S>
int HexDecodeInPlace(S& text) {
  int32_t n = text.Length();
  if (n == 0) return 0;
  if (n % 2) return -1;
  uint8_t* b = text.Bytes();
  for (int32_t i = 0; i < n; i += 2) {
    int v = HexPairValue(reinterpret_cast<const char*>(b + i));
    if (v < 0) return -1;
    b[i / 2] = static_cast<uint8_t>(v);
  }
  return text.SetData(n / 2, nullptr);
}

// Appends a hex dump: per 16 bytes a line of the prefix (when given), the offset as "%08X  ",
// then a 67-character field with the bytes as upper-case digit pairs at columns 3k and the
// characters (32..126, else ".") from column 51; lines are separated by CR LF. A negative length
// takes the data as a zero-terminated text.
template <class S>
int HexDump(S& target, const void* data, int32_t length, const char* prefix) {
  if (!data) return 0;
  int64_t n = length;
  if (n < 0) {
    n = 0;
    while (static_cast<const char*>(data)[n]) ++n;
  }
  int32_t prefixLength = 0;
  if (prefix)
    while (prefix[prefixLength]) ++prefixLength;
  return AppendComputed(
      target, HexDumpLength(n, prefixLength), data, static_cast<int32_t>(n),
      [&](char* out, const uint8_t* bytes) { HexDumpInto(out, bytes, n, prefix, prefixLength); });
}

// Appends each byte as "%02X" and a space, with CR LF in place of the space after every 32nd.
template <class S>
int HexTextSpaced(const void* data, int32_t length, S& target) {
  if (!data || length < 1) return 0;
  return AppendComputed(target, int64_t{length} * 3 + (length / 32), data, length,
                        [&](char* out, const uint8_t* bytes) {
                          const char* digits = "0123456789ABCDEF";
                          for (int32_t i = 0; i < length; ++i) {
                            *out++ = digits[bytes[i] >> 4];
                            *out++ = digits[bytes[i] & 15];
                            if ((i + 1) % 32 == 0) {
                              *out++ = '\r';
                              *out++ = '\n';
                            } else {
                              *out++ = ' ';
                            }
                          }
                        });
}

}  // namespace tavrel
