// BigInteger: addition, multiplication, division, powers and shifts.
#include <cstring>
#include <utility>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/magnitude.h"
#include "pubkey/bigint/mutable_big_integer.h"

namespace tavrel {

namespace {

// Stores words (with possible leading zeros) as the result; zero when nothing is left.
int Store(BigInteger& result, int sign, WordArray& words) {
  const int32_t size = words.Size();
  result.TakeWords(sign, words.Take(), size);
  return 0;
}

int AddSigned(const BigInteger& a, const BigInteger& b, int bSign, BigInteger& result) {
  if (bSign == 0) return result.Assign(a);
  if (a.Sign() == 0) return result.FromWords(bSign, b.Words(), b.WordCount());
  WordArray w;
  if (a.Sign() == bSign) {
    if (int e = magnitude::Add(a.Words(), a.WordCount(), b.Words(), b.WordCount(), w)) return e;
    return Store(result, bSign, w);
  }
  const int cmp = BigInteger::CompareMagnitude(a.Words(), a.WordCount(), b.Words(), b.WordCount());
  if (cmp == 0) {
    result.Clear();
    return 0;
  }
  if (cmp > 0) {
    if (int e = magnitude::Subtract(a.Words(), a.WordCount(), b.Words(), b.WordCount(), w))
      return e;
    return Store(result, a.Sign(), w);
  }
  if (int e = magnitude::Subtract(b.Words(), b.WordCount(), a.Words(), a.WordCount(), w)) return e;
  return Store(result, bSign, w);
}

}  // namespace

int BigInteger::Add(const BigInteger& b, BigInteger& result) const {
  return AddSigned(*this, b, b.sign_, result);
}

int BigInteger::Subtract(const BigInteger& b, BigInteger& result) const {
  return AddSigned(*this, b, -b.sign_, result);
}

int BigInteger::Negate(BigInteger& result) const {
  if (int e = result.FromWords(-sign_, words_, count_)) return e;
  return 0;
}

int BigInteger::Abs(BigInteger& result) const {
  return result.FromWords(1, words_, count_);
}

int BigInteger::Multiply(const BigInteger& b, BigInteger& result) const {
  if (sign_ == 0 || b.sign_ == 0) {
    result.Clear();
    return 0;
  }
  WordArray w;
  int e = (this == &b) ? magnitude::Square(words_, count_, w)
                       : magnitude::Multiply(words_, count_, b.words_, b.count_, w);
  if (e) {
    result.Clear();
    return e;
  }
  return Store(result, sign_ * b.sign_, w);
}

int BigInteger::Square(BigInteger& result) const {
  if (sign_ == 0) {
    result.Clear();
    return 0;
  }
  WordArray w;
  if (int e = magnitude::Square(words_, count_, w)) {
    result.Clear();
    return e;
  }
  return Store(result, 1, w);
}

int BigInteger::DivideAndRemainder(const BigInteger& b, BigInteger* quotient,
                                   BigInteger* remainder) const {
  if (b.sign_ == 0) return kResultBigDivideByZero;
  MutableBigInteger a, d, q, r;
  if (int e = a.SetValue(*this)) return e;
  if (int e = d.SetValue(b)) return e;
  if (int e = a.Divide(d, q, &r)) return e;
  const int qSign = sign_ * b.sign_;
  const int rSign = sign_;
  if (quotient) {
    if (int e = quotient->FromMutable(q, qSign)) return e;
  }
  if (remainder) {
    if (int e = remainder->FromMutable(r, rSign)) return e;
  }
  return 0;
}

int BigInteger::Divide(const BigInteger& b, BigInteger& result) const {
  if (b.sign_ == 0) {
    result.Clear();
    return 0;
  }
  return DivideAndRemainder(b, &result, nullptr);
}

int BigInteger::Remainder(const BigInteger& b, BigInteger& result) const {
  if (b.sign_ == 0) {
    result.Clear();
    return 0;
  }
  return DivideAndRemainder(b, nullptr, &result);
}

int BigInteger::Mod(const BigInteger& m, BigInteger& result) const {
  if (m.sign_ <= 0) return kResultBigBadModulus;
  BigInteger r;
  if (int e = Remainder(m, r)) return e;
  if (r.sign_ < 0) {
    if (int e = r.Add(m, r)) return e;
  }
  result = std::move(r);
  return 0;
}

int BigInteger::ModWord(uint32_t divisor, uint32_t& remainder, BigInteger* quotient) const {
  if (divisor == 0) return kResultBigDivideByZero;
  WordArray q;
  if (quotient) {
    if (int e = q.Allocate(count_)) return e;
  }
  uint64_t rem = 0;
  for (int32_t i = 0; i < count_; ++i) {
    const uint64_t cur = (rem << 32) | words_[i];
    if (quotient) q[i] = static_cast<uint32_t>(cur / divisor);
    rem = cur % divisor;
  }
  remainder = static_cast<uint32_t>(rem);
  if (quotient) Store(*quotient, sign_, q);
  return 0;
}

int BigInteger::Pow(int32_t exponent, BigInteger& result) const {
  if (exponent < 0) {
    result.Clear();
    return kResultBigNegativeExponent;
  }
  if (sign_ == 0) {
    if (exponent == 0) return result.SetInt64(1);
    result.Clear();
    return 0;
  }
  BigInteger power, base;
  if (int e = power.SetInt64(1)) return e;
  if (int e = Abs(base)) return e;
  for (int32_t n = exponent; n; n >>= 1) {
    if (n & 1) {
      if (int e = power.Multiply(base, power)) return e;
    }
    if (n > 1) {
      if (int e = base.Square(base)) return e;
    }
  }
  if (sign_ < 0 && (exponent & 1)) power.sign_ = -1;
  result = std::move(power);
  return 0;
}

int BigInteger::ShiftLeft(int32_t n, BigInteger& result) const {
  if (n < 0) return ShiftRight(-n, result);
  if (sign_ == 0 || n == 0) return result.Assign(*this);
  const int32_t words = n / 32, bits = n % 32;
  WordArray w;
  if (int e = w.Allocate(count_ + words + 1)) return e;
  for (int32_t i = 0; i < count_; ++i) {
    const uint64_t v = static_cast<uint64_t>(words_[i]) << bits;
    w[i] |= static_cast<uint32_t>(v >> 32);
    w[i + 1] |= static_cast<uint32_t>(v);
  }
  return Store(result, sign_, w);
}

int BigInteger::ShiftRight(int32_t n, BigInteger& result) const {
  if (n < 0) return ShiftLeft(-n, result);
  if (sign_ == 0 || n == 0) return result.Assign(*this);
  const int32_t words = n / 32, bits = n % 32;
  if (words >= count_) {
    if (sign_ < 0) return result.SetInt64(-1);
    result.Clear();
    return 0;
  }
  const int32_t kept = count_ - words;
  // A negative number that loses one bits rounds towards minus infinity.
  bool lostOnes = false;
  if (sign_ < 0) {
    for (int32_t i = kept; i < count_ && !lostOnes; ++i) lostOnes = words_[i] != 0;
    if (bits && (words_[kept - 1] << (32 - bits))) lostOnes = true;
  }
  WordArray w;
  if (int e = w.Allocate(kept + 1)) return e;
  for (int32_t i = 0; i < kept; ++i) {
    uint32_t v = words_[i] >> bits;
    if (bits && i > 0) v |= words_[i - 1] << (32 - bits);
    w[i + 1] = v;
  }
  if (lostOnes) {
    for (int32_t i = kept; i >= 0; --i)
      if (++w[i] != 0) break;
  }
  return Store(result, sign_, w);
}

int BigInteger::ModPowerOfTwo(int32_t p, BigInteger& result) const {
  if (BitLength() <= p) return result.Assign(*this);
  // The lowest p bits of the two's-complement form, as a non-negative number.
  const int32_t n = (p + 31) / 32;
  WordArray w;
  if (int e = w.Allocate(n)) return e;
  for (int32_t i = 0; i < n; ++i) w[n - 1 - i] = GetWord(i);
  if (p % 32) w[0] &= (1u << (p % 32)) - 1;
  return Store(result, 1, w);
}

}  // namespace tavrel
