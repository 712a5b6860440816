// Two small AES objects that select the cipher through the crypto provider for every 16-byte
// block: a keystream of AES-encrypted little-endian counters, and a block-by-block CBC
// decryptor whose chaining value carries over from call to call. A block that fails stops the
// operation with its code; that block, the counter and the chaining value stay as they were.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class AESCounterKeystream {
 public:
  ~AESCounterKeystream();
  // The AES encryption of the counter into out (16 bytes), then the counter advances: 0, or the
  // provider's or the engine's code with out and the counter unchanged.
  int NextBlock(uint8_t* out);
  // XORs length bytes at buffer + offset with fresh keystream blocks (the unused part of the
  // last one is dropped). 0, or the code of the first failing block, whose bytes stay as they
  // were with the earlier blocks already done.
  int Apply(uint8_t* buffer, int32_t offset, int32_t length);
  // Adds one to the counter read as a little-endian 128-bit number.
  void IncrementCounter();

  WipingString key;
  uint8_t iv[16] = {};
  uint8_t counter[16] = {};
};

class AESCBCDecryptor {
 public:
  // Decrypts the 16-byte block in place and chains: 16 minus its last byte (read as a signed
  // 8-bit value), or the provider's or the engine's code with the block and chaining value
  // unchanged.
  int DecryptChainedBlock(uint8_t* block);
  // The whole blocks of length (the rest is neither read nor counted) into output; written
  // becomes 16 x the blocks done. 0, or the first failing block's code.
  int DecryptBlocks(const uint8_t* input, int32_t length, uint8_t* output, int32_t& written);
  // Decrypts and removes the PKCS#7 padding into output: 0, 200, a failing block's code, or
  // 2004 for a last byte outside 1 to 16; output is empty after a failure.
  int DecryptToString(const uint8_t* input, int32_t length, ByteString& output);

  WipingString key;
  ByteString chainingValue;  // the IV, then the last ciphertext block

 private:
  // Decrypts and chains one block: 0, or a code with block and chaining value unchanged.
  int ChainBlock(uint8_t* block);
};

}  // namespace tavrel
