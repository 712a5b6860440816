// X448 (RFC 7748) over raw 56-byte strings. The base point takes the fixed-base Ed448
// multiplication; any other u runs the Montgomery ladder. Both are constant time in the scalar.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Writes X448(scalar, u) into output. 0x90001 unless all three lengths are 56 (nothing is
// written); 0x90002 when the result is all zero (it is still written); else 0.
int X448(const uint8_t* scalar, int32_t scalarLength, const uint8_t* u, int32_t uLength,
         uint8_t* output, int32_t outputLength);

struct X448 {
  // The ladder on any u (values from p up taken as they are).
  static int Ladder(const uint8_t scalar[56], const uint8_t u[56], uint8_t output[56]);
  // 1401 unless the private key is 56 bytes; else the public key into `publicKey` (56 bytes)
  // and the code of X448(private, 5).
  static int PublicFromPrivate(const ByteString& privateKey, ByteString& publicKey);
};

}  // namespace tavrel
