// PBKDF2 (RFC 8018) with an HMAC, the library's own or, in FIPS mode, CNG's.
#pragma once

#include <cstdint>

#include "crypto/hash/hmac_object.h"

namespace tavrel {

// An iteration count below 1 would leave the key all zeros: it is refused with this code.
constexpr int kResultBadIterationCount = 606;

// Derives keyBits / 8 bytes into out with the HMAC set to hashId. 200 for a key longer than 29
// hash blocks, kResultBadIterationCount for iterations below 1.
int PBKDF2Derive(HMACObject& hmac, int32_t hashId, const void* password, int32_t passwordLength,
                 const void* salt, int32_t saltLength, int32_t iterations, int32_t keyBits,
                 uint8_t* out);

// HMAC ids 45-51. FIPS mode off: the own PBKDF2. FIPS mode on: a salt below 16 bytes gives 9999;
// HMAC-SHA1, -SHA256, -SHA384 and -SHA512 go to CNG, the others give 9998.
int PBKDF2DeriveKey(int32_t hmacId, const void* password, int32_t passwordLength, const void* salt,
                    int32_t saltLength, int32_t iterations, int32_t keyLength, uint8_t* out);

// BCryptDeriveKeyPBKDF2 with the HMAC named "HMACSHA1", "HMACSHA256", "HMACSHA384", "HMACSHA512"
// or "HMACMD5" (any other name: SHA-256). 600 without the CNG functions, else 0 or the status.
int CNGDeriveKeyPBKDF2(const char* hmacName, const void* password, int32_t passwordLength,
                       const void* salt, int32_t saltLength, uint64_t iterations, uint8_t* out,
                       int32_t outLength);

}  // namespace tavrel
