// Constant-time loading, comparison and output of secret EC numbers.
#include "pubkey/ec/ec_secret_scalar.h"

#include <cstring>

#include "pubkey/constant_time.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

// Loads, shifts, compares and writes secret integers with loops that run over public widths; the
// one branch on a value is the declassified verdict on oversized input. The comparisons return
// masks of all ones or zero, which a caller can combine before turning the result into a branch
// with PublicVerdict. Loading clears the words up to capacity, and the writer relies on that
// because it indexes by width, not by count.
int LoadSecretScalar(const uint8_t* bytes, int32_t length, int32_t maxBytes, int32_t words,
                     FixedBigInteger& out) {
  if (words < 1 || words > FixedBigInteger::kCapacity || maxBytes > 4 * words)
    return kResultECInvalidCurve;
  std::memset(out.words, 0, sizeof(out.words));
  // Non-zero bytes beyond maxBytes are gathered instead of refused at once, so the time does not
  // tell where they are.
  uint32_t excess = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t position = length - 1 - i;  // from the least significant byte
    if (position < maxBytes)
      out.words[position / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (position % 4));
    else
      excess |= bytes[i];
  }
  out.count = words;
  if (PublicVerdict(excess)) {
    std::memset(out.words, 0, sizeof(out.words));
    return kResultECInvalidCurve;
  }
  return 0;
}

void SecretShiftRight(FixedBigInteger& x, int32_t words, int32_t bits) {
  if (bits <= 0) return;
  const int32_t wordShift = bits / 32, bitShift = bits % 32;
  // Going upwards makes the in-place shift work: each step reads words at i or above, which are
  // not yet overwritten.
  for (int32_t i = 0; i < words; ++i) {
    const int32_t from = i + wordShift;
    uint32_t w = from < words ? x.words[from] >> bitShift : 0;
    // A 32-bit shift of a 32-bit word is undefined, hence the test of bitShift.
    if (bitShift && from + 1 < words) w |= x.words[from + 1] << (32 - bitShift);
    x.words[i] = w;
  }
}

uint32_t SecretLessMask(const FixedBigInteger& a, const FixedBigInteger& b, int32_t words) {
  // The borrow of a - b.
  uint64_t borrow = 0;
  for (int32_t i = 0; i < words; ++i) {
    // When a's word is too small the difference wraps and bit 32 is set: 0 - 1 gives 2^64 - 1, so
    // borrow becomes 1.
    const uint64_t d = static_cast<uint64_t>(a.words[i]) - b.words[i] - borrow;
    borrow = (d >> 32) & 1;
  }
  return ct::MaskFromBit(static_cast<uint32_t>(borrow));
}

uint32_t SecretZeroMask(const FixedBigInteger& x, int32_t words) {
  uint32_t any = 0;
  for (int32_t i = 0; i < words; ++i) any |= x.words[i];
  // (any | -any) has its top bit set exactly when any is non-zero.
  return ct::MaskFromBit(static_cast<uint32_t>(1 - ((any | (0u - any)) >> 31)));
}

int SecretToFixedBytes(const FixedBigInteger& x, int32_t width, ByteString& out) {
  if (width < 0 || width > FixedBigInteger::kMaxBytes) return kResultECTooWide;
  if (int e = out.SetLength(width)) return e;
  uint8_t* p = out.Bytes();
  for (int32_t i = 0; i < width; ++i)
    p[width - 1 - i] = static_cast<uint8_t>(x.words[i / 4] >> (8 * (i % 4)));
  return 0;
}

}  // namespace tavrel
