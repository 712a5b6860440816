// X25519 and X448 with an arbitrary u: the base-point shortcut and the ladder agree, a result
// is written whole, and an all-zero result is reported as such.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

namespace {

void Check(int rc, const uint8_t* out, int n) {
  uint8_t any = 0;
  for (int i = 0; i < n; ++i) any |= out[i];
  if (rc != (any ? 0 : tavrel::kEdwardsZeroSecret)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool wide = data[0] & 1;
  ++data;
  --size;
  const size_t n = wide ? 56 : 32;
  if (size < 2 * n) return 0;
  const uint8_t* scalar = data;
  const uint8_t* u = data + n;
  uint8_t out[56], base[56], viaLadder[56];
  if (wide) {
    Check(tavrel::X448(scalar, 56, u, 56, out, 56), out, 56);
    uint8_t five[56] = {5};
    if (tavrel::X448(scalar, 56, five, 56, base, 56) != 0) std::abort();
    tavrel::X448::Ladder(scalar, five, viaLadder);
    if (std::memcmp(base, viaLadder, 56) != 0) std::abort();
  } else {
    Check(tavrel::X25519(scalar, 32, u, 32, out, 32), out, 32);
    uint8_t nine[32] = {9};
    if (tavrel::X25519(scalar, 32, nine, 32, base, 32) != 0) std::abort();
    tavrel::X25519::Ladder(scalar, nine, viaLadder);
    if (std::memcmp(base, viaLadder, 32) != 0) std::abort();
  }
  return 0;
}
