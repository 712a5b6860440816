// bcrypt_pbkdf: the key derivation "bcrypt" of password-protected OpenSSH private keys. The
// output is fixed at 48 bytes, a 32-byte AES-256 key and a 16-byte IV.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/cipher/blowfish.h"

namespace tavrel {

// Another name than "bcrypt" (any case) returns 0 and leaves key and iv untouched. Otherwise 9999
// in FIPS mode, kResultBadIterationCount (606) for rounds below 1, a hash selection code or 200;
// key and iv are written only on success. The password is a zero-terminated text.
int BcryptPBKDF(const char* password, const char* kdfName, const uint8_t* salt, int32_t saltLength,
                int32_t rounds, ByteString& key, ByteString& iv);

// The 32-byte bcrypt hash of bcrypt_pbkdf into out (200 when out cannot grow), computed on
// context from its initial state.
int BcryptHash(BlowfishContext& context, const uint8_t* passwordHash, int32_t passwordHashLength,
               const uint8_t* saltHash, int32_t saltHashLength, ByteString& out);

}  // namespace tavrel
