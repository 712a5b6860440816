/*
 * Combines ChaCha20 and Poly1305 into authenticated encryption, with the MAC running over the
 * associated data and then the ciphertext. The calls go Init, optionally AddAAD, any number of
 * Crypt, then Finish, and the flags ready_ and aadDone_ enforce that order. Finish ends the
 * message, so the next one needs a new Init.
 */
#include "crypto/cipher/chacha20_poly1305.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

void PadTo16(Poly1305Context& poly, uint64_t length) {
  static const uint8_t kZeros[16] = {};
  // A length of 20 adds 12 zero bytes; a multiple of 16, zero included, adds none.
  if (length % 16) poly.Update(kZeros, 16 - static_cast<size_t>(length % 16));
}

}  // namespace

int ChaCha20Poly1305Context::Init(const uint8_t* key, int32_t keyLength, const uint8_t* nonce,
                                  int32_t nonceLength, uint32_t counterLow, uint32_t counterHigh,
                                  int variant, bool noPadding) {
  ready_ = false;
  int rc = chacha_.SetKey(key, keyLength, nonce, nonceLength, counterLow, counterHigh, variant);
  if (rc) return rc;
  uint8_t block[64] = {};
  // Encrypting zeros yields the raw keystream. Taking all 64 bytes leaves the cipher at a block
  // boundary for the data.
  if ((rc = chacha_.Crypt(block, 64, block))) return rc;
  poly_.SetKey(block);
  Wipe(block, sizeof block);
  aadLength_ = dataLength_ = 0;
  aadDone_ = false;
  noPadding_ = noPadding;
  ready_ = true;
  return 0;
}

int ChaCha20Poly1305Context::AddAAD(const uint8_t* aad, size_t length) {
  if (!ready_ || aadDone_) return kCipherWrongPhase;
  aadLength_ = length;
  if (length) poly_.Update(aad, length);
  if (!noPadding_) PadTo16(poly_, length);
  aadDone_ = true;
  return 0;
}

int ChaCha20Poly1305Context::Crypt(const uint8_t* in, size_t length, uint8_t* out,
                                   bool encrypting) {
  if (!ready_) return kCipherWrongPhase;
  // Closes the associated data as empty, so a later AddAAD is refused.
  if (!aadDone_) AddAAD(nullptr, 0);
  if (length == 0) return 0;
  // Decrypting, the MAC takes the ciphertext before the output may overwrite it.
  if (!encrypting) poly_.Update(in, length);
  if (int rc = chacha_.Crypt(in, length, out)) return rc;
  if (encrypting) poly_.Update(out, length);
  dataLength_ += length;
  return 0;
}

int ChaCha20Poly1305Context::Finish(uint8_t* tag, int32_t& tagLength, bool encrypting) {
  if (!ready_) return kCipherWrongPhase;
  if (!aadDone_) AddAAD(nullptr, 0);
  // The no-padding form leaves out the two length words as well as the zero fill.
  if (!noPadding_) {
    PadTo16(poly_, dataLength_);
    uint8_t lengths[16];
    Store64LE(lengths, aadLength_);
    Store64LE(lengths + 8, dataLength_);
    poly_.Update(lengths, 16);
  }
  uint8_t t[16];
  poly_.Finish(t);
  // Cleared before the tag is looked at, so a failed comparison also ends the message.
  ready_ = false;
  if (encrypting) {
    std::memcpy(tag, t, 16);
    tagLength = 16;
    Wipe(t, sizeof t);
    return 0;
  }
  if (!tag || tagLength <= 0) return kCipherWrongPhase;
  if (tagLength != 16) return kCipherTagMismatch;
  uint8_t diff = 0;
  // Differences are gathered over all 16 bytes with no early exit, so the time does not show where
  // the first mismatch lies. Crypt has already written the plaintext by now; it counts as
  // authentic only once this returns 0.
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(t[i] ^ tag[i]);
  Wipe(t, sizeof t);
  return diff ? kCipherTagMismatch : 0;
}

}  // namespace tavrel
