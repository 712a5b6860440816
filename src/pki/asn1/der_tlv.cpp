/*
 * Reads and writes single tag and length fields on raw memory, and parses one arc of a dotted OID
 * text. The header functions build on the length functions. Each of these takes the space left in
 * remaining and lowers it only on success, so a failed call leaves the caller's count intact.
 */
#include "pki/asn1/der_tlv.h"

namespace tavrel {

const uint8_t* ReadDERLength(const uint8_t* p, int32_t& remaining, int32_t& length) {
  if (!p || remaining < 1) return nullptr;
  uint8_t first = *p;
  if (first < 0x80) {
    length = first;
    remaining -= 1;
    return p + 1;
  }
  int32_t count = first & 0x7F;
  // Refuses the indefinite form 80 and more than four length octets.
  if (count < 1 || count > 4 || remaining < 1 + count) return nullptr;
  uint32_t value = 0;
  // 82 01 2C gives 300 and uses up three bytes. Whether that much content follows is left for the
  // caller to check.
  for (int32_t i = 1; i <= count; ++i) value = (value << 8) | p[i];
  if (value > 0x7FFFFFFFu) return nullptr;
  length = static_cast<int32_t>(value);
  remaining -= 1 + count;
  return p + 1 + count;
}

int32_t DERLengthSize(int32_t length) {
  if (length < 0x80) return 1;
  if (length <= 0xFF) return 2;
  if (length <= 0xFFFF) return 3;
  if (length <= 0xFFFFFF) return 4;
  return 5;
}

uint8_t* WriteDERLength(uint8_t* p, int32_t& remaining, int32_t length) {
  if (!p || length < 0) return nullptr;
  int32_t size = DERLengthSize(length);
  if (remaining < size) return nullptr;
  if (size == 1) {
    p[0] = static_cast<uint8_t>(length);
  } else {
    p[0] = static_cast<uint8_t>(0x80 | (size - 1));
    for (int32_t i = size - 1; i >= 1; --i) {
      p[i] = static_cast<uint8_t>(length & 0xFF);
      length >>= 8;
    }
  }
  remaining -= size;
  return p + size;
}

uint8_t* WriteDERHeader(uint8_t* p, int32_t& remaining, uint8_t tag, int32_t length) {
  if (!p || remaining < 1) return nullptr;
  int32_t left = remaining - 1;
  uint8_t* next = WriteDERLength(p + 1, left, length);
  if (!next) return nullptr;
  // The tag goes in last, so nothing is written when the length does not fit.
  p[0] = tag;
  remaining = left;
  return next;
}

const uint8_t* ReadDERHeader(const uint8_t* p, int32_t& remaining, uint8_t& tag, int32_t& length) {
  // Low tag bits of all ones announce a multi-byte tag, which is not supported.
  if (!p || remaining < 2 || (p[0] & 0x1F) == 0x1F) return nullptr;
  int32_t left = remaining - 1;
  int32_t value = 0;
  const uint8_t* content = ReadDERLength(p + 1, left, value);
  if (!content || value > left) return nullptr;
  tag = p[0];
  length = value;
  remaining = left;
  return content;
}

int32_t DERElementLength(const uint8_t* p, int32_t available) {
  if (!p || available < 2) return 0;
  int32_t left = available - 1;
  int32_t length = 0;
  if (!ReadDERLength(p + 1, left, length) || length > left) return 0;
  // available - left is the header size: for 02 01 05 with 10 bytes available, 10 - 8 + 1 = 3.
  return available - left + length;
}

const char* ParseDecimalArc(const char* text, uint32_t& arc, bool& overflow) {
  uint64_t value = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFull) {
      // Clamping keeps later digits from wrapping the 64-bit value. The flag is never cleared
      // here, so the caller starts it at false and may test it after the last arc.
      overflow = true;
      value = 0xFFFFFFFFull;
    }
    ++p;
  }
  arc = static_cast<uint32_t>(value);
  // Skips one separator, whatever character it is; null marks the end of the text.
  return *p ? p + 1 : nullptr;
}

}  // namespace tavrel
