#include "crypto/cipher/block_padding.h"

#include "crypto/cipher/cipher_result.h"
#include "crypto/random_source.h"

namespace tavrel {

namespace {

// All ones when a < b, else zero, without a branch on the values.
inline uint32_t MaskLess(uint32_t a, uint32_t b) {
  return 0u - ((a - b) >> 31);
}
inline uint32_t MaskNonZero(uint32_t a) {
  return 0u - ((a | (0u - a)) >> 31);
}

int RemovePKCS7(const uint8_t* data, int32_t& length, int32_t blockBytes) {
  const uint32_t len = static_cast<uint32_t>(length);
  const uint32_t bound =
      blockBytes > 0 && blockBytes < 256 ? static_cast<uint32_t>(blockBytes) : 255;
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

int CheckPaddingForBlock(int padding, int32_t blockBytes) {
  if (CheckPaddingCode(padding)) return kCipherBadPadding;
  const bool countByte =
      padding == kPaddingPKCS7 || padding == kPaddingANSIX923 || padding == kPaddingISO10126;
  return countByte && blockBytes > 255 ? kCipherBadPadding : 0;
}

int AddBlockPadding(uint8_t* area, int32_t n, int padding) {
  if (n < 1 || CheckPaddingCode(padding) || padding == kPaddingNone) return 0;
  if (padding == kPaddingISO10126) {
    if (int rc = FillRandom(area, 0, n - 1)) return rc;
  } else {
    const uint8_t filler = padding == kPaddingPKCS7 ? static_cast<uint8_t>(n) : 0;
    for (int32_t i = 0; i < n - 1; ++i) area[i] = filler;
  }
  area[n - 1] = padding == kPaddingZeros ? 0 : static_cast<uint8_t>(n);
  return 0;
}

int RemoveBlockPadding(const uint8_t* data, int32_t& length, int padding, int32_t blockBytes) {
  if (CheckPaddingCode(padding)) return kCipherBadPadding;
  // PKCS#7 always leaves at least one pad byte, so nothing at all is a bad pad too.
  if (padding == kPaddingPKCS7)
    return length < 1 ? kCipherBadPadding : RemovePKCS7(data, length, blockBytes);
  if (length < 1 || padding == kPaddingNone) return 0;
  // Padding lives in the last block only: earlier blocks are the caller's data.
  const int32_t window = blockBytes > 0 && blockBytes < length ? blockBytes : length;
  int32_t n = 0;
  if (padding == kPaddingZeros) {
    while (n < window && data[length - 1 - n] == 0) ++n;
  } else if (blockBytes > 0) {
    n = data[length - 1];
    if (n < 1 || n > window) return kCipherBadPadding;
  } else {
    n = static_cast<int8_t>(data[length - 1]);
    if (n < 0 || n > length) return kCipherBadPadding;
  }
  length -= n;
  return 0;
}

}  // namespace tavrel
