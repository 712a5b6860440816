// IDEA: 16-byte keys, 8 rounds and an output half-round over 16-bit big-endian words.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class IDEAContext : public BlockCipher {
 public:
  ~IDEAContext() override;
  int SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode);  // 16 bytes
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint16_t enc_[52] = {};
  uint16_t dec_[52] = {};
  bool hasEncrypt_ = false;
  bool hasDecrypt_ = false;
};

}  // namespace tavrel
