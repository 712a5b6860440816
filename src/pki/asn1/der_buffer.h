// DERBuffer: a byte string that appends DER elements and reads the elements it holds by
// position. Constructed elements are opened and closed like brackets; the offsets of the open
// ones are kept on a stack of 4-byte entries (32-bit on purpose: a buffer never exceeds the
// signed 32-bit range). Readers count elements from the start of the buffer (index 0 first).
//
// Results: 0, 445 (a writer could not place its bytes, or no element is open), 446 (malformed
// element, wrong tag, value too long for its reader), 447 (no element at the index), 200 (heap).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class DERBuffer : public ByteString {
 public:
  DERBuffer() = default;
  DERBuffer(const void* data, int32_t length) : ByteString(data, length) {}
  DERBuffer(const DERBuffer&) = default;
  DERBuffer& operator=(const DERBuffer&) = default;

  // ---- writers
  int BeginConstructed(uint8_t tag);
  int EndConstructed(bool indefinite = false);
  bool HasOpenElement() const { return !openElements_.IsEmpty(); }
  // length -1: a NUL-terminated text.
  int WriteString(const void* bytes, int32_t length, uint8_t tag);
  int WriteOid(const char* dottedText, uint8_t tag = 6);
  int WriteInteger(int32_t value, uint8_t tag = 2);
  int WriteUInt32(uint32_t value, uint8_t tag = 2);
  int WriteInt64(int64_t value, uint8_t tag = 2);
  int WriteUnsigned(uint32_t value, uint8_t tag = 2);
  // A non-negative INTEGER of an unsigned big-endian magnitude; 445 for a null or empty one.
  int WriteIntegerBytes(const void* magnitude, int32_t length);
  int WriteBitString(const void* bytes, int32_t length, uint8_t tag = 3);
  int WriteBoolean(bool flag, uint8_t tag = 1);
  int WriteEmpty(uint8_t tag);
  // The whole present content becomes the content of one element of that tag.
  int WrapAs(uint8_t tag);
  // Appends an element that is already encoded (tag, length and content).
  int WriteEncoded(const ByteString& element) { return AppendString(element); }

  // ---- readers (the buffer stays unchanged, except by StripHeader)
  int StripHeader(uint8_t* tag = nullptr);
  int GetElement(int32_t index, ByteString& content, uint8_t* tag = nullptr) const;
  // The complete encoding (header and content) of the element at an index.
  int GetEncodedElement(int32_t index, ByteString& element) const;
  int GetIntegerAt(int32_t index, uint32_t& value, uint8_t* tag = nullptr) const;
  int GetSignedIntAt(int32_t index, int32_t& value) const;
  int GetInt64At(int32_t index, int64_t& value) const;
  int GetIntegerBytesAt(int32_t index, ByteString& magnitude) const;
  int GetOidAt(int32_t index, ByteString& dottedText, uint8_t* tag = nullptr) const;
  int GetBitStringAt(int32_t index, ByteString& bits, int32_t* bitCount = nullptr) const;
  // The number of complete elements at the top level (stops at the first malformed one).
  int32_t CountElements() const;
  // The tag of the element at an index, or -1.
  int32_t TagAt(int32_t index) const;
  int32_t ContentLengthAt(int32_t offset) const;
  int32_t SkipHeaderAt(int32_t offset) const;

  // Where the element at an index lies: 0, 446 or 447.
  int Locate(int32_t index, int32_t& start, int32_t& contentStart, int32_t& contentLength,
             uint8_t& tag) const;

 private:
  int AppendHeader(uint8_t tag, int32_t length);
  int WriteUnsignedBytes(const uint8_t* bytes, int32_t length, uint8_t tag);

  ByteString openElements_;
};

// The dotted text of OID content bytes: 0, or 446 when the subidentifiers cannot be decoded
// (truncated, above 2^32 - 1, more than 256 arcs or 256 bytes).
int DecodeOidContent(const uint8_t* content, int32_t length, ByteString& dottedText);
// The OID content bytes of a dotted text: 0, or 445 (arc too large, more than 256 arcs or 256
// bytes).
int EncodeOidContent(const char* dottedText, ByteString& content);

}  // namespace tavrel
