// Point decoding of both curves on arbitrary bytes: a decoded point encodes back to the same
// bytes (only canonical encodings decode), and a failed decoding writes nowhere it should not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pubkey/edwards/point25519.h"
#include "pubkey/edwards/point448.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t length = static_cast<int32_t>(size > 100 ? 100 : size);
  tavrel::Point25519Extended p;
  if (tavrel::Point25519::DecodeNegated(p, data, length)) {
    if (length != 32) std::abort();
    uint8_t back[32];
    tavrel::Point25519::EncodeExtended(back, 32, p);
    // The decoder negates: the encoding comes back with its sign flipped, or as it is for x = 0.
    if (std::memcmp(back, data, 32) != 0) {
      back[31] ^= 0x80;
      if (std::memcmp(back, data, 32) != 0) std::abort();
    }
  }
  tavrel::Point448Extended q;
  if (tavrel::Point448::Decode(q, data, length)) {
    uint8_t back[57];
    if (tavrel::Point448::Encode(back, 57, q) != 0 || std::memcmp(back, data, 57) != 0) {
      std::abort();
    }
  }
  return 0;
}
