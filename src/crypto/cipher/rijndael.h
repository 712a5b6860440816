// Rijndael with 16, 24 or 32-byte blocks and keys. The 16-byte block is AES and runs on the AES
// context (hardware path included); the wider blocks run a byte-oriented round.
#pragma once

#include <cstdint>

#include "crypto/cipher/aes.h"

namespace tavrel {

class RijndaelContext : public BlockCipher {
 public:
  ~RijndaelContext() override;
  // 2005 for a key, 2006 for a block size other than 16, 24 or 32 bytes.
  int SetKey(const uint8_t* key, int32_t length, int32_t blockBytes, bool encrypting, int mode);

  int BlockBytes() const override { return blockBytes_; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;
  int EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) override;
  int DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) override;
  int Rounds() const { return rounds_; }

 private:
  AESContext aes_;
  uint32_t w_[120] = {};  // (rounds + 1) * block words, at most 15 * 8
  int blockBytes_ = 16;
  int rounds_ = 14;
  bool hasKey_ = false;
};

}  // namespace tavrel
