// MD4 (RFC 1320); NTLM and old key formats still need it.
#pragma once

#include <cstdint>

namespace tavrel {

struct MD4Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bytes, low word first
  uint8_t buffer[64];
  uint8_t digest[17];  // the digest and a zero byte
};

void MD4Init(MD4Context& ctx);
void MD4Update(MD4Context& ctx, const void* data, uint32_t length);
// Writes the digest and clears the chaining state as it goes.
const uint8_t* MD4Final(MD4Context& ctx);
int MD4Copy(MD4Context& destination, const MD4Context& source);

}  // namespace tavrel
