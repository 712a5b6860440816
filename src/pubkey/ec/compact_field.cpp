// Word-serial Montgomery multiplication (CIOS) with a masked final subtraction.
#include "pubkey/ec/compact_field.h"

#include <cstring>

#include "platform/cpu_features.h"
#include "pubkey/constant_time.h"
#include "pubkey/ec/p256_mulx.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

namespace {

using compact::FinalSubtract;
using compact::InverseLimb;
using compact::kN256;
using compact::kP256;
using compact::kP256Limbs;
using compact::ModAdd;
using compact::ModSub;
using compact::MontgomeryMul;
using Limb = CompactLimb;
using Wide = CompactWide;

// 32-bit words (zero above count) into limbs and back.
void PackWords(const uint32_t* words, int32_t count, int32_t limbs, Limb* out) {
  // Words and limbs both run from the least significant up. With 64-bit limbs, 17 words fill nine
  // limbs, the last holding word 16 and a zero upper half.
  for (int32_t i = 0; i < limbs; ++i) {
    Limb v = 0;
    for (int32_t j = kWordsPerLimb - 1; j >= 0; --j) {
      const int32_t index = i * kWordsPerLimb + j;
      // Two shifts by 16, because a single shift by 32 is undefined when Limb itself has 32 bits.
      v = static_cast<Limb>(v << 16 << 16) | (index < count ? words[index] : 0u);
    }
    out[i] = v;
  }
}

void UnpackLimbs(const Limb* limbs, int32_t words, uint32_t* out) {
  for (int32_t i = 0; i < words; ++i)
    out[i] = static_cast<uint32_t>(limbs[i / kWordsPerLimb] >> (32 * (i % kWordsPerLimb)));
}

}  // namespace

// Sets up everything the other methods read, so it must succeed before any of them is used. The
// modulus is public: branching on it here is allowed, unlike on the elements.
int CompactField::Init(const FixedBigInteger& p) {
  FixedBigInteger m;
  p.Copy(m);
  m.Normalize();
  if (m.count > kCompactWords) return kResultFixedOverflow;
  // Montgomery reduction needs -1 / p modulo a power of two, which exists only for an odd p.
  if (m.IsZero() || !(m.words[0] & 1)) return kResultFixedZeroModulus;
  words_ = m.count;
  n_ = (m.count + kWordsPerLimb - 1) / kWordsPerLimb;
  // The limbs above n_ must be zero, because the comparisons below cover the whole array.
  std::memset(p_, 0, sizeof(p_));
  PackWords(m.words, m.count, n_, p_);
  pInverse_ = InverseLimb(p_[0]);
  fixed_ = kNoFixedModulus;
  if (n_ == kP256Limbs && std::memcmp(p_, kP256, sizeof(p_)) == 0) fixed_ = kFixedP256;
  if (n_ == kP256Limbs && std::memcmp(p_, kN256, sizeof(p_)) == 0) fixed_ = kFixedN256;
  mulx_ = false;
  if (fixed_ != kNoFixedModulus && kLimbBits == 64 && compact::P256MulxBuilt()) {
    const CpuFeatures features = ActiveCpuFeatures();
    mulx_ = features.bmi2 && features.adx;
  }
  // The constants of the last few moduli of this thread (a signature uses p and n in turn).
  struct Cached {
    int32_t n = 0;
    Limb p[kCompactLimbs] = {};
    CompactElement one{}, r2{};
  };
  thread_local Cached cache[4];
  thread_local uint32_t nextSlot = 0;
  for (const Cached& entry : cache) {
    // n_ is at least 1 here, so an unused slot, with n = 0, never matches. Each thread has its own
    // cache, so no lock is needed.
    if (entry.n == n_ && std::memcmp(entry.p, p_, sizeof(p_)) == 0) {
      one_ = entry.one;
      r2_ = entry.r2;
      return 0;
    }
  }
  // R mod p and R^2 mod p, R = 2^(kLimbBits n).
  const int32_t rWords = n_ * kWordsPerLimb;
  FixedBigInteger r;
  r.SetZero();
  // Sets the single bit of R^2. For a modulus of 8 words R is 2^256, and word 16 stands for 2^512.
  r.words[2 * rWords] = 1;
  r.count = 2 * rWords + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(r2_);
  // Reads m.count words even when the remainder is shorter, so the words above it must be zero.
  PackWords(r.words, m.count, n_, r2_.w);
  r.SetZero();
  r.words[rWords] = 1;
  r.count = rWords + 1;
  if (int e = FixedBigInteger::Mod(r, m, r)) return e;
  Zero(one_);
  PackWords(r.words, m.count, n_, one_.w);
  // Slots are reused in turn: a fifth modulus replaces the first.
  Cached& slot = cache[nextSlot++ % 4];
  slot.n = n_;
  std::memcpy(slot.p, p_, sizeof(p_));
  slot.one = one_;
  slot.r2 = r2_;
  return 0;
}

void CompactField::Zero(CompactElement& out) const {
  std::memset(out.w, 0, sizeof(out.w));
}

void CompactField::MulP256(const CompactElement& a, const CompactElement& b,
                           CompactElement& out) const {
#if defined(__x86_64__) && defined(__SIZEOF_INT128__)
  // mulx_ depends on the processor and the modulus, never on the operands, so this branch tells
  // nothing about them.
  if (mulx_) return compact::P256MulxMul(a.w, b.w, out.w);
#endif
  compact::MulP256(a.w, b.w, out.w);
}

void CompactField::SqrP256(const CompactElement& a, CompactElement& out) const {
#if defined(__x86_64__) && defined(__SIZEOF_INT128__)
  if (mulx_) return compact::P256MulxSqr(a.w, out.w);
#endif
  compact::MulP256(a.w, a.w, out.w);
}

void CompactField::MulGeneric(const CompactElement& a, const CompactElement& b,
                              CompactElement& out) const {
  if (fixed_ == kFixedN256) {
#if defined(__x86_64__) && defined(__SIZEOF_INT128__)
    // Sqr comes here as Mul(a, a): the square kernel saves six of the sixteen limb products.
    if (mulx_) {
      // Compares addresses, not values; equal elements at different addresses take the general
      // product.
      if (&a == &b) return compact::N256MulxSqr(a.w, out.w);
      return compact::N256MulxMul(a.w, b.w, out.w);
    }
#endif
    return compact::MulN256(a.w, b.w, out.w);
  }
  // Switches on the size rounded up to whole limbs. With 64-bit limbs a modulus of 7 words uses
  // the 8-word kernel, and one of 17 words counts as 18 and reaches the kCompactLimbs case.
  switch (n_ * kWordsPerLimb) {
    case 8:
      return MontgomeryMul<8 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case 12:
      return MontgomeryMul<12 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case 16:
      return MontgomeryMul<16 / kWordsPerLimb>(a.w, b.w, p_, pInverse_, n_, out.w);
    case kCompactLimbs* kWordsPerLimb:
      return MontgomeryMul<kCompactLimbs>(a.w, b.w, p_, pInverse_, n_, out.w);
    default:
      // N = 0 makes the kernel loop over the run-time count n_, for the sizes without an unrolled
      // version.
      return MontgomeryMul<0>(a.w, b.w, p_, pInverse_, n_, out.w);
  }
}

void CompactField::AddGeneric(const CompactElement& a, const CompactElement& b,
                              CompactElement& out) const {
  // Both operands must be below p, since the kernel subtracts p at most once; ModSub likewise adds
  // it back at most once.
  ModAdd<0>(a.w, b.w, p_, n_, out.w);
}

void CompactField::SubGeneric(const CompactElement& a, const CompactElement& b,
                              CompactElement& out) const {
  ModSub<0>(a.w, b.w, p_, n_, out.w);
}

void CompactField::InvertP256(const CompactElement& a, CompactElement& out) const {
  // p - 2 from the top: 32 ones, 31 zeros and a one, 96 zeros, 64 ones, 30 ones, 0, 1. xk is
  // a^(2^k - 1).
  // out = from^(2^count) times.
  auto step = [this](CompactElement& out, const CompactElement& from, int32_t count,
                     const CompactElement& times) {
    // step turns from = a^m and times = a^k into a^(m 2^count + k), as x3 does with 3 * 2 + 1 = 7.
    // from may be out itself, but times may not, as it is read after out is overwritten. For the
    // last step this means that a and out must be different elements.
    out = from;
    for (int32_t i = 0; i < count; ++i) Sqr(out, out);
    Mul(out, times, out);
  };
  CompactElement x2, x3, x6, x12, x15, x30, x32, r;
  step(x2, a, 1, a);
  step(x3, x2, 1, a);
  step(x6, x3, 3, x3);
  step(x12, x6, 6, x6);
  step(x15, x12, 3, x3);
  step(x30, x15, 15, x15);
  step(x32, x30, 2, x2);
  step(r, x32, 32, a);
  // Appends 96 zeros and 32 ones to the exponent; the next step adds the other 32 ones. The 32
  // bits of x32 and the 32 + 128 + 32 + 30 + 2 squarings from there on make up all 256 bits.
  step(r, r, 128, x32);
  step(r, r, 32, x32);
  step(r, r, 30, x30);
  step(out, r, 2, a);
}

void CompactField::Invert(const CompactElement& a, CompactElement& out) const {
  if (fixed_ == kFixedP256) return InvertP256(a, out);
  // a^(p - 2) by fixed 4-bit windows; the exponent is public, so its digits may steer the loop.
  Limb e[kCompactLimbs];
  std::memcpy(e, p_, sizeof(e));
  // The first borrow is the 2 to subtract, later ones are 0 or 1. If the lowest limb is 1, it
  // wraps to all ones and the next limb loses 1.
  Limb borrow = 2;
  for (int32_t i = 0; i < n_ && borrow; ++i) {
    const Limb before = e[i];
    e[i] -= borrow;
    borrow = before < borrow ? 1 : 0;
  }
  CompactElement powers[16];
  powers[0] = one_;
  powers[1] = a;
  for (int32_t i = 2; i < 16; ++i) Mul(powers[i - 1], a, powers[i]);
  CompactElement r = one_;
  bool started = false;
  // The limb size is a multiple of 4, so no digit straddles two limbs.
  for (int32_t bit = kLimbBits * n_ - 4; bit >= 0; bit -= 4) {
    const uint32_t digit = static_cast<uint32_t>(e[bit / kLimbBits] >> (bit % kLimbBits)) & 15;
    if (started) {
      // Four squarings make room for the next digit: for exponent 0x35, a^3 becomes a^48 and the
      // product with a^5 gives a^53. Leading zero digits are skipped altogether.
      for (int32_t i = 0; i < 4; ++i) Sqr(r, r);
    }
    if (digit) {
      if (started) {
        Mul(r, powers[digit], r);
      } else {
        r = powers[digit];
        started = true;
      }
    }
  }
  out = r;
}

CompactLimb CompactField::ZeroMask(const CompactElement& a) const {
  Limb any = 0;
  for (int32_t i = 0; i < n_; ++i) any |= a.w[i];
  // any | -any has its top bit set exactly when any is non-zero, and the xor flips that bit: 0
  // gives 1 and so all ones, 1 gives 0. It relies on reduced elements, as a value of p itself
  // would not count as zero.
  return ct::MaskFromBit<Limb>(((any | (static_cast<Limb>(0) - any)) >> (kLimbBits - 1)) ^ 1);
}

// Gathers the differences of all limbs before the one comparison, so the time does not show where
// two elements differ. Both must be reduced and in the same form.
bool CompactField::Equal(const CompactElement& a, const CompactElement& b) const {
  Limb diff = 0;
  for (int32_t i = 0; i < n_; ++i) diff |= a.w[i] ^ b.w[i];
  return diff == 0;
}

void CompactField::ToMontgomery(const FixedBigInteger& a, CompactElement& out) const {
  CompactElement plain;
  Zero(plain);
  const int32_t words = a.count < words_ ? a.count : words_;
  PackWords(a.words, words < 0 ? 0 : words, n_, plain.w);
  // Mul divides by R, so a times R^2 comes out as a R.
  Mul(plain, r2_, out);
}

void CompactField::FromMontgomery(const CompactElement& a, FixedBigInteger& out) const {
  CompactElement unit, plain;
  Zero(unit);
  // This is the plain number 1, not one_: Mul then yields a R * 1 / R = a, while one_ would leave
  // the element in Montgomery form.
  unit.w[0] = 1;
  Mul(a, unit, plain);
  out.SetZero();
  UnpackLimbs(plain.w, words_, out.words);
  // The count is that of the modulus, so a small result keeps zero words at its top.
  out.count = words_;
}

}  // namespace tavrel
