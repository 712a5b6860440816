// Decoding of SEC 1 point encodings (section 2.3.3) on a table curve.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class ECCurve;

// 0x00 the point at infinity (x and y emptied), 0x02/0x03 x with the y bit, 0x04 x y, and the
// hybrid 0x06/0x07 x y. accepted is false for anything else, a wrong length or, compressed, an
// x with no root; x and y are then unchanged. The point is not tested against the curve.
int DecodeECPoint(const uint8_t* bytes, int32_t length, const ECCurve& curve, bool& accepted,
                  ByteString& x, ByteString& y);

}  // namespace tavrel
