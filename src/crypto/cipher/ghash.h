// GHASH multiplication by a fixed H, built once per key: carry-less multiply (PCLMULQDQ) with
// eight powers of H where the processor has it, Shoup's 4-bit tables otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class GHashKey {
 public:
  ~GHashKey();
  void Init(const uint8_t h[16]);
  // x = x times H.
  void Multiply(uint8_t x[16]) const;
  // For each 16-byte block: x = (x XOR block) times H.
  void UpdateBlocks(uint8_t x[16], const uint8_t* data, size_t blocks) const;
  bool UsesHardware() const { return hardware_; }

 private:
  uint64_t hl_[16] = {};  // Shoup's table: the multiples of H, low and high halves
  uint64_t hh_[16] = {};
  uint8_t powers_[8][16] = {};  // H to H^8 for the carry-less path
  bool hardware_ = false;
};

namespace ghash_clmul {
bool Available();
// powers: H^1..H^8 as 16 bytes each, in the form the routines take.
void Powers(const uint8_t h[16], uint8_t powers[8][16]);
void Multiply(const uint8_t powers[8][16], uint8_t x[16]);
void UpdateBlocks(const uint8_t powers[8][16], uint8_t x[16], const uint8_t* data, size_t blocks);
}  // namespace ghash_clmul

}  // namespace tavrel
