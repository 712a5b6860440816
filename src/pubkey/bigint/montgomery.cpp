// Montgomery multiplication and squaring by product scanning, and the two exponentiation ladders.
#include "pubkey/bigint/montgomery.h"

#include <cstring>

#include "pubkey/bigint/montgomery_block16.h"
#include "pubkey/bigint/montgomery_mulx.h"
#include "pubkey/bigint/montgomery_sse2.h"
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
  if (int e = Prepare(m)) return e;
  // R mod m
  BigInteger r, rm;
  if (int e = BigInteger::One().ShiftLeft(n_ * kLimbBits, r)) return e;
  if (int e = r.Mod(m, rm)) return e;
  ToLimbs(rm, one_.Data(), n_);
  return 0;
}

int Montgomery::InitWithSquare(const BigInteger& m) {
  if (int e = Init(m)) return e;
  BigInteger r, rm;
  if (int e = BigInteger::One().ShiftLeft(2 * n_ * kLimbBits, r)) return e;
  if (int e = r.Mod(m, rm)) return e;
  if (int e = rr_.Allocate(n_)) return e;
  ToLimbs(rm, rr_.Data(), n_);
  return 0;
}

void Montgomery::ToLimbsPlain(const BigInteger& x, MontLimb* out) const {
  ToLimbs(x, out, n_);
}

int Montgomery::FromLimbsPlain(const MontLimb* a, BigInteger& out) const {
  return FromLimbs(a, n_, out);
}

namespace {

// a = 2a mod m for a in [0, m) where take is all ones, a unchanged where it is zero; s and t
// are n limbs of scratch each.
void DoubleModMasked(MontLimb* a, const MontLimb* m, MontLimb* s, MontLimb* t, int32_t n,
                     MontLimb take) {
  MontLimb carry = 0, borrow = 0;
  for (int32_t j = 0; j < n; ++j) {
    const MontLimb w = a[j];
    s[j] = (w << 1) | carry;
    carry = w >> (kLimbBits - 1);
    const MontWide d = static_cast<MontWide>(s[j]) - m[j] - borrow;
    t[j] = static_cast<MontLimb>(d);
    borrow = static_cast<MontLimb>(d >> kLimbBits) & 1;
  }
  const MontLimb useT = ct::MaskFromBit<MontLimb>(carry | (borrow ^ 1));
  for (int32_t j = 0; j < n; ++j) {
    const MontLimb doubled = (t[j] & useT) | (s[j] & ~useT);
    a[j] = (doubled & take) | (a[j] & ~take);
  }
}

// out = a + b mod m for a and b in [0, m); t is n limbs of scratch.
void AddModLimbs(MontLimb* out, const MontLimb* a, const MontLimb* b, const MontLimb* m,
                 MontLimb* t, int32_t n) {
  MontLimb carry = 0;
  for (int32_t j = 0; j < n; ++j) {
    const MontWide s = static_cast<MontWide>(a[j]) + b[j] + carry;
    out[j] = static_cast<MontLimb>(s);
    carry = static_cast<MontLimb>(s >> kLimbBits);
  }
  MontLimb borrow = 0;
  for (int32_t j = 0; j < n; ++j) {
    const MontWide d = static_cast<MontWide>(out[j]) - m[j] - borrow;
    t[j] = static_cast<MontLimb>(d);
    borrow = static_cast<MontLimb>(d >> kLimbBits) & 1;
  }
  const MontLimb useT = ct::MaskFromBit<MontLimb>(carry | (borrow ^ 1));
  for (int32_t j = 0; j < n; ++j) out[j] = (t[j] & useT) | (out[j] & ~useT);
}

}  // namespace

int Montgomery::InitFixedTime(const BigInteger& m) {
  if (m.Sign() <= 0) return kResultBigBadModulus;
  if (int e = Prepare(m)) return e;
  if (int e = rr_.Allocate(n_)) return e;
  HeapWords<MontLimb> s, t;
  if (int e = s.Allocate(n_)) return e;
  if (int e = t.Allocate(n_)) return e;
  const MontLimb all = ~static_cast<MontLimb>(0);
  // 1 doubled n * limb bits times is R mod m; as many times more, R^2 mod m.
  rr_[0] = 1;
  for (int32_t i = 0; i < n_ * kLimbBits; ++i)
    DoubleModMasked(rr_.Data(), m_.Data(), s.Data(), t.Data(), n_, all);
  std::memcpy(one_.Data(), rr_.Data(), static_cast<size_t>(n_) * sizeof(MontLimb));
  for (int32_t i = 0; i < n_ * kLimbBits; ++i)
    DoubleModMasked(rr_.Data(), m_.Data(), s.Data(), t.Data(), n_, all);
  return 0;
}

int Montgomery::ToMontFixedTime(const BigInteger& x, MontLimb* out) {
  const int32_t n = n_;
  const int32_t limbs = (x.WordCount() + kWordsPerLimb - 1) / kWordsPerLimb;
  const int32_t chunks = limbs == 0 ? 1 : (limbs + n - 1) / n;
  HeapWords<MontLimb> all, chunk, t;
  // A zero in place of x would be taken for a real value (a zero blinding factor signs every
  // message as zero), so a failed allocation is reported and out is left as it was.
  if (int e = all.Allocate(chunks * n)) return e;
  if (int e = chunk.Allocate(n)) return e;
  if (int e = t.Allocate(n)) return e;
  ToLimbs(x, all.Data(), chunks * n);
  // Horner over chunks of n limbs: acc = acc * R + chunk, all in Montgomery form.
  std::memset(out, 0, static_cast<size_t>(n) * sizeof(MontLimb));
  for (int32_t c = chunks - 1; c >= 0; --c) {
    Mul(out, out, rr_.Data());
    Mul(chunk.Data(), all.Data() + c * n, rr_.Data());
    AddModLimbs(out, out, chunk.Data(), m_.Data(), t.Data(), n);
  }
  return 0;
}

void Montgomery::AddMod(MontLimb* out, const MontLimb* a, const MontLimb* b) {
  AddModLimbs(out, a, b, m_.Data(), scratch_.Data(), n_);
}

void Montgomery::SubMod(MontLimb* out, const MontLimb* a, const MontLimb* b) {
  MontLimb borrow = 0;
  for (int32_t j = 0; j < n_; ++j) {
    const MontWide d = static_cast<MontWide>(a[j]) - b[j] - borrow;
    out[j] = static_cast<MontLimb>(d);
    borrow = static_cast<MontLimb>(d >> kLimbBits) & 1;
  }
  const MontLimb addM = ct::MaskFromBit<MontLimb>(borrow);
  MontLimb carry = 0;
  for (int32_t j = 0; j < n_; ++j) {
    const MontWide s = static_cast<MontWide>(out[j]) + (m_[j] & addM) + carry;
    out[j] = static_cast<MontLimb>(s);
    carry = static_cast<MontLimb>(s >> kLimbBits);
  }
}

int Montgomery::Prepare(const BigInteger& m) {
  rr_.Release();
  n_ = (m.WordCount() + kWordsPerLimb - 1) / kWordsPerLimb;
  if (int e = m_.Allocate(n_)) return e;
  if (int e = one_.Allocate(n_)) return e;
  if (int e = scratch_.Allocate(n_ + 2)) return e;  // also the multipliers of Mul
  if (int e = unit_.Allocate(n_)) return e;
  if (int e = wide_.Allocate(2 * n_ + 4)) return e;  // the rows of a square run 3 limbs over
  if (int e = rows_.Allocate(n_ + 3)) return e;
  if (int e = padded_.Allocate(n_ + 4)) return e;
  unit_[0] = 1;
  ToLimbs(m, m_.Data(), n_);
  // The processor is asked once per modulus, not per product.
  mulxRows_ = n_ >= 4 && n_ % 4 == 0 && MulxRowsUsable();
  blockRows_ = false;
  sse2Rows_ = kLimbBits == 32 && Sse2RowsUsable();
  uint64_t inv = MutableBigInteger::InverseWord(static_cast<uint32_t>(m_[0]));
  if (kLimbBits == 64) inv *= 2 - static_cast<uint64_t>(m_[0]) * inv;
  mInv_ = static_cast<MontLimb>(0) - static_cast<MontLimb>(inv);
  if (mulxRows_ && n_ == 16) {
    if (int e = blocks_.Allocate(kBlock16ScratchLimbs)) return e;
    Block16Prepare(blocks_.Data(), m_.Data(), mInv_);
    blockRows_ = true;
  }
  return 0;
}

namespace {

// The last step of a Montgomery reduction: out = t - m, unless t (with its top limb top) is
// already below m, in which case out = t; chosen by masks, without a branch.
// out (t - m) replaced by t where the subtraction borrowed and t has no top bit.
inline void KeepUnlessBelow(MontLimb* out, const MontLimb* t, MontLimb top, MontLimb borrow,
                            int32_t n) {
  const MontLimb useT = ct::MaskFromBit<MontLimb>(borrow & (top ^ 1));
  for (int32_t j = 0; j < n; ++j) out[j] = (t[j] & useT) | (out[j] & ~useT);
}

inline void SubtractModulusUnlessBelow(MontLimb* out, const MontLimb* t, MontLimb top,
                                       const MontLimb* m, int32_t n) {
  MontLimb borrow = 0;
  for (int32_t j = 0; j < n; ++j) {
    const MontWide d = static_cast<MontWide>(t[j]) - m[j] - borrow;
    out[j] = static_cast<MontLimb>(d);
    borrow = static_cast<MontLimb>(d >> kLimbBits) & 1;
  }
  KeepUnlessBelow(out, t, top, borrow, n);
}

// SubtractModulusUnlessBelow with the subtraction by one carry chain where the rows have it.
inline void SubtractModulusUnlessBelowMulx(MontLimb* out, const MontLimb* t, MontLimb top,
                                           const MontLimb* m, int32_t n) {
  MontLimb borrow = 0;
  if (MulxSubtract(out, t, m, n, borrow)) {
    KeepUnlessBelow(out, t, top, borrow, n);
  } else {
    SubtractModulusUnlessBelow(out, t, top, m, n);
  }
}

// A three-limb accumulator of the column sums.
struct Accumulator {
  MontLimb c0 = 0, c1 = 0, c2 = 0;
  inline void MulAdd(MontLimb x, MontLimb y) {
    const MontWide p = static_cast<MontWide>(x) * y;
    const MontWide sum = ((static_cast<MontWide>(c1) << kLimbBits) | c0) + p;
    c2 += static_cast<MontLimb>(sum < p);
    c0 = static_cast<MontLimb>(sum);
    c1 = static_cast<MontLimb>(sum >> kLimbBits);
  }
  inline void Shift() {
    c0 = c1;
    c1 = c2;
    c2 = 0;
  }
};

}  // namespace

namespace {

template <int32_t N>
void MulLimbs(MontLimb* out, const MontLimb* a, const MontLimb* b, const MontLimb* m, MontLimb mInv,
              MontLimb* u, MontLimb* t, int32_t count) {
  // Product scanning with the reduction interleaved, column by column.
  const int32_t n = N ? N : count;
  Accumulator acc;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      acc.MulAdd(a[j], b[i - j]);
      acc.MulAdd(u[j], m[i - j]);
    }
    acc.MulAdd(a[i], b[0]);
    u[i] = acc.c0 * mInv;
    acc.MulAdd(u[i], m[0]);
    acc.Shift();
  }
  for (int32_t i = n; i < 2 * n; ++i) {
    for (int32_t j = i - n + 1; j < n; ++j) {
      acc.MulAdd(a[j], b[i - j]);
      acc.MulAdd(u[j], m[i - j]);
    }
    t[i - n] = acc.c0;
    acc.Shift();
  }
  const MontLimb carryTop = acc.c0;
  SubtractModulusUnlessBelow(out, t, carryTop, m, n);
}

// The same product by operand scanning with the reduction interleaved row by row (CIOS): a
// plain multiply-accumulate per limb pair, which suits 32-bit limbs.
template <int32_t N>
void MulLimbsRows(MontLimb* out, const MontLimb* a, const MontLimb* b, const MontLimb* m,
                  MontLimb mInv, MontLimb* t, int32_t count) {
  const int32_t n = N ? N : count;
  std::memset(t, 0, static_cast<size_t>(n + 2) * sizeof(MontLimb));
  for (int32_t i = 0; i < n; ++i) {
    const MontLimb bi = b[i];
    MontLimb carry = 0;
    for (int32_t j = 0; j < n; ++j) {
      const MontWide s = static_cast<MontWide>(a[j]) * bi + t[j] + carry;
      t[j] = static_cast<MontLimb>(s);
      carry = static_cast<MontLimb>(s >> kLimbBits);
    }
    MontWide s = static_cast<MontWide>(t[n]) + carry;
    t[n] = static_cast<MontLimb>(s);
    t[n + 1] = static_cast<MontLimb>(s >> kLimbBits);
    const MontLimb q = t[0] * mInv;
    s = static_cast<MontWide>(q) * m[0] + t[0];
    carry = static_cast<MontLimb>(s >> kLimbBits);
    for (int32_t j = 1; j < n; ++j) {
      s = static_cast<MontWide>(q) * m[j] + t[j] + carry;
      t[j - 1] = static_cast<MontLimb>(s);
      carry = static_cast<MontLimb>(s >> kLimbBits);
    }
    s = static_cast<MontWide>(t[n]) + carry;
    t[n - 1] = static_cast<MontLimb>(s);
    t[n] = t[n + 1] + static_cast<MontLimb>(s >> kLimbBits);
  }
  const MontLimb carryTop = t[n];
  SubtractModulusUnlessBelow(out, t, carryTop, m, n);
}

// w = 2 w + the squares a[i]^2 at limb 2i, for w the 2n-limb sum of the cross products of a;
// the square is below R^2, so nothing carries out of the top.
void DoubleAndAddSquares(MontLimb* w, const MontLimb* a, int32_t n) {
  MontLimb shifted = 0, carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    const MontWide square = static_cast<MontWide>(a[i]) * a[i];
    const MontLimb lo = w[2 * i], hi = w[2 * i + 1];
    MontWide s = static_cast<MontWide>(static_cast<MontLimb>((lo << 1) | shifted)) +
                 static_cast<MontLimb>(square) + carry;
    w[2 * i] = static_cast<MontLimb>(s);
    s = static_cast<MontWide>(static_cast<MontLimb>((hi << 1) | (lo >> (kLimbBits - 1)))) +
        static_cast<MontLimb>(square >> kLimbBits) + static_cast<MontLimb>(s >> kLimbBits);
    w[2 * i + 1] = static_cast<MontLimb>(s);
    carry = static_cast<MontLimb>(s >> kLimbBits);
    shifted = hi >> (kLimbBits - 1);
  }
}

// The 2n-limb square of a by rows: each cross product once, then doubled, and the squares of
// the limbs added. w is 2n limbs.
template <int32_t N>
void SquareLimbs(MontLimb* w, const MontLimb* a, int32_t count) {
  const int32_t n = N ? N : count;
  std::memset(w, 0, static_cast<size_t>(2 * n) * sizeof(MontLimb));
  for (int32_t i = 0; i + 1 < n; ++i) {
    const MontLimb ai = a[i];
    MontLimb carry = 0;
    for (int32_t j = i + 1; j < n; ++j) {
      const MontWide s = static_cast<MontWide>(ai) * a[j] + w[i + j] + carry;
      w[i + j] = static_cast<MontLimb>(s);
      carry = static_cast<MontLimb>(s >> kLimbBits);
    }
    w[i + n] = carry;
  }
  DoubleAndAddSquares(w, a, n);
}

// The square by rows, then the Montgomery reduction of the 2n-limb square row by row. w is 2n
// limbs.
template <int32_t N>
void SqrLimbsRows(MontLimb* out, const MontLimb* a, const MontLimb* m, MontLimb mInv, MontLimb* w,
                  int32_t count) {
  const int32_t n = N ? N : count;
  SquareLimbs<N>(w, a, n);
  MontLimb extra = 0;
  for (int32_t i = 0; i < n; ++i) {
    const MontLimb q = w[i] * mInv;
    MontLimb c = 0;
    for (int32_t j = 0; j < n; ++j) {
      const MontWide s = static_cast<MontWide>(q) * m[j] + w[i + j] + c;
      w[i + j] = static_cast<MontLimb>(s);
      c = static_cast<MontLimb>(s >> kLimbBits);
    }
    const MontWide s = static_cast<MontWide>(w[i + n]) + c + extra;
    w[i + n] = static_cast<MontLimb>(s);
    extra = static_cast<MontLimb>(s >> kLimbBits);
  }
  const MontLimb* t = w + n;
  SubtractModulusUnlessBelow(out, t, extra, m, n);
}

template <int32_t N>
void SqrLimbs(MontLimb* out, const MontLimb* a, const MontLimb* m, MontLimb mInv, MontLimb* u,
              MontLimb* t, int32_t count) {
  // Product scanning as in Mul, each cross product taken once and doubled.
  const int32_t n = N ? N : count;
  Accumulator acc;
  auto column = [&](int32_t k, int32_t lo) {
    // Cross products a[i] a[k - i] for lo <= i < k - i (so k - i < n), doubled.
    Accumulator cross;
    for (int32_t i = lo; i < k - i; ++i) cross.MulAdd(a[i], a[k - i]);
    const MontWide s0 = static_cast<MontWide>(acc.c0) + (cross.c0 << 1);
    const MontWide s1 = static_cast<MontWide>(acc.c1) +
                        ((cross.c1 << 1) | (cross.c0 >> (kLimbBits - 1))) +
                        static_cast<MontLimb>(s0 >> kLimbBits);
    acc.c0 = static_cast<MontLimb>(s0);
    acc.c1 = static_cast<MontLimb>(s1);
    acc.c2 +=
        ((cross.c2 << 1) | (cross.c1 >> (kLimbBits - 1))) + static_cast<MontLimb>(s1 >> kLimbBits);
    if ((k & 1) == 0) acc.MulAdd(a[k / 2], a[k / 2]);
  };
  for (int32_t k = 0; k < n; ++k) {
    column(k, 0);
    for (int32_t j = 0; j < k; ++j) acc.MulAdd(u[j], m[k - j]);
    u[k] = acc.c0 * mInv;
    acc.MulAdd(u[k], m[0]);
    acc.Shift();
  }
  for (int32_t k = n; k < 2 * n; ++k) {
    column(k, k - n + 1);
    for (int32_t j = k - n + 1; j < n; ++j) acc.MulAdd(u[j], m[k - j]);
    t[k - n] = acc.c0;
    acc.Shift();
  }
  const MontLimb carryTop = acc.c0;
  SubtractModulusUnlessBelow(out, t, carryTop, m, n);
}

}  // namespace

// The limb counts of the usual moduli get loops of a known length.
#define TAVREL_MONT_DISPATCH(call) \
  switch (n_) {                    \
    case 4:                        \
      call(4);                     \
      break;                       \
    case 8:                        \
      call(8);                     \
      break;                       \
    case 16:                       \
      call(16);                    \
      break;                       \
    case 24:                       \
      call(24);                    \
      break;                       \
    case 32:                       \
      call(32);                    \
      break;                       \
    case 48:                       \
      call(48);                    \
      break;                       \
    case 64:                       \
      call(64);                    \
      break;                       \
    default:                       \
      call(0);                     \
      break;                       \
  }

// With 32-bit limbs the row forms are the faster ones; with 64-bit limbs the column forms.
constexpr bool kRowProducts = kLimbBits == 32;

void Montgomery::Mul(MontLimb* out, const MontLimb* a, const MontLimb* b) {
  if (blockRows_) {
    MontLimb top = 0;
    const MontLimb* t = Block16Mul(blocks_.Data(), a, b, top);
    SubtractModulusUnlessBelowMulx(out, t, top, m_.Data(), n_);
    return;
  }
  if (mulxRows_) {
    MontLimb* w = rows_.Data() + 1;
    std::memset(rows_.Data(), 0, static_cast<size_t>(n_ + 3) * sizeof(MontLimb));
    for (int32_t i = 0; i < n_; ++i) {
      MulxAddRow(w, a, b[i], n_);
      MulxReduceRow(w, m_.Data(), mInv_, n_);
    }
    SubtractModulusUnlessBelowMulx(out, w, w[n_], m_.Data(), n_);
    return;
  }
#if !defined(__SIZEOF_INT128__)
  if (sse2Rows_) {
    Sse2MontgomeryRows(a, b, m_.Data(), mInv_, wide_.Data(), n_);
    SubtractModulusUnlessBelow(out, wide_.Data(), wide_[n_], m_.Data(), n_);
    return;
  }
#endif
  if constexpr (kRowProducts) {
#define TAVREL_MUL_ROWS(N) MulLimbsRows<N>(out, a, b, m_.Data(), mInv_, wide_.Data(), n_)
    TAVREL_MONT_DISPATCH(TAVREL_MUL_ROWS)
  } else {
#define TAVREL_MUL(N) MulLimbs<N>(out, a, b, m_.Data(), mInv_, scratch_.Data(), wide_.Data(), n_)
    TAVREL_MONT_DISPATCH(TAVREL_MUL)
  }
}

void Montgomery::Sqr(MontLimb* out, const MontLimb* a) {
  if (sse2Rows_) {
    // The SSE2 product rows outrun the square by general-register rows on i686.
    Mul(out, a, a);
    return;
  }
  if (blockRows_) {
    MontLimb top = 0;
    const MontLimb* t = Block16Sqr(blocks_.Data(), a, top);
    SubtractModulusUnlessBelowMulx(out, t, top, m_.Data(), n_);
    return;
  }
  if (mulxRows_) {
    // a^2 = lo + hi R. The cross products by rows (of their own lengths up to 32 limbs; longer
    // ones filled up to a multiple of 4 from a copy of a with zero limbs after it), doubled, with
    // the squares of the limbs added; then (lo + q m) / R by the reducing rows, plus hi, which
    // is below 2m.
    const int32_t n = n_;
    MontLimb* square = wide_.Data();
    MontLimb* padded = padded_.Data();
    std::memset(square, 0, static_cast<size_t>(wide_.Size()) * sizeof(MontLimb));
    if (n > 32) std::memcpy(padded, a, static_cast<size_t>(n) * sizeof(MontLimb));
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (n <= 32) {
        MulxAddRowExact(square + 2 * i + 1, a + i + 1, a[i], n - 1 - i);
      } else {
        MulxAddRow(square + 2 * i + 1, padded + i + 1, a[i], (n - 1 - i + 3) & ~3);
      }
    }
    if (!MulxDoubleAddSquares(square, a, n)) DoubleAndAddSquares(square, a, n);
    MontLimb* w = rows_.Data() + 1;
    std::memcpy(w, square, static_cast<size_t>(n) * sizeof(MontLimb));
    w[n] = 0;
    w[n + 1] = 0;
    for (int32_t i = 0; i < n; ++i) MulxReduceRow(w, m_.Data(), mInv_, n);
    MontLimb carry = 0;
    if (!MulxAdd(w, square + n, n, carry)) {
      for (int32_t j = 0; j < n; ++j) {
        const MontWide sum = static_cast<MontWide>(w[j]) + square[n + j] + carry;
        w[j] = static_cast<MontLimb>(sum);
        carry = static_cast<MontLimb>(sum >> kLimbBits);
      }
    }
    SubtractModulusUnlessBelowMulx(out, w, w[n] + carry, m_.Data(), n);
    return;
  }
  if constexpr (kRowProducts) {
#define TAVREL_SQR_ROWS(N) SqrLimbsRows<N>(out, a, m_.Data(), mInv_, wide_.Data(), n_)
    TAVREL_MONT_DISPATCH(TAVREL_SQR_ROWS)
  } else {
#define TAVREL_SQR(N) SqrLimbs<N>(out, a, m_.Data(), mInv_, scratch_.Data(), wide_.Data(), n_)
    TAVREL_MONT_DISPATCH(TAVREL_SQR)
  }
}
#undef TAVREL_MUL_ROWS
#undef TAVREL_SQR_ROWS
#undef TAVREL_MUL
#undef TAVREL_SQR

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
  if (entries > 1) Sqr(sq.Data(), base);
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
      if (started) Sqr(acc.Data(), acc.Data());
      --i;
      continue;
    }
    // The longest window of at most w + 1 bits from i down that ends in a one bit.
    int32_t low = i - w < 0 ? 0 : i - w;
    while (!exponent.TestBit(low)) ++low;
    uint32_t value = 0;
    for (int32_t k = i; k >= low; --k) value = (value << 1) | (exponent.TestBit(k) ? 1 : 0);
    if (started) {
      for (int32_t k = i; k >= low; --k) Sqr(acc.Data(), acc.Data());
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

int Montgomery::PowPublicPair(const MontLimb* base1, const BigInteger& exponent1,
                              const MontLimb* base2, const BigInteger& exponent2, MontLimb* out) {
  const int32_t n = n_;
  const size_t bytes = static_cast<size_t>(n) * sizeof(MontLimb);
  HeapWords<MontLimb> table;
  if (int e = table.Allocate(16 * n)) return e;
  // table[4i + j] = base1^i base2^j for i, j = 0 .. 3.
  auto entry = [&](int32_t k) { return table.Data() + k * n; };
  std::memcpy(entry(0), one_.Data(), bytes);
  std::memcpy(entry(1), base2, bytes);
  std::memcpy(entry(4), base1, bytes);
  Sqr(entry(2), base2);
  Mul(entry(3), entry(2), base2);
  Sqr(entry(8), base1);
  Mul(entry(12), entry(8), base1);
  for (int32_t i = 1; i < 4; ++i)
    for (int32_t j = 1; j < 4; ++j) Mul(entry(4 * i + j), entry(4 * i), entry(j));
  const int32_t length1 = exponent1.BitLength(), length2 = exponent2.BitLength();
  const int32_t bits = ((length1 > length2 ? length1 : length2) + 1) & ~1;
  bool started = false;
  for (int32_t bit = bits - 2; bit >= 0; bit -= 2) {
    if (started) {
      Sqr(out, out);
      Sqr(out, out);
    }
    const int32_t k = (exponent1.TestBit(bit + 1) ? 8 : 0) + (exponent1.TestBit(bit) ? 4 : 0) +
                      (exponent2.TestBit(bit + 1) ? 2 : 0) + (exponent2.TestBit(bit) ? 1 : 0);
    if (k == 0) continue;
    if (started) {
      Mul(out, out, entry(k));
    } else {
      std::memcpy(out, entry(k), bytes);
      started = true;
    }
  }
  if (!started) std::memcpy(out, one_.Data(), bytes);
  return 0;
}

void Montgomery::SelectEntry(MontLimb* out, const MontLimb* table, int32_t entries, int32_t n,
                             uint32_t index) {
  // Four limbs at a time held in registers over all entries, so that out is written once.
  MontLimb masks[64];
  const int32_t kept = entries < 64 ? entries : 64;
  for (int32_t k = 0; k < kept; ++k) masks[k] = MaskEqual(static_cast<uint32_t>(k), index);
  int32_t j = 0;
  if (entries <= 64) {
    for (; j + 4 <= n; j += 4) {
      MontLimb v0 = 0, v1 = 0, v2 = 0, v3 = 0;
      for (int32_t k = 0; k < entries; ++k) {
        const MontLimb* entry = table + static_cast<size_t>(k) * n + j;
        v0 |= entry[0] & masks[k];
        v1 |= entry[1] & masks[k];
        v2 |= entry[2] & masks[k];
        v3 |= entry[3] & masks[k];
      }
      out[j] = v0;
      out[j + 1] = v1;
      out[j + 2] = v2;
      out[j + 3] = v3;
    }
  }
  for (; j < n; ++j) {
    MontLimb v = 0;
    for (int32_t k = 0; k < entries; ++k)
      v |= table[static_cast<size_t>(k) * n + j] & MaskEqual(static_cast<uint32_t>(k), index);
    out[j] = v;
  }
}

int32_t SecretWindowBits(int32_t exponentBits) {
  // The window with the fewest products for that many bits: 2^w - 2 for the table, one per
  // window; 5 bits from 640 up (6 would save a few products only for the price of selections
  // over twice the table).
  if (exponentBits > 640) return 5;
  if (exponentBits > 200) return 4;
  if (exponentBits > 64) return 3;
  return exponentBits > 16 ? 2 : 1;
}

int Montgomery::PowSecret(const MontLimb* base, const uint32_t* exp, int32_t expWords,
                          MontLimb* out) {
  const int32_t bits = expWords * 32;
  const int32_t window = SecretWindowBits(bits);
  const int32_t entries = 1 << window;
  const int32_t n = n_;
  HeapWords<MontLimb> table, acc, pick;
  if (int e = table.Allocate(entries * n)) return e;
  if (int e = acc.Allocate(n)) return e;
  if (int e = pick.Allocate(n)) return e;
  // table[k] = base^k, k = 0 .. 2^window - 1: the even powers as squares.
  std::memcpy(table.Data(), one_.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  std::memcpy(table.Data() + n, base, static_cast<size_t>(n) * sizeof(MontLimb));
  for (int32_t k = 2; k < entries; ++k) {
    if (k % 2 == 0) {
      Sqr(table.Data() + k * n, table.Data() + (k / 2) * n);
    } else {
      Mul(table.Data() + k * n, table.Data() + (k - 1) * n, base);
    }
  }
  const uint32_t mask = static_cast<uint32_t>(entries - 1);
  // Bits bit .. bit + window - 1 of the exponent; the positions are public, the values not.
  auto windowAt = [&](int32_t bit) {
    const int32_t word = bit / 32, shift = bit % 32;
    uint32_t index = exp[word] >> shift;
    if (shift > 32 - window && word + 1 < expWords) index |= exp[word + 1] << (32 - shift);
    return index & mask;
  };
  // The top window is the accumulator's first value; every later one squares it window times.
  int32_t bit = (bits - 1) / window * window;
  SelectEntry(acc.Data(), table.Data(), entries, n, windowAt(bit));
  for (bit -= window; bit >= 0; bit -= window) {
    for (int32_t s = 0; s < window; ++s) Sqr(acc.Data(), acc.Data());
    SelectEntry(pick.Data(), table.Data(), entries, n, windowAt(bit));
    Mul(acc.Data(), acc.Data(), pick.Data());
  }
  std::memcpy(out, acc.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  return 0;
}

int Montgomery::PowSecretOfTwo(const uint32_t* exp, int32_t expWords, MontLimb* out) {
  const int32_t n = n_;
  HeapWords<MontLimb> s, t;
  if (int e = s.Allocate(n)) return e;
  if (int e = t.Allocate(n)) return e;
  std::memcpy(out, one_.Data(), static_cast<size_t>(n) * sizeof(MontLimb));
  // Left to right; the base 2 needs no Montgomery factor, so a doubling multiplies by it.
  for (int32_t bit = expWords * 32 - 1; bit >= 0; --bit) {
    Sqr(out, out);
    const MontLimb take = ct::MaskFromBit<MontLimb>((exp[bit / 32] >> (bit % 32)) & 1);
    DoubleModMasked(out, m_.Data(), s.Data(), t.Data(), n, take);
  }
  return 0;
}

}  // namespace tavrel
