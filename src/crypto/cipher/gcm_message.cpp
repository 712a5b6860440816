// Whole-message AES-GCM on a freshly keyed context.
#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/gcm.h"

namespace tavrel {
namespace {

// A negative length counts as zero, so -1 gives an empty input instead of wrapping to a huge
// size_t.
size_t Size(int32_t length) {
  return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

// The order is fixed: IV, associated data, text, then tag. The first nonzero code ends the call
// and is returned, so tag is only requested after all the text went through.
int GCMContext::EncryptMessage(const uint8_t* iv, int32_t ivLength, const uint8_t* aad,
                               int32_t aadLength, const uint8_t* plaintext, int32_t length,
                               uint8_t* ciphertext, uint8_t* tag, int32_t& tagLength) {
  if (int rc = AddIV(iv, Size(ivLength))) return rc;
  if (int rc = AddAAD(aad, Size(aadLength))) return rc;
  if (int rc = Process(plaintext, Size(length), ciphertext, true)) return rc;
  return Done(tag, tagLength, true);
}

int GCMContext::DecryptMessage(const uint8_t* iv, int32_t ivLength, const uint8_t* aad,
                               int32_t aadLength, const uint8_t* ciphertext, int32_t length,
                               const uint8_t* expectedTag, int32_t tagLength, uint8_t* plaintext) {
  // An empty tag would authenticate any message.
  if (tagLength < 1) return kCipherBadTagLength;
  if (int rc = AddIV(iv, Size(ivLength))) return rc;
  if (int rc = AddAAD(aad, Size(aadLength))) return rc;
  if (int rc = Process(ciphertext, Size(length), plaintext, false)) return rc;
  uint8_t tag[16] = {};
  const int32_t n = tagLength < 16 ? tagLength : 16;
  // The expected tag is const, while Done takes a buffer it can write to, so the check runs on a
  // local copy of at most 16 bytes.
  std::memcpy(tag, expectedTag, static_cast<size_t>(n));
  int32_t checked = n;
  const int rc = Done(tag, checked, false);
  // Process has written plaintext before the tag is checked, so a failing Done clears it. With no
  // text the memset is skipped and plaintext is left alone.
  if (rc && Size(length)) std::memset(plaintext, 0, Size(length));
  return rc;
}

}  // namespace tavrel
