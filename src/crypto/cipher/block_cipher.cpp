#include "crypto/cipher/block_cipher.h"

namespace tavrel {

int BlockCipher::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    int rc = EncryptBlock(in + i * b, out + i * b);
    if (rc) return rc;
  }
  return 0;
}

int BlockCipher::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    int rc = DecryptBlock(in + i * b, out + i * b);
    if (rc) return rc;
  }
  return 0;
}

int BlockCipher::EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count) {
  const size_t b = static_cast<size_t>(BlockBytes());
  for (size_t i = 0; i < count; ++i) {
    uint8_t* o = out + i * b;
    for (size_t j = 0; j < b; ++j) o[j] = static_cast<uint8_t>(in[i * b + j] ^ iv[j]);
    int rc = EncryptBlock(o, o);
    if (rc) return rc;
    for (size_t j = 0; j < b; ++j) iv[j] = o[j];
  }
  return 0;
}

}  // namespace tavrel
