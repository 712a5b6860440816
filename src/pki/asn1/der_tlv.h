// The DER tag-length-value primitives over a raw position and a remaining-byte counter. Each
// returns the position after what it consumed or wrote, or null on failure, and lowers the
// counter by what it consumed or wrote. Lengths are definite with at most 4 length octets.
#pragma once

#include <cstdint>

namespace tavrel {

// The length octets at p: below 0x80 the length itself, 0x81..0x84 one to four big-endian bytes.
// The indefinite form 0x80, 0x85 and above, and lengths beyond the signed 32-bit range fail.
const uint8_t* ReadDERLength(const uint8_t* p, int32_t& remaining, int32_t& length);
// The minimal length octets of length; fails when the counter is too small or length < 0.
uint8_t* WriteDERLength(uint8_t* p, int32_t& remaining, int32_t length);
// The number of length octets WriteDERLength writes for length.
int32_t DERLengthSize(int32_t length);
uint8_t* WriteDERHeader(uint8_t* p, int32_t& remaining, uint8_t tag, int32_t length);
// A single identifier octet (high-tag-number form rejected) and the length; fails when the
// content is longer than what remains after the header.
const uint8_t* ReadDERHeader(const uint8_t* p, int32_t& remaining, uint8_t& tag, int32_t& length);
// Header plus content of the element at p within available bytes; 0 for fewer than 2 bytes,
// bad length octets, or an element longer than what is available.
int32_t DERElementLength(const uint8_t* p, int32_t available);

// Reads decimal digits at text into arc; the first non-digit ends it and the position after
// that byte is returned. At the end of the text null is returned (the arc is still read).
// overflow is set when the digits exceed the unsigned 32-bit range.
const char* ParseDecimalArc(const char* text, uint32_t& arc, bool& overflow);

}  // namespace tavrel
