// Password-based key derivation of encrypted key files (PBKDF2 or the iterated-hash derivation
// of PEM-encrypted keys), and a cached PBKDF2 key set.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/crypto_provider.h"

namespace tavrel {

// An algorithm name that names no supported PRF or hash.
constexpr int kResultUnknownKDF = 3001;

class PBEContext {
 public:
  // A name holding "hmac" (any case): PBKDF2 with the HMAC it names (sha1, sha224, sha256,
  // sha384, sha512, md5, ripemd). "MD5", "SHA1" or "MD2": D_i = H^iterations(D_(i-1) || password
  // || salt) (orderFlag 0) or H^iterations(password || D_(i-1) || salt) (orderFlag 1), refused in
  // FIPS mode. The result is also kept in lastError.
  int DeriveKey(int32_t iterations, const char* algorithm, const char* password,
                const uint8_t* salt, int32_t saltLength, int32_t keyLength, int32_t orderFlag,
                ByteString& out);

  TextString hashName{"MD5"};
  int32_t lastError = 0;
  CryptoProvider provider;
};

class PBKDF2KeyCache {
 public:
  // Derives 2 * keyLength + 2 bytes with PBKDF2-HMAC-SHA1 (1,000 iterations) unless the password,
  // salt and key length are the ones cached.
  int Derive(const char* password, const uint8_t* salt, int32_t saltLength, int32_t keyLength);
  // The same with a fresh salt of saltLength bytes from the random source.
  int DeriveWithNewSalt(const char* password, int32_t saltLength, int32_t keyLength);

  ByteString firstKey;
  ByteString secondKey;
  uint8_t verifier[2] = {};
  int32_t keyLength = 0;
  ByteString salt;
  ByteString password;
};

}  // namespace tavrel
