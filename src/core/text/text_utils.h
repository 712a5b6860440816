// Zero-terminated text helpers with fixed, locale-free behaviour: search and comparison,
// decimal and hexadecimal parsing (lenient and strict), decimal to double, classification and
// GUID parsing. Letters are the ASCII letters; bytes compare as unsigned.
#pragma once

#include <cstdint>

namespace tavrel {

// ---- search and comparison
// First / last occurrence of byte (a zero byte finds the terminator); null when absent.
const char* StrChr(const char* text, char byte);
const char* StrRChr(const char* text, char byte);
// The difference of the first differing (unsigned) bytes; 0 when equal.
int StrCmp(const char* a, const char* b);
// At most n bytes, stopping after a zero byte; 0 for n = 0.
int StrNCmp(const char* a, const char* b, int32_t n);
int StrNICmp(const char* a, const char* b, int32_t n);
// An empty needle gives haystack; an empty haystack (non-empty needle) gives null.
const char* StrStr(const char* haystack, const char* needle);
const char* StrIStr(const char* haystack, const char* needle);
// Writes a zero byte over the first occurrence of byte and returns the text after it, or a
// pointer to the terminator when there is none.
char* SplitAtChar(char* text, char byte);
// First offset of the pattern bytes in the buffer; -1 when absent or the buffer is shorter.
int32_t MemFind(const void* buffer, int32_t length, const void* pattern, int32_t patternLength);

// ---- classification
bool IsNullOrEmpty(const char* text);
bool IsBlankChar(char byte);  // space, CR, LF, TAB
bool IsHexDigit(char byte);
bool HasHighBitCStr(const char* text);
bool HasHighBit(const void* buffer, int32_t length);
bool IsAscii(const void* buffer, int32_t length);
// A-Z a-z 0-9 + / only, except that after an equals sign only equals signs may follow.
bool IsBase64Text(const void* buffer, int32_t length);
// Lines that begin with a dot: the bytes SMTP dot-stuffing adds.
int32_t CountLeadingDots(const void* buffer, int32_t length);
// Writes the digits of value left-padded with fill to width bytes at *out, moves *out past them
// and writes a zero byte after them (not counted).
void UIntToStrPadded(char** out, uint32_t value, int32_t width, char fill);

// The text after the last backslash or slash; the whole path when there is neither.
const char* FileNamePart(const char* path);
// The text after the last backslash that is not the second byte of a double-byte character of
// the ANSI code page; the whole path when there is none or the only one is the first byte.
const char* FileNamePartDBCS(const char* path);

// ---- numbers
// Lenient decimal: null gives 0; an optional sign, digits up to the first other byte (no blanks
// passed over); overflow wraps.
int32_t StrToInt(const char* text);
int64_t StrToInt64(const char* text);
// Strict decimal: -1 for null, empty, a lone sign or any byte that is not a digit after the sign.
int32_t StrToIntStrict(const char* text);
// Lenient hexadecimal with an optional sign, no "0x" prefix; null gives 0.
int32_t HexStrToInt(const char* text);
int64_t HexStrToInt64(const char* text);
// Hexadecimal that never stops: a non-digit byte contributes its low four bits.
uint32_t HexStrToUInt(const char* text);
// The value of the two hexadecimal digits at text; -1 (HexPairValue) or 0xFF (HexPairToByte)
// when either is not a digit.
int HexPairValue(const char* text);
uint8_t HexPairToByte(const char* text);
// Decimal text to double (at most 18 significant digits, |exponent| at most 511); *end
// receives the address after the last byte used (text itself when there is no digit).
double StrToDouble(const char* text, const char** end);
double StrToDoubleValue(const char* text);

// A GUID in its memory layout.
struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
// Reads the 8, 4, 4 and eight 2-digit groups of a GUID text, passing over braces and minus
// signs; stops when fewer bytes remain than a group needs. Returns the last group's value.
int32_t ParseGUID(const char* text, Guid* guid);

}  // namespace tavrel
