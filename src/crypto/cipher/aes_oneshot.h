// One-call AES routines on a caller's buffer: CFB with full 128-bit feedback, and ECB with
// PKCS#7 padding. The key is keyBits / 8 bytes; key bits other than 128, 192 or 256 are refused
// with 2005 where the routine has a result and do nothing where it has none.
#pragma once

#include <cstdint>

namespace tavrel {

// In place over length bytes with the 16-byte iv (a length of 0 or less does nothing).
void AESEncryptCFB(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyBits,
                   const uint8_t* iv);
void AESDecryptCFB(uint8_t* data, int32_t length, const uint8_t* key, int32_t keyBits,
                   const uint8_t* iv);

// Pads with 1 to 16 bytes and encrypts in place; length grows by the padding. The buffer must
// hold length rounded up to the next multiple of 16 (plus 16 when it already is one).
int AESEncryptECBPadded(uint8_t* data, int32_t& length, const uint8_t* key, int32_t keyBits);
// Decrypts in place and drops the padding. A length that is not a positive multiple of 16
// (2003) or a last byte outside 1 to 16 (2004) is refused with the data and length unchanged.
int AESDecryptECBPadded(uint8_t* data, int32_t& length, const uint8_t* key, int32_t keyBits);

}  // namespace tavrel
