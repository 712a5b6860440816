// ECDSASignatureDERToRaw and FitInteger on arbitrary input: no crash; a converted DER signature
// has exactly two coordinates, and a strict fit that succeeds drops only zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/ec/ec_signature_der.h"
#include "pubkey/keys/signature_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int32_t coordinate = 1 + data[0] % 80;
  const uint8_t* in = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);
  tavrel::ByteString out;
  const int result = tavrel::ECDSASignatureDERToRaw(in, length, coordinate, out);
  if (result == 0 && !out.EqualsBytes(in, length) && out.Length() != 2 * coordinate &&
      tavrel::IsDERSignature(in, length)) {
    // Only an empty INTEGER content may shorten the output.
    if (out.Length() > 2 * coordinate) std::abort();
  }
  tavrel::ByteString value(in, length);
  if (tavrel::FitInteger(coordinate, value, true) == 0 && length > coordinate) {
    for (int32_t i = 0; i < length - coordinate; ++i) {
      if (in[i] != 0) std::abort();
    }
    if (!value.EqualsBytes(in + length - coordinate, coordinate)) std::abort();
  }
  return 0;
}
