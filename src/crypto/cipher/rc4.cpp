/*
 * Shuffles a 256-byte permutation under the key, then XORs data with bytes drawn from it as it
 * goes on changing, so Crypt both encrypts and decrypts.
 */
#include "crypto/cipher/rc4.h"

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {

RC4Context::~RC4Context() { cipher_bytes::Wipe(s_, sizeof s_); }

int RC4Context::SetKey(const uint8_t* key, int32_t length) {
  if (length < 1 || length > 256) return kCipherBadKeySize;
  for (int n = 0; n < 256; ++n) s_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (int n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + s_[n] + key[n % length]);
    uint8_t t = s_[n];
    s_[n] = s_[j];
    s_[j] = t;
  }
  i_ = j_ = 0;
  return 0;
}

void RC4Context::Crypt(const uint8_t* in, size_t length, uint8_t* out) {
  uint8_t i = i_, j = j_;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    uint8_t a = s_[i];
    j = static_cast<uint8_t>(j + a);
    uint8_t b = s_[j];
    s_[i] = b;
    s_[j] = a;
    // The index wraps modulo 256: a = 200 and b = 100 pick s_[44]. in[n] is read before out[n] is
    // written, so both may be the same buffer.
    out[n] = in[n] ^ s_[static_cast<uint8_t>(a + b)];
  }
  i_ = i;
  j_ = j;
}

}  // namespace tavrel
