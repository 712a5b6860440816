// Scalars modulo L = 2^252 + 27742317777372353535851937790883648493 in 21-bit limbs held in
// 64-bit integers. A limb at or above 2^252 folds down with 2^252 = -(L - 2^252) (mod L), whose
// six signed 21-bit limbs are the constants below; signed carries rounded to nearest keep every
// limb small between the folds. Nothing branches on the values.
#include "pubkey/edwards/point25519.h"

#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {
namespace {

constexpr int64_t kLimb = int64_t{1} << 21;

// The limbs of L (little-endian bytes), for the final comparison.
constexpr uint32_t kOrderWords[8] = {0x5CF5D3ED, 0x5812631A, 0xA2F79CD6, 0x14DEF9DE,
                                     0x00000000, 0x00000000, 0x00000000, 0x10000000};

// Limb i holds bits 21i .. 21i + width - 1 of the little-endian byte string.
int64_t LoadLimb(const uint8_t* bytes, int size, int i, int width) {
  const int bit = 21 * i;
  uint64_t word = 0;
  for (int b = 0; b < 5 && bit / 8 + b < size; ++b) word |= uint64_t{bytes[bit / 8 + b]} << (8 * b);
  return static_cast<int64_t>((word >> (bit % 8)) & ((uint64_t{1} << width) - 1));
}

// Signed carries from limb 0 up into limb `top`, leaving limbs 0..top-1 in [-2^20, 2^20).
void CarryUpTo(int64_t s[24], int top) {
  for (int j = 0; j < top; ++j) {
    const int64_t c = (s[j] + (kLimb >> 1)) >> 21;
    s[j + 1] += c;
    s[j] -= c * kLimb;
  }
}

// Limb i (>= 12) times 2^(21i) folds onto limbs i-12 .. i-7.
void Fold(int64_t s[24], int i) {
  const int64_t v = s[i];
  s[i - 12] += v * 666643;
  s[i - 11] += v * 470296;
  s[i - 10] += v * 654183;
  s[i - 9] -= v * 997805;
  s[i - 8] += v * 136657;
  s[i - 7] -= v * 683901;
  s[i] = 0;
}

// Reduces the value of 24 limbs (each well below 2^51 in magnitude) into 32 canonical bytes.
void ReduceLimbs(uint8_t out[32], int64_t s[24]) {
  for (int i = 23; i >= 12; --i) {
    CarryUpTo(s, i);
    Fold(s, i);
  }
  for (int round = 0; round < 3; ++round) {
    CarryUpTo(s, 12);
    Fold(s, 12);
  }
  // Floor carries: limbs 0..11 in [0, 2^21), limb 12 the signed rest; the value now lies
  // strictly between -L and 2L.
  for (int j = 0; j < 12; ++j) {
    const int64_t c = s[j] >> 21;
    s[j + 1] += c;
    s[j] -= c * kLimb;
  }
  uint32_t w[9] = {};
  uint64_t acc = 0;
  int bits = 0, n = 0;
  for (int j = 0; j < 12; ++j) {
    acc |= static_cast<uint64_t>(s[j]) << bits;
    bits += 21;
    if (bits >= 32) {
      w[n++] = static_cast<uint32_t>(acc);
      acc >>= 32;
      bits -= 32;
    }
  }
  // 252 bits packed: w[0..6] full, the low 28 bits of w[7] in acc.
  const int64_t top = s[12];
  w[7] = static_cast<uint32_t>(acc) | (static_cast<uint32_t>(top) << 28);
  w[8] = static_cast<uint32_t>(top >> 4);

  // Add L when negative, then subtract L when the result is at least L.
  uint32_t mask = 0u - (w[8] >> 31);
  uint64_t carry = 0;
  for (int j = 0; j < 9; ++j) {
    carry += uint64_t{w[j]} + ((j < 8 ? kOrderWords[j] : 0) & mask);
    w[j] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  uint32_t t[9];
  int64_t borrow = 0;
  for (int j = 0; j < 9; ++j) {
    borrow += int64_t{w[j]} - (j < 8 ? kOrderWords[j] : 0);
    t[j] = static_cast<uint32_t>(borrow);
    borrow >>= 32;
  }
  mask = ~static_cast<uint32_t>(borrow);  // borrow 0 (w >= L) or -1
  for (int j = 0; j < 8; ++j) {
    const uint32_t v = w[j] ^ ((w[j] ^ t[j]) & mask);
    out[4 * j] = uint8_t(v);
    out[4 * j + 1] = uint8_t(v >> 8);
    out[4 * j + 2] = uint8_t(v >> 16);
    out[4 * j + 3] = uint8_t(v >> 24);
  }
}

}  // namespace

void Scalar25519::Slide(int8_t r[256], const uint8_t a[32]) {
  for (int i = 0; i < 256; ++i) r[i] = static_cast<int8_t>(1 & (a[i >> 3] >> (i & 7)));
  for (int i = 0; i < 256; ++i) {
    if (!r[i]) continue;
    for (int b = 1; b <= 6 && i + b < 256; ++b) {
      if (!r[i + b]) continue;
      const int shifted = r[i + b] * (1 << b);
      if (r[i] + shifted <= 15) {
        r[i] = static_cast<int8_t>(r[i] + shifted);
        r[i + b] = 0;
      } else if (r[i] - shifted >= -15) {
        r[i] = static_cast<int8_t>(r[i] - shifted);
        for (int k = i + b; k < 256; ++k) {
          if (!r[k]) {
            r[k] = 1;
            break;
          }
          r[k] = 0;
        }
      } else {
        break;
      }
    }
  }
}

int Scalar25519::Reduce(uint8_t* buffer, int32_t length) {
  if (length < 64) return kEdwardsBadLength;
  int64_t s[24];
  for (int i = 0; i < 23; ++i) s[i] = LoadLimb(buffer, 64, i, 21);
  s[23] = LoadLimb(buffer, 64, 23, 29);
  ReduceLimbs(buffer, s);
  return 0;
}

int Scalar25519::MulAdd(uint8_t* out, int32_t sLength, const uint8_t* a, int32_t aLength,
                        const uint8_t* b, int32_t bLength, const uint8_t* c, int32_t cLength) {
  if (sLength < 32 || aLength < 32 || bLength < 32 || cLength < 32) return kEdwardsBadLength;
  int64_t al[12], bl[12], s[24] = {};
  for (int i = 0; i < 12; ++i) {
    const int width = i < 11 ? 21 : 25;
    al[i] = LoadLimb(a, 32, i, width);
    bl[i] = LoadLimb(b, 32, i, width);
    s[i] = LoadLimb(c, 32, i, width);
  }
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) s[i + j] += al[i] * bl[j];
  }
  ReduceLimbs(out, s);
  return 0;
}

int Scalar25519::IsCanonical(const uint8_t s[32]) {
  for (int j = 7; j >= 0; --j) {
    const uint32_t w = uint32_t{s[4 * j]} | uint32_t{s[4 * j + 1]} << 8 |
                       uint32_t{s[4 * j + 2]} << 16 | uint32_t{s[4 * j + 3]} << 24;
    if (w != kOrderWords[j]) return w < kOrderWords[j];
  }
  return 0;  // equal to L
}

}  // namespace tavrel
