// CRC32Object: the CRC-32 of ISO-HDLC / IEEE 802.3 (reflected polynomial 0xEDB88320), as gzip,
// zip and yEnc use it. Value is kept in its final form, so data fed in chunks gives the value of
// the whole. Sliced by 8 bytes per step.
#pragma once

#include <cstdint>

namespace tavrel {

class CRC32Object {
 public:
  CRC32Object() = default;
  void Update(const void* data, int64_t offset, int64_t length);
  void UpdateByte(uint8_t b);
  void Reset() { Value = 0; }

  // The standard table (entry 1 is 0x77073096).
  static const uint32_t* Table();

  uint32_t Value = 0;
};

// The CRC-32 of one block, continuing from a previous value (0 to start).
uint32_t Crc32Update(uint32_t crc, const void* data, int64_t length);

}  // namespace tavrel
