// FixedBigInteger: the integer operations of the elliptic-curve code.
#include "pubkey/ec/fixed_big_integer.h"

#include <cstring>

#include "pubkey/bigint/mutable_big_integer.h"
#include "pubkey/constant_time.h"

namespace tavrel {

namespace {

// Implements signed integers of bounded size, held as a sign flag and little-endian 32-bit words
// of which count are in use. Signed addition and subtraction come down to comparing, adding or
// subtracting magnitudes; reduction, the gcd and modular exponentiation build on those and on the
// shifts. Words above count are kept zero, so a count can be raised without touching the words.
// The sign flag must be exactly 0 or 1, because signs are compared directly and flipped with an
// exclusive or.
constexpr int32_t kCap = FixedBigInteger::kCapacity;

void ZeroAbove(FixedBigInteger& x, int32_t from) {
  if (from < kCap) std::memset(x.words + from, 0, static_cast<size_t>(kCap - from) * 4);
}

// Magnitude compare over the counts in use.
int CompareMagnitudes(const FixedBigInteger& a, const FixedBigInteger& b) {
  // Counts may include zero words at the top, so those are skipped before the lengths are
  // compared.
  int32_t ca = a.count, cb = b.count;
  while (ca > 0 && a.words[ca - 1] == 0) --ca;
  while (cb > 0 && b.words[cb - 1] == 0) --cb;
  if (ca != cb) return ca < cb ? -1 : 1;
  for (int32_t i = ca - 1; i >= 0; --i)
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  return 0;
}

// |a| + |b| into out (counts checked by the caller).
int AddMagnitudes(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out) {
  const int32_t n = a.count > b.count ? a.count : b.count;
  uint64_t carry = 0;
  // The separate buffer leaves out unchanged on overflow.
  uint32_t sum[kCap];
  for (int32_t i = 0; i < n; ++i) {
    carry += static_cast<uint64_t>(i < a.count ? a.words[i] : 0) + (i < b.count ? b.words[i] : 0);
    sum[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  if (carry && n >= kCap) return kResultFixedOverflow;
  std::memcpy(out.words, sum, static_cast<size_t>(n) * 4);
  out.count = n;
  if (carry) out.words[out.count++] = 1;
  ZeroAbove(out, out.count);
  return 0;
}

// |a| - |b| into out, |a| >= |b|.
void SubtractMagnitudes(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out) {
  int64_t borrow = 0;
  const int32_t n = a.count;
  for (int32_t i = 0; i < n; ++i) {
    // borrow is 0 or -1: 0 - 1 gives d = -1, which stores 0xFFFFFFFF and takes 1 from the next
    // word.
    const int64_t d = static_cast<int64_t>(a.words[i]) - (i < b.count ? b.words[i] : 0) + borrow;
    out.words[i] = static_cast<uint32_t>(d);
    borrow = d >> 32;
  }
  out.count = n;
  ZeroAbove(out, n);
}

// Takes b's sign apart from b, which lets Subtract negate b without copying it. Equal signs add
// the magnitudes; otherwise the smaller is taken from the larger, whose sign wins. 3 + (-5) takes
// the last path: 5 - 3 = 2 with b's sign, so -2.
int AddSigned(const FixedBigInteger& a, const FixedBigInteger& b, uint32_t bNonNegative,
              FixedBigInteger& out) {
  if (a.count > kCap || b.count > kCap || a.count < 0 || b.count < 0) return kResultFixedOverflow;
  // Read before anything is written, since out may be a.
  const uint32_t aSign = a.nonNegative;
  if (aSign == bNonNegative) {
    if (int e = AddMagnitudes(a, b, out)) return e;
    out.nonNegative = aSign;
  } else {
    const int c = CompareMagnitudes(a, b);
    if (c >= 0) {
      SubtractMagnitudes(a, b, out);
      out.nonNegative = c == 0 ? 1 : aSign;
    } else {
      FixedBigInteger t;
      SubtractMagnitudes(b, a, t);
      t.nonNegative = bNonNegative;
      t.Copy(out);
    }
  }
  out.Normalize();
  return 0;
}

}  // namespace

int FixedBigInteger::FromBytes(const uint8_t* bytes, int32_t length, FixedBigInteger& out) {
  if (length > kMaxBytes) return kResultFixedOverflow;
  if (length <= 0) {
    out.count = 0;
    ZeroAbove(out, 0);
    return 0;
  }
  const int32_t n = (length + 3) / 4;
  std::memset(out.words, 0, sizeof(out.words));
  for (int32_t i = 0; i < length; ++i) {
    const int32_t bit = (length - 1 - i) * 8;
    out.words[bit / 32] |= static_cast<uint32_t>(bytes[i]) << (bit % 32);
  }
  out.count = n;
  out.Normalize();
  return 0;
}

int FixedBigInteger::FromByteString(const ByteString& bytes, const FixedBigInteger* reference,
                                    FixedBigInteger& out) {
  if (int e = FromBytes(bytes.Bytes(), bytes.Length(), out)) return e;
  // Raises the count to the reference's so that both numbers span the same words; FromBytes has
  // already zeroed the added ones. The value is not reduced.
  if (reference && reference->count > out.count && reference->count <= kCap)
    out.count = reference->count;
  return 0;
}

int FixedBigInteger::ToBytes(ByteString& out) const {
  const int32_t n = count < 0 ? 0 : (count > kCap ? kCap : count);
  if (int e = out.SetLength(4 * n)) return e;
  uint8_t* p = out.Bytes();
  for (int32_t i = 0; i < 4 * n; ++i)
    p[4 * n - 1 - i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return 0;
}

int FixedBigInteger::ToFixedBytes(int32_t width, ByteString& out) const {
  // Measured by value and not by count, so zero words at the top do not make a number too wide.
  const int32_t bytes = (BitLength() + 7) / 8;
  if (bytes > width) return kResultECTooWide;
  if (int e = out.SetLength(width)) return e;
  uint8_t* p = out.Bytes();
  std::memset(p, 0, static_cast<size_t>(width));
  for (int32_t i = 0; i < bytes; ++i)
    p[width - 1 - i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return 0;
}

bool FixedBigInteger::TestBit(int32_t bit) const {
  if (bit < 0 || bit / 32 >= count) return false;
  return (words[bit / 32] >> (bit % 32)) & 1;
}

void FixedBigInteger::ShiftLeft() {
  uint32_t carry = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    words[i] = (w << 1) | carry;
    carry = w >> 31;
  }
  if (carry && count < kCap) words[count++] = carry;
}

void FixedBigInteger::ShiftRight(int32_t bits) {
  if (bits <= 0) return;
  const int32_t wordShift = bits / 32, bitShift = bits % 32;
  if (wordShift >= count) {
    SetZero();
    return;
  }
  const int32_t n = count - wordShift;
  // Word i takes its bits from word i + wordShift and the one above, so going upwards never reads
  // a word already replaced.
  for (int32_t i = 0; i < n; ++i) {
    uint32_t w = words[i + wordShift] >> bitShift;
    if (bitShift && i + wordShift + 1 < count) w |= words[i + wordShift + 1] << (32 - bitShift);
    words[i] = w;
  }
  ZeroAbove(*this, n);
  count = n;
  Normalize();
}

// A number with words keeps at least one, even when it is zero; the count 0 of empty input stays
// 0.
void FixedBigInteger::Normalize() {
  if (count > kCap) count = kCap;
  while (count > 1 && words[count - 1] == 0) --count;
}

bool FixedBigInteger::IsZero() const {
  for (int32_t i = 0; i < count; ++i)
    if (words[i]) return false;
  return true;
}

int32_t FixedBigInteger::BitLength() const {
  for (int32_t i = count - 1; i >= 0; --i) {
    if (!words[i]) continue;
    int32_t bits = 0;
    for (uint32_t w = words[i]; w; w >>= 1) ++bits;
    return i * 32 + bits;
  }
  return 0;
}

// Clears the words of out beyond those copied, so that old contents cannot reappear when its count
// is raised later.
void FixedBigInteger::Copy(FixedBigInteger& out) const {
  if (&out == this) return;
  const int32_t n = count < 0 ? 0 : (count > kCap ? kCap : count);
  std::memcpy(out.words, words, static_cast<size_t>(n) * 4);
  ZeroAbove(out, n);
  out.count = count;
  out.nonNegative = nonNegative;
}

void FixedBigInteger::SetZero() {
  std::memset(words, 0, sizeof(words));
  count = 1;
  nonNegative = 1;
}

void FixedBigInteger::SetWord(uint32_t value) {
  SetZero();
  words[0] = value;
}

int FixedBigInteger::Increment() {
  return AddWord(*this, 1, *this);
}

int FixedBigInteger::AddWord(const FixedBigInteger& a, uint32_t word, FixedBigInteger& out) {
  if (a.count > kCap) return kResultFixedOverflow;
  FixedBigInteger w;
  w.SetWord(word);
  return Add(a, w, out);
}

int FixedBigInteger::Add(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out) {
  return AddSigned(a, b, b.nonNegative, out);
}

int FixedBigInteger::Subtract(const FixedBigInteger& a, const FixedBigInteger& b,
                              FixedBigInteger& out) {
  return AddSigned(a, b, b.nonNegative ^ 1, out);
}

// Schoolbook multiplication with one row per word of a, collected in a local so that out may be an
// operand. The capacity test adds counts, not values, so operands padded with zero words can be
// refused although their product would fit.
int FixedBigInteger::Multiply(const FixedBigInteger& a, const FixedBigInteger& b,
                              FixedBigInteger& out) {
  if (a.count > kCap || b.count > kCap || a.count < 0 || b.count < 0) return kResultFixedOverflow;
  // The product must fit the capacity.
  if (a.count + b.count > kCap) return kResultFixedOverflow;
  if (a.IsZero() || b.IsZero()) {
    out.SetZero();
    return 0;
  }
  uint32_t z[kCap] = {};
  for (int32_t i = 0; i < a.count; ++i) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < b.count; ++j) {
      // The sum cannot overflow: (2^32 - 1)^2 plus two more words of at most 2^32 - 1 is at most
      // 2^64 - 1.
      carry += static_cast<uint64_t>(a.words[i]) * b.words[j] + z[i + j];
      z[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    z[i + b.count] = static_cast<uint32_t>(carry);
  }
  out.nonNegative = a.nonNegative == b.nonNegative ? 1 : 0;
  std::memcpy(out.words, z, sizeof(z));
  out.count = a.count + b.count;
  out.Normalize();
  return 0;
}

bool FixedBigInteger::IsGreater(const FixedBigInteger& a, const FixedBigInteger& b) {
  return CompareMagnitudes(a, b) > 0;
}

bool FixedBigInteger::Equals(const FixedBigInteger& a, const FixedBigInteger& b) {
  if (CompareMagnitudes(a, b) != 0) return false;
  return a.nonNegative == b.nonNegative || a.IsZero();
}

// Binary long division of |a|: one bit is brought down at a time and m is subtracted once r
// reaches it. As r < m before each step, 2r + 1 < 2m and one subtraction is enough. For 13 mod 5
// the bits 1, 1, 0, 1 take r through 1, 3, 1 and 3. Working in r lets out be a or m.
int FixedBigInteger::Mod(const FixedBigInteger& a, const FixedBigInteger& m, FixedBigInteger& out) {
  if (a.count > kCap || m.count > kCap) return kResultFixedOverflow;
  if (m.IsZero()) return kResultFixedZeroModulus;
  FixedBigInteger r;
  r.SetZero();
  for (int32_t bit = a.BitLength() - 1; bit >= 0; --bit) {
    r.ShiftLeft();
    r.words[0] |= a.TestBit(bit) ? 1 : 0;
    if (CompareMagnitudes(r, m) >= 0) {
      SubtractMagnitudes(r, m, r);
      r.Normalize();
    }
  }
  r.nonNegative = 1;
  r.Copy(out);
  return 0;
}

// Yields the gcd and a non-negative coefficient with coefficient * x0 congruent to the gcd modulo
// y0, which is the inverse of x0 when the gcd is 1. For x0 = 3 and y0 = 7 the loop ends with v =
// 1, C = 5 and D = -2: 5 * 3 - 2 * 7 = 1, so 5 inverts 3 modulo 7.
int FixedBigInteger::ExtendedBinaryGcd(const FixedBigInteger& x0, const FixedBigInteger& y0,
                                       FixedBigInteger& gcd, FixedBigInteger& coefficient) {
  if (x0.count > kCap || y0.count > kCap) return kResultFixedOverflow;
  if (x0.IsZero() || y0.IsZero()) return kResultFixedZeroModulus;
  FixedBigInteger x, y, g, u, v, A, B, C, D;
  x0.Copy(x);
  y0.Copy(y);
  x.nonNegative = y.nonNegative = 1;
  g.SetWord(1);
  // Common factors of 2 move into g until x or y is odd, which halve depends on.
  while (!x.TestBit(0) && !y.TestBit(0)) {
    x.ShiftRight(1);
    y.ShiftRight(1);
    g.ShiftLeft();
  }
  x.Copy(u);
  y.Copy(v);
  A.SetWord(1);
  B.SetZero();
  C.SetZero();
  D.SetWord(1);
  // The adjustment leaves s * x + t * y unchanged. That sum is even when halve is called and x or
  // y is odd, so both coefficients become even and the shifts lose nothing.
  auto halve = [&](FixedBigInteger& s, FixedBigInteger& t) -> int {
    // s, t = s / 2, t / 2, first adding y and subtracting x when either is odd.
    if (s.TestBit(0) || t.TestBit(0)) {
      if (int e = Add(s, y, s)) return e;
      if (int e = Subtract(t, x, t)) return e;
    }
    const uint32_t sn = s.nonNegative, tn = t.nonNegative;
    s.ShiftRight(1);
    t.ShiftRight(1);
    s.nonNegative = s.IsZero() ? 1 : sn;
    t.nonNegative = t.IsZero() ? 1 : tn;
    return 0;
  };
  // A * x + B * y = u and C * x + D * y = v hold on each pass, which is why a change to u or v is
  // repeated on its coefficients. Once u is 0, v is the gcd of x and y.
  while (!u.IsZero()) {
    while (!u.TestBit(0)) {
      u.ShiftRight(1);
      if (int e = halve(A, B)) return e;
    }
    while (!v.TestBit(0)) {
      v.ShiftRight(1);
      if (int e = halve(C, D)) return e;
    }
    if (CompareMagnitudes(u, v) >= 0) {
      if (int e = Subtract(u, v, u)) return e;
      if (int e = Subtract(A, C, A)) return e;
      if (int e = Subtract(B, D, B)) return e;
    } else {
      if (int e = Subtract(v, u, v)) return e;
      if (int e = Subtract(C, A, C)) return e;
      if (int e = Subtract(D, B, D)) return e;
    }
  }
  if (int e = Multiply(g, v, gcd)) return e;
  // Adding y0 keeps C * x0 the same modulo y0 while lifting C out of the negatives; y0 must be
  // positive for this to end.
  while (!C.nonNegative && !C.IsZero()) {
    if (int e = Add(C, y0, C)) return e;
  }
  C.nonNegative = 1;
  C.Copy(coefficient);
  return 0;
}

// Computes a * b / R mod m with R = 2^(32n), reducing by one word after each row of the product.
// It needs an odd m, mPrime = -1/m mod 2^32 and a * b below R * m; the value before the last step
// is then under 2m. out may be a or b, since it is written last.
int FixedBigInteger::MontgomeryMultiply(const FixedBigInteger& a, const FixedBigInteger& b,
                                        const FixedBigInteger& m, uint32_t mPrime, int32_t n,
                                        FixedBigInteger& out) {
  if (n >= kCap || n <= 0 || a.count > kCap || b.count > kCap) return kResultFixedOverflow;
  if (m.IsZero()) return kResultFixedZeroModulus;
  uint32_t t[kCap + 2] = {};
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t ai = i < a.count ? a.words[i] : 0;
    uint64_t c = 0;
    for (int32_t j = 0; j < n; ++j) {
      c += static_cast<uint64_t>(ai) * (j < b.count ? b.words[j] : 0) + t[j];
      t[j] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[n];
    t[n] = static_cast<uint32_t>(c);
    t[n + 1] = static_cast<uint32_t>(c >> 32);
    // u makes the low word of t + u * m zero, so dropping that word below is an exact division by
    // 2^32.
    const uint32_t u = t[0] * mPrime;
    c = static_cast<uint64_t>(u) * m.words[0] + t[0];
    c >>= 32;
    for (int32_t j = 1; j < n; ++j) {
      c += static_cast<uint64_t>(u) * m.words[j] + t[j];
      t[j - 1] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    c += t[n];
    t[n - 1] = static_cast<uint32_t>(c);
    t[n] = t[n + 1] + static_cast<uint32_t>(c >> 32);
  }
  uint32_t d[kCap];
  uint32_t borrow = 0;
  for (int32_t j = 0; j < n; ++j) {
    const uint64_t diff = static_cast<uint64_t>(t[j]) - m.words[j] - borrow;
    d[j] = static_cast<uint32_t>(diff);
    borrow = static_cast<uint32_t>(diff >> 63);
  }
  // t is kept only if subtracting m borrowed and t[n] is 0, that is, if t < m. With t[n] = 1 the
  // value is at least R and so above m, and the difference is right despite the borrow. The mask
  // chooses without a branch.
  const uint32_t keepT = ct::MaskFromBit(borrow & (t[n] ^ 1));
  for (int32_t j = 0; j < n; ++j) out.words[j] = (t[j] & keepT) | (d[j] & ~keepT);
  ZeroAbove(out, n);
  out.count = n;
  out.nonNegative = 1;
  return 0;
}

int FixedBigInteger::ModExp(const FixedBigInteger& base, const FixedBigInteger& exponent,
                            const FixedBigInteger& m, FixedBigInteger& out) {
  if (m.count > kCap || base.count > kCap || exponent.count > kCap) return kResultFixedOverflow;
  // An even m has no inverse modulo 2^32, so Montgomery reduction cannot work with it.
  if (m.IsZero() || !m.TestBit(0)) return kResultFixedZeroModulus;
  FixedBigInteger mod;
  m.Copy(mod);
  mod.Normalize();
  const int32_t n = mod.count;
  // R itself occupies word n, so n must stay below the capacity.
  if (n >= kCap) return kResultFixedOverflow;
  const uint32_t mPrime = 0u - MutableBigInteger::InverseWord(mod.words[0]);
  // R mod m, then R^2 mod m by doubling (m is public).
  FixedBigInteger r, r2, b, acc, one;
  r.SetZero();
  r.words[n] = 1;
  r.count = n + 1;
  if (int e = Mod(r, mod, r)) return e;
  r.Copy(r2);
  r2.count = n;
  // From R mod m, 32n doublings multiply by R once more. A carry into word n means r2 is above m,
  // so the subtraction clears it and n words are enough again.
  for (int32_t i = 0; i < 32 * n; ++i) {
    r2.count = n;
    r2.ShiftLeft();
    if (CompareMagnitudes(r2, mod) >= 0) SubtractMagnitudes(r2, mod, r2);
    r2.count = n;
  }
  // A base of at most n words enters Montgomery form without a comparison (base * R^2 / R
  // stays below 2m); a wider one is reduced first.
  FixedBigInteger reduced;
  if (base.count > n) {
    if (int e = Mod(base, mod, reduced)) return e;
  } else {
    base.Copy(reduced);
  }
  if (int e = MontgomeryMultiply(reduced, r2, mod, mPrime, n, b)) return e;
  r.count = n;
  // R mod m stands for 1 in Montgomery form, so a zero exponent ends as 1 mod m.
  r.Copy(acc);
  acc.count = n;
  // Goes from the top bit down, squaring and then multiplying on a set bit. Exponent 13, bits
  // 1101, takes acc through the powers 1, 3, 6 and 13.
  for (int32_t bit = exponent.BitLength() - 1; bit >= 0; --bit) {
    if (int e = MontgomeryMultiply(acc, acc, mod, mPrime, n, acc)) return e;
    if (exponent.TestBit(bit)) {
      if (int e = MontgomeryMultiply(acc, b, mod, mPrime, n, acc)) return e;
    }
  }
  one.SetWord(1);
  // Multiplying by a plain 1 divides out the remaining R and leaves Montgomery form.
  return MontgomeryMultiply(acc, one, mod, mPrime, n, out);
}

}  // namespace tavrel
