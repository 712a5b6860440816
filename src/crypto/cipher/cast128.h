// CAST-128 (RFC 2144): 5 to 16-byte keys, zero-padded to 16; 12 rounds for keys of at most
// 10 bytes, 16 otherwise.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class CAST128Context : public BlockCipher {
 public:
  ~CAST128Context() override;
  int SetKey(const uint8_t* key, int32_t length);  // 2005 outside 5..16 bytes
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;
  int Rounds() const { return rounds_; }

 private:
  uint32_t km_[16] = {};
  uint8_t kr_[16] = {};
  int rounds_ = 16;
  bool hasKey_ = false;
};

}  // namespace tavrel
