// The DER form of an ECDSA or DSA signature: SEQUENCE { INTEGER r, INTEGER s }.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// True and r and s (their INTEGER contents as they stand) when the bytes hold the SEQUENCE;
// the SEQUENCE length may take the long form with up to 4 length bytes.
bool ParseDERSignature(const uint8_t* bytes, int32_t length, ByteString& r, ByteString& s);
// True when the bytes have the DER shape (a one-byte long-form length at most).
bool IsDERSignature(const uint8_t* bytes, int32_t length);
// The SEQUENCE of the two minimal INTEGERs of the unsigned big-endian r and s.
int BuildDERSignature(const uint8_t* r, int32_t rLength, const uint8_t* s, int32_t sLength,
                      ByteString& out);

}  // namespace tavrel
