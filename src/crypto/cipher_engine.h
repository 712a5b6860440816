// The interface through which the crypto provider drives a symmetric cipher, whether the
// library's own SymmetricCipher or the system's CNG does the work. Engines live on the process
// heap: create them with `new (std::nothrow)`, release them with `delete`.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/heap_new.h"

namespace tavrel {

class CipherEngine : public ProcessHeapObject {
 public:
  virtual ~CipherEngine() = default;
  // Prepares one direction (decrypt 0 encrypts). Mode or padding of 0 or less: the default. The
  // IV may be null or empty; options is a "Name=value,..." text or null.
  virtual int Init(int32_t algorithm, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                   int32_t ivLength, int32_t decrypt, int32_t mode, int32_t padding,
                   const char* options) = 0;
  // Processes length bytes at data + offset and appends the result to out. length is written
  // back as the number of bytes consumed; final finishes the message (padding, tags).
  virtual int Encrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                      int32_t final) = 0;
  virtual int Decrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                      int32_t final) = 0;
  virtual int32_t GetBlockBits() const = 0;
  // Starts an authenticated message: nonce, tag length in bytes, associated data.
  virtual int StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength,
                        const uint8_t* aad, int32_t aadLength, int32_t noPadding) = 0;
  // The final encrypting call appends the tag; the final decrypting call takes the tag from the
  // end of its input.
  virtual int EncryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                          int32_t final) = 0;
  virtual int DecryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                          int32_t final) = 0;
};

}  // namespace tavrel
