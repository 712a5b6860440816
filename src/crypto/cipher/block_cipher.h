// The block primitive that the modes drive: one algorithm with its key schedule in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class BlockCipher {
 public:
  virtual ~BlockCipher() = default;

  // Block size in bytes.
  virtual int BlockBytes() const = 0;
  // One block; in and out may be the same buffer. 0 or a result code.
  virtual int EncryptBlock(const uint8_t* in, uint8_t* out) = 0;
  virtual int DecryptBlock(const uint8_t* in, uint8_t* out) = 0;
  // Independent blocks one after another (ECB over count blocks); engines with a wide
  // hardware path override these, the rest run the single-block operation.
  virtual int EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count);
  virtual int DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count);
  // CBC encryption of count blocks; iv (one block) becomes the last ciphertext block.
  virtual int EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count);
  // CTR over count whole blocks: out = in XOR E(counter), E(counter + 1), ...; counter (one
  // block, big-endian, wrapping) is left at the next value.
  virtual int CtrXor(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count);

 private:
  int CtrXorSlow(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count);
};

}  // namespace tavrel
