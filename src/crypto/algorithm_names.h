// Algorithm names as callers write them in settings and key files, turned into the crypto
// provider's algorithm ids: hashes 23 to 40, HMACs 45 to 51, ciphers 0 to 17. When the name
// cannot be copied for comparison, the functions answer 200 (out of memory) instead of an id.
#pragma once

#include <cstdint>

namespace tavrel {

// "SHA-256", "sha256", "SHA3-256", "MD160", ... in any case: 23 to 40, or -1.
int32_t HashIdFromName(const char* name);

// A name holding "HMAC" and, after its first character, one of SHA1, SHA224, SHA256, SHA384,
// SHA512, MD5 or RIPEMD ("HMAC-SHA256", "hmac_sha256", "HMACSHA256"): 45 to 51, or -1.
int32_t ParseHMACName(const char* name);

// "aes", " AES ", "tripledes", "chacha20-poly1305", ...: 0 to 17, or 2001.
int32_t CipherIdFromName(const char* name);

// True for the hashes a signature may name: SHA1, SHA256, SHA384, SHA512, RAW (any case), and
// for a null or empty name.
bool IsSignatureHashName(const char* name);

// The lower-case name of a cipher id 0 to 17; "" for any other id.
const char* CipherName(int32_t cipherId);

}  // namespace tavrel
