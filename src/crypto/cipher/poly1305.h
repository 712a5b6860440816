// Poly1305 (RFC 8439): a one-time authenticator keyed with 32 bytes (r, clamped, then s).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class Poly1305Context {
 public:
  ~Poly1305Context();
  void Reset();
  void SetKey(const uint8_t key[32]);
  void Update(const uint8_t* data, size_t length);
  // Writes the 16-byte tag and resets the context.
  void Finish(uint8_t tag[16]);

 private:
  void Blocks(const uint8_t* data, size_t blocks, bool full);
  // r and the accumulator h in limbs: three of 44 bits where 128-bit products exist, else five
  // of 26 bits.
  uint64_t r_[5] = {};
  uint64_t rSquare2_ = 0;         // the top limb of r^2 (its others are r_[3], r_[4])
  uint32_t powers26_[4][5] = {};  // r, r^2, r^3, r^4 in 26-bit limbs (the vector paths)
  uint64_t h_[5] = {};
  uint32_t pad_[4] = {};
  uint8_t buffer_[16] = {};
  size_t buffered_ = 0;
};

}  // namespace tavrel
