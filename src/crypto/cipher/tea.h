// The TEA family with 16-byte keys and big-endian words: TEA and XTEA with a configurable cycle
// count (64 by default, where the published ciphers use 32), XTEA in the published form or the
// variant round, and XXTEA (Corrected Block TEA) over blocks of 8 bytes or more.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

constexpr int kTeaDefaultCycles = 64;

class TEAContext : public BlockCipher {
 public:
  ~TEAContext() override;
  int SetKey(const uint8_t* key, int32_t length);  // 16 bytes
  void SetCycles(int cycles) { cycles_ = cycles; }
  int Cycles() const { return cycles_; }
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint32_t k_[4] = {};
  int cycles_ = kTeaDefaultCycles;
  bool hasKey_ = false;
};

class XTEAContext : public BlockCipher {
 public:
  ~XTEAContext() override;
  int SetKey(const uint8_t* key, int32_t length);  // 16 bytes
  void SetCycles(int cycles) { cycles_ = cycles; }
  // 0 (the default): the variant round; any other value: the published XTEA round.
  void SetVariant(int variant) { variant_ = variant; }
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint32_t k_[4] = {};
  int cycles_ = kTeaDefaultCycles;
  int variant_ = 0;
  bool hasKey_ = false;
};

class XXTEAContext : public BlockCipher {
 public:
  ~XXTEAContext() override;
  int SetKey(const uint8_t* key, int32_t length);  // 16 bytes
  // 8 bytes or more, a multiple of 4 (2006 otherwise).
  int SetBlockBytes(int32_t bytes);
  int BlockBytes() const override { return blockBytes_; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  uint32_t k_[4] = {};
  int32_t blockBytes_ = 8;
  bool hasKey_ = false;
};

}  // namespace tavrel
