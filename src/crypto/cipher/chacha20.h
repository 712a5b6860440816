// ChaCha20 (RFC 8439) with a 12-byte nonce and 32-bit block counter, the original layout with an
// 8-byte nonce and 64-bit counter, and XChaCha20 (24-byte nonce through HChaCha20). The keystream
// position survives calls. Reaching the end of a 32-bit counter is an error, never a wrap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

// HChaCha20: the 32-byte subkey of a key and the first 16 nonce bytes.
void HChaCha20(const uint8_t key[32], const uint8_t nonce16[16], uint8_t out[32]);

class ChaCha20Context {
 public:
  ~ChaCha20Context();
  // The initial block counter (low and high halves) used by the next SetKey.
  void SetCounter(uint32_t low, uint32_t high) { counter_ = (uint64_t{high} << 32) | low; }
  // variant 0: ChaCha20 (12 or 8-byte nonce); any other value: XChaCha20 (24-byte nonce).
  // 3001 for a key that is not 32 bytes, 3000 for a nonce the variant does not take.
  int SetKey(const uint8_t* key, int32_t keyLength, const uint8_t* nonce, int32_t nonceLength,
             uint32_t counterLow, uint32_t counterHigh, int variant);
  // XORs the keystream into the data (encryption and decryption alike). 3003 when the data
  // would run past the last block of a 32-bit counter; nothing is processed then.
  int Crypt(const uint8_t* in, size_t length, uint8_t* out);
  int Encrypt(const uint8_t* in, size_t length, uint8_t* out) { return Crypt(in, length, out); }
  int Decrypt(const uint8_t* in, size_t length, uint8_t* out) { return Crypt(in, length, out); }

 private:
  void NextBlock(uint8_t out[64]);
  uint32_t state_[16] = {};
  uint8_t block_[64] = {};
  uint32_t position_ = 0;     // bytes of block_ already used, 0-63
  uint64_t counter_ = 0;      // initial counter for SetKey
  uint64_t blocksLeft_ = 0;   // blocks the counter can still produce
  bool wideCounter_ = false;  // 64-bit counter in words 12-13
};

}  // namespace tavrel
