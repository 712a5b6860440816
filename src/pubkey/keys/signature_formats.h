// Conversions between raw r || s signatures and their DER form, and the fitting of big-endian
// integers to a fixed width, as the provider's DSA, ECDSA and RSA operations use them.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultBadSignatureInteger = 446;

// An empty value or one of exactly size bytes stays; a shorter one gets zero bytes in front; a
// longer one loses its excess leading bytes. In strict mode every dropped byte must be 0x00 and
// the first kept byte below 0x80, else 446 and the value is unchanged.
int FitInteger(int32_t size, ByteString& value, bool strict);

// SEQUENCE { INTEGER r, INTEGER s } of the two halves of raw, each INTEGER minimal.
int ECDSASignatureRawToDER(const uint8_t* raw, int32_t length, ByteString& out);
// r || s, each fitted strictly to coordinateSize, from a DER signature. Input that is not a
// SEQUENCE of exactly two elements is copied unchanged; an element that is not an INTEGER, or
// an INTEGER that does not fit, gives 446.
int ECDSASignatureDERToRaw(const uint8_t* signature, int32_t length, int32_t coordinateSize,
                           ByteString& out);

}  // namespace tavrel
