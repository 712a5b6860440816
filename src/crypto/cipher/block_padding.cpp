#include "crypto/cipher/block_padding.h"

#include <random>

#include "crypto/cipher/cipher_result.h"

namespace tavrel {

namespace {

// All ones when a < b, else zero, without a branch on the values.
inline uint32_t MaskLess(uint32_t a, uint32_t b) { return 0u - ((a - b) >> 31); }
inline uint32_t MaskNonZero(uint32_t a) { return 0u - ((a | (0u - a)) >> 31); }

// The low byte of each value of a process-wide generator: ISO 10126 filler, which carries no
// secret and needs no cryptographic quality.
uint8_t FillerByte() {
  static std::minstd_rand generator(std::random_device{}());
  return static_cast<uint8_t>(generator());
}

int RemovePKCS7(const uint8_t* data, int32_t& length, int32_t blockBytes) {
  const uint32_t len = static_cast<uint32_t>(length);
  const uint32_t bound = blockBytes > 0 && blockBytes < 256 ? static_cast<uint32_t>(blockBytes) : 255;
  const uint32_t n = data[len - 1];
  uint32_t bad = ~MaskNonZero(n) | ~MaskLess(n, bound + 1) | ~MaskLess(n, len + 1);
  // Every byte of the last `bound` (or fewer) is looked at, whatever n is.
  const uint32_t scan = len < bound ? len : bound;
  for (uint32_t i = 0; i < scan; ++i) {
    uint32_t inPad = MaskLess(i, n);
    bad |= inPad & MaskNonZero(static_cast<uint32_t>(data[len - 1 - i]) ^ n);
  }
  if (bad) return kCipherBadPadding;
  length -= static_cast<int32_t>(n);
  return 0;
}

}  // namespace

int CheckPaddingCode(int padding) {
  return padding >= kPaddingNone && padding <= kPaddingISO10126 ? 0 : kCipherBadPadding;
}

void AddBlockPadding(uint8_t* area, int32_t n, int padding) {
  if (n < 1 || CheckPaddingCode(padding) || padding == kPaddingNone) return;
  for (int32_t i = 0; i < n - 1; ++i) {
    area[i] = padding == kPaddingPKCS7 ? static_cast<uint8_t>(n)
              : padding == kPaddingISO10126 ? FillerByte()
                                            : 0;
  }
  area[n - 1] = padding == kPaddingZeros ? 0 : static_cast<uint8_t>(n);
}

int RemoveBlockPadding(const uint8_t* data, int32_t& length, int padding, int32_t blockBytes) {
  if (CheckPaddingCode(padding)) return kCipherBadPadding;
  // PKCS#7 always leaves at least one pad byte, so nothing at all is a bad pad too.
  if (padding == kPaddingPKCS7) return length < 1 ? kCipherBadPadding : RemovePKCS7(data, length, blockBytes);
  if (length < 1 || padding == kPaddingNone) return 0;
  int32_t n = 0;
  if (padding == kPaddingZeros) {
    while (n < length && data[length - 1 - n] == 0) ++n;
  } else {
    n = static_cast<int8_t>(data[length - 1]);
    if (n < 0 || n > length) return kCipherBadPadding;
  }
  length -= n;
  return 0;
}

}  // namespace tavrel
