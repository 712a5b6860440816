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
  // The crypt(3) form: |count| iterations of the 16 rounds between one initial and one final
  // permutation, each iteration continuing from the last (a negative count runs the schedule
  // backwards). For every set bit k (0 to 11) of salt, outputs k and k + 24 of the expansion
  // are exchanged in every round. Salt 0 and a count of 1 or -1 is plain DES.
  uint64_t CryptSalted(uint64_t block, uint32_t salt, int32_t count) const;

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
