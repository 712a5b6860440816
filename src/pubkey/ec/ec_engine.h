// ECEngine: the library's own EC key engine. It holds one ECKeyParts record and signs and
// verifies hashes with ECDSA on the Weierstrass curves (deterministic nonces, RFC 6979) or
// with EdDSA in its pre-hashed form on Ed25519 and Ed448 keys.
//
// Codes: 1401 no usable curve or key, 1402 no hash, 1403 no public key, 1404 no private key;
// those of the arithmetic and of byte-string copies unchanged. A signature that does not
// verify is no error: the result is 0 and the flag 0.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/random_source.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

constexpr int kResultECNoHash = 1402;
constexpr int kResultECNoPublicKey = 1403;
constexpr int kResultECNoPrivateKey = 1404;

class ECEngine {
 public:
  ECEngine() = default;
  virtual ~ECEngine() = default;
  ECEngine(const ECEngine&) = delete;
  ECEngine& operator=(const ECEngine&) = delete;

  // r || s of the hash, or an EdDSA pre-hash signature on curves 3 and 4.
  virtual int Sign(const uint8_t* hash, int32_t hashLength, ByteString& signature);
  // valid is 1 when the signature (r || s or DER) is valid for the hash.
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, int32_t& valid);
  // Agreement with the peer, then the derivation method's KDF over prepend || Z || append
  // (ec_derivation.h lists the methods; for method 12 prepend is the label and append the
  // 64-byte seed).
  virtual int DeriveKey(ECKeyParts& peer, int32_t method, const uint8_t* prepend,
                        int32_t prependLength, const uint8_t* append, int32_t appendLength,
                        const uint8_t* hmacKey, int32_t hmacKeyLength, ByteString& output);
  // A new key on the engine key's curve unless it already has a public part (1410 when that
  // fails), then copied out with or without the private parts.
  virtual int GenerateKey(bool includePrivate, ECKeyParts& out);
  // 1401 unless the key passes ValidateECKey; then the whole key is copied in.
  virtual int SetKey(const ECKeyParts& source);

  // 1401 unless the key has a valid curve and passes ValidateECKey.
  int CheckKey();
  int ECDSASign(const uint8_t* hash, int32_t hashLength, ByteString& signature);
  int ECDSAVerify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                  int32_t signatureLength, int32_t& valid);
  // The EdDSA variants of the key's curve (3 or 4), as the EdDSA dispatch picks them.
  int EdDSASign(const uint8_t* data, int32_t dataLength, ByteString& signature, int prehash,
                const uint8_t* context, int32_t contextLength);
  // Returns 0; stores 0 through verdict first, then 1 when the signature is valid.
  int EdDSAVerify(const uint8_t* data, int32_t dataLength, const uint8_t* signature,
                  int32_t signatureLength, int32_t* verdict, int prehash, const uint8_t* context,
                  int32_t contextLength);

  const int32_t kind = 3;
  RandomSource random;
  int32_t keySize = 1024;
  ECKeyParts key;
};

// Non-zero when the record is usable: raw-key curves need a raw part of the curve's size (both
// of that size when both are present); the others d or both x and y. Presence and size only.
int ValidateECKey(const ECKeyParts& parts);
int ValidateRawCurveKey(const ECKeyParts& parts);
int ValidateWeierstrassKey(const ECKeyParts& parts);

}  // namespace tavrel
