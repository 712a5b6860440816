// The HPACK primitives: prefixed integers and string literals. Readers work on a byte range
// with a cursor (HPACKReader) or on a ByteBuffer's cursor.
//
// Decoding results: 0, 200 heap exhausted, 9 malformed input (a value past the range, an
// integer above 2^32 - 1, a bad Huffman string), 1 no byte left for a string's data.
#pragma once

#include <cstdint>

#include "core/text/byte_buffer.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kHPACKMalformed = 9;

struct HPACKReader {
  const uint8_t* at;
  const uint8_t* end;
  int32_t Remaining() const { return static_cast<int32_t>(end - at); }
};

// Appends the representation of value with an N-bit prefix (1 <= N <= 8); the first byte holds
// only the prefix bits, the caller ORs the representation's flag bits into it. 0 or 200.
int HPACKEncodeInteger(uint32_t value, int prefixBits, ByteString& out);

// Reads an integer with an N-bit prefix; the bits above the prefix are ignored.
int HPACKDecodeIntegerSlow(HPACKReader& reader, int prefixBits, uint32_t* value);
inline int HPACKDecodeInteger(HPACKReader& reader, int prefixBits, uint32_t* value) {
  // Most integers fit their prefix: one byte, read here.
  if (reader.at < reader.end) {
    const uint32_t mask = (1u << prefixBits) - 1;
    const uint32_t v = *reader.at & mask;
    if (v != mask) {
      ++reader.at;
      *value = v;
      return 0;
    }
  }
  return HPACKDecodeIntegerSlow(reader, prefixBits, value);
}
int HPACKDecodeInteger(ByteBuffer& reader, int prefixBits, uint32_t* value);

// Reads one string literal (H bit, 7-bit prefixed length, the bytes) into out, replacing it.
// A literal longer than the bytes left is malformed (9), never shortened.
int HPACKDecodeString(HPACKReader& reader, ByteString& out);
int HPACKDecodeString(ByteBuffer& reader, ByteString& out);

// Appends a string literal: Huffman-coded (H set) or raw. 0 or 200.
int HPACKEncodeString(const void* data, int32_t length, bool huffman, ByteString& out);

}  // namespace tavrel
