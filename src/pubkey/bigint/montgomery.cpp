// Montgomery multiplication (CIOS) and the two exponentiation ladders.
#include "pubkey/bigint/montgomery.h"

#include <cstring>

#include "pubkey/bigint/mutable_big_integer.h"
#include "pubkey/constant_time.h"

namespace tavrel {

namespace {

constexpr int kLimbBits = static_cast<int>(sizeof(MontLimb) * 8);
constexpr int kWordsPerLimb = kLimbBits / 32;

// x as limbs, least significant first, into n limbs.
void ToLimbs(const BigInteger& x, MontLimb* out, int32_t n) {
  std::memset(out, 0, static_cast<size_t>(n) * sizeof(MontLimb));
  const int32_t count = x.WordCount();
  for (int32_t i = 0; i < count && i / kWordsPerLimb < n; ++i)
    out[i / kWordsPerLimb] |= static_cast<MontLimb>(x.Words()[count - 1 - i])
                              << (32 * (i % kWordsPerLimb));
}

int FromLimbs(const MontLimb* a, int32_t n, BigInteger& out) {
  WordArray w;
  const int32_t words = n * kWordsPerLimb;
  if (int e = w.Allocate(words)) return e;
  for (int32_t i = 0; i < words; ++i)
    w[words - 1 - i] = static_cast<uint32_t>(a[i / kWordsPerLimb] >> (32 * (i % kWordsPerLimb)));
  out.TakeWords(1, w.Take(), words);
  return 0;
}

// All ones when a equals b, else zero.
inline MontLimb MaskEqual(uint32_t a, uint32_t b) {
  const uint32_t x = a ^ b;
  return ct::MaskFromBit(static_cast<MontLimb>((~x & (x - 1)) >> 31));
}

}  // namespace

void WordsLittleEndian(const BigInteger& x, uint32_t* out, int32_t count) {
  std::memset(out, 0, static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < x.WordCount() && i < count; ++i)
    out[i] = x.Words()[x.WordCount() - 1 - i];
}

int Montgomery::Init(const BigInteger& m) {
  if (m.Sign() <= 0 || !m.IsOdd()) return kResultBigBadModulus;
  n_ = (m.WordCount() + kWordsPerLimb - 1) / kWordsPerLimb;
  if (int e = m_.Allocate(n_)) return e;
  if (int e = one_.Allocate(n_)) return e;
  if (int e = scratch_.Allocate(n_ + 2)) return e;
  if (int e = unit_.Allocate(n_)) return e;
  unit_[0] = 1;
  ToLimbs(m, m_.Data(), n_);
  uint64_t inv = MutableBigInteger::InverseWord(static_cast<uint32_t>(m_[0]));
  if (kLimbBits == 64) inv *= 2 - static_cast<uint64_t>(m_[0]) * inv;
  mInv_ = static_cast<MontLimb>(0) - static_cast<MontLimb>(inv);
  // R mod m
  BigInteger r, rm;
  if (int e = BigInteger::One().ShiftLeft(n_ * kLimbBits, r)) return e;
  if (int e = r.Mod(m, rm)) return e;
  ToLimbs(rm, one_.Data(), n_);
  return 0;
}

void Montgomery::Mul(MontLimb* out, const MontLimb* a, const MontLimb* b) {
  const int32_t n = n_;
  const MontLimb* m = m_.Data();
  MontLimb* t = scratch_.Data();
  std::memset(t, 0, static_cast<size_t>(n + 2) * sizeof(MontLimb));
  for (int32_t i = 0; i < n; ++i) {
    MontWide c = 0;
    const MontLimb bi = b[i];
    for (int32_t j = 0; j < n; ++j) {
      c += static_cast<MontWide>(a[j]) * bi + t[j];
      t[j] = static_cast<MontLimb>(c);
      c >>= kLimbBits;
    }
    c += t[n];
    t[n] = static_cast<MontLimb>(c);
    t[n + 1] = static_cast<MontLimb>(c >> kLimbBits);
    const MontLimb u = t[0] * mInv_;
    c = static_cast<MontWide>(u) * m[0] + t[0];
    c >>= kLimbBits;
    for (int32_t j = 1; j < n; ++j) {
      c += static_cast<MontWide>(u) * m[j] + t[j];
      t[j - 1] = static_cast<MontLimb>(c);
      c >>= kLimbBits;
    }
    c += t[n];
    t[n - 1] = static_cast<MontLimb>(c);
    t[n] = t[n + 1] + static_cast<MontLimb>(c >> kLimbBits);
  }
  // t < 2m: subtract m under a mask.
  MontLimb borrow = 0;
  for (int32_t j = 0; j < n; ++j) {
    const MontWide d = static_cast<MontWide>(t[j]) - m[j] - borrow;
    out[j] = static_cast<MontLimb>(d);
    borrow = static_cast<MontLimb>(d >> kLimbBits) & 1;
  }
  // Keep t when the subtraction borrowed beyond t's top limb (t[n] is 0 or 1).
  const MontLimb useT = ct::MaskFromBit<MontLimb>(borrow & (t[n] ^ 1));
  for (int32_t j = 0; j < n; ++j) out[j] = (t[j] & useT) | (out[j] & ~useT);
}

void Montgomery::Reduce(MontLimb* out, const MontLimb* a) {
  Mul(out, a, unit_.Data());
}

int Montgomery::ToMont(const BigInteger& x, MontLimb* out) {
  BigInteger shifted, m, r;
  if (int e = x.ShiftLeft(n_ * kLimbBits, shifted)) return e;
  if (int e = FromLimbs(m_.Data(), n_, m)) return e;
  if (int e = shifted.Mod(m, r)) return e;
  ToLimbs(r, out, n_);
  return 0;
}

int Montgomery::FromMont(const MontLimb* a, BigInteger& out) {
  HeapWords<MontLimb> plain;
  if (int e = plain.Allocate(n_)) return e;
  Reduce(plain.Data(), a);
  return FromLimbs(plain.Data(), n_, out);
}

int Montgomery::PowPublic(const MontLimb* base, const BigInteger& exponent, MontLimb* out) {
  static const int32_t kThresholds[] = {7, 25, 81, 241, 673, 1793};
  const int32_t bits = exponent.BitLength();
  int32_t w = 0;
  for (int32_t t : kThresholds)
    if (bits > t) ++w;
  if (bits == 17 && exponent.WordCount() == 1 && exponent.Words()[0] == 65537) w = 0;
  const int32_t n = n_;
  const int32_t entries = 1 << w;
  HeapWords<MontLimb> table, acc, sq;
  if (int e = table.Allocate(entries * n)) return e;
  if (int e = acc.Allocate(n)) return e;
  if (int e = sq.Allocate(n)) return e;
  // Odd powers b, b^3, ..., b^(2^(w+1) - 1).
  std::memcpy(table.Data(), base, static_cast<size_t>(n) * sizeof(MontLimb));
  Mul(sq.Data(), base, base);
  for (int32_t i = 1; i < entries; ++i)
    Mul(table.Data() + i * n, table.Data() + (i - 1) * n, sq.Data());
  if (bits == 0) {
    std::memcpy(out, one_.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
    return 0;
  }
  bool started = false;
  int32_t i = bits - 1;
  while (i >= 0) {
    if (!exponent.TestBit(i)) {
      if (started) Mul(acc.Data(), acc.Data(), acc.Data());
      --i;
      continue;
    }
    // The longest window of at most w + 1 bits from i down that ends in a one bit.
    int32_t low = i - w < 0 ? 0 : i - w;
    while (!exponent.TestBit(low)) ++low;
    uint32_t value = 0;
    for (int32_t k = i; k >= low; --k) value = (value << 1) | (exponent.TestBit(k) ? 1 : 0);
    if (started) {
      for (int32_t k = i; k >= low; --k) Mul(acc.Data(), acc.Data(), acc.Data());
      Mul(acc.Data(), acc.Data(), table.Data() + (value >> 1) * n);
    } else {
      std::memcpy(acc.Data(), table.Data() + (value >> 1) * n,
                  static_cast<size_t>(n) * sizeof(MontLimb));
      started = true;
    }
    i = low - 1;
  }
  std::memcpy(out, acc.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  return 0;
}

int Montgomery::PowSecret(const MontLimb* base, const uint32_t* exp, int32_t expWords,
                          MontLimb* out) {
  constexpr int32_t kWindow = 4;
  constexpr int32_t kEntries = 1 << kWindow;
  const int32_t n = n_;
  HeapWords<MontLimb> table, acc, pick;
  if (int e = table.Allocate(kEntries * n)) return e;
  if (int e = acc.Allocate(n)) return e;
  if (int e = pick.Allocate(n)) return e;
  // table[k] = base^k, k = 0 .. 15.
  std::memcpy(table.Data(), one_.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  std::memcpy(table.Data() + n, base, static_cast<size_t>(n) * sizeof(MontLimb));
  for (int32_t k = 2; k < kEntries; ++k)
    Mul(table.Data() + k * n, table.Data() + (k - 1) * n, base);
  std::memcpy(acc.Data(), one_.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  for (int32_t bit = expWords * 32 - kWindow; bit >= 0; bit -= kWindow) {
    for (int32_t s = 0; s < kWindow; ++s) Mul(acc.Data(), acc.Data(), acc.Data());
    const uint32_t index = (exp[bit / 32] >> (bit % 32)) & (kEntries - 1);
    std::memset(pick.Data(), 0, static_cast<size_t>(n) * sizeof(MontLimb));
    for (int32_t k = 0; k < kEntries; ++k) {
      const MontLimb mask = MaskEqual(static_cast<uint32_t>(k), index);
      const MontLimb* entry = table.Data() + k * n;
      for (int32_t j = 0; j < n; ++j) pick[j] |= entry[j] & mask;
    }
    Mul(acc.Data(), acc.Data(), pick.Data());
  }
  std::memcpy(out, acc.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  return 0;
}

}  // namespace tavrel
