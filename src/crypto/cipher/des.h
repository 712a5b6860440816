// DES (FIPS 46-3) and 3DES in the EDE arrangement (ANSI X9.52). Parity bits are ignored and
// weak keys are accepted, as DES itself does.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class DESContext : public BlockCipher {
 public:
  ~DESContext() override;
  // An 8-byte key (2005 otherwise).
  int SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode);
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

  // The 64-bit block through the 16 rounds with the schedule in either order.
  uint64_t Crypt(uint64_t block, bool decrypt) const;

 private:
  uint8_t subkeys_[16][8] = {};  // eight 6-bit pieces per round
  bool hasKey_ = false;
};

class TripleDESContext : public BlockCipher {
 public:
  // K1 K2 K3 (24 bytes) or K1 K2 with K3 = K1 (16 bytes); 2005 otherwise.
  int SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode);
  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;

 private:
  DESContext k1_, k2_, k3_;
  bool hasKey_ = false;
};

}  // namespace tavrel
