// MD5 (RFC 1321).
#pragma once

#include <cstdint>

namespace tavrel {

struct MD5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
  uint8_t digest[17];  // the digest and a zero byte
};

void MD5Init(MD5Context& ctx);
void MD5Update(MD5Context& ctx, const void* data, uint32_t length);
// Pads, writes the 16-byte digest into ctx.digest and returns it.
const uint8_t* MD5Final(MD5Context& ctx);
int MD5Copy(MD5Context& destination, const MD5Context& source);

}  // namespace tavrel
