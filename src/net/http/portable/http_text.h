// Small byte-level helpers shared by the HTTP parsers: ASCII case-insensitive comparison (header
// names, scheme words and cookie attributes are ASCII; the locale word sort must not decide
// them) and the checks for bytes that would break a message's framing.
#pragma once

#include <cstdint>

namespace tavrel::http {

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength);
// Zero-terminated forms.
bool EqualsNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, int32_t length, const char* prefix);
// True when the bytes hold CR, LF or NUL: such a text cannot go into a single header line.
bool HasLineBreakOrNul(const char* text, int32_t length);

}  // namespace tavrel::http
