// X25519 (RFC 7748): the key-agreement function over raw byte strings, and the public
// keys of raw private keys. The base point takes the fixed-base Edwards multiplication; any
// other u runs the Montgomery ladder. Both run in constant time with respect to the scalar.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Writes X25519(scalar, u) into output. 0x90001 unless all three lengths are 32 (nothing is
// written); 0x90002 when the result is all zero (it is still written); else 0.
int X25519(const uint8_t* scalar, int32_t scalarLength, const uint8_t* u, int32_t uLength,
           uint8_t* output, int32_t outputLength);

struct X25519 {
  // The ladder on any u (bit 255 ignored, values from p up taken as they are). Builds with a
  // 128-bit integer run it on 51-bit limbs; LadderPortable is the same ladder on Field25519.
  static int Ladder(const uint8_t scalar[32], const uint8_t u[32], uint8_t output[32]);
  static int LadderPortable(const uint8_t scalar[32], const uint8_t u[32], uint8_t output[32]);
  // 1401 unless the private key is 32 bytes; else the public key into `publicKey` (32 bytes)
  // and the code of X25519(private, 9).
  static int PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey);
};

#if defined(__SIZEOF_INT128__)
// The ladder on 51-bit limbs for an already clamped scalar.
void X25519LadderWide(const uint8_t k[32], const uint8_t u[32], uint8_t output[32]);
#endif

}  // namespace tavrel
