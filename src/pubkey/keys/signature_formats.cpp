/*
 * Converts signatures between two joined integers and their DER form, and brings big-endian
 * integers to a fixed width. On the way to raw, ReadElement takes the outer SEQUENCE and then
 * walks the elements inside it; each INTEGER loses a leading zero byte and goes through FitInteger
 * in strict mode before the two are joined. No state is kept between calls.
 */
#include "pubkey/keys/signature_formats.h"

#include "pubkey/ec/ec_signature_der.h"

namespace tavrel {
namespace {

// A view into the caller's buffer: content is not owned and is valid just as long as that buffer.
struct DERElement {
  uint8_t tag;
  const uint8_t* content;
  int32_t length;
};

// One tag-length-value at pos (lengths up to four bytes); false when it does not fit.
bool ReadElement(const uint8_t* bytes, int32_t end, int32_t& pos, DERElement& element) {
  if (end - pos < 2) return false;
  element.tag = bytes[pos++];
  uint32_t length = bytes[pos++];
  if (length & 0x80) {
    const int32_t count = static_cast<int32_t>(length & 0x7F);
    // The bytes 0x81 0x80 mean one length byte and a length of 128. A count of zero is refused,
    // and so is one above four, which would overflow the 32-bit length.
    if (count == 0 || count > 4 || end - pos < count) return false;
    length = 0;
    for (int32_t i = 0; i < count; ++i) length = (length << 8) | bytes[pos++];
  }
  // Compared as unsigned, so a stated length of 0xFFFFFFFF is too long rather than -1. Past this
  // test the cast to int32_t loses nothing.
  if (length > static_cast<uint32_t>(end - pos)) return false;
  element.content = bytes + pos;
  element.length = static_cast<int32_t>(length);
  pos += element.length;
  return true;
}

}  // namespace

int FitInteger(int32_t size, ByteString& value, bool strict) {
  const int32_t length = value.Length();
  if (length == 0 || length == size) return 0;
  if (length < size) {
    ByteString padded;
    if (int e = padded.AppendRepeated(0, size - length)) return e;
    if (int e = padded.AppendString(value)) return e;
    return value.AssignString(padded);
  }
  const int32_t excess = length - size;
  if (strict) {
    for (int32_t i = 0; i < excess; ++i) {
      if (value.Bytes()[i] != 0) return kResultBadSignatureInteger;
    }
    if (size > 0 && value.Bytes()[excess] >= 0x80) return kResultBadSignatureInteger;
  }
  return value.DeleteLeft(excess);
}

int ECDSASignatureRawToDER(const uint8_t* raw, int32_t length, ByteString& out) {
  const int32_t half = length / 2;
  return BuildDERSignature(raw, half, raw + half, half, out);
}

int ECDSASignatureDERToRaw(const uint8_t* signature, int32_t length, int32_t coordinateSize,
                           ByteString& out) {
  if (!IsDERSignature(signature, length)) return out.Assign(signature, length);
  int32_t pos = 0;
  DERElement sequence;
  DERElement parts[2];
  int32_t count = 0;
  bool parsed = ReadElement(signature, length, pos, sequence) && sequence.tag == 0x30;
  if (parsed) {
    const uint8_t* base = sequence.content;
    const int32_t end = sequence.length;
    int32_t inner = 0;
    while (parsed && inner < end) {
      DERElement element;
      parsed = ReadElement(base, end, inner, element);
      // Elements past the second are counted but not stored, which keeps parts within bounds and
      // still lets the count test below see them.
      if (parsed && count < 2) parts[count] = element;
      if (parsed) ++count;
    }
  }
  if (!parsed || count != 2) return out.Assign(signature, length);
  ByteString values[2];
  for (int i = 0; i < 2; ++i) {
    if (parts[i].tag != 0x02) return kResultBadSignatureInteger;
    const uint8_t* content = parts[i].content;
    int32_t contentLength = parts[i].length;
    // DER puts a zero in front of an INTEGER whose top bit is set. With coordinateSize 32, 33
    // bytes starting 00 9A become 32 and fit, 31 bytes gain a zero in front, and 34 bytes starting
    // 00 00 9A become 33 and are refused because 9A is not below 0x80.
    if (contentLength > 0 && content[0] == 0) {
      ++content;
      --contentLength;
    }
    if (int e = values[i].Assign(content, contentLength)) return e;
    if (int e = FitInteger(coordinateSize, values[i], true)) return e;
  }
  ByteString raw;
  if (int e = raw.AppendString(values[0])) return e;
  if (int e = raw.AppendString(values[1])) return e;
  return out.AssignString(raw);
}

}  // namespace tavrel
