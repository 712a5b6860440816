#include "net/http/portable/http_text.h"

namespace tavrel::http {

bool EqualsNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  if (aLength != bLength) return false;
  for (int32_t i = 0; i < aLength; ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool EqualsNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    if (!*a) return true;
  }
}

bool StartsWithNoCase(const char* text, int32_t length, const char* prefix) {
  int32_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= length || AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

bool HasLineBreakOrNul(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == 0) return true;
  return false;
}

}  // namespace tavrel::http
