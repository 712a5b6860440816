/*
 * Puts each AES block through a CryptoProvider that lives for one call, and builds a counter
 * keystream and CBC decryption on top. The provider is set to ECB and keeps nothing between
 * blocks, so the XOR and chaining are done here, and the counter or chaining value held in the
 * object is what links one call to the next. The key must be set before the first call.
 */
#include "crypto/cipher/aes_provider_blocks.h"

#include <cstring>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"

namespace tavrel {
namespace {

constexpr int32_t kAES = 0;
constexpr int32_t kLibraryDefault = 2;

// One raw AES block through a provider of its own (ECB, no padding, so a non-final call hands
// the block back at once). out receives 16 bytes only on success.
int CryptBlock(const WipingString& key, const uint8_t* iv, int32_t ivLength, bool decrypt,
               const uint8_t* in, uint8_t* out) {
  CryptoProvider provider;
  int rc = provider.SelectCipher(kAES, key.Bytes(), key.Length(), iv, ivLength, decrypt ? 1 : 0,
                                 kModeECB, kPaddingNone, kLibraryDefault, "");
  if (rc) return rc;
  WipingString work;
  int32_t length = 16;
  rc = decrypt ? provider.Cipher()->Decrypt(in, 0, length, work, 0)
               : provider.Cipher()->Encrypt(in, 0, length, work, 0);
  if (rc) return rc;
  // Checked before the copy, so a result of another size leaves out untouched.
  if (work.Length() != 16) return kCipherNotWholeBlocks;
  std::memcpy(out, work.Bytes(), 16);
  return 0;
}

}  // namespace

AESCounterKeystream::~AESCounterKeystream() {
  cipher_bytes::Wipe(counter, sizeof counter);
}

int AESCounterKeystream::NextBlock(uint8_t* out) {
  uint8_t block[16];
  if (int rc = CryptBlock(key, iv, 16, false, counter, block)) return rc;
  std::memcpy(out, block, 16);
  cipher_bytes::Wipe(block, sizeof block);
  IncrementCounter();
  return 0;
}

void AESCounterKeystream::IncrementCounter() {
  // Byte 0 is the lowest, and the carry stops at the first byte that doesn't wrap: FF FF 00
  // becomes 00 00 01. All FF wraps to zero.
  for (int i = 0; i < 16; ++i) {
    if (++counter[i] != 0) break;
  }
}

// Each call starts on a new block: 20 bytes use two and drop 12 bytes of the second, so two calls
// of 10 give a different result from one of 20.
int AESCounterKeystream::Apply(uint8_t* buffer, int32_t offset, int32_t length) {
  uint8_t stream[16];
  int rc = 0;
  while (length > 0) {
    std::memset(stream, 0, sizeof stream);
    if ((rc = NextBlock(stream))) break;
    const int32_t n = length < 16 ? length : 16;
    for (int32_t i = 0; i < n; ++i) buffer[offset + i] ^= stream[i];
    offset += n;
    length -= n;
  }
  cipher_bytes::Wipe(stream, sizeof stream);
  return rc;
}

int AESCBCDecryptor::ChainBlock(uint8_t* block) {
  uint8_t plain[16];
  if (int rc = CryptBlock(key, nullptr, 0, true, block, plain)) return rc;
  // A chaining value shorter than 16 bytes counts as zeros beyond its end.
  uint8_t chain[16] = {};
  std::memcpy(chain, chainingValue.Bytes(),
              static_cast<size_t>(chainingValue.Length() < 16 ? chainingValue.Length() : 16));
  // The old value is already in chain, and block still holds the ciphertext, which the XOR below
  // overwrites.
  int rc = chainingValue.Assign(block, 16);
  if (!rc) {
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(plain[i] ^ chain[i]);
  }
  cipher_bytes::Wipe(plain, sizeof plain);
  return rc;
}

int AESCBCDecryptor::DecryptChainedBlock(uint8_t* block) {
  if (int rc = ChainBlock(block)) return rc;
  // A last byte of 5 gives 11; 0xF0 reads as -16 and gives 32.
  return 16 - static_cast<int8_t>(block[15]);
}

int AESCBCDecryptor::DecryptBlocks(const uint8_t* input, int32_t length, uint8_t* output,
                                   int32_t& written) {
  written = 0;
  uint8_t block[16];
  int rc = 0;
  for (int32_t at = 0; at + 16 <= length; at += 16) {
    // Working on a copy lets input and output be the same buffer.
    std::memcpy(block, input + at, 16);
    if ((rc = ChainBlock(block))) break;
    std::memcpy(output + at, block, 16);
    written = at + 16;
  }
  cipher_bytes::Wipe(block, sizeof block);
  return rc;
}

int AESCBCDecryptor::DecryptToString(const uint8_t* input, int32_t length, ByteString& output) {
  output.Clear();
  uint8_t block[16] = {};
  int rc = 0;
  for (int32_t at = 0; at < length && !rc; at += 16) {
    const int32_t n = length - at < 16 ? length - at : 16;
    std::memcpy(block, input + at, static_cast<size_t>(n));
    if ((rc = ChainBlock(block))) break;
    // Only the last block is taken to hold padding: 32 bytes ending in 4 append 16, then 12.
    if (at + n < length) {
      rc = output.Append(block, 16);
    } else {
      const int32_t pad = block[15];
      rc = (pad < 1 || pad > 16) ? kCipherBadPadding : output.Append(block, 16 - pad);
    }
  }
  cipher_bytes::Wipe(block, sizeof block);
  // Earlier blocks were appended before the padding was seen.
  if (rc) output.Clear();
  return rc;
}

}  // namespace tavrel
