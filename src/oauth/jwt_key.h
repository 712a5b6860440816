// The key that signs a JWT: read from a PEM text (store type 7: the private key, and the
// certificate whose thumbprint the x5t header member carries), and the RS256 signature.
// SignJWTMessage is the only place that touches the key engines, so another key source can
// take over by replacing it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

constexpr int32_t kStoreTypePEMKey = 7;
constexpr int kResultJWTKeyRequired = 202;
constexpr int kResultJWTSignature = 815;
extern const char kJWTKeyRequiredText[];  // "The JWT signature operation failed: RSA ..."

struct JWTSigningKey {
  bool hasKey = false;  // some private key was found
  bool isRSA = false;   // ... and it is an RSA key, held in rsa
  RSAKeyParts rsa;
  ByteString certificate;  // DER of the first certificate of the text, or empty
};

// Reads the store. Store type 7 always succeeds: a text without a usable key leaves hasKey or
// isRSA off, which the signature reports. Any other type gives 202 with its text.
int LoadJWTSigningKey(int32_t storeType, const char* store, int32_t length, JWTSigningKey& key,
                      ByteString& errorText);

// Appends the RS256 signature (RSASSA-PKCS1-v1_5 with SHA-256) of the message: 0, or 202 / 815
// with the signature error texts.
int SignJWTMessage(const JWTSigningKey& key, const ByteString& message, ByteString& signature,
                   ByteString& errorText);

// base64url of the certificate's SHA-1 thumbprint; 202 when the key came without a certificate.
int JWTThumbprint(const JWTSigningKey& key, ByteString& out, ByteString& errorText);

}  // namespace tavrel
