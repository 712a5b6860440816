#include "pubkey/edwards/field25519.h"

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/field25519_wide.h"

// The limb loops below have constant bounds; fully unrolled they become the straight-line
// products and carries the compilers schedule well.
#if defined(__clang__)
#define TAVREL_UNROLL _Pragma("clang loop unroll(full)")
#elif defined(__GNUC__)
#define TAVREL_UNROLL _Pragma("GCC unroll 16")
#else
#define TAVREL_UNROLL
#endif

namespace tavrel {
namespace {
#if !defined(TAVREL_FIELD25519_WIDE)

// Bit position and width of each limb.
constexpr int kLimbShift[10] = {0, 26, 51, 77, 102, 128, 153, 179, 204, 230};
constexpr int kLimbBits[10] = {26, 25, 26, 25, 26, 25, 26, 25, 26, 25};

// Signed carry of limb i into limb i + 1 (limb 9 into limb 0 times 19), rounding to nearest
// so that the limb ends up in [-2^25, 2^25] or [-2^24, 2^24].
inline void Carry(int64_t h[10], int i) {
  const int bits = kLimbBits[i];
  const int64_t c = (h[i] + (int64_t{1} << (bits - 1))) >> bits;
  h[i] -= c * (int64_t{1} << bits);
  if (i == 9) {
    h[0] += c * 19;
  } else {
    h[i + 1] += c;
  }
}

// The carry order keeps every intermediate well inside 64 bits and ends with reduced limbs.
inline void CarryReduce(Field25519& out, int64_t h[10]) {
  Carry(h, 0);
  Carry(h, 4);
  Carry(h, 1);
  Carry(h, 5);
  Carry(h, 2);
  Carry(h, 6);
  Carry(h, 3);
  Carry(h, 7);
  Carry(h, 4);
  Carry(h, 8);
  Carry(h, 9);
  Carry(h, 0);
  for (int i = 0; i < 10; ++i) out.v[i] = static_cast<int32_t>(h[i]);
}

void SquareInto(int64_t h[10], const Field25519& f) {
  int32_t f2[10], f19[10];
  TAVREL_UNROLL
  for (int i = 0; i < 10; ++i) {
    f2[i] = 2 * f.v[i];
    f19[i] = 19 * f.v[i];
  }
  TAVREL_UNROLL
  for (int k = 0; k < 10; ++k) h[k] = 0;
  TAVREL_UNROLL
  for (int i = 0; i < 10; ++i) {
    // The diagonal term, doubled when both (equal) indexes are odd.
    const int32_t fi = (i & 1) ? f2[i] : f.v[i];
    if (2 * i < 10) {
      h[2 * i] += int64_t{fi} * f.v[i];
    } else {
      h[2 * i - 10] += int64_t{fi} * f19[i];
    }
    // The off-diagonal terms appear twice; a pair of odd indexes doubles once more.
    TAVREL_UNROLL
    for (int j = i + 1; j < 10; ++j) {
      const int32_t a = (i & j & 1) ? 2 * f2[i] : f2[i];
      const int k = i + j;
      if (k < 10) {
        h[k] += int64_t{a} * f.v[j];
      } else {
        h[k - 10] += int64_t{a} * f19[j];
      }
    }
  }
}

#endif

void SquareTimes(Field25519& h, const Field25519& f, int count) {
  Field25519::Square(h, f);
  for (int i = 1; i < count; ++i) Field25519::Square(h, h);
}

// z^(2^250 - 1) and z^11, the common start of both exponentiation chains.
void Pow2250Minus1(Field25519& out, Field25519& z11, const Field25519& z) {
  Field25519 t0, t1, t2, t3;
  Field25519::Square(t0, z);     // 2
  SquareTimes(t1, t0, 2);        // 8
  Field25519::Mul(t1, z, t1);    // 9
  Field25519::Mul(z11, t0, t1);  // 11
  Field25519::Square(t0, z11);   // 22
  Field25519::Mul(t1, t1, t0);   // 2^5 - 1
  SquareTimes(t2, t1, 5);
  Field25519::Mul(t1, t2, t1);  // 2^10 - 1
  SquareTimes(t2, t1, 10);
  Field25519::Mul(t2, t2, t1);  // 2^20 - 1
  SquareTimes(t3, t2, 20);
  Field25519::Mul(t2, t3, t2);  // 2^40 - 1
  SquareTimes(t2, t2, 10);
  Field25519::Mul(t1, t2, t1);  // 2^50 - 1
  SquareTimes(t2, t1, 50);
  Field25519::Mul(t2, t2, t1);  // 2^100 - 1
  SquareTimes(t3, t2, 100);
  Field25519::Mul(t2, t3, t2);  // 2^200 - 1
  SquareTimes(t2, t2, 50);
  Field25519::Mul(out, t2, t1);  // 2^250 - 1
}

}  // namespace

void Field25519::Zero(Field25519& f) {
  for (auto& x : f.v) x = 0;
}

void Field25519::One(Field25519& f) {
  Zero(f);
  f.v[0] = 1;
}

#if defined(TAVREL_FIELD25519_WIDE)

int Field25519::FromBytes(Field25519& f, const uint8_t* bytes, int32_t length) {
  if (length < 32) return kEdwardsBadLength;
  wide25519::FromBytes(f.v, bytes);
  return 0;
}

void Field25519::ToBytes32(uint8_t bytes[32], const Field25519& f) {
  wide25519::ToBytes(bytes, f.v);
}

void Field25519::Add(Field25519& h, const Field25519& f, const Field25519& g) {
  for (int i = 0; i < 5; ++i) h.v[i] = f.v[i] + g.v[i];
}

// f - g + 16 p, carried: 16 p's limbs (about 2^55) lie above those of a sum of three reduced
// values, so no limb goes below zero.
void Field25519::Sub(Field25519& h, const Field25519& f, const Field25519& g) {
  constexpr uint64_t kLow = 16 * (wide25519::kMask51 - 18), kHigh = 16 * wide25519::kMask51;
  h.v[0] = f.v[0] + kLow - g.v[0];
  for (int i = 1; i < 5; ++i) h.v[i] = f.v[i] + kHigh - g.v[i];
  wide25519::CarryShort(h.v);
}

void Field25519::Negate(Field25519& h, const Field25519& f) {
  Field25519 zero;
  Zero(zero);
  Sub(h, zero, f);
}

void Field25519::Mul(Field25519& h, const Field25519& f, const Field25519& g) {
  wide25519::Mul(h.v, f.v, g.v);
}

void Field25519::Square(Field25519& h, const Field25519& f) {
  wide25519::Square(h.v, f.v);
}

void Field25519::SquareDouble(Field25519& h, const Field25519& f) {
  wide25519::Square(h.v, f.v);
  for (int i = 0; i < 5; ++i) h.v[i] += h.v[i];
  wide25519::CarryShort(h.v);
}

void Field25519::MulA24(Field25519& h, const Field25519& f) {
  wide25519::MulSmall(h.v, f.v, 121666);
}

#else

int Field25519::FromBytes(Field25519& f, const uint8_t* bytes, int32_t length) {
  if (length < 32) return kEdwardsBadLength;
  int64_t h[10];
  for (int i = 0; i < 10; ++i) {
    const int shift = kLimbShift[i];
    uint64_t word = 0;
    // Four bytes from the byte holding the limb's first bit cover its 25 or 26 bits.
    const int first = shift / 8;
    for (int b = 0; b < 5 && first + b < 32; ++b) word |= uint64_t{bytes[first + b]} << (8 * b);
    word >>= shift % 8;
    word &= (uint64_t{1} << kLimbBits[i]) - 1;
    h[i] = static_cast<int64_t>(word);
  }
  CarryReduce(f, h);
  return 0;
}

void Field25519::ToBytes32(uint8_t bytes[32], const Field25519& f) {
  int32_t h[10];
  for (int i = 0; i < 10; ++i) h[i] = f.v[i];
  // q = 1 exactly when the value is at least p: a trial carry of h + 19 through all limbs.
  int32_t q = (19 * h[9] + (int32_t{1} << 24)) >> 25;
  for (int i = 0; i < 10; ++i) q = (h[i] + q) >> kLimbBits[i];
  h[0] += 19 * q;
  for (int i = 0; i < 10; ++i) {
    const int32_t c = h[i] >> kLimbBits[i];
    h[i] -= c * (int32_t{1} << kLimbBits[i]);
    if (i < 9) h[i + 1] += c;  // the carry out of limb 9 is 2^255, dropped
  }
  uint64_t acc = 0;
  int bits = 0, out = 0;
  for (int i = 0; i < 10; ++i) {
    acc |= uint64_t(uint32_t(h[i])) << bits;
    bits += kLimbBits[i];
    while (bits >= 8) {
      bytes[out++] = uint8_t(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  bytes[31] = uint8_t(acc);  // the last seven bits
}

void Field25519::Add(Field25519& h, const Field25519& f, const Field25519& g) {
  for (int i = 0; i < 10; ++i) h.v[i] = f.v[i] + g.v[i];
}

void Field25519::Sub(Field25519& h, const Field25519& f, const Field25519& g) {
  for (int i = 0; i < 10; ++i) h.v[i] = f.v[i] - g.v[i];
}

void Field25519::Negate(Field25519& h, const Field25519& f) {
  for (int i = 0; i < 10; ++i) h.v[i] = -f.v[i];
}

void Field25519::Mul(Field25519& h, const Field25519& f, const Field25519& g) {
  // A product f_i g_j has weight 2^(w_i + w_j); it lands on limb i + j, doubled when both are
  // odd (their weights carry half a bit more each), and past limb 9 it folds back times 19.
  int32_t f2[10], g19[10];
  TAVREL_UNROLL
  for (int i = 0; i < 10; ++i) {
    f2[i] = (i & 1) ? 2 * f.v[i] : f.v[i];
    g19[i] = 19 * g.v[i];
  }
  int64_t t[10] = {};
  TAVREL_UNROLL
  for (int i = 0; i < 10; ++i) {
    TAVREL_UNROLL
    for (int j = 0; j < 10; ++j) {
      const int32_t a = (j & 1) ? f2[i] : f.v[i];
      if (i + j < 10) {
        t[i + j] += int64_t{a} * g.v[j];
      } else {
        t[i + j - 10] += int64_t{a} * g19[j];
      }
    }
  }
  CarryReduce(h, t);
}

void Field25519::Square(Field25519& h, const Field25519& f) {
  int64_t t[10];
  SquareInto(t, f);
  CarryReduce(h, t);
}

void Field25519::SquareDouble(Field25519& h, const Field25519& f) {
  int64_t t[10];
  SquareInto(t, f);
  for (int64_t& x : t) x += x;
  CarryReduce(h, t);
}

void Field25519::MulA24(Field25519& h, const Field25519& f) {
  int64_t t[10];
  for (int i = 0; i < 10; ++i) t[i] = int64_t{f.v[i]} * 121666;
  CarryReduce(h, t);
}

#endif

int Field25519::ToBytes(uint8_t* bytes, int32_t length, const Field25519& f) {
  if (length < 32) return kEdwardsBadLength;
  ToBytes32(bytes, f);
  return 0;
}

int Field25519::IsNegative(const Field25519& f) {
  uint8_t s[32];
  ToBytes32(s, f);
  return s[0] & 1;
}

int Field25519::IsNonZero(const Field25519& f) {
  uint8_t s[32];
  ToBytes32(s, f);
  uint8_t any = 0;
  for (uint8_t b : s) any |= b;
  return (any + 0xFF) >> 8;
}

void Field25519::Invert(Field25519& h, const Field25519& f) {
  Field25519 t, z11;
  Pow2250Minus1(t, z11, f);
  SquareTimes(t, t, 5);  // 2^255 - 32
  Mul(h, t, z11);        // 2^255 - 21 = p - 2
}

void Field25519::PowP58(Field25519& h, const Field25519& f) {
  Field25519 t, z11;
  Pow2250Minus1(t, z11, f);
  SquareTimes(t, t, 2);  // 2^252 - 4
  Mul(h, t, f);          // 2^252 - 3 = (p - 5) / 8
}

void Field25519::CondSwap(Field25519& f, Field25519& g, uint32_t b) {
  using Limb = decltype(+f.v[0]);
  const Limb mask = static_cast<Limb>(0) - static_cast<Limb>(b & 1);
  for (auto i = 0u; i < sizeof f.v / sizeof f.v[0]; ++i) {
    const Limb x = (f.v[i] ^ g.v[i]) & mask;
    f.v[i] ^= x;
    g.v[i] ^= x;
  }
}

void Field25519::CondMove(Field25519& f, const Field25519& g, uint32_t b) {
  using Limb = decltype(+f.v[0]);
  const Limb mask = static_cast<Limb>(0) - static_cast<Limb>(b & 1);
  for (auto i = 0u; i < sizeof f.v / sizeof f.v[0]; ++i) f.v[i] ^= (f.v[i] ^ g.v[i]) & mask;
}

}  // namespace tavrel
