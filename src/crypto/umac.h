// UMAC (RFC 4418) with AES-128: 4, 8, 12 or 16-byte tags (one UHASH stream per 4 bytes). NH runs
// once over the data for all streams; the PDF keeps the AES output of the last nonce, so nonces
// that differ only in the bits selecting the pad slice cost no further AES call.
#pragma once

#include <cstdint>

#include "crypto/cipher/aes.h"

namespace tavrel {

class UMACContext {
 public:
  UMACContext() = default;
  ~UMACContext();
  UMACContext(const UMACContext&) = delete;
  UMACContext& operator=(const UMACContext&) = delete;

  // Derives every subkey from the 16-byte key and resets the hash: 0, -1 for tag bits other
  // than 32, 64, 96 or 128, or the AES code for a key that is not 16 bytes.
  int SetKey(const uint8_t* key, int32_t keyLength, int32_t tagBits);
  int Update(const void* data, int32_t length);
  // The tag of the data since the last Final or Reset, with the 8-byte nonce; then resets.
  int Final(uint8_t* tag, const uint8_t* nonce);
  // Clears the hash state and keeps the keys.
  void Reset();

  int32_t TagLength() const { return tagLength_; }
  // AES encryptions the PDF has made (cache misses), for tests.
  uint32_t PadComputations() const { return padComputations_; }

 private:
  void NHChunk(const uint8_t* chunk);
  void EndL1Block(uint64_t bitLength);
  void EndL2(int stream, uint8_t* b);

  AESContext pdf_;
  uint8_t cachedNonce_[8] = {};
  uint8_t cachedPad_[16] = {};
  bool haveCache_ = false;
  uint32_t padComputations_ = 0;

  int streams_ = 0;
  uint32_t nhKey_[256 + 12] = {};
  uint64_t l2Key64_[4] = {};
  uint64_t l2Key128_[4][2] = {};  // high, low
  uint64_t l3Key1_[4][8] = {};
  uint32_t l3Key2_[4] = {};

  uint64_t nh_[4] = {};
  uint64_t firstL1_[4] = {};
  uint64_t poly64_[4] = {};
  uint64_t poly128_[4][2] = {};
  uint64_t pendingHalf_[4] = {};  // an L1 value waiting for its partner in a 128-bit word
  bool havePending_ = false;
  uint64_t l1Blocks_ = 0;
  uint8_t buffer_[64] = {};
  int32_t buffered_ = 0;
  int32_t blockBytes_ = 0;  // of the current 1024-byte L1 block
  uint64_t total_ = 0;
  int32_t tagLength_ = 0;
};

}  // namespace tavrel
