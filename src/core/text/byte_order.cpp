#include "core/text/byte_order.h"

namespace tavrel {

uint32_t GetUInt32BE(const uint8_t* bytes) {
  return GetUIntBEAt(bytes, 0, 4);
}

uint32_t GetUInt32LE(const uint8_t* bytes, int32_t offset) {
  return static_cast<uint32_t>(GetUIntLE(bytes + offset, 4));
}

uint32_t GetUIntBE(const uint8_t* bytes, int32_t bufferLength, int32_t offset, int32_t n) {
  int32_t available = bufferLength - offset;
  int32_t count = n < 4 ? n : 4;
  if (available < count) count = available;
  if (count < 1 || offset < 0) return 0;
  return GetUIntBEAt(bytes, offset, count);
}

uint32_t GetUIntBEAt(const uint8_t* bytes, int32_t offset, int32_t n) {
  uint32_t value = 0;
  for (int32_t i = 0; i < n; ++i) value = (value << 8) | bytes[offset + i];
  return value;
}

uint64_t GetUIntBE64(const uint8_t* bytes, int32_t n) {
  uint64_t value = 0;
  for (int32_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
  return value;
}

uint64_t GetUIntLE(const uint8_t* bytes, int32_t n) {
  uint64_t value = 0;
  for (int32_t i = (n < 8 ? n : 8) - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void PutUIntBE(uint64_t value, uint8_t* bytes, int32_t offset, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    bytes[offset + i] = static_cast<uint8_t>(value);
    value = n - i < 8 ? value >> 8 : 0;
  }
}

void PutUIntLE(uint64_t value, uint8_t* bytes, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(value);
    value = i < 7 ? value >> 8 : 0;
  }
}

int UIntToBytesLE(uint64_t value, ByteString& destination, int32_t n) {
  destination.Clear();
  for (int32_t i = 0; i < n; ++i) {
    if (destination.AppendByte(static_cast<uint8_t>(value))) return 0;
    value = i < 7 ? value >> 8 : 0;
  }
  return 1;
}

void ReverseBytes(uint8_t* bytes, int32_t n) {
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    uint8_t b = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = b;
  }
}

uint64_t ByteSwap64(uint64_t value) {
  uint64_t result = 0;
  for (int i = 0; i < 8; ++i, value >>= 8) result = (result << 8) | (value & 0xFF);
  return result;
}

uint32_t ByteSwapN(uint32_t value, int32_t n) {
  switch (n) {
    case 1:
      return value & 0xFF;
    case 2:
      return ((value & 0xFF) << 8) | ((value >> 8) & 0xFF);
    case 3:
      return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
    case 8:
      return 0;
    default:
      return (value << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
  }
}

void XorBytes(uint8_t* destination, const uint8_t* source, int32_t n) {
  for (int32_t i = 0; i < n; ++i) destination[i] ^= source[i];
}

uint8_t SetBitInByte(uint8_t byte, int32_t i, bool set) {
  const uint8_t mask = static_cast<uint8_t>(1u << (7 - (i & 7)));
  return static_cast<uint8_t>(set ? byte | mask : byte & ~mask);
}

}  // namespace tavrel
