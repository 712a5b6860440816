// Twofish with 16 to 32-byte keys (lengths between 16, 24 and 32 are zero-padded to the next of
// them), the key-dependent S-boxes folded with the MDS matrix into four tables.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class TwofishContext : public BlockCipher {
 public:
  ~TwofishContext() override;
  int SetKey(const uint8_t* key, int32_t length);  // 2005 outside 16..32 bytes
  int BlockBytes() const override { return 16; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint32_t G(uint32_t x) const {
    return t_[0][x & 0xFF] ^ t_[1][(x >> 8) & 0xFF] ^ t_[2][(x >> 16) & 0xFF] ^ t_[3][x >> 24];
  }
  uint32_t k_[40] = {};
  uint32_t t_[4][256] = {};
  bool hasKey_ = false;
};

}  // namespace tavrel
