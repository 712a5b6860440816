// Punycode (RFC 3492) encoding and decoding of code points, given and returned as UTF-16 units: a
// surrogate pair is one code point (a character beyond U+FFFF), as in IDNA.
#pragma once

#include <cstdint>

namespace tavrel {

// The digit value of a Punycode character: a-z and A-Z are 0-25, 0-9 are 26-35, others 36.
int PunycodeDigitValue(int character);

// The bias adaptation of RFC 3492 section 6.1.
int32_t PunycodeAdapt(int32_t delta, int32_t numPoints, bool firstTime);

// Encodes count units. *size holds the capacity of output in bytes on entry (output may be null
// with capacity 0 to ask for the size) and the full encoded length on return, even when that is
// more than the capacity; bytes are written only while they fit. Returns 0, or -1 for a lone
// surrogate or a delta past 2^31 - 1.
int PunycodeEncode(char* output, int32_t* size, const char16_t* units, int32_t count);

// Decodes a zero-terminated punycode text into UTF-16 units. *size holds the capacity of output
// in bytes on entry (output may be null with capacity 0 to ask for the size) and the full
// decoded length in bytes on return; units are written only while they fit. The characters
// before the last "-" (when it is not the first character) are taken as they stand. Returns 0,
// or -1 for an invalid digit, a text ending inside a number, a value past 2^31 - 1, or a code
// point that is no character (a surrogate, or past U+10FFFF).
int PunycodeDecode(char16_t* output, int32_t* size, const char* text);

}  // namespace tavrel
