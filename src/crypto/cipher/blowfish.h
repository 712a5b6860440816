// Blowfish: 4 to 56-byte keys, 16 rounds, with the salted state expansion that bcrypt-style
// key derivation also drives.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class BlowfishContext : public BlockCipher {
 public:
  ~BlowfishContext() override;
  // The initial state (from the hexadecimal digits of pi), then the key without salt.
  int SetKey(const uint8_t* key, int32_t length);  // 2005 outside 1..72 bytes
  // Back to the initial state.
  void ResetState();
  // XORs the key cyclically into P, then replaces P and the S-boxes by successive encryptions
  // of a block that starts at zero; with a salt, the salt's words (cyclically) are XORed into
  // the block before each encryption. A null salt or a length of 0 means none.
  void ExpandState(const uint8_t* key, int32_t keyLength, const uint8_t* salt, int32_t saltLength);

  int BlockBytes() const override { return 8; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;
  void Encrypt(uint32_t& l, uint32_t& r) const;
  void Decrypt(uint32_t& l, uint32_t& r) const;

 private:
  uint32_t F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
  }
  uint32_t p_[18] = {};
  uint32_t s_[4][256] = {};
  bool hasKey_ = false;
};

// The operations by the names that bcrypt-style key derivation uses: the salted expansion of a
// context's current state, and the plain key setup from the initial state.
inline void BlowfishExpandState(BlowfishContext& context, const uint8_t* salt, int32_t saltLength,
                                const uint8_t* key, int32_t keyLength) {
  context.ExpandState(key, keyLength, salt, saltLength);
}
inline int BlowfishSetKey(BlowfishContext& context, const uint8_t* key, int32_t length) {
  return context.SetKey(key, length);
}

}  // namespace tavrel
