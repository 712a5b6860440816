// The Huffman code of HPACK: the 256 byte symbols and EOS with their codes, and a decoder that
// finds each code from the next bits at once (one table look-up for the codes of up to 11 bits,
// the canonical order of the code for the longer ones). The tables are derived from the code
// once, the first time any coder runs, and are only read afterwards (so they are shared by
// every thread without a lock).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kHuffmanEOS = 256;
// A coded string holding EOS or bad padding.
constexpr int kHPACKHuffmanFault = 9;

struct HuffmanCode {
  uint32_t bits;   // the code, right-aligned
  uint8_t length;  // its length in bits (5 to 30)
};

// The code of every symbol, indexed by symbol (256 is EOS).
extern const HuffmanCode kHuffmanCodes[257];

namespace HPACKHuffman {
// Builds the decode tables; called once at start-up and on first use,
// later calls find it built. Returns 0 (the tables are static, nothing can run short).
int BuildCodeTable();
}  // namespace HPACKHuffman

// The number of bytes the Huffman coding of the bytes takes.
int32_t HPACKHuffmanEncodedLength(const void* data, int32_t length);
// Appends the Huffman coding of the bytes, the last byte filled with 1 bits. 0 or 200.
int HPACKHuffmanEncode(const void* data, int32_t length, ByteString& out);
// Writes the Huffman coding of the bytes at out (HPACKHuffmanEncodedLength bytes) and returns
// the end of what it wrote.
uint8_t* HPACKHuffmanEncodeTo(const void* data, int32_t length, uint8_t* out);
// Appends the decoded bytes (with replace: they replace the output's content). 0, 200, or 9
// when the input holds EOS, or ends in padding longer than 7 bits or not made of 1 bits (the
// output is then left as it was; with replace, empty).
int HPACKHuffmanDecode(const void* data, int32_t length, ByteString& out, bool replace = false);

}  // namespace tavrel
