#include "core/text/byte_string_search.h"

#include <cstring>

namespace tavrel::bytes {
namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

int32_t TextLength(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// First match of needle (n > 0 bytes) in data[from..last], last being the final start index.
int32_t ScanFor(const char* data, int32_t from, int32_t last, const char* needle, int32_t n) {
  const char first = needle[0];
  int32_t i = from;
  while (i <= last) {
    const void* hit = std::memchr(data + i, first, static_cast<std::size_t>(last - i + 1));
    if (!hit) return -1;
    i = static_cast<int32_t>(static_cast<const char*>(hit) - data);
    if (std::memcmp(data + i + 1, needle + 1, static_cast<std::size_t>(n - 1)) == 0) return i;
    ++i;
  }
  return -1;
}

}  // namespace

int32_t FindChar(const char* data, int32_t length, char byte, int32_t start) {
  if (start < 0 || start >= length) return -1;
  const void* hit = std::memchr(data + start, byte, static_cast<std::size_t>(length - start));
  return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - data) : -1;
}

int32_t ReverseFindChar(const char* data, int32_t length, char byte, int32_t start) {
  if (start < 0) return -1;
  for (int32_t i = start < length - 1 ? start : length - 1; i >= 0; --i)
    if (data[i] == byte) return i;
  return -1;
}

int32_t Find(const char* data, int32_t length, const char* text, int32_t start) {
  if (start < 0) return -1;
  int32_t n = TextLength(text);
  if (n == 0) return 0;
  if (start >= length || n > length) return -1;
  return ScanFor(data, start, length - n, text, n);
}

int32_t FindOutsideQuotes(const char* data, int32_t length, const char* text, int32_t start,
                          bool quoteAware) {
  if (!quoteAware) return Find(data, length, text, start);
  if (start < 0) return -1;
  int32_t n = TextLength(text);
  if (n == 0) return 0;
  bool inQuotes = false;
  for (int32_t i = start; i + n <= length; ++i) {
    if (data[i] == '"') inQuotes = !inQuotes;
    if (!inQuotes && data[i] == text[0] &&
        std::memcmp(data + i, text, static_cast<std::size_t>(n)) == 0)
      return i;
  }
  return -1;
}

int32_t FindNoCase(const char* data, int32_t length, const char* text, int32_t start) {
  if (start < 0) return -1;
  int32_t n = TextLength(text);
  if (n == 0) return 0;
  if (start > length - n) return -1;
  for (int32_t i = start; i <= length - n; ++i) {
    int32_t k = 0;
    while (k < n && FoldAscii(data[i + k]) == FoldAscii(text[k])) ++k;
    if (k == n) return i;
  }
  return -1;
}

int32_t ReverseFind(const char* data, int32_t length, const char* text, int32_t start) {
  if (start < 0) return -1;
  int32_t n = TextLength(text);
  if (n == 0) return 0;
  int32_t i = start < length - 1 ? start : length - 1;
  if (i > length - n) i = length - n;
  for (; i >= 0; --i)
    if (data[i] == text[0] && std::memcmp(data + i, text, static_cast<std::size_t>(n)) == 0)
      return i;
  return -1;
}

int32_t FindBytes(const char* data, int32_t length, const void* pattern, int32_t patternLength,
                  int32_t start, int32_t end) {
  if (!pattern) return -1;
  const char* p = static_cast<const char*>(pattern);
  int32_t n = patternLength == -1 ? TextLength(p) : patternLength;
  if (n <= 0 || start < 0) return -1;
  int32_t last = length - n;
  if (end > n && end < length) last = end - n;
  if (start > last) return -1;
  return ScanFor(data, start, last, p, n);
}

int32_t SkipQuoted(const char* data, int32_t length, int32_t index) {
  if (index < 0 || index >= length) return length;
  const char quote = data[index];
  int32_t i = index + 1;
  while (i < length) {
    if (data[i] == '\\') {
      i += 2;
      continue;
    }
    if (data[i] == quote) return i + 1;
    ++i;
  }
  return i;
}

char* SplitHeaderLine(char* data, int32_t length) {
  if (length <= 0) return nullptr;
  // Only bytes up to 0x20 are blanks: a name may begin with a non-ASCII byte.
  if (static_cast<unsigned char>(data[0]) <= 0x20) {
    data[0] = 0;
    return data + 1;
  }
  bool inQuotes = false;
  for (int32_t i = 0; i < length; ++i) {
    if (data[i] == '"') {
      inQuotes = !inQuotes;
    } else if (data[i] == ':' && !inQuotes) {
      data[i] = 0;
      int32_t v = i + 1;
      while (v < length && (data[v] == ' ' || data[v] == '\t')) ++v;
      return data + v;
    }
  }
  return data + length;
}

}  // namespace tavrel::bytes
