// MD2 (RFC 1319, with its published checksum correction); only old certificates use it.
#pragma once

#include <cstdint>

namespace tavrel {

struct MD2Context {
  uint8_t state[48];
  uint8_t checksum[16];
  uint8_t buffer[16];
  uint32_t used;       // bytes in buffer
  uint8_t digest[17];  // the digest and a zero byte
};

void MD2Init(MD2Context& ctx);
void MD2Update(MD2Context& ctx, const void* data, uint32_t length);
const uint8_t* MD2Final(MD2Context& ctx);
int MD2Copy(MD2Context& destination, const MD2Context& source);

}  // namespace tavrel
