/*
 * Builds DER elements at the end of a byte string and reads elements back by their position.
 * Writers put a header and then the content at the end; a constructed element starts with a
 * placeholder length that EndConstructed settles once the content is known, so calls must nest,
 * innermost closed first. Readers by index go through Locate, which walks the elements from the
 * start on every call and keeps no cursor. An element still open, or closed with the indefinite
 * form, has a length octet these readers refuse.
 */
#include "pki/asn1/der_buffer.h"

#include <cstring>

#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {

namespace {

// The pointer goes into the string's own storage, so fetch it again after any change to the
// string.
const uint8_t* BytesOf(const ByteString& s) {
  return reinterpret_cast<const uint8_t*>(s.CStr());
}

}  // namespace

// ---------------------------------------------------------------- writers

int DERBuffer::AppendHeader(uint8_t tag, int32_t length) {
  // Six bytes suffice: one tag octet and at most five length octets.
  uint8_t header[6];
  int32_t room = sizeof header;
  uint8_t* end = WriteDERHeader(header, room, tag, length);
  if (!end) return kAsn1WriteFailed;
  return Append(header, end - header);
}

// Remembers where the element starts and writes its tag with one placeholder length octet. The
// placeholder 0x80 is also the indefinite-length mark, so EndConstructed can leave it in place for
// that form.
int DERBuffer::BeginConstructed(uint8_t tag) {
  int32_t start = Length();
  int result = openElements_.Append(&start, sizeof start);
  if (result) return result;
  const uint8_t header[2] = {tag, 0x80};
  result = Append(header, 2);
  // Takes the entry back, so that the stack never names an element whose header was not written.
  if (result) openElements_.SetLength(openElements_.Length() - 4);
  return result;
}

// Closes the innermost open element. Its entry is popped only as the last step, so after a failure
// the element still counts as open.
int DERBuffer::EndConstructed(bool indefinite) {
  int32_t depth = openElements_.Length();
  if (depth < 4) return kAsn1WriteFailed;
  int32_t start = 0;
  // Entries are raw bytes in a character string, hence memcpy rather than a cast pointer that
  // might be misaligned.
  std::memcpy(&start, openElements_.CStr() + depth - 4, sizeof start);
  // Refuses when the buffer has been shortened since the element was opened and its two header
  // bytes are no longer there.
  if (start < 0 || start + 2 > Length()) return kAsn1WriteFailed;
  if (indefinite) {
    const uint8_t eoc[2] = {0, 0};
    int result = Append(eoc, 2);
    if (result) return result;
    return openElements_.SetLength(depth - 4);
  }
  // The 2 stands for the tag and the placeholder octet.
  int32_t contentLength = Length() - start - 2;
  if (contentLength < 0x80) {
    Data()[start + 1] = static_cast<char>(contentLength);
    return openElements_.SetLength(depth - 4);
  }
  // Wider than needed: g++ -O3 otherwise warns about copies it cannot bound.
  uint8_t lengthBytes[128];
  int32_t room = 6;
  uint8_t* end = WriteDERLength(lengthBytes, room, contentLength);
  if (!end) return kAsn1WriteFailed;
  // For 300 content bytes the length is 82 01 2C, so extra is 2: 01 2C is inserted at start + 2
  // and 82 then replaces the placeholder. Outer elements still open begin before start, so their
  // recorded offsets stay right.
  int32_t extra = static_cast<int32_t>(end - lengthBytes) - 1;
  // The placeholder byte becomes the first length octet; the others are inserted after it.
  int result = Splice(start + 2, 0, lengthBytes + 1, extra);
  if (result) return result;
  Data()[start + 1] = static_cast<char>(lengthBytes[0]);
  return openElements_.SetLength(depth - 4);
}

// A negative length means a NUL-terminated text, and null bytes give an empty element whatever the
// length. The bytes must not lie in this buffer, because appending the header first may move its
// storage.
int DERBuffer::WriteString(const void* bytes, int32_t length, uint8_t tag) {
  if (length < 0)
    length = bytes ? static_cast<int32_t>(std::strlen(static_cast<const char*>(bytes))) : 0;
  if (!bytes) length = 0;
  int result = AppendHeader(tag, length);
  if (result || length == 0) return result;
  return Append(bytes, length);
}

// Packs the arcs into base-128 groups. "1.2.840.113549" becomes 2A 86 48 86 F7 0D: 1 * 40 + 2 = 42
// = 2A, 840 = 6 * 128 + 72 gives 86 48, and 113549 gives 86 F7 0D. The content is cleared first,
// so a refused text leaves it empty.
int EncodeOidContent(const char* dottedText, ByteString& content) {
  content.Clear();
  if (!dottedText) return kAsn1WriteFailed;
  uint32_t arcs[kMaxOidArcs];
  int32_t count = 0;
  const char* p = dottedText;
  bool overflow = false;
  do {
    // Tested before the arc is stored, which keeps count within the array.
    if (count == kMaxOidArcs) return kAsn1WriteFailed;
    p = ParseDecimalArc(p, arcs[count++], overflow);
  } while (p);
  if (overflow) return kAsn1WriteFailed;
  if (count == 1) return content.AppendByte(0);
  uint8_t bytes[kMaxOidContent + 10];
  int32_t used = 0;
  for (int32_t i = 1; i < count; ++i) {
    // The first two arcs share one value. It needs 64 bits, since 2.4294967295 gives 4294967375.
    uint64_t value = i == 1 ? uint64_t{arcs[0]} * 40 + arcs[1] : arcs[i];
    uint8_t group[10];
    int32_t n = 0;
    // Groups come out lowest first. The do-while makes a zero arc still produce one byte, and ten
    // groups cover all 64 bits.
    do {
      group[n++] = static_cast<uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value);
    if (used + n > kMaxOidContent) return kAsn1WriteFailed;
    while (n > 0) {
      --n;
      // Written highest group first; all but the last byte of a value carry the continuation bit.
      bytes[used++] = static_cast<uint8_t>(group[n] | (n ? 0x80 : 0));
    }
  }
  return content.Assign(bytes, used);
}

int DERBuffer::WriteOid(const char* dottedText, uint8_t tag) {
  ByteString content;
  int result = EncodeOidContent(dottedText, content);
  return result ? result : WriteString(content.CStr(), content.Length(), tag);
}

// Adds no sign octet: the caller passes bytes whose first bit already gives the intended sign.
int DERBuffer::WriteUnsignedBytes(const uint8_t* bytes, int32_t length, uint8_t tag) {
  return WriteString(bytes, length, tag);
}

int DERBuffer::WriteInteger(int32_t value, uint8_t tag) {
  uint8_t bytes[4] = {static_cast<uint8_t>(static_cast<uint32_t>(value) >> 24),
                      static_cast<uint8_t>(static_cast<uint32_t>(value) >> 16),
                      static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8),
                      static_cast<uint8_t>(value)};
  // 128 is 00 00 00 80 and shrinks to 00 80, as dropping the last zero would turn it negative;
  // -128 is FF FF FF 80 and shrinks to 80. The limit of 3 keeps one byte for 0 and -1.
  int32_t start = 0;
  // A leading byte goes while the upper nine bits are all zeros or all ones.
  while (start < 3 && ((bytes[start] == 0 && bytes[start + 1] < 0x80) ||
                       (bytes[start] == 0xFF && bytes[start + 1] >= 0x80))) {
    ++start;
  }
  return WriteUnsignedBytes(bytes + start, 4 - start, tag);
}

// Uses a fixed width of four content bytes, or five with a leading zero when the top bit is set.
// WriteUnsigned is the variant that picks the shortest width.
int DERBuffer::WriteUInt32(uint32_t value, uint8_t tag) {
  uint8_t bytes[5] = {0, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return value & 0x80000000u ? WriteUnsignedBytes(bytes, 5, tag)
                             : WriteUnsignedBytes(bytes + 1, 4, tag);
}

int DERBuffer::WriteInt64(int64_t value, uint8_t tag) {
  uint8_t bytes[9] = {0};
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 8; i >= 1; --i) {
    bytes[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
  return bytes[1] & 0x80 ? WriteUnsignedBytes(bytes, 9, tag)
                         : WriteUnsignedBytes(bytes + 1, 8, tag);
}

int DERBuffer::WriteUnsigned(uint32_t value, uint8_t tag) {
  uint8_t bytes[5] = {0, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  // Each limit is the largest value whose first content byte stays below 0x80, so the number never
  // reads as negative: 127 takes one byte, 128 takes two (00 80).
  int32_t n = value <= 0x7F         ? 1
              : value <= 0x7FFF     ? 2
              : value <= 0x7FFFFF   ? 3
              : value <= 0x7FFFFFFF ? 4
                                    : 5;
  return WriteUnsignedBytes(bytes + 5 - n, n, tag);
}

int DERBuffer::WriteIntegerBytes(const void* magnitude, int32_t length) {
  if (!magnitude || length < 1) return kAsn1WriteFailed;
  ByteString copy(magnitude, length);  // the magnitude may lie inside this buffer
  const uint8_t* p = BytesOf(copy);
  // A zero stays when the next byte has its top bit set, since it then serves as the sign octet.
  // Both 80 and 00 00 80 therefore end up as 00 80, the first through pad below.
  while (length > 1 && p[0] == 0 && p[1] < 0x80) {
    ++p;
    --length;
  }
  bool pad = p[0] >= 0x80;
  int result = AppendHeader(2, length + (pad ? 1 : 0));
  if (!result && pad) result = AppendByte(0);
  return result ? result : Append(p, length);
}

int DERBuffer::WriteBitString(const void* bytes, int32_t length, uint8_t tag) {
  if (length < 0)
    length = bytes ? static_cast<int32_t>(std::strlen(static_cast<const char*>(bytes))) : 0;
  if (!bytes) length = 0;
  ByteString content;
  // The first content octet counts the unused bits of the last byte. It is always 0 here, so only
  // whole bytes can be written; empty input gives the single octet 00.
  int result = content.AppendByte(0);
  if (!result && length) result = content.Append(bytes, length);
  return result ? result : WriteString(content.CStr(), content.Length(), tag);
}

int DERBuffer::WriteBoolean(bool flag, uint8_t tag) {
  // DER requires all bits set for true.
  const uint8_t value = flag ? 0xFF : 0x00;
  return WriteString(&value, 1, tag);
}

int DERBuffer::WriteEmpty(uint8_t tag) {
  return AppendHeader(tag, 0);
}

// Puts the header in front of everything held so far. Offsets recorded by BeginConstructed are not
// adjusted, so call it with no element open.
int DERBuffer::WrapAs(uint8_t tag) {
  uint8_t header[128];  // wider than needed, as in EndConstructed
  int32_t room = 6;
  uint8_t* end = WriteDERHeader(header, room, tag, Length());
  if (!end) return kAsn1WriteFailed;
  return Splice(0, 0, header, static_cast<int32_t>(end - header));
}

// ---------------------------------------------------------------- readers

int DERBuffer::Locate(int32_t index, int32_t& start, int32_t& contentStart, int32_t& contentLength,
                      uint8_t& tag) const {
  // Steps over index elements, then reads the header of the next. In 02 01 05 04 02 AA BB, index 1
  // gives start 3, contentStart 5 and contentLength 2. The outputs are set only on success, and an
  // empty buffer gives 447.
  if (index < 0) return kAsn1NotFound;
  const uint8_t* data = BytesOf(*this);
  int32_t total = Length();
  int32_t offset = 0;
  for (int32_t i = 0; i < index; ++i) {
    if (offset >= total) return kAsn1NotFound;
    int32_t n = DERElementLength(data + offset, total - offset);
    if (n == 0) return kAsn1Malformed;
    // The step is at least 2 and never passes total, because DERElementLength returns only
    // elements that fit completely.
    offset += n;
  }
  if (offset >= total) return kAsn1NotFound;
  int32_t remaining = total - offset;
  int32_t length = 0;
  const uint8_t* content = ReadDERHeader(data + offset, remaining, tag, length);
  if (!content) return kAsn1Malformed;
  start = offset;
  contentStart = static_cast<int32_t>(content - data);
  contentLength = length;
  return 0;
}

// Removes the tag and length of the first element in place. Its content stays, as does anything
// after the element. An empty buffer gives 446 here, not 447.
int DERBuffer::StripHeader(uint8_t* tag) {
  int32_t remaining = Length();
  uint8_t t = 0;
  int32_t length = 0;
  const uint8_t* data = BytesOf(*this);
  const uint8_t* content = ReadDERHeader(data, remaining, t, length);
  if (!content) return kAsn1Malformed;
  if (tag) *tag = t;
  return DeleteLeft(static_cast<int32_t>(content - data));
}

int DERBuffer::GetElement(int32_t index, ByteString& content, uint8_t* tag) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  if (tag) *tag = t;
  // When the caller reads into this same buffer, the source bytes would be overwritten during the
  // assignment, so they are copied out first.
  if (&content == this) {
    ByteString copy(CStr() + contentStart, length);
    return content.AssignString(copy);
  }
  return content.Assign(CStr() + contentStart, length);
}

int DERBuffer::GetEncodedElement(int32_t index, ByteString& element) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  // Covers the header too, from start to the end of the content. The copy lets element be this
  // buffer.
  ByteString copy(CStr() + start, contentStart + length - start);
  return element.AssignString(copy);
}

// Accepts any tag and reports it, leaving the check to the caller.
int DERBuffer::GetIntegerAt(int32_t index, uint32_t& value, uint8_t* tag) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  if (tag) *tag = t;
  const uint8_t* p = BytesOf(*this) + contentStart;
  // Longer content passes only if the surplus leading bytes are zero, as in 00 FF FF FF FF.
  while (length > 4) {
    if (*p != 0) return kAsn1Malformed;
    ++p;
    --length;
  }
  // Seeding with ones extends the sign: the content FF gives 0xFFFFFFFF, while 00 80 gives 128.
  // Empty content gives 0.
  uint32_t v = length > 0 && p[0] >= 0x80 ? 0xFFFFFFFFu : 0;
  for (int32_t i = 0; i < length; ++i) v = (v << 8) | p[i];
  value = v;
  return 0;
}

namespace {

// Reads a two's complement integer of at most width bytes, whatever its tag; empty content gives
// 0.
int ReadSigned(const DERBuffer& buffer, int32_t index, int32_t width, int64_t& value) {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = buffer.Locate(index, start, contentStart, length, t);
  if (result) return result;
  const uint8_t* p = BytesOf(buffer) + contentStart;
  // One extra leading zero is dropped before the sign is taken, so at width 4 the content 00 FF FF
  // FF FF reads as -1. WriteInt64 and WriteUInt32 produce this longer form when the top bit is
  // set.
  if (length == width + 1 && p[0] == 0) {
    ++p;
    --length;
  }
  if (length > width) return kAsn1Malformed;
  uint64_t v = length > 0 && p[0] >= 0x80 ? ~uint64_t{0} : 0;
  for (int32_t i = 0; i < length; ++i) v = (v << 8) | p[i];
  value = static_cast<int64_t>(v);
  return 0;
}

}  // namespace

int DERBuffer::GetSignedIntAt(int32_t index, int32_t& value) const {
  int64_t v = 0;
  int result = ReadSigned(*this, index, 4, v);
  if (!result) value = static_cast<int32_t>(v);
  return result;
}

int DERBuffer::GetInt64At(int32_t index, int64_t& value) const {
  return ReadSigned(*this, index, 8, value);
}

// Counterpart of WriteIntegerBytes: 00 80 comes back as 80. Only one leading zero is dropped and a
// lone 00 is kept, so zero yields one byte.
int DERBuffer::GetIntegerBytesAt(int32_t index, ByteString& magnitude) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  if (t != 2) return kAsn1Malformed;
  const char* p = CStr() + contentStart;
  if (length > 1 && p[0] == 0) {
    ++p;
    --length;
  }
  ByteString copy(p, length);
  return magnitude.AssignString(copy);
}

int DecodeOidContent(const uint8_t* content, int32_t length, ByteString& dottedText) {
  if (!content || length < 1 || length > kMaxOidContent) return kAsn1Malformed;
  ByteString text;
  int32_t arcs = 0;
  uint64_t value = 0;
  bool inValue = false;
  for (int32_t i = 0; i < length; ++i) {
    if (!inValue && content[i] == 0x80) return kAsn1Malformed;  // not minimal
    value = (value << 7) | (content[i] & 0x7F);
    inValue = true;
    // The first value may exceed 32 bits by 80, for 2.4294967295. Testing after every byte also
    // keeps the 64-bit shift from overflowing.
    if (value > 0xFFFFFFFFull + 80) return kAsn1Malformed;
    if (content[i] & 0x80) continue;
    int result = 0;
    if (arcs == 0) {
      // Undoes the packing of the first two arcs: 42 is 1.2, and 120 is 2.40, because only a first
      // arc of 2 allows a second of 40 or more.
      uint32_t first = value < 40 ? 0 : value < 80 ? 1 : 2;
      uint64_t second = value - uint64_t{first} * 40;
      if (second > 0xFFFFFFFFull) return kAsn1Malformed;
      result = text.AppendUInt(first);
      if (!result) result = text.AppendByte('.');
      if (!result) result = text.AppendUInt(static_cast<uint32_t>(second));
      arcs = 2;
    } else {
      if (value > 0xFFFFFFFFull || ++arcs > kMaxOidArcs) return kAsn1Malformed;
      result = text.AppendByte('.');
      if (!result) result = text.AppendUInt(static_cast<uint32_t>(value));
    }
    if (result) return result;
    value = 0;
    inValue = false;
  }
  // The last byte still announced a continuation, so the final value is cut off.
  if (inValue) return kAsn1Malformed;
  return dottedText.AssignString(text);
}

int DERBuffer::GetOidAt(int32_t index, ByteString& dottedText, uint8_t* tag) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  if (tag) *tag = t;
  return DecodeOidContent(BytesOf(*this) + contentStart, length, dottedText);
}

int DERBuffer::GetBitStringAt(int32_t index, ByteString& bits, int32_t* bitCount) const {
  int32_t start, contentStart, length;
  uint8_t t;
  int result = Locate(index, start, contentStart, length, t);
  if (result) return result;
  if (length < 1) return kAsn1Malformed;
  const uint8_t* p = BytesOf(*this) + contentStart;
  if (p[0] > 7) return kAsn1Malformed;
  // The first octet holds the number of unused bits: content 03 A8 has 16 - 3 - 8 = 5 bits. Those
  // unused bits stay in the copied byte as they were.
  if (bitCount) *bitCount = 8 * length - p[0] - 8;
  ByteString copy(p + 1, length - 1);
  return bits.AssignString(copy);
}

int32_t DERBuffer::CountElements() const {
  const uint8_t* data = BytesOf(*this);
  int32_t offset = 0, count = 0;
  while (offset < Length()) {
    int32_t n = DERElementLength(data + offset, Length() - offset);
    // A length of 0 means malformed or cut off; without the break the loop would never advance.
    if (n == 0) break;
    offset += n;
    ++count;
  }
  return count;
}

int32_t DERBuffer::TagAt(int32_t index) const {
  int32_t start, contentStart, length;
  uint8_t t;
  return Locate(index, start, contentStart, length, t) ? -1 : t;
}

// Takes a byte offset, not an element index, as does SkipHeaderAt.
int32_t DERBuffer::ContentLengthAt(int32_t offset) const {
  if (offset < 0 || offset >= Length()) return -1;
  int32_t remaining = Length() - offset;
  uint8_t tag;
  int32_t length;
  return ReadDERHeader(BytesOf(*this) + offset, remaining, tag, length) ? length : -1;
}

// The result counts from the start of the buffer, so it can serve as the offset of the first
// nested element. In 30 03 02 01 05, SkipHeaderAt(0) is 2 and ContentLengthAt(2) is 1.
int32_t DERBuffer::SkipHeaderAt(int32_t offset) const {
  if (offset < 0 || offset >= Length()) return -1;
  int32_t remaining = Length() - offset;
  uint8_t tag;
  int32_t length;
  const uint8_t* data = BytesOf(*this);
  const uint8_t* content = ReadDERHeader(data + offset, remaining, tag, length);
  return content ? static_cast<int32_t>(content - data) : -1;
}

}  // namespace tavrel
