// AES-GCM (NIST SP 800-38D) as a context that runs through three phases: the IV, the associated
// data, the text. Text may be split anywhere across calls. The counter budget allows at most
// 2^32 - 2 whole blocks per message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/cipher/aes.h"
#include "crypto/cipher/ghash.h"

namespace tavrel {

class GCMContext {
 public:
  ~GCMContext();
  // The AES key schedule and the GHASH tables for H = E(0); phase IV.
  int Init(const uint8_t* key, int32_t length);
  // IV bytes (phase IV only; -1 afterwards).
  int AddIV(const uint8_t* iv, size_t length);
  // Ends the IV phase on its first call (2006 when no IV byte was given), then folds associated
  // data (-1 once the text has started).
  int AddAAD(const uint8_t* aad, size_t length);
  // Encrypts or decrypts; -1 before the associated-data phase, 1001 when the counter budget is
  // spent (the bytes before that point are done).
  int Process(const uint8_t* in, size_t length, uint8_t* out, bool encrypting);
  // Encrypting: writes min(tagLength, 16) tag bytes and reports that length. Decrypting:
  // compares that many bytes with the expected tag in tag (constant time); 1000 on a difference.
  int Done(uint8_t* tag, int32_t& tagLength, bool encrypting);

  // A whole message on a context that Init has just keyed: IV, associated data, text, tag. The
  // first failing step's code is returned at once. Encrypting writes length bytes of ciphertext
  // and min(tagLength, 16) tag bytes, reported back through tagLength.
  int EncryptMessage(const uint8_t* iv, int32_t ivLength, const uint8_t* aad, int32_t aadLength,
                     const uint8_t* plaintext, int32_t length, uint8_t* ciphertext, uint8_t* tag,
                     int32_t& tagLength);
  // Decrypting checks min(tagLength, 16) bytes of the expected tag (a tag length below 1 is
  // refused with 2009); on a mismatch (1000) the plaintext output is zeroed over its length.
  int DecryptMessage(const uint8_t* iv, int32_t ivLength, const uint8_t* aad, int32_t aadLength,
                     const uint8_t* ciphertext, int32_t length, const uint8_t* expectedTag,
                     int32_t tagLength, uint8_t* plaintext);

 private:
  int FinishIV();
  void FinishAAD();
  int Increment();

  AESContext aes_;
  GHashKey ghash_;
  uint8_t x_[16] = {};
  uint8_t y_[16] = {};
  uint8_t j0_[16] = {};
  uint8_t buffer_[16] = {};
  uint32_t buffered_ = 0;  // IV or AAD bytes waiting, or keystream bytes used
  bool haveStream_ = false;
  int phase_ = 0;
  uint64_t ivBits_ = 0;
  uint64_t aadBits_ = 0;
  uint64_t textBits_ = 0;
  bool iv96_ = true;
  uint32_t budget_ = 0xFFFFFFFF;
  bool ready_ = false;
};

}  // namespace tavrel
