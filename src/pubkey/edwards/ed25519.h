// Ed25519, Ed25519ctx and Ed25519ph (RFC 8032 section 5.1). Keys are the 32-byte seed and the
// 32-byte point encoding; signatures are 64 bytes. Signing returns 0 or a code; verification
// returns 1 for a valid signature and 0 for anything else.
//
// Signing always uses the public key that belongs to the seed: a passed public key that differs
// is refused with 0x81000, since signing under a foreign key would leak the secret scalar.
// Verification takes canonical encodings only (y below p, S below L, no negative zero) and
// checks the cofactorless equation [S]B = R + [k]A.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

struct Ed25519 {
  static int PublicFromSeed(const ByteString& seed, ByteString& publicKey);

  static int Sign(const uint8_t* message, int32_t messageLength, const uint8_t* publicKey,
                  int32_t publicLength, const uint8_t* seed, int32_t seedLength,
                  ByteString& signature);
  // context of 1 to 255 bytes, else 0x81005.
  static int SignCtx(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                     int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                     const uint8_t* seed, int32_t seedLength, ByteString& signature);
  // context of 0 to 255 bytes; with `prehashed` the message is the 64-byte SHA-512 digest
  // (else 0x81004), without it the digest is taken here.
  static int SignPh(const uint8_t* message, int32_t messageLength, int prehashed,
                    const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* seed, int32_t seedLength,
                    ByteString& signature);

  static int Verify(const uint8_t* message, int32_t messageLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* signature, int32_t signatureLength);
  static int VerifyCtx(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                       int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                       const uint8_t* signature, int32_t signatureLength);
  static int VerifyPh(const uint8_t* message, int32_t messageLength, int prehashed,
                      const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                      int32_t publicLength, const uint8_t* signature, int32_t signatureLength);
};

}  // namespace tavrel
