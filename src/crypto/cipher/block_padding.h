// The five paddings of the last block: none, PKCS#7, zero bytes, ANSI X.923 and ISO 10126.
#pragma once

#include <cstdint>

namespace tavrel {

// 0 for the codes 1 to 5, 2004 for any other (refused before any data is processed).
int CheckPaddingCode(int padding);
// CheckPaddingCode, and 2004 for the paddings that end in a count byte (PKCS#7, X.923,
// ISO 10126) over blocks longer than 255 bytes, whose pad length one byte cannot state.
int CheckPaddingForBlock(int padding, int32_t blockBytes);

// Writes the n pad bytes of the code into area (nothing for n below 1 or for code 1). The
// ISO 10126 filler comes from the process random source: 0, or its failure code.
int AddBlockPadding(uint8_t* area, int32_t n, int padding);

// Shortens length by the padding found at the end of data; 2004 when it is invalid. A length
// below 1 is left alone, except for PKCS#7, where it has no pad and fails. With blockBytes above
// 0 only the last block can hold padding: PKCS#7, X.923 and ISO 10126 counts run from 1 to
// blockBytes and zero padding strips at most blockBytes zero bytes. PKCS#7 checks every pad byte,
// in constant time; X.923 and ISO 10126 read the count from the last byte (with blockBytes 0, as
// a signed byte up to the length).
int RemoveBlockPadding(const uint8_t* data, int32_t& length, int padding, int32_t blockBytes = 0);

}  // namespace tavrel
