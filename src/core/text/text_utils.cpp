/*
 * Compares, searches, classifies and parses zero-terminated texts and byte buffers without using
 * the C locale. Case folding covers ASCII letters only, and bytes are compared as unsigned values.
 * The decimal and hexadecimal integer parsers share ParseSigned, and the narrower forms keep the
 * low 32 bits of its result. The GUID parser is built on the hexadecimal one.
 */
#include "core/text/text_utils.h"

#include <cstring>

#include "platform/codepage.h"

namespace tavrel {
namespace {

// Plain char may be signed; without the cast, bytes from 128 up would compare as negative.
uint8_t U(char c) {
  return static_cast<uint8_t>(c);
}
uint8_t Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : U(c);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lenient parse shared by the decimal and hexadecimal forms: an optional sign, then digits up
// to the first other byte; wraps modulo 2^64.
int64_t ParseSigned(const char* text, int radix) {
  if (!text) return 0;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint64_t value = 0;
  for (;; ++text) {
    int digit =
        radix == 10 ? (*text >= '0' && *text <= '9' ? *text - '0' : -1) : HexDigitValue(*text);
    if (digit < 0) break;
    // Unsigned arithmetic keeps the wrap-around defined, where a signed overflow would not be.
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
  }
  return static_cast<int64_t>(negative ? 0 - value : value);
}

template <class Fn>
const char* Search(const char* haystack, const char* needle, Fn equal) {
  if (!haystack || !needle) return nullptr;
  if (!*needle) return haystack;
  for (; *haystack; ++haystack) {
    const char* h = haystack;
    const char* n = needle;
    while (*n && *h && equal(*h, *n)) ++h, ++n;
    if (!*n) return haystack;
    // The haystack ended inside the needle; later starts leave even fewer bytes, so the search can
    // stop.
    if (!*h) return nullptr;
  }
  return nullptr;
}

}  // namespace

// The byte is tested before the end, so searching for 0 finds the terminator.
const char* StrChr(const char* text, char byte) {
  if (!text) return nullptr;
  for (;; ++text) {
    if (*text == byte) return text;
    if (!*text) return nullptr;
  }
}

const char* StrRChr(const char* text, char byte) {
  if (!text) return nullptr;
  const char* found = nullptr;
  for (;; ++text) {
    if (*text == byte) found = text;
    if (!*text) return found;
  }
}

int StrCmp(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return U(*a) - U(*b);
}

// The loop stops on the n-th pair instead of passing it, because the return line compares that
// pair. With "abc", "abd" and n = 2 it ends on 'b' and 'b' and gives 0.
int StrNCmp(const char* a, const char* b, int32_t n) {
  if (n <= 0) return 0;
  while (--n > 0 && *a && *a == *b) ++a, ++b;
  return U(*a) - U(*b);
}

int StrNICmp(const char* a, const char* b, int32_t n) {
  if (n <= 0) return 0;
  while (--n > 0 && *a && Fold(*a) == Fold(*b)) ++a, ++b;
  return Fold(*a) - Fold(*b);
}

const char* StrStr(const char* haystack, const char* needle) {
  return Search(haystack, needle, [](char a, char b) { return a == b; });
}

const char* StrIStr(const char* haystack, const char* needle) {
  return Search(haystack, needle, [](char a, char b) { return Fold(a) == Fold(b); });
}

// Writes into text: "k=v" cut at '=' leaves "k" and returns "v". When the byte is absent, the
// result points at the terminator, an empty text and not null.
char* SplitAtChar(char* text, char byte) {
  char* p = text;
  while (*p && *p != byte) ++p;
  if (!*p) return p;
  *p = 0;
  return p + 1;
}

// An empty pattern matches at 0, and a pattern as long as the buffer is still tried once.
int32_t MemFind(const void* buffer, int32_t length, const void* pattern, int32_t patternLength) {
  if (!buffer || !pattern || patternLength < 0 || length < patternLength) return -1;
  const char* b = static_cast<const char*>(buffer);
  for (int32_t i = 0; i <= length - patternLength; ++i)
    if (std::memcmp(b + i, pattern, static_cast<std::size_t>(patternLength)) == 0) return i;
  return -1;
}

bool IsNullOrEmpty(const char* text) {
  return !text || !*text;
}
bool IsBlankChar(char byte) {
  return byte == ' ' || byte == '\r' || byte == '\n' || byte == '\t';
}
bool IsHexDigit(char byte) {
  return HexDigitValue(byte) >= 0;
}

bool HasHighBitCStr(const char* text) {
  for (; text && *text; ++text)
    if (U(*text) > 127) return true;
  return false;
}

bool HasHighBit(const void* buffer, int32_t length) {
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  for (int32_t i = 0; i < length; ++i)
    if (b[i] >= 128) return true;
  return false;
}

bool IsAscii(const void* buffer, int32_t length) {
  return !HasHighBit(buffer, length);
}

// Checks the alphabet and that only '=' follows the first '='. The length need not be a multiple
// of four, a line break fails, and an empty buffer passes.
bool IsBase64Text(const void* buffer, int32_t length) {
  const char* b = static_cast<const char*>(buffer);
  bool padding = false;
  for (int32_t i = 0; i < length; ++i) {
    char c = b[i];
    if (padding) {
      if (c != '=') return false;
    } else if (c == '=') {
      padding = true;
    } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '/')) {
      return false;
    }
  }
  return true;
}

// Counts dots that start a line, so ".a\n..b" gives 2: the second dot of a pair is not counted.
int32_t CountLeadingDots(const void* buffer, int32_t length) {
  const char* b = static_cast<const char*>(buffer);
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i)
    if (b[i] == '.' && (i == 0 || b[i - 1] == '\n')) ++count;
  return count;
}

// Digits come out lowest first and are then copied in reverse: 7 with width 3 and fill '0' gives
// "007". A value wider than width is not cut, so the buffer needs the larger of the two plus one
// byte. On return *out points at the terminator, ready for the next append.
void UIntToStrPadded(char** out, uint32_t value, int32_t width, char fill) {
  char digits[10];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  char* p = *out;
  for (int32_t i = n; i < width; ++i) *p++ = fill;
  while (n > 0) *p++ = digits[--n];
  *p = 0;
  *out = p;
}

const char* FileNamePart(const char* path) {
  if (!path) return path;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// In a double-byte code page the second byte of a character can equal '\\', so a backslash that
// follows a lead byte is not taken as a separator.
const char* FileNamePartDBCS(const char* path) {
  if (!path) return path;
  for (int32_t i = static_cast<int32_t>(std::strlen(path)) - 1; i >= 0; --i) {
    if (path[i] != '\\') continue;
    if (i == 0) return path;
    if (!plat::IsDBCSLeadByte(U(path[i - 1]))) return path + i + 1;
  }
  return path;
}

// Values outside 32 bits wrap: "4294967297" gives 1.
int32_t StrToInt(const char* text) {
  return static_cast<int32_t>(StrToInt64(text));
}

int64_t StrToInt64(const char* text) {
  return ParseSigned(text, 10);
}

// Accepts one optional sign and then digits only, to the end of the text; since -1 marks a
// rejected text, "-1" gives the same result.
int32_t StrToIntStrict(const char* text) {
  if (!text || !*text) return -1;
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (!*p) return -1;
  for (const char* q = p; *q; ++q)
    if (*q < '0' || *q > '9') return -1;
  return StrToInt(text);
}

int32_t HexStrToInt(const char* text) {
  return static_cast<int32_t>(HexStrToInt64(text));
}

int64_t HexStrToInt64(const char* text) {
  return ParseSigned(text, 16);
}

// Takes no sign and does not stop at other bytes; they add their low four bits. "1G" gives 0x17,
// as 'G' is 0x47. Only the last eight characters affect the result.
uint32_t HexStrToUInt(const char* text) {
  uint32_t value = 0;
  for (; text && *text; ++text) {
    int digit = HexDigitValue(*text);
    value = (value << 4) + static_cast<uint32_t>(digit >= 0 ? digit : (U(*text) & 15));
  }
  return value;
}

int HexPairValue(const char* text) {
  if (!text) return -1;
  int high = HexDigitValue(text[0]);
  if (high < 0) return -1;
  // Reached only when the first byte is a digit, so an empty text is not read past its terminator.
  int low = HexDigitValue(text[1]);
  if (low < 0) return -1;
  return high * 16 + low;
}

uint8_t HexPairToByte(const char* text) {
  int value = HexPairValue(text);
  return static_cast<uint8_t>(value < 0 ? 0xFF : value);
}

double StrToDouble(const char* text, const char** end) {
  static const double kPowers[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
  if (end) *end = text;
  if (!text) return 0;
  const char* p = text;
  while (IsBlankChar(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';

  // The mantissa: its first 18 significant digits (leading zeros are not significant, so they
  // do not use up the digits of a small value written out in full).
  bool anyDigit = false;
  bool point = false;
  int32_t significant = 0;    // significant digits seen
  int32_t integerDigits = 0;  // of them, before the point
  int32_t fractionZeros = 0;  // zeros after the point before the first significant digit
  uint64_t digits = 0;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      anyDigit = true;
      if (significant == 0 && *p == '0') {
        if (point) ++fractionZeros;
        continue;
      }
      // Eighteen digits fit in 64 bits; further ones are only counted, and the exponent makes up
      // for them.
      if (++significant <= 18) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      if (!point) ++integerDigits;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;
  const int32_t used = significant < 18 ? significant : 18;
  const double mantissa = static_cast<double>(digits);
  // For "0.00125" the digits are 125 and the exponent is 0 - 3 - 2 = -5; for "1234.5" they are
  // 12345 and 4 - 5 = -1.
  int32_t exponent = integerDigits - used - fractionZeros;

  // An exponent counts only with at least one digit.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '-' || *q == '+') expNegative = *q++ == '-';
    if (*q >= '0' && *q <= '9') {
      // The value stops growing once it reaches 100000, so it cannot overflow, yet the remaining
      // digits are still consumed.
      int32_t value = 0;
      for (; *q >= '0' && *q <= '9'; ++q)
        if (value < 100000) value = value * 10 + (*q - '0');
      exponent += expNegative ? -value : value;
      p = q;
    }
  }
  bool divide = exponent < 0;
  int32_t magnitude = divide ? -exponent : exponent;
  // 511 has nine bits, one for each entry of kPowers, so the index below stays within the table.
  if (magnitude > 511) magnitude = 511;
  double power = 1.0;
  // Each set bit multiplies in one power: magnitude 5 gives 1e1 * 1e4, so 125 is divided by 1e5.
  for (int i = 0; magnitude; magnitude >>= 1, ++i)
    if (magnitude & 1) power *= kPowers[i];
  double value = divide ? mantissa / power : mantissa * power;
  if (end) *end = p;
  return negative ? -value : value;
}

double StrToDoubleValue(const char* text) {
  return StrToDouble(text, nullptr);
}

// Fills the GUID group by group from hex digits and skips other characters such as braces and
// dashes. Returns the value of the last group read, 0 for a null or empty text.
int32_t ParseGUID(const char* text, Guid* guid) {
  static const int kGroups[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  std::memset(guid, 0, sizeof *guid);
  if (!text || !*text) return 0;
  const char* p = text;
  int32_t value = 0;
  for (int g = 0; g < 11; ++g) {
    // A text that ends early stops the parse here, and the fields not reached keep the zeros set
    // above.
    if (std::strlen(p) < static_cast<std::size_t>(kGroups[g])) break;
    char digits[9];
    int n = 0;
    while (n < kGroups[g] && *p) {
      if (IsHexDigit(*p)) digits[n++] = *p;
      ++p;
    }
    digits[n] = 0;
    value = HexStrToInt(digits);
    if (g == 0) {
      // The cast back restores a first group of 80000000 or more, which is negative as int32_t.
      guid->data1 = static_cast<uint32_t>(value);
    } else if (g == 1) {
      guid->data2 = static_cast<uint16_t>(value);
    } else if (g == 2) {
      guid->data3 = static_cast<uint16_t>(value);
    } else {
      guid->data4[g - 3] = static_cast<uint8_t>(value);
    }
  }
  return value;
}

}  // namespace tavrel
