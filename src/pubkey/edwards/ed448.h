// Ed448 and Ed448ph (RFC 8032 section 5.2). Keys are 57 bytes (the private key and the point
// encoding); signatures are 114 bytes. Signing returns 0 or a code; verification returns 1 for a
// valid signature and 0 for anything else.
//
// Signing always uses the public key that belongs to the private key: a passed public key that
// differs is refused with 0x81000. Verification takes canonical encodings only and checks the
// doubled equation [2][S]B = [2]R + [2][k]A.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

struct Ed448 {
  static int PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey);

  // context of 0 to 255 bytes, else 0x81005.
  static int Sign(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                  int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                  const uint8_t* privateKey, int32_t privateLength, ByteString& signature);
  // With `prehashed` the message is the 64-byte SHAKE256 digest (else 0x81004); without it the
  // digest is taken here.
  static int SignPh(const uint8_t* message, int32_t messageLength, int prehashed,
                    const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                    int32_t publicLength, const uint8_t* privateKey, int32_t privateLength,
                    ByteString& signature);

  static int Verify(const uint8_t* message, int32_t messageLength, const uint8_t* context,
                    int32_t contextLength, const uint8_t* publicKey, int32_t publicLength,
                    const uint8_t* signature, int32_t signatureLength);
  static int VerifyPh(const uint8_t* message, int32_t messageLength, int prehashed,
                      const uint8_t* context, int32_t contextLength, const uint8_t* publicKey,
                      int32_t publicLength, const uint8_t* signature, int32_t signatureLength);
};

}  // namespace tavrel
