// MutableBigInteger: in-place magnitudes, long division and the almost-inverse algorithm.
#include "pubkey/bigint/mutable_big_integer.h"

#include <cstring>
#include <utility>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/magnitude.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

// Holds an unsigned number as 32-bit words, most significant first, in a window of words_ given by
// offset_ and length_. Operations that grow the number build a fresh array and hand it over here,
// while right shifts only shrink or edit the window. Both end in Normalize, so zero has length 0
// and comparisons can rely on a nonzero first word. A nonzero result code is passed straight up.
// The modular inverses at the end split an even modulus into an odd part and a power of two, solve
// each, and join the two with BigInteger arithmetic.
void MutableBigInteger::Take(WordArray&& words) {
  words_ = std::move(words);
  offset_ = 0;
  length_ = words_.Size();
  Normalize();
}

void MutableBigInteger::Clear() {
  words_.Release();
  length_ = 0;
  offset_ = 0;
}

// Copies before the old array is given up, so words may point into this number's own storage, and
// a failed allocation leaves the value as it was.
int MutableBigInteger::SetWords(const uint32_t* words, int32_t count) {
  WordArray copy;
  if (int result = copy.Allocate(count)) return result;
  // A count of 0 skips memcpy, which must not be given a null pointer even for no bytes.
  if (count) std::memcpy(copy.Data(), words, static_cast<size_t>(count) * 4);
  Take(std::move(copy));
  return 0;
}

int MutableBigInteger::SetValue(const MutableBigInteger& other) {
  if (this == &other) return 0;
  return SetWords(other.UsedWords(), other.length_);
}

int MutableBigInteger::SetValue(const BigInteger& value) {
  return SetWords(value.Words(), value.WordCount());
}

int MutableBigInteger::SetWord(uint32_t value) {
  return SetWords(&value, 1);
}

// Skips leading zero words by moving the window, not the data, so raw indexes into words_ must add
// offset_.
void MutableBigInteger::Normalize() {
  const int32_t skip = magnitude::LeadingZeroWords(UsedWords(), length_);
  offset_ += skip;
  length_ -= skip;
  if (length_ == 0) offset_ = 0;
}

// Scans from the least significant end: for the words {1, 0} the last is zero, so the result is (2
// - 1 - 0) * 32 + 0 = 32. Zero gives -1.
int32_t MutableBigInteger::GetLowestSetBit() const {
  const uint32_t* v = UsedWords();
  for (int32_t i = length_ - 1; i >= 0; --i)
    if (v[i]) return (length_ - 1 - i) * 32 + magnitude::TrailingZeros(v[i]);
  return -1;
}

int MutableBigInteger::Compare(const MutableBigInteger& other) const {
  return BigInteger::CompareMagnitude(UsedWords(), length_, other.UsedWords(), other.length_);
}

int MutableBigInteger::Add(const MutableBigInteger& addend) {
  WordArray sum;
  if (int result = magnitude::Add(UsedWords(), length_, addend.UsedWords(), addend.length_, sum))
    return result;
  Take(std::move(sum));
  return 0;
}

// Leaves the absolute difference here and reports in sign which operand was larger, since a
// magnitude cannot go negative. The signed methods multiply that sign into their own.
int MutableBigInteger::Subtract(const MutableBigInteger& b, int& sign) {
  sign = Compare(b);
  WordArray diff;
  int result = sign >= 0
                   ? magnitude::Subtract(UsedWords(), length_, b.UsedWords(), b.length_, diff)
                   : magnitude::Subtract(b.UsedWords(), b.length_, UsedWords(), length_, diff);
  if (result) return result;
  Take(std::move(diff));
  return 0;
}

int MutableBigInteger::Multiply(const MutableBigInteger& y, MutableBigInteger& result) const {
  WordArray product;
  if (int r = magnitude::Multiply(UsedWords(), length_, y.UsedWords(), y.length_, product))
    return r;
  // The product is complete before result changes, so result may be this number or y.
  result.Take(std::move(product));
  return 0;
}

int MutableBigInteger::MultiplyWord(uint32_t y, MutableBigInteger& result) const {
  MutableBigInteger word;
  if (int e = word.SetWord(y)) return e;
  return Multiply(word, result);
}

int MutableBigInteger::LeftShift(int32_t n) {
  if (length_ == 0 || n <= 0) return 0;
  const int32_t words = n / 32, bits = n % 32;
  WordArray shifted;
  // One extra word in front catches the bits shifted out of the top. For 1 << 33, words and bits
  // are both 1, the array becomes {0, 2, 0}, and Take drops the leading zero.
  if (int result = shifted.Allocate(length_ + words + 1)) return result;
  const uint32_t* v = UsedWords();
  for (int32_t i = 0; i < length_; ++i) {
    const uint64_t w = static_cast<uint64_t>(v[i]) << bits;
    // Neighbouring words share a target, hence the or, which needs Allocate to return zeroed
    // words. The low words never written here are the whole-word part of the shift.
    shifted[i] |= static_cast<uint32_t>(w >> 32);
    shifted[i + 1] |= static_cast<uint32_t>(w);
  }
  Take(std::move(shifted));
  return 0;
}

void MutableBigInteger::RightShift(int32_t n) {
  if (length_ == 0 || n <= 0) return;
  const int32_t words = n / 32, bits = n % 32;
  if (words >= length_) {
    Clear();
    return;
  }
  // Dropping whole low words only takes shortening the window.
  length_ -= words;
  uint32_t* v = words_.Data() + offset_;
  // With bits 0 the loop would shift by 32, which is undefined. It runs from the low end up so
  // that v[i - 1] is still unshifted when its bits are borrowed.
  if (bits) {
    for (int32_t i = length_ - 1; i > 0; --i) v[i] = (v[i] >> bits) | (v[i - 1] << (32 - bits));
    v[0] >>= bits;
  }
  Normalize();
}

// Schoolbook division from the top word down; divisor must not be 0. As rem stays below divisor,
// each partial quotient fits in 32 bits.
int MutableBigInteger::DivideOneWord(uint32_t divisor, MutableBigInteger& quotient,
                                     uint32_t& remainder) const {
  WordArray q;
  if (int result = q.Allocate(length_)) return result;
  uint64_t rem = 0;
  const uint32_t* v = UsedWords();
  for (int32_t i = 0; i < length_; ++i) {
    const uint64_t cur = (rem << 32) | v[i];
    q[i] = static_cast<uint32_t>(cur / divisor);
    rem = cur % divisor;
  }
  remainder = static_cast<uint32_t>(rem);
  quotient.Take(std::move(q));
  return 0;
}

int MutableBigInteger::Divide(const MutableBigInteger& b, MutableBigInteger& quotient,
                              MutableBigInteger* remainder) const {
  if (b.length_ == 0) return kResultBigDivideByZero;
  if (length_ == 0) {
    quotient.Clear();
    if (remainder) remainder->Clear();
    return 0;
  }
  const int cmp = Compare(b);
  if (cmp < 0) {
    if (remainder && remainder != this) {
      // The remainder is saved before quotient is cleared, because quotient may be this number.
      if (int result = remainder->SetValue(*this)) return result;
    }
    quotient.Clear();
    return 0;
  }
  if (cmp == 0) {
    if (int result = quotient.SetWord(1)) return result;
    if (remainder) remainder->Clear();
    return 0;
  }
  if (b.length_ == 1) {
    uint32_t r = 0;
    MutableBigInteger q;
    if (int result = DivideOneWord(b.UsedWords()[0], q, r)) return result;
    if (remainder) {
      if (r == 0) {
        remainder->Clear();
      } else if (int result = remainder->SetWord(r)) {
        return result;
      }
    }
    quotient.Take(std::move(q.words_));
    return 0;
  }

  // Normalise so that the divisor's top bit is set.
  const int32_t dlen = b.length_, nlen = length_;
  // The first divisor word is nonzero, so shift is 0 to 31; a first word of 1 gives 31. Scaling
  // both operands alike leaves the quotient unchanged and keeps each guessed digit at most 2 too
  // large.
  const int32_t shift = 32 - magnitude::BitLengthOfWord(b.UsedWords()[0]);
  WordArray d, rem, q;
  if (int result = d.Allocate(dlen)) return result;
  // The extra leading word gives the first quotient digit a rem[j] to read and takes the bits
  // shifted out of the dividend.
  if (int result = rem.Allocate(nlen + 1)) return result;
  if (int result = q.Allocate(nlen - dlen + 1)) return result;
  const uint32_t* bv = b.UsedWords();
  const uint32_t* av = UsedWords();
  for (int32_t i = 0; i < dlen; ++i)
    d[i] = (bv[i] << shift) | (shift && i + 1 < dlen ? bv[i + 1] >> (32 - shift) : 0);
  for (int32_t i = 0; i < nlen; ++i) {
    const uint64_t w = static_cast<uint64_t>(av[i]) << shift;
    rem[i] |= static_cast<uint32_t>(w >> 32);
    rem[i + 1] |= static_cast<uint32_t>(w);
  }
  const uint32_t dh = d[0], dl = d[1];
  const int32_t limit = nlen - dlen + 1;
  for (int32_t j = 0; j < limit; ++j) {
    const uint32_t nh = rem[j], nm = rem[j + 1];
    uint32_t qhat, qrem;
    bool skipCorrection = false;
    // The part of rem under division stays below d times 2^32, so nh never exceeds dh. When they
    // are equal, chunk / dh would need more than 32 bits, so the guess is capped at the largest
    // digit.
    if (nh == dh) {
      qhat = 0xFFFFFFFFu;
      qrem = nh + nm;
      // If qrem wrapped, the true value is at least 2^32 and the test against dl could not lower
      // qhat.
      skipCorrection = qrem < nh;
    } else {
      const uint64_t chunk = (static_cast<uint64_t>(nh) << 32) | nm;
      qhat = static_cast<uint32_t>(chunk / dh);
      qrem = static_cast<uint32_t>(chunk % dh);
    }
    // A zero digit leaves rem alone, and q[j] keeps the zero from Allocate.
    if (qhat == 0) continue;
    if (!skipCorrection) {
      const uint32_t nl = rem[j + 2];
      uint64_t rs = (static_cast<uint64_t>(qrem) << 32) | nl;
      uint64_t estimate = static_cast<uint64_t>(dl) * qhat;
      // Checks the guess against the divisor's second word. Each step down adds dh to qrem, and
      // once that overflows no second correction can be needed.
      if (estimate > rs) {
        --qhat;
        const uint32_t sum = qrem + dh;
        if (sum >= qrem) {  // no overflow
          qrem = sum;
          estimate -= dl;
          rs = (static_cast<uint64_t>(qrem) << 32) | nl;
          if (estimate > rs) --qhat;
        }
      }
    }
    // rem[j..j+dlen] -= qhat * d
    uint64_t carry = 0;
    for (int32_t i = dlen - 1; i >= 0; --i) {
      const uint64_t product = static_cast<uint64_t>(d[i]) * qhat + carry;
      const uint32_t low = static_cast<uint32_t>(product);
      const uint32_t before = rem[j + 1 + i];
      rem[j + 1 + i] = before - low;
      // Carry joins the product's high half and the borrow, and still fits in 32 bits: a high half
      // of 2^32 - 1 comes only with a low half of 0, which borrows nothing.
      carry = (product >> 32) + (before < low ? 1 : 0);
    }
    const uint32_t borrow = static_cast<uint32_t>(carry);
    rem[j] = nh - borrow;
    if (borrow > nh) {
      // Added back once: the estimate was one too large.
      uint64_t sum = 0;
      for (int32_t i = dlen - 1; i >= 0; --i) {
        sum += static_cast<uint64_t>(d[i]) + rem[j + 1 + i];
        rem[j + 1 + i] = static_cast<uint32_t>(sum);
        sum >>= 32;
      }
      // The carry out of the add-back cancels the borrow, wrapping rem[j] from 0xFFFFFFFF to 0.
      rem[j] += static_cast<uint32_t>(sum);
      --qhat;
    }
    q[j] = qhat;
  }
  if (remainder) {
    MutableBigInteger r;
    r.Take(std::move(rem));
    // Undoes the scaling, which the remainder still carries.
    r.RightShift(shift);
    r.Normalize();
    remainder->words_ = std::move(r.words_);
    remainder->length_ = r.length_;
    remainder->offset_ = r.offset_;
  }
  quotient.Take(std::move(q));
  return 0;
}

// Inverse of an odd x mod 2^32 by Newton steps. x * x is 1 mod 8, so t = x starts with 3 correct
// bits, and four doublings give 6, 12, 24 and 48.
uint32_t MutableBigInteger::InverseWord(uint32_t x) {
  uint32_t t = x;
  for (int i = 0; i < 4; ++i) t *= 2 - x * t;
  return t;
}

int SignedMutableBigInteger::SignedAdd(const SignedMutableBigInteger& addend) {
  if (sign == addend.sign) return Add(addend);
  int s = 0;
  if (int result = Subtract(addend, s)) return result;
  // Zero is kept at sign 1. For -5 + 3, Subtract leaves 2 with s = 1, so the sign stays -1; for 3
  // + -5, s = -1 turns it to -1.
  sign = length_ == 0 ? 1 : sign * s;
  return 0;
}

int SignedMutableBigInteger::SignedAdd(const MutableBigInteger& addend) {
  if (sign == 1) return Add(addend);
  int s = 0;
  if (int result = Subtract(addend, s)) return result;
  sign = length_ == 0 ? 1 : sign * s;
  return 0;
}

int SignedMutableBigInteger::SignedSubtract(const SignedMutableBigInteger& addend) {
  if (sign == addend.sign) {
    int s = 0;
    if (int result = Subtract(addend, s)) return result;
    sign *= s;
  } else if (int result = Add(addend)) {
    return result;
  }
  if (length_ == 0) sign = 1;
  return 0;
}

// Computes c / 2^k mod p for odd p, overwriting c. Each round adds the multiple of p that zeroes
// the low bits of c, so the following shift is an exact division.
int MutableBigInteger::Fixup(MutableBigInteger& c, const MutableBigInteger& p, int32_t k,
                             MutableBigInteger& result) {
  const uint32_t r = 0 - InverseWord(p.LowestWord());
  MutableBigInteger temp;
  for (int32_t i = 0; i < k / 32; ++i) {
    const uint32_t v = r * c.LowestWord();
    if (int e = p.MultiplyWord(v, temp)) return e;
    if (int e = c.Add(temp)) return e;
    c.RightShift(32);
  }
  if (const int32_t bits = k % 32) {
    // Only the remaining k % 32 bits need clearing. With c = 6, p = 7 and k = 2, v is 2, and (6 +
    // 14) >> 2 = 5.
    const uint32_t v = (r * c.LowestWord()) & ((1u << bits) - 1);
    if (int e = p.MultiplyWord(v, temp)) return e;
    if (int e = c.Add(temp)) return e;
    c.RightShift(bits);
  }
  while (c.Compare(p) >= 0) {
    int s = 0;
    if (int e = c.Subtract(p, s)) return e;
  }
  return result.SetValue(c);
}

int MutableBigInteger::InverseOfPowerOfTwo(const MutableBigInteger& q, int32_t k,
                                           MutableBigInteger& result) {
  MutableBigInteger one;
  if (int e = one.SetWord(1)) return e;
  // Dividing 1 by 2^k mod q is the inverse of 2^k, for odd q.
  return Fixup(one, q, k, result);
}

// With a for this number and odd p, the loop keeps a * c = f * 2^k and a * d = g * 2^k mod p. At f
// = 1, c is the inverse times 2^k, and Fixup removes that factor. For a = 3, p = 7 it ends with c
// = -1, k = 2; adding 7 gives 6, and Fixup returns 5.
int MutableBigInteger::OddModInverse(const MutableBigInteger& p, MutableBigInteger& result) const {
  MutableBigInteger f, g;
  SignedMutableBigInteger c, d;
  if (int e = f.SetValue(*this)) return e;
  if (int e = g.SetValue(p)) return e;
  if (int e = c.SetWord(1)) return e;
  int32_t k = 0;
  if (f.IsZero()) return kResultBigNotInvertible;
  if (f.IsEven()) {
    const int32_t zeros = f.GetLowestSetBit();
    f.RightShift(zeros);
    if (int e = d.LeftShift(zeros)) return e;
    k = zeros;
  }
  while (!f.IsOne()) {
    if (f.IsZero()) return kResultBigNotInvertible;
    if (f.Compare(g) < 0) {
      // The coefficients and their signs must swap along with f and g, or the invariant breaks.
      std::swap(f.words_, g.words_);
      std::swap(f.length_, g.length_);
      std::swap(f.offset_, g.offset_);
      std::swap(c.words_, d.words_);
      std::swap(c.length_, d.length_);
      std::swap(c.offset_, d.offset_);
      std::swap(c.sign, d.sign);
    }
    // Both are odd here. If they agree mod 4 the difference is a multiple of 4, otherwise the sum
    // is, so each round strips at least two bits.
    if (((f.LowestWord() ^ g.LowestWord()) & 3) == 0) {
      int s = 0;
      if (int e = f.Subtract(g, s)) return e;
      if (int e = c.SignedSubtract(d)) return e;
    } else {
      if (int e = f.Add(g)) return e;
      if (int e = c.SignedAdd(d)) return e;
    }
    // Reaching zero means f and g were equal and above 1, a common factor of the number and p.
    if (f.IsZero()) return kResultBigNotInvertible;
    const int32_t zeros = f.GetLowestSetBit();
    f.RightShift(zeros);
    if (int e = d.LeftShift(zeros)) return e;
    k += zeros;
  }
  // Fixup sees only the magnitude, so c must first be made non-negative.
  while (c.sign < 0) {
    if (int e = c.SignedAdd(p)) return e;
  }
  return Fixup(c, p, k, result);
}

int MutableBigInteger::InverseModPowerOfTwo(int32_t k, MutableBigInteger& result) const {
  if (IsEven()) return kResultBigNotInvertible;
  if (k > 64) return EuclidInverseModPowerOfTwo(k, result);
  const uint32_t t = InverseWord(LowestWord());
  // k = 32 is split off because shifting a 32-bit 1 by 32 is undefined. For 3 and k = 4, the
  // inverse 0xAAAAAAAB masks to 11, and 3 * 11 = 33 is 1 mod 16.
  if (k < 33) return result.SetWord(k == 32 ? t : t & ((1u << k) - 1));
  uint64_t a = LowestWord();
  if (length_ > 1) a |= static_cast<uint64_t>(UsedWords()[length_ - 2]) << 32;
  uint64_t t64 = t;
  // One more Newton step doubles the 32 correct bits to 64, which needs the low 64 bits of the
  // number in a.
  t64 = t64 * (2 - a * t64);
  if (k != 64) t64 &= (uint64_t{1} << k) - 1;
  const uint32_t words[2] = {static_cast<uint32_t>(t64 >> 32), static_cast<uint32_t>(t64)};
  return result.SetWords(words, 2);
}

int MutableBigInteger::EuclidInverseModPowerOfTwo(int32_t k, MutableBigInteger& result) const {
  // Extended Euclid on (2^k, a), keeping the coefficients of a only.
  BigInteger modulus, a, r0, r1, t0, t1, q, rem, tmp;
  if (int e = BigInteger::One().ShiftLeft(k, modulus)) return e;
  if (int e = a.FromWords(1, UsedWords(), length_)) return e;
  if (int e = a.Mod(modulus, r1)) return e;
  if (int e = r0.Assign(modulus)) return e;
  if (int e = t1.SetInt64(1)) return e;
  // Invariant: ri = ti * a (mod 2^k).
  while (!r1.Equals(BigInteger::One())) {
    if (r1.IsZero()) return kResultBigNotInvertible;
    if (int e = r0.DivideAndRemainder(r1, &q, &rem)) return e;
    if (int e = q.Multiply(t1, tmp)) return e;
    // Read before the moves below shift each pair along. On a small case, 2^4 and 3, q is 5 and
    // the new coefficient is 0 - 5 = -5.
    if (int e = t0.Subtract(tmp, tmp)) return e;
    r0 = std::move(r1);
    r1 = std::move(rem);
    t0 = std::move(t1);
    t1 = std::move(tmp);
  }
  // Brings a possibly negative coefficient into range before its magnitude is taken: -5 mod 16 is
  // 11.
  if (int e = t1.Mod(modulus, tmp)) return e;
  return result.SetValue(tmp);
}

// For even p = q * 2^k with q odd, inverts modulo each factor and joins the results by the Chinese
// remainder theorem. For 5 mod 12, k = 2 and q = 3 give x1 = 2, x2 = 1, y1 = 1, y2 = 3; 2 * 4 * 1
// + 1 * 3 * 3 = 17, which is 5 mod 12.
int MutableBigInteger::ModInverse(const MutableBigInteger& p, MutableBigInteger& result) const {
  if (p.IsOdd()) return OddModInverse(p, result);
  // An even number shares the factor 2 with an even p.
  if (IsEven()) return kResultBigNotInvertible;
  const int32_t k = p.GetLowestSetBit();
  MutableBigInteger q;
  if (int e = q.SetValue(p)) return e;
  q.RightShift(k);
  if (q.IsOne()) return InverseModPowerOfTwo(k, result);
  MutableBigInteger x1, x2, y1, y2;
  if (int e = OddModInverse(q, x1)) return e;
  if (int e = InverseModPowerOfTwo(k, x2)) return e;
  if (int e = InverseOfPowerOfTwo(q, k, y1)) return e;
  if (int e = q.InverseModPowerOfTwo(k, y2)) return e;
  // (x1 * 2^k * y1 + x2 * q * y2) mod p
  BigInteger bx1, bx2, by1, by2, bq, bp, t1, t2;
  if (int e = bx1.FromMutable(x1, 1)) return e;
  if (int e = bx2.FromMutable(x2, 1)) return e;
  if (int e = by1.FromMutable(y1, 1)) return e;
  if (int e = by2.FromMutable(y2, 1)) return e;
  if (int e = bq.FromMutable(q, 1)) return e;
  if (int e = bp.FromMutable(p, 1)) return e;
  if (int e = bx1.ShiftLeft(k, t1)) return e;
  if (int e = t1.Multiply(by1, t1)) return e;
  if (int e = bx2.Multiply(bq, t2)) return e;
  if (int e = t2.Multiply(by2, t2)) return e;
  if (int e = t1.Add(t2, t1)) return e;
  if (int e = t1.Mod(bp, t2)) return e;
  return result.SetValue(t2);
}

}  // namespace tavrel
