/*
 * Runs AES over a caller's buffer in one call, with a key schedule that lives on the stack, so
 * nothing carries over between calls. Both CFB entry points share one loop that differs only in
 * the byte fed back, while the ECB pair adds or strips padding around AESContext's block calls.
 * Key size and length are checked before any data is touched.
 */
#include "crypto/cipher/aes_oneshot.h"

#include <cstring>

#include "crypto/cipher/aes.h"
#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"

namespace tavrel {
namespace {

bool ValidKeyBits(int32_t keyBits) {
  return keyBits == 128 || keyBits == 192 || keyBits == 256;
}

void CFB(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyBits, const uint8_t* iv,
         bool encrypting) {
  if (!ValidKeyBits(keyBits) || length <= 0) return;
  AESContext aes;
  // CFB runs the forward cipher in both directions, so the encrypting schedule also serves
  // decryption.
  if (aes.SetEncryptKey(key, keyBits / 8)) return;
  uint8_t reg[16], stream[16];
  std::memcpy(reg, iv, 16);
  for (int32_t at = 0; at < length; at += 16) {
    aes.EncryptBlock(reg, stream);
    const int32_t n = length - at < 16 ? length - at : 16;
    for (int32_t i = 0; i < n; ++i) {
      // Saved before the write: the work is in place, and decryption must feed back the ciphertext
      // byte, which is the input.
      const uint8_t in = data[at + i];
      data[at + i] = static_cast<uint8_t>(in ^ stream[i]);
      reg[i] = encrypting ? data[at + i] : in;
    }
  }
  cipher_bytes::Wipe(stream, sizeof stream);
}

}  // namespace

void AESEncryptCFB(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyBits,
                   const uint8_t* iv) {
  CFB(data, length, key, keyBits, iv, true);
}

void AESDecryptCFB(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyBits,
                   const uint8_t* iv) {
  CFB(data, length, key, keyBits, iv, false);
}

int AESEncryptECBPadded(uint8_t* data, int32_t& length, const uint8_t* key, int32_t keyBits) {
  if (!ValidKeyBits(keyBits)) return kCipherBadKeySize;
  if (length < 0) return kCipherNotWholeBlocks;
  AESContext aes;
  if (int rc = aes.SetEncryptKey(key, keyBits / 8)) return rc;
  // A length of 20 gets 12 bytes and becomes 32; a length of 16 gets a whole extra block.
  const int32_t pad = 16 - length % 16;
  std::memset(data + length, pad, static_cast<size_t>(pad));
  length += pad;
  return aes.EncryptBlocks(data, data, static_cast<size_t>(length / 16));
}

int AESDecryptECBPadded(uint8_t* data, int32_t& length, const uint8_t* key, int32_t keyBits) {
  if (!ValidKeyBits(keyBits)) return kCipherBadKeySize;
  if (length <= 0 || length % 16) return kCipherNotWholeBlocks;
  AESContext aes;
  if (int rc = aes.SetKey(key, keyBits / 8, false, kModeECB)) return rc;
  // The padding is checked on a copy of the last block, so a refusal changes nothing.
  uint8_t last[16];
  // ECB blocks are independent, so the last one can be decrypted ahead of the others.
  if (int rc = aes.DecryptBlock(data + length - 16, last)) return rc;
  const int32_t pad = last[15];
  cipher_bytes::Wipe(last, sizeof last);
  if (pad < 1 || pad > 16) return kCipherBadPadding;
  if (int rc = aes.DecryptBlocks(data, data, static_cast<size_t>(length / 16))) return rc;
  length -= pad;
  return 0;
}

}  // namespace tavrel
