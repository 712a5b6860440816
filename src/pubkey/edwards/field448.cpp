#include "pubkey/edwards/field448.h"

#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {
namespace {

constexpr uint32_t kMask = (1u << 28) - 1;

// The limbs of p: all 28-bit ones except limb 8.
constexpr uint32_t PLimb(int i) {
  return i == 8 ? kMask - 1 : kMask;
}

// Carries 64-bit column sums into 28-bit limbs; the carry out of limb 15 goes to 0 and 8.
void CarryColumns(Field448& h, uint64_t c[16]) {
  uint64_t carry = 0;
  for (int i = 0; i < 16; ++i) {
    c[i] += carry;
    carry = c[i] >> 28;
    c[i] &= kMask;
  }
  c[0] += carry;
  c[8] += carry;
  c[1] += c[0] >> 28;
  c[0] &= kMask;
  c[9] += c[8] >> 28;
  c[8] &= kMask;
  for (int i = 0; i < 16; ++i) h.limb[i] = static_cast<uint32_t>(c[i]);
}

void SquareTimes(Field448& h, const Field448& f, int count) {
  Field448::Square(h, f);
  for (int i = 1; i < count; ++i) Field448::Square(h, h);
}

}  // namespace

void Field448::Zero(Field448& f) {
  for (uint32_t& x : f.limb) x = 0;
}

void Field448::One(Field448& f) {
  Zero(f);
  f.limb[0] = 1;
}

void Field448::WeakReduce(Field448& f) {
  const uint32_t top = f.limb[15] >> 28;
  f.limb[8] += top;
  for (int i = 15; i > 0; --i) f.limb[i] = (f.limb[i] & kMask) + (f.limb[i - 1] >> 28);
  f.limb[0] = (f.limb[0] & kMask) + top;
}

void Field448::Add(Field448& h, const Field448& f, const Field448& g) {
  for (int i = 0; i < 16; ++i) h.limb[i] = f.limb[i] + g.limb[i];
  WeakReduce(h);
}

void Field448::Sub(Field448& h, const Field448& f, const Field448& g) {
  for (int i = 0; i < 16; ++i) h.limb[i] = f.limb[i] + 2 * PLimb(i) - g.limb[i];
  WeakReduce(h);
}

void Field448::Negate(Field448& h, const Field448& f) {
  for (int i = 0; i < 16; ++i) h.limb[i] = 2 * PLimb(i) - f.limb[i];
  WeakReduce(h);
}

void Field448::AddSmall(Field448& f, uint32_t k) {
  f.limb[0] += k;
  f.limb[1] += f.limb[0] >> 28;
  f.limb[0] &= kMask;
}

void Field448::SubSmall(Field448& f, uint32_t k) {
  // Borrow-free: k is small against p's first limb.
  AddBias(f, 1);
  f.limb[0] -= k;
  WeakReduce(f);
}

void Field448::AddBias(Field448& f, uint32_t k) {
  for (int i = 0; i < 16; ++i) f.limb[i] += k * PLimb(i);
}

void Field448::Mul(Field448& h, const Field448& f, const Field448& g) {
  // One Karatsuba level on the split 2^224: with f = f0 + f1 2^224 and g alike,
  // f g = (f0 g0 + f1 g1) + ((f0 + f1)(g0 + g1) - f0 g0) 2^224 (mod p).
  const uint32_t* a = f.limb;
  const uint32_t* b = g.limb;
  uint32_t as[8], bs[8];
  for (int i = 0; i < 8; ++i) {
    as[i] = a[i] + a[i + 8];
    bs[i] = b[i] + b[i + 8];
  }
  uint64_t z0[15] = {}, z2[15] = {}, zm[15] = {};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      z0[i + j] += uint64_t{a[i]} * b[j];
      z2[i + j] += uint64_t{a[i + 8]} * b[j + 8];
      zm[i + j] += uint64_t{as[i]} * bs[j];
    }
  }
  // Column k of the low sum sits at limb k (k < 8) or limb k of the upper half; column k of the
  // middle term sits at limb k + 8, which folds to k - 8 and k from 16 on.
  uint64_t c[16];
  for (int j = 0; j < 8; ++j) {
    c[j] = z0[j] + z2[j];
    c[j + 8] = zm[j] - z0[j];
  }
  for (int k = 8; k < 15; ++k) {
    const uint64_t low = z0[k] + z2[k], mid = zm[k] - z0[k];
    c[k] += low;
    c[k - 8] += mid;
    c[k] += mid;
  }
  CarryColumns(h, c);
}

void Field448::Square(Field448& h, const Field448& f) {
  Mul(h, f, f);
}

void Field448::MulWord(Field448& h, const Field448& f, uint64_t w) {
  const uint64_t lo = w & kMask, hi = w >> 28;
  uint64_t c[16];
  for (int i = 0; i < 16; ++i) c[i] = f.limb[i] * lo;
  // The high half shifts by one limb; limb 15 moves to 16 = 0 and 8.
  for (int i = 1; i < 16; ++i) c[i] += f.limb[i - 1] * hi;
  c[0] += f.limb[15] * hi;
  c[8] += f.limb[15] * hi;
  CarryColumns(h, c);
}

void Field448::PowP34(Field448& h, const Field448& f) {
  // (p - 3) / 4 = (2^223 - 1) 2^223 + (2^222 - 1); a_k below stands for f^(2^k - 1).
  Field448 a1 = f, a2, a3, a6, a12, a24, a30, a48, a96, a192, a222, a223, t;
  Square(t, a1);
  Mul(a2, t, a1);
  Square(t, a2);
  Mul(a3, t, a1);
  SquareTimes(t, a3, 3);
  Mul(a6, t, a3);
  SquareTimes(t, a6, 6);
  Mul(a12, t, a6);
  SquareTimes(t, a12, 12);
  Mul(a24, t, a12);
  SquareTimes(t, a24, 6);
  Mul(a30, t, a6);
  SquareTimes(t, a24, 24);
  Mul(a48, t, a24);
  SquareTimes(t, a48, 48);
  Mul(a96, t, a48);
  SquareTimes(t, a96, 96);
  Mul(a192, t, a96);
  SquareTimes(t, a192, 30);
  Mul(a222, t, a30);
  Square(t, a222);
  Mul(a223, t, a1);
  SquareTimes(t, a223, 223);
  Mul(h, t, a222);
}

void Field448::Invert(Field448& h, const Field448& f) {
  // p - 2 = 4 (p - 3) / 4 + 1
  Field448 t;
  PowP34(t, f);
  Square(t, t);
  Square(t, t);
  Mul(h, t, f);
}

void Field448::BatchInvert(Field448* out, const Field448* in, int n) {
  if (n <= 0) return;
  out[0] = in[0];
  for (int i = 1; i < n; ++i) Mul(out[i], out[i - 1], in[i]);  // prefix products
  Field448 acc;
  Invert(acc, out[n - 1]);
  for (int i = n - 1; i > 0; --i) {
    Field448 t;
    Mul(t, acc, out[i - 1]);  // 1 / in[i]
    Mul(acc, acc, in[i]);
    out[i] = t;
  }
  out[0] = acc;
}

void Field448::CondSwap(Field448& f, Field448& g, uint32_t b) {
  const uint32_t mask = 0u - (b & 1);
  for (int i = 0; i < 16; ++i) {
    const uint32_t x = (f.limb[i] ^ g.limb[i]) & mask;
    f.limb[i] ^= x;
    g.limb[i] ^= x;
  }
}

void Field448::CondMove(Field448& f, const Field448& g, uint32_t mask) {
  for (int i = 0; i < 16; ++i) f.limb[i] ^= (f.limb[i] ^ g.limb[i]) & mask;
}

void Field448::CondNegate(Field448& f, uint32_t mask) {
  Field448 n;
  Negate(n, f);
  CondMove(f, n, mask);
}

int Field448::StrongReduce(Field448& f) {
  // Fold the top carry, subtract p with a signed borrow, add p back when it went negative.
  const uint32_t top = f.limb[15] >> 28;
  f.limb[15] &= kMask;
  f.limb[0] += top;
  f.limb[8] += top;
  int64_t borrow = 0;
  for (int i = 0; i < 16; ++i) {
    borrow += int64_t{f.limb[i]} - PLimb(i);
    f.limb[i] = static_cast<uint32_t>(borrow) & kMask;
    borrow >>= 28;
  }
  // The borrow is 0 or -1 for every value this code produces; anything else is a range fault.
  uint32_t fault = static_cast<uint32_t>(static_cast<uint64_t>(borrow + 1) >> 1);
  TAVREL_DECLASSIFY(&fault, sizeof fault);
  if (fault) return kEdwardsRange;
  const uint32_t mask = static_cast<uint32_t>(borrow);
  uint64_t carry = 0;
  for (int i = 0; i < 16; ++i) {
    carry += uint64_t{f.limb[i]} + (PLimb(i) & mask);
    f.limb[i] = static_cast<uint32_t>(carry) & kMask;
    carry >>= 28;
  }
  return 0;
}

uint32_t Field448::IsZero(const Field448& f) {
  Field448 t = f;
  StrongReduce(t);
  uint32_t any = 0;
  for (uint32_t x : t.limb) any |= x;
  return 0u - ((any - 1) >> 31);  // any < 2^28, so any - 1 has its top bit only for 0
}

uint32_t Field448::LowBit(const Field448& f) {
  Field448 t = f;
  StrongReduce(t);
  return t.limb[0] & 1;
}

int Field448::Decode(Field448& f, const uint8_t* bytes, int32_t length) {
  if (length < 56) return 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t group = 0;
    for (int b = 0; b < 7; ++b) group |= uint64_t{bytes[7 * k + b]} << (8 * b);
    f.limb[2 * k] = static_cast<uint32_t>(group) & kMask;
    f.limb[2 * k + 1] = static_cast<uint32_t>(group >> 28);
  }
  // Below p exactly when subtracting p borrows.
  int64_t borrow = 0;
  for (int i = 0; i < 16; ++i) borrow = (borrow + f.limb[i] - PLimb(i)) >> 28;
  return static_cast<int>(-borrow);
}

int Field448::Encode(uint8_t* bytes, int32_t length, const Field448& f) {
  if (length < 56) return kEdwardsBadLength;
  Field448 t = f;
  int result = StrongReduce(t);
  if (result) return result;
  uint64_t overflow = 0;
  for (int k = 0; k < 8; ++k) {
    const uint64_t group = uint64_t{t.limb[2 * k]} | uint64_t{t.limb[2 * k + 1]} << 28;
    overflow |= group >> 56;
    for (int b = 0; b < 7; ++b) bytes[7 * k + b] = static_cast<uint8_t>(group >> (8 * b));
  }
  TAVREL_DECLASSIFY(&overflow, sizeof overflow);
  return overflow ? kEdwardsRange : 0;
}

}  // namespace tavrel
