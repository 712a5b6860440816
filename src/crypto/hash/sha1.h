// SHA-1 (FIPS 180-4).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

struct SHA1Context {
  uint32_t state[5];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
  uint8_t digest[21];  // the digest and a zero byte
  int32_t computed;    // set by SHA1Final
  int32_t overflow;    // set when the bit count passes 2^64
};

void SHA1Init(SHA1Context& ctx);
// 0, or the overflow flag once the message passed 2^64 bits (nothing is absorbed then).
int SHA1Update(SHA1Context& ctx, const void* data, uint32_t length);
// The 20-byte digest (again the same one when called twice), or null after an overflow.
const uint8_t* SHA1Final(SHA1Context& ctx);
int SHA1Copy(SHA1Context& destination, const SHA1Context& source);

namespace sha1detail {
void CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count);
// The SHA-NI form; only call it when the processor has SHA and SSE4.1.
void CompressShaNi(uint32_t* state, const uint8_t* blocks, std::size_t count);
bool HaveShaNi();
}  // namespace sha1detail

}  // namespace tavrel
