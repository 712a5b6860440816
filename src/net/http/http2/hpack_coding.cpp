#include "net/http/http2/hpack_coding.h"

#include "net/http/http2/hpack_huffman.h"

namespace tavrel {

int HPACKEncodeInteger(uint32_t value, int prefixBits, ByteString& out) {
  const uint32_t mask = (1u << prefixBits) - 1;
  if (value < mask) return out.AppendByte(static_cast<uint8_t>(value));
  int result = out.AppendByte(static_cast<uint8_t>(mask));
  value -= mask;
  while (result == 0 && value >= 128) {
    result = out.AppendByte(static_cast<uint8_t>(value % 128 + 128));
    value /= 128;
  }
  return result ? result : out.AppendByte(static_cast<uint8_t>(value));
}

int HPACKDecodeIntegerSlow(HPACKReader& reader, int prefixBits, uint32_t* value) {
  if (reader.at >= reader.end) return kHPACKMalformed;
  const uint32_t mask = (1u << prefixBits) - 1;
  uint64_t v = *reader.at++ & mask;
  if (v == mask) {
    for (int shift = 0;; shift += 7) {
      if (reader.at >= reader.end) return kHPACKMalformed;
      const uint8_t b = *reader.at++;
      // Past 2^32 - 1 (also by zero groups that only pad the encoding) is refused.
      if (shift > 28) return kHPACKMalformed;
      v += static_cast<uint64_t>(b & 127) << shift;
      if (v > UINT32_MAX) return kHPACKMalformed;
      if (!(b & 128)) break;
    }
  }
  *value = static_cast<uint32_t>(v);
  return 0;
}

int HPACKDecodeString(HPACKReader& reader, ByteString& out) {
  if (reader.at >= reader.end) return 1;
  const bool huffman = (*reader.at & 0x80) != 0;
  uint32_t length = 0;
  int result = HPACKDecodeInteger(reader, 7, &length);
  if (result != 0) return result;
  if (length > static_cast<uint32_t>(reader.Remaining())) return kHPACKMalformed;
  const uint8_t* data = reader.at;
  reader.at += length;
  if (!huffman) return out.Assign(data, static_cast<int32_t>(length));
  return HPACKHuffmanDecode(data, static_cast<int32_t>(length), out, true);
}

namespace {

// Runs a range reader over the bytes after a buffer's cursor and moves the cursor on by what
// it took.
template <class Step>
int OverBuffer(ByteBuffer& buffer, Step step) {
  int32_t remaining = 0;
  const uint8_t* at = buffer.DataAt(buffer.Cursor(), &remaining);
  HPACKReader reader{at, at + remaining};
  int result = step(reader);
  if (result == 0) buffer.SetCursor(buffer.Cursor() + static_cast<int32_t>(reader.at - at));
  return result;
}

}  // namespace

int HPACKDecodeInteger(ByteBuffer& reader, int prefixBits, uint32_t* value) {
  return OverBuffer(reader,
                    [&](HPACKReader& r) { return HPACKDecodeInteger(r, prefixBits, value); });
}

int HPACKDecodeString(ByteBuffer& reader, ByteString& out) {
  return OverBuffer(reader, [&](HPACKReader& r) { return HPACKDecodeString(r, out); });
}

int HPACKEncodeString(const void* data, int32_t length, bool huffman, ByteString& out) {
  const int32_t start = out.Length();
  int result = 0;
  if (huffman) {
    result =
        HPACKEncodeInteger(static_cast<uint32_t>(HPACKHuffmanEncodedLength(data, length)), 7, out);
    if (result == 0) out.Bytes()[start] |= 0x80;
    if (result == 0) result = HPACKHuffmanEncode(data, length, out);
  } else {
    result = HPACKEncodeInteger(static_cast<uint32_t>(length), 7, out);
    if (result == 0) result = out.Append(data, length);
  }
  return result;
}

}  // namespace tavrel
