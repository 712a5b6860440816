#include "pubkey/edwards/field448.h"

#include "pubkey/edwards/ct_declassify.h"
#include "pubkey/edwards/edwards_codes.h"

namespace tavrel {
namespace {

using Limb = Field448Limb;
#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;
#else
using Wide = uint64_t;
#endif
constexpr int kLimbs = kField448Limbs;
constexpr int kHalf = kLimbs / 2;  // the limb of 2^224
constexpr int kBits = 448 / kLimbs;
constexpr Limb kMask = (Limb{1} << kBits) - 1;

// The limbs of p: all ones except the first of the upper half.
constexpr Limb PLimb(int i) {
  return i == kHalf ? kMask - 1 : kMask;
}

// Carries column sums into limbs; the carry out of the top limb goes to 0 and kHalf.
void CarryColumns(Field448& h, Wide c[kLimbs]) {
  Wide carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    c[i] += carry;
    carry = c[i] >> kBits;
    c[i] &= kMask;
  }
  c[0] += carry;
  c[kHalf] += carry;
  c[1] += c[0] >> kBits;
  c[0] &= kMask;
  c[kHalf + 1] += c[kHalf] >> kBits;
  c[kHalf] &= kMask;
  for (int i = 0; i < kLimbs; ++i) h.limb[i] = static_cast<Limb>(c[i]);
}

void SquareTimes(Field448& h, const Field448& f, int count) {
  Field448::Square(h, f);
  for (int i = 1; i < count; ++i) Field448::Square(h, h);
}

}  // namespace

void Field448::Zero(Field448& f) {
  for (Limb& x : f.limb) x = 0;
}

void Field448::One(Field448& f) {
  Zero(f);
  f.limb[0] = 1;
}

void Field448::WeakReduce(Field448& f) {
  const Limb top = f.limb[kLimbs - 1] >> kBits;
  f.limb[kHalf] += top;
  for (int i = kLimbs - 1; i > 0; --i) f.limb[i] = (f.limb[i] & kMask) + (f.limb[i - 1] >> kBits);
  f.limb[0] = (f.limb[0] & kMask) + top;
}

void Field448::Add(Field448& h, const Field448& f, const Field448& g) {
  for (int i = 0; i < kLimbs; ++i) h.limb[i] = f.limb[i] + g.limb[i];
  WeakReduce(h);
}

void Field448::Sub(Field448& h, const Field448& f, const Field448& g) {
  for (int i = 0; i < kLimbs; ++i) h.limb[i] = f.limb[i] + 2 * PLimb(i) - g.limb[i];
  WeakReduce(h);
}

void Field448::Negate(Field448& h, const Field448& f) {
  for (int i = 0; i < kLimbs; ++i) h.limb[i] = 2 * PLimb(i) - f.limb[i];
  WeakReduce(h);
}

void Field448::AddSmall(Field448& f, uint32_t k) {
  f.limb[0] += k;
  f.limb[1] += f.limb[0] >> kBits;
  f.limb[0] &= kMask;
}

void Field448::SubSmall(Field448& f, uint32_t k) {
  // Borrow-free: k is small against p's first limb.
  AddBias(f, 1);
  f.limb[0] -= k;
  WeakReduce(f);
}

void Field448::AddBias(Field448& f, uint32_t k) {
  for (int i = 0; i < kLimbs; ++i) f.limb[i] += k * PLimb(i);
}

namespace {

// The column sums of f0 g0, f1 g1 and (f0 + f1)(g0 + g1) folded by 2^448 = 2^224 + 1: column k
// of the low sum sits at limb k (k < kHalf) or limb k of the upper half; column k of the middle
// term sits at limb k + kHalf, which folds to k - kHalf and k from kLimbs on.
void CombineHalves(Field448& h, const Wide z0[kLimbs - 1], const Wide z2[kLimbs - 1],
                   const Wide zm[kLimbs - 1]) {
  Wide c[kLimbs];
  for (int j = 0; j < kHalf; ++j) {
    c[j] = z0[j] + z2[j];
    c[j + kHalf] = zm[j] - z0[j];
  }
  for (int k = kHalf; k < kLimbs - 1; ++k) {
    const Wide low = z0[k] + z2[k], mid = zm[k] - z0[k];
    c[k] += low;
    c[k - kHalf] += mid;
    c[k] += mid;
  }
  CarryColumns(h, c);
}

}  // namespace

void Field448::Mul(Field448& h, const Field448& f, const Field448& g) {
  // One Karatsuba level on the split 2^224: with f = f0 + f1 2^224 and g alike,
  // f g = (f0 g0 + f1 g1) + ((f0 + f1)(g0 + g1) - f0 g0) 2^224 (mod p).
  const Limb* a = f.limb;
  const Limb* b = g.limb;
  Limb as[kHalf], bs[kHalf];
  for (int i = 0; i < kHalf; ++i) {
    as[i] = a[i] + a[i + kHalf];
    bs[i] = b[i] + b[i + kHalf];
  }
  Wide z0[kLimbs - 1] = {}, z2[kLimbs - 1] = {}, zm[kLimbs - 1] = {};
  for (int i = 0; i < kHalf; ++i) {
    for (int j = 0; j < kHalf; ++j) {
      z0[i + j] += Wide{a[i]} * b[j];
      z2[i + j] += Wide{a[i + kHalf]} * b[j + kHalf];
      zm[i + j] += Wide{as[i]} * bs[j];
    }
  }
  CombineHalves(h, z0, z2, zm);
}

// The same columns as Mul(f, f), each product below the diagonal taken once and doubled.
void Field448::Square(Field448& h, const Field448& f) {
  const Limb* a = f.limb;
  Limb as[kHalf];
  for (int i = 0; i < kHalf; ++i) as[i] = a[i] + a[i + kHalf];
  Wide z0[kLimbs - 1] = {}, z2[kLimbs - 1] = {}, zm[kLimbs - 1] = {};
  for (int i = 0; i < kHalf; ++i) {
    z0[2 * i] += Wide{a[i]} * a[i];
    z2[2 * i] += Wide{a[i + kHalf]} * a[i + kHalf];
    zm[2 * i] += Wide{as[i]} * as[i];
    for (int j = i + 1; j < kHalf; ++j) {
      z0[i + j] += (Wide{a[i]} * a[j]) << 1;
      z2[i + j] += (Wide{a[i + kHalf]} * a[j + kHalf]) << 1;
      zm[i + j] += (Wide{as[i]} * as[j]) << 1;
    }
  }
  CombineHalves(h, z0, z2, zm);
}

void Field448::MulWord(Field448& h, const Field448& f, uint64_t w) {
  const Wide lo = w & kMask, hi = w >> kBits;
  Wide c[kLimbs];
  for (int i = 0; i < kLimbs; ++i) c[i] = f.limb[i] * lo;
  // The high half shifts by one limb; the top limb moves to kLimbs = 0 and kHalf.
  for (int i = 1; i < kLimbs; ++i) c[i] += f.limb[i - 1] * hi;
  c[0] += f.limb[kLimbs - 1] * hi;
  c[kHalf] += f.limb[kLimbs - 1] * hi;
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
  const Limb mask = Limb{0} - (b & 1);
  for (int i = 0; i < kLimbs; ++i) {
    const Limb x = (f.limb[i] ^ g.limb[i]) & mask;
    f.limb[i] ^= x;
    g.limb[i] ^= x;
  }
}

void Field448::CondMove(Field448& f, const Field448& g, uint32_t mask) {
  const Limb wide = Limb{0} - (mask & 1);
  for (int i = 0; i < kLimbs; ++i) f.limb[i] ^= (f.limb[i] ^ g.limb[i]) & wide;
}

void Field448::CondNegate(Field448& f, uint32_t mask) {
  Field448 n;
  Negate(n, f);
  CondMove(f, n, mask);
}

int Field448::StrongReduce(Field448& f) {
  // Fold the top carry, subtract p with a signed borrow, add p back when it went negative.
  const Limb top = f.limb[kLimbs - 1] >> kBits;
  f.limb[kLimbs - 1] &= kMask;
  f.limb[0] += top;
  f.limb[kHalf] += top;
  int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    borrow += static_cast<int64_t>(f.limb[i]) - static_cast<int64_t>(PLimb(i));
    f.limb[i] = static_cast<Limb>(borrow) & kMask;
    borrow >>= kBits;
  }
  // The borrow is 0 or -1 for every value this code produces; anything else is a range fault.
  uint32_t fault = static_cast<uint32_t>(static_cast<uint64_t>(borrow + 1) >> 1);
  TAVREL_DECLASSIFY(&fault, sizeof fault);
  if (fault) return kEdwardsRange;
  const Limb mask = static_cast<Limb>(borrow);
  uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    carry += uint64_t{f.limb[i]} + (PLimb(i) & mask);
    f.limb[i] = static_cast<Limb>(carry) & kMask;
    carry >>= kBits;
  }
  return 0;
}

uint32_t Field448::IsZero(const Field448& f) {
  Field448 t = f;
  StrongReduce(t);
  Limb any = 0;
  for (Limb x : t.limb) any |= x;
  // any is below 2^kBits, so any - 1 has its top bit only for 0.
  return 0u - static_cast<uint32_t>((any - 1) >> (8 * sizeof(Limb) - 1));
}

uint32_t Field448::LowBit(const Field448& f) {
  Field448 t = f;
  StrongReduce(t);
  return static_cast<uint32_t>(t.limb[0] & 1);
}

// Seven bytes hold 56 bits: one limb, or two of 28.
int Field448::Decode(Field448& f, const uint8_t* bytes, int32_t length) {
  if (length < 56) return 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t group = 0;
    for (int b = 0; b < 7; ++b) group |= uint64_t{bytes[7 * k + b]} << (8 * b);
    if constexpr (kBits == 56) {
      f.limb[k] = static_cast<Limb>(group);
    } else {
      f.limb[2 * k] = static_cast<Limb>(group) & kMask;
      f.limb[2 * k + 1] = static_cast<Limb>(group >> 28);
    }
  }
  // Below p exactly when subtracting p borrows.
  int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i)
    borrow = (borrow + static_cast<int64_t>(f.limb[i]) - static_cast<int64_t>(PLimb(i))) >> kBits;
  return static_cast<int>(-borrow);
}

int Field448::Encode(uint8_t* bytes, int32_t length, const Field448& f) {
  if (length < 56) return kEdwardsBadLength;
  Field448 t = f;
  int result = StrongReduce(t);
  if (result) return result;
  uint64_t overflow = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t group;
    if constexpr (kBits == 56) {
      group = t.limb[k];
    } else {
      group = uint64_t{t.limb[2 * k]} | uint64_t{t.limb[2 * k + 1]} << 28;
    }
    overflow |= group >> 56;
    for (int b = 0; b < 7; ++b) bytes[7 * k + b] = static_cast<uint8_t>(group >> (8 * b));
  }
  TAVREL_DECLASSIFY(&overflow, sizeof overflow);
  return overflow ? kEdwardsRange : 0;
}

}  // namespace tavrel
