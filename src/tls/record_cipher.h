// The keyed cipher of one record direction: a stream (RC4), a block cipher in CBC mode whose
// chaining value runs on from record to record, or an AEAD (AES-GCM, AES-CCM,
// ChaCha20-Poly1305) whose nonce the caller builds per record. Copies carry the running state.
#pragma once

#include <cstdint>

#include "crypto/cipher/aes.h"
#include "crypto/cipher/chacha20_poly1305.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/gcm.h"
#include "crypto/cipher/rc4.h"

namespace tavrel {

enum class RecordCipherKind { kNone, kRC4, kCBC, kGCM, kCCM, kChaChaPoly };

// The cipher kind of a suite's cipher name ("RC4", "AES", "3DES", "DES", "AES-GCM",
// "AES-CCM", "CHACHA20-POLY1305"), kNone for any other.
RecordCipherKind CipherKindOfName(const char* cipherName);
// The block size of a cipher name: 16 for AES, 8 for DES and 3DES, 0 for the rest.
int32_t CipherBlockSize(const char* cipherName);

class RecordCipher {
 public:
  static constexpr int32_t kTagLength = 16;

  RecordCipher() = default;
  ~RecordCipher();
  RecordCipher(const RecordCipher&) = default;
  RecordCipher& operator=(const RecordCipher&) = default;

  // Keys the cipher of the name with key and, for CBC, the first chaining value iv.
  int Init(const char* cipherName, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
           int32_t ivLength);
  void Clear();

  RecordCipherKind Kind() const { return kind_; }
  int32_t BlockSize() const { return blockSize_; }
  bool IsKeyed() const { return kind_ != RecordCipherKind::kNone; }

  // RC4 in place; each direction has its own key stream.
  void Stream(uint8_t* data, int32_t length, bool encrypting);
  // CBC over whole blocks in place.
  int EncryptCBC(uint8_t* data, int32_t length);
  int DecryptCBC(uint8_t* data, int32_t length);
  // AEAD with a 12-byte nonce: out receives length bytes; the tag is 16 bytes. Open returns
  // 2010 and zeroes out when the tag does not verify.
  int Seal(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength, const uint8_t* in,
           int32_t length, uint8_t* out, uint8_t* tag);
  int Open(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength, const uint8_t* in,
           int32_t length, const uint8_t* tag, uint8_t* out);

 private:
  BlockCipher* Block(bool encrypting);
  int CCMCrypt(const uint8_t* nonce, const uint8_t* aad, int32_t aadLength, const uint8_t* in,
               int32_t length, uint8_t* out, uint8_t* tag, bool encrypting);

  RecordCipherKind kind_ = RecordCipherKind::kNone;
  int32_t blockSize_ = 0;
  int cipherFamily_ = 0;  // 1 AES, 2 3DES, 3 DES
  AESContext aesEnc_, aesDec_;
  TripleDESContext des3Enc_, des3Dec_;
  DESContext desEnc_, desDec_;
  RC4Context rc4Enc_, rc4Dec_;
  GCMContext gcm_;
  uint8_t chachaKey_[32] = {};
  uint8_t chain_[16] = {};
};

}  // namespace tavrel
