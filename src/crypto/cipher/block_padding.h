// The five paddings of the last block: none, PKCS#7, zero bytes, ANSI X.923 and ISO 10126.
#pragma once

#include <cstdint>

namespace tavrel {

// 0 for the codes 1 to 5, 2004 for any other (refused before any data is processed).
int CheckPaddingCode(int padding);

// Writes the n pad bytes of the code into area (nothing for n below 1 or for code 1).
void AddBlockPadding(uint8_t* area, int32_t n, int padding);

// Shortens length by the padding found at the end of data; 2004 when it is invalid. A length
// below 1 is left alone, except for PKCS#7, where it has no pad and fails. PKCS#7 checks every
// pad byte, in constant time, and takes 1 to blockBytes pad bytes (blockBytes 0: up to 255);
// zero padding counts the trailing zero bytes;
// X.923 and ISO 10126 read the count from the last byte.
int RemoveBlockPadding(const uint8_t* data, int32_t& length, int padding, int32_t blockBytes = 0);

}  // namespace tavrel
