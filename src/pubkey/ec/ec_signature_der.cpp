// Parsing and building of the DER signature SEQUENCE.
#include "pubkey/ec/ec_signature_der.h"

namespace tavrel {

namespace {

// The tag 0x02, a one-byte length and the content at offset; false when it leaves the input.
bool ReadInteger(const uint8_t* bytes, int32_t length, int32_t& offset, int32_t& start,
                 int32_t& size) {
  if (offset + 2 > length || bytes[offset] != 0x02) return false;
  size = bytes[offset + 1];
  start = offset + 2;
  if (size > length - start) return false;
  // Moving offset past the content lets the next call start at the following INTEGER.
  offset = start + size;
  return true;
}

// Writes an unsigned number as a minimal INTEGER. Leading zeros go but one byte stays, and a set
// top bit gets a 00 in front because it would otherwise mark a negative number. 00 00 9A becomes
// 02 02 00 9A, and empty input becomes 02 01 00.
int AppendInteger(const uint8_t* v, int32_t length, ByteString& out) {
  int32_t skip = 0;
  while (skip + 1 < length && v[skip] == 0) ++skip;
  const bool empty = length <= 0;
  const bool pad = !empty && (v[skip] & 0x80);
  const int32_t size = (empty ? 1 : length - skip) + (pad ? 1 : 0);
  if (int e = out.AppendByte(0x02)) return e;
  if (int e = out.AppendByte(static_cast<uint8_t>(size))) return e;
  if (pad || empty) {
    if (int e = out.AppendByte(0)) return e;
  }
  if (!empty) return out.Append(v + skip, length - skip);
  return 0;
}

// Counts the content bytes AppendInteger will write; the two must agree, because the SEQUENCE
// length goes out before the contents.
int32_t IntegerSize(const uint8_t* v, int32_t length) {
  if (length <= 0) return 1;
  int32_t skip = 0;
  while (skip + 1 < length && v[skip] == 0) ++skip;
  return length - skip + ((v[skip] & 0x80) ? 1 : 0);
}

}  // namespace

bool ParseDERSignature(const uint8_t* bytes, int32_t length, ByteString& r, ByteString& s) {
  if (!bytes || length < 6 || bytes[0] != 0x30) return false;
  int32_t offset = 2;
  int64_t content = bytes[1];
  if (content >= 0x80) {
    // The low seven bits count the length bytes: 30 81 88 has k = 1, content 136 and its first
    // INTEGER at offset 3. 0x80, the indefinite form, gives k = 0 and is refused.
    const int32_t k = bytes[1] - 0x80;
    if (k < 1 || k > 4 || 2 + k > length) return false;
    content = 0;
    for (int32_t i = 0; i < k; ++i) content = (content << 8) | bytes[2 + i];
    offset = 2 + k;
  }
  if (offset + content > length) return false;
  int32_t rStart, rSize, sStart, sSize;
  if (!ReadInteger(bytes, length, offset, rStart, rSize)) return false;
  if (!ReadInteger(bytes, length, offset, sStart, sSize)) return false;
  if (r.Assign(bytes + rStart, rSize) || s.Assign(bytes + sStart, sSize)) return false;
  return true;
}

bool IsDERSignature(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 6 || bytes[0] != 0x30) return false;
  int32_t offset = 2;
  int32_t content = bytes[1];
  if (content == 0x81) {
    // bytes[2] exists because length is at least 6.
    content = bytes[2];
    offset = 3;
  } else if (content >= 0x80) {
    return false;
  }
  if (offset + content > length || bytes[offset] != 0x02) return false;
  int32_t start, size;
  if (!ReadInteger(bytes, length, offset, start, size)) return false;
  return ReadInteger(bytes, length, offset, start, size);
}

int BuildDERSignature(const uint8_t* r, int32_t rLength, const uint8_t* s, int32_t sLength,
                      ByteString& out) {
  // The 4 covers two tags and two length bytes. Two 66-byte numbers with clear top bits give 66 +
  // 66 + 4 = 136, which needs the 0x81 prefix.
  const int32_t total = IntegerSize(r, rLength) + IntegerSize(s, sLength) + 4;
  // Built aside, so a failure leaves out unchanged and r or s may point into its bytes.
  ByteString der;
  if (int e = der.AppendByte(0x30)) return e;
  if (total >= 0x80) {
    if (int e = der.AppendByte(0x81)) return e;
  }
  if (int e = der.AppendByte(static_cast<uint8_t>(total))) return e;
  if (int e = AppendInteger(r, rLength, der)) return e;
  if (int e = AppendInteger(s, sLength, der)) return e;
  return out.AssignString(der);
}

}  // namespace tavrel
