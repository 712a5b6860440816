// Every decoder of the encoder object, memory to memory, on arbitrary text: the first byte
// chooses the format and the strictness, the rest is the encoded data.
#include <cstddef>
#include <cstdint>

#include "core/codec/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t kFormats[] = {0, 1, 2, 3, 4, 5, 8, 13, 14, 16};
  if (size < 1 || size > (1u << 20)) return 0;
  tavrel::Encoder encoder;
  encoder.Format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
  encoder.StrictUUDecode = (data[0] >> 4) & 1;
  encoder.RequireBase64Chars = (data[0] >> 5) & 1;
  encoder.UseExtendedHexBase32 = (data[0] >> 6) & 1;
  encoder.EncodedData.Assign(data + 1, static_cast<int32_t>(size - 1));
  encoder.Run(tavrel::kEncoderDecode);
  return 0;
}
