// A plain Keccak sponge and the SHA-3 and SHAKE one-shots built on it (ML-KEM calls these). The
// one-shots keep the sponge on the stack and allocate nothing.
//
// Result codes: 0 success, 1608 output buffer missing or too small.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr int kResultOutputTooSmall = 1608;

struct KeccakSponge {
  uint64_t state[25];
  uint8_t block[168];  // the largest rate
  int32_t rate;        // bytes per block
  int32_t position;    // bytes used in block
  int32_t squeezing;   // set once Pad ran

  int Init(int32_t rate);
  // Absorbs length bytes of data starting at offset; a length below 1 does nothing.
  int Absorb(const uint8_t* data, int32_t offset, int32_t length);
  // Applies the padding with the domain byte (0x06 SHA-3, 0x1F SHAKE) and starts squeezing.
  int Pad(uint8_t domain);
  // Writes length output bytes to out starting at offset.
  int Squeeze(uint8_t* out, int32_t offset, int32_t length);
};

int SHAKE128(uint8_t* out, int32_t outOffset, int32_t outLength, const uint8_t* data,
             int32_t dataOffset, int32_t dataLength);
int SHAKE256(uint8_t* out, int32_t outOffset, int32_t outLength, const uint8_t* data,
             int32_t dataOffset, int32_t dataLength);
// Write 32 (64) bytes; 1608 when out is null or outCapacity is too small.
int SHA3_256(uint8_t* out, int32_t outCapacity, const uint8_t* data, int32_t dataOffset,
             int32_t dataLength);
int SHA3_512(uint8_t* out, int32_t outCapacity, const uint8_t* data, int32_t dataOffset,
             int32_t dataLength);

}  // namespace tavrel
