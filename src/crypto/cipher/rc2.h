// RC2 (RFC 2268): 1 to 128-byte keys; the effective key length is 8 bits per key byte unless
// given.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class RC2Context : public BlockCipher {
 public:
  ~RC2Context() override;
  // effectiveBits of 0 means 8 times the key length. 1 for an empty key, 2005 for one over
  // 128 bytes.
  int SetKey(const uint8_t* key, int32_t length, int32_t effectiveBits = 0);
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint16_t k_[64] = {};
  bool hasKey_ = false;
};

}  // namespace tavrel
