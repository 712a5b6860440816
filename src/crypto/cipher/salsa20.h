// Salsa20/8, /12 and /20 with 16 or 32-byte keys and an 8-byte nonce, and XSalsa20 (24-byte
// nonce through HSalsa20), the default. The keystream position survives calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

constexpr int kSalsa20Variant = 0;   // any value other than 1
constexpr int kXSalsa20Variant = 1;  // the default

// HSalsa20 (always 20 rounds): the 32-byte subkey of a key and the first 16 nonce bytes.
void HSalsa20(const uint8_t key[32], const uint8_t nonce16[16], uint8_t out[32]);

class Salsa20Context {
 public:
  ~Salsa20Context();
  // 8, 12 or 20; 3002 otherwise, and nothing is stored.
  int SetRounds(int rounds);
  int Rounds() const { return rounds_; }
  // SetRounds first, then the state. 3001 for a key the variant does not take, 3000 for a
  // nonce. The counter arguments are accepted for symmetry with ChaCha20; Salsa20 starts at 0.
  int SetKey(const uint8_t* key, int32_t keyLength, const uint8_t* nonce, int32_t nonceLength,
             uint32_t counterLow, uint32_t counterHigh, int variant, int rounds);
  void Crypt(const uint8_t* in, size_t length, uint8_t* out);

 private:
  void NextBlock();
  uint32_t state_[16] = {};
  uint8_t block_[64] = {};
  uint32_t position_ = 0;
  int rounds_ = 20;
};

}  // namespace tavrel
