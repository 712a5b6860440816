// RIPEMD-160 (ISO/IEC 10118-3).
#pragma once

#include <cstdint>

namespace tavrel {

struct RIPEMD160Context {
  uint32_t state[5];
  uint32_t count[2];  // message length in bytes, low word first
  uint8_t buffer[64];
  uint8_t digest[21];  // the digest and a zero byte
};

void RIPEMD160Init(RIPEMD160Context& ctx);
void RIPEMD160Update(RIPEMD160Context& ctx, const void* data, uint32_t length);
const uint8_t* RIPEMD160Final(RIPEMD160Context& ctx);
int RIPEMD160Copy(RIPEMD160Context& destination, const RIPEMD160Context& source);

}  // namespace tavrel
