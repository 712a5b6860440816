// The byte-level work behind the byte string's number, hex, base64 and folding operations. Each
// "Into" function writes into room the caller has made; its size function says how much.
#pragma once

#include <cstdint>

namespace tavrel {

// Writes the decimal text of value (a minus sign for negatives) and a zero byte into buffer, which
// holds at least 21 bytes; returns the number of characters written, the zero not counted.
int Int64ToText(char* buffer, int size, int64_t value);

namespace bytes {

// Unsigned value of the leading hexadecimal digits, modulo 2^64; 0 when there is none.
uint64_t ParseHex64(const char* data, int32_t length);

// "0x" and the lower-case hexadecimal digits of value; returns the count written (at most 10).
int HexText(char* out, uint32_t value);

// Two lower-case hexadecimal digits per byte, high nibble first.
void HexBytesInto(char* out, const uint8_t* data, int32_t length);

// Base64 (RFC 4648) of length bytes. urlSafe: the base64url alphabet, no padding. wrap: CRLF
// before every line of width / 4 * 3 input bytes (48 when width is not a positive multiple of 4).
int64_t Base64Length(int32_t length, bool wrap, int32_t width, bool urlSafe);
void Base64Into(char* out, const uint8_t* data, int32_t length, bool wrap, int32_t width,
                bool urlSafe);

// Header folding: the room AssignFolded reserves, and the fold itself (CR and LF become spaces;
// after at least width bytes the next space or TAB starts a continuation line after a CRLF; such
// a blank as the last byte is dropped). Returns the number of bytes written.
int64_t FoldedRoom(int32_t length, int32_t width);
int32_t FoldInto(char* out, const char* data, int32_t length, int32_t width);

}  // namespace bytes
}  // namespace tavrel
