// AES-XTS (IEEE 1619, NIST SP 800-38E) over data units of a configurable length (512 bytes by
// default), with ciphertext stealing for a partial last block. The position inside the current
// data unit carries over from call to call, so input split over several calls gives what one
// call gives.
#pragma once

#include <cstdint>

#include "crypto/cipher/aes.h"

namespace tavrel {

class XTSContext {
 public:
  // The first half of the key is the data key, the second the tweak key: 32, 48 or 64 bytes
  // (two AES-128, AES-192 or AES-256 keys); 2005 for other lengths. Unit number 0.
  int Init(const uint8_t* key, int32_t length, bool encrypting);
  // The data-unit number of the next block, which starts that unit; recomputes the tweak.
  int SetTweak(uint64_t unit);
  // A tweak given as bytes (little-endian, zero-filled to 16), as IEEE 1619 test sets state it.
  int SetTweakBytes(const uint8_t* tweak, int32_t length);
  void SetDataUnitLength(int32_t bytes) {
    if (bytes >= 16) unitLength_ = bytes;
  }
  // Blocks of the current data unit already processed.
  int32_t BlockInUnit() const { return blockInUnit_; }
  int32_t DataUnitLength() const { return unitLength_; }
  uint64_t Unit() const { return unit_; }
  // Processes length bytes into out. A length below 16, or a non-final length that is not a
  // whole number of blocks, sets length to 0 and returns 2003.
  int Process(const uint8_t* in, int32_t& length, uint8_t* out, bool final);

  // One data unit in place, numbered unitHigh * 2^32 + unitLow, with ciphertext stealing for a
  // partial last block: the result of Process (0, or 2003 for fewer than 16 bytes).
  int EncryptDataUnit(uint8_t* data, int32_t length, uint32_t unitLow, uint32_t unitHigh);
  int DecryptDataUnit(uint8_t* data, int32_t length, uint32_t unitLow, uint32_t unitHigh);

 private:
  int ComputeTweak();
  int CryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* tweak);
  // After a block: the next tweak inside the unit, or the next unit's tweak at its end.
  int Advance();
  int CryptDataUnit(uint8_t* data, int32_t length, uint64_t unit, bool encrypting);

  AESContext data_;
  AESContext tweakKey_;
  uint8_t tweak_[16] = {};
  uint64_t unit_ = 0;
  int32_t unitLength_ = 512;
  int32_t blockInUnit_ = 0;
  bool haveTweak_ = false;
  bool encrypting_ = true;
  bool ready_ = false;
};

}  // namespace tavrel
