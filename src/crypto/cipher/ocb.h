// AES-OCB (RFC 7253, OCB3): nonces of up to 15 bytes, tags of 1 to 16 bytes. Calls may split the
// text anywhere: bytes short of a whole block wait in the context until the next call completes
// it, and the final call takes the partial last block and the partial associated-data block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/aes.h"

namespace tavrel {

class OCBContext {
 public:
  ~OCBContext();
  // 2005 for a bad key, 3000 for a nonce longer than 15 bytes, 2009 for a tag length outside
  // 1 to 16 bytes.
  int Init(const uint8_t* key, int32_t keyLength, const uint8_t* nonce, int32_t nonceLength,
           const uint8_t* aad, size_t aadLength, int32_t tagLength, bool encrypting);
  // Takes every input byte; out receives OutputLength(length, final) bytes: the blocks this call
  // completes (with the waiting bytes first), and on the final call the partial last block.
  int Process(const uint8_t* in, size_t length, uint8_t* out, bool final);
  size_t OutputLength(size_t length, bool final) const {
    const size_t total = pending_ + length;
    return final ? total : total - total % 16;
  }
  // Encrypting: writes the tag and its length. Decrypting: compares the expected tag in tag
  // (tagLength bytes, constant time); 1000 on a difference or a length that is not the context's.
  int Tag(uint8_t* tag, int32_t& tagLength);

 private:
  const uint8_t* L(uint64_t index);
  void AddAAD(const uint8_t* aad, size_t length);
  void ComputeTag(uint8_t tag[16]);
  int ProcessBlock(const uint8_t* in, uint8_t* out);

  AESContext aes_;
  uint8_t lStar_[16] = {};
  uint8_t lDollar_[16] = {};
  uint8_t l_[64][16] = {};
  int lCount_ = 0;
  uint8_t offset_[16] = {};
  uint8_t checksum_[16] = {};
  uint8_t sum_[16] = {};
  uint8_t offsetA_[16] = {};
  uint8_t aadBuffer_[16] = {};
  size_t aadBuffered_ = 0;
  uint64_t aadBlocks_ = 0;
  uint64_t blocks_ = 0;
  uint8_t pendingText_[16] = {};
  size_t pending_ = 0;
  int32_t tagLength_ = 16;
  bool encrypting_ = true;
  bool finalDone_ = false;
  bool ready_ = false;
};

}  // namespace tavrel
