#include "core/codec/url_coding.h"

#include "core/text/text_utils.h"

namespace tavrel {
namespace {

constexpr bool IsUnreserved(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '*';
}

struct UnreservedTable {
  uint8_t entries[96];
  constexpr UnreservedTable() : entries() {
    for (int c = 32; c < 128; ++c) entries[c - 32] = IsUnreserved(c) ? 1 : 0;
  }
};
constexpr UnreservedTable kUnreserved;

bool IsSafe(const uint8_t* safe, uint8_t c) {
  return c >= 32 && c < 128 && (safe[c - 32] & 1);
}

// The byte of the escape digits at text[i], text[i + 1], or -1 when they are no acceptable escape.
int EscapeValue(const char* text, int64_t i, int64_t length, bool allowHighBytes) {
  if (i + 1 >= length) return -1;
  int v = HexPairValue(text + i);
  if (v == 0xFF || (v >= 0x80 && !allowHighBytes)) return -1;
  return v;
}

}  // namespace

const uint8_t* URLUnreservedTable() {
  return kUnreserved.entries;
}

int64_t URLEncodedLength(const char* text, int64_t length, const uint8_t* safe) {
  int64_t n = 0;
  for (int64_t i = 0; i < length; ++i) n += IsSafe(safe, static_cast<uint8_t>(text[i])) ? 1 : 3;
  return n;
}

void URLEncodeInto(char* out, const char* text, int64_t length, const uint8_t* safe) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int64_t i = 0; i < length; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsSafe(safe, c)) {
      *out++ = static_cast<char>(c);
    } else {
      *out++ = '%';
      *out++ = kDigits[c >> 4];
      *out++ = kDigits[c & 15];
    }
  }
}

int64_t URLDecodeInto(char* out, const char* text, int64_t length, bool allowHighBytes) {
  int64_t o = 0;
  int64_t i = 0;
  while (i < length) {
    char c = text[i];
    if (c == '+') {
      out[o++] = ' ';
      ++i;
    } else if (c != '%') {
      out[o++] = c;
      ++i;
    } else if (int v = EscapeValue(text, i + 1, length, allowHighBytes); v >= 0) {
      out[o++] = static_cast<char>(v);
      i += 3;
    } else {
      // A broken escape: the "%" and the character after it go; the next two characters are
      // taken as an escape without its "%" when they form one, else the first of them goes too.
      i += 2;
      if (i >= length) break;
      if (int w = EscapeValue(text, i, length, allowHighBytes); w >= 0) {
        out[o++] = static_cast<char>(w);
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return o;
}

}  // namespace tavrel
