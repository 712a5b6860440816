// Deterministic ECDSA nonces (RFC 6979, section 3.2): an HMAC_DRBG keyed by the private key
// and the hash, drawn until a candidate lies in [1, n - 1].
#pragma once

#include <cstdint>

#include "crypto/hash/hmac_object.h"
#include "pubkey/ec/fixed_big_integer.h"

namespace tavrel {

// The HMAC hash of a hash length: SHA-1, SHA-224, SHA-256, SHA-384 or SHA-512 for 20, 28, 32,
// 48 or 64 bytes, SHA-256 for any other length.
uint32_t NonceHashForLength(int32_t hashLength);

class ECDSANonce {
 public:
  ~ECDSANonce();
  // d and the reduced hash value e (both below n); n's bit length sets qlen.
  int Start(uint32_t hashId, const FixedBigInteger& d, const FixedBigInteger& e,
            const FixedBigInteger& n);
  // The next k in [1, n - 1], with n's word count.
  int Next(FixedBigInteger& k);

 private:
  int Mac(const uint8_t* suffix, int32_t suffixLength, const ByteString* extra, uint8_t* out);
  int Rekey(uint8_t separator);

  HMACObject hmac_;
  uint32_t hashId_ = 0;
  int32_t hashLength_ = 0;
  uint8_t key_[64] = {};
  uint8_t v_[64] = {};
  ByteString seed_;  // int2octets(d) || bits2octets(h)
  const FixedBigInteger* n_ = nullptr;
  int32_t started_ = 0;
};

}  // namespace tavrel
