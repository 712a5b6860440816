// MutableBigInteger: an in-place magnitude for long division and the modular inverse; and
// SignedMutableBigInteger, the same with a sign, for the almost-inverse algorithm.
//
// The value is the used words from the offset on, most significant first; leading zero words
// may appear during a computation until Normalize. Operations that need more room allocate a
// new zeroed array (200 when that fails; the value is then unchanged).
#pragma once

#include <cstdint>

#include "pubkey/bigint/word_array.h"

namespace tavrel {

class BigInteger;

class MutableBigInteger {
 public:
  MutableBigInteger() = default;
  virtual ~MutableBigInteger() = default;
  MutableBigInteger(const MutableBigInteger&) = delete;
  MutableBigInteger& operator=(const MutableBigInteger&) = delete;

  int SetWords(const uint32_t* words, int32_t count);
  int SetValue(const MutableBigInteger& other);
  int SetValue(const BigInteger& value);
  int SetWord(uint32_t value);
  void Clear();

  int32_t Length() const { return length_; }
  const uint32_t* UsedWords() const { return words_.Data() ? words_.Data() + offset_ : nullptr; }
  bool IsZero() const { return length_ == 0; }
  bool IsOne() const { return length_ == 1 && UsedWords()[0] == 1; }
  bool IsEven() const { return length_ == 0 || (UsedWords()[length_ - 1] & 1) == 0; }
  bool IsOdd() const { return !IsEven(); }
  uint32_t LowestWord() const { return length_ ? UsedWords()[length_ - 1] : 0; }
  int32_t GetLowestSetBit() const;

  // Drops leading zero words.
  void Normalize();
  int Compare(const MutableBigInteger& other) const;
  // this += addend.
  int Add(const MutableBigInteger& addend);
  // this = |this - b|; returns the sign of the comparison (-1, 0 or 1) through sign.
  int Subtract(const MutableBigInteger& b, int& sign);
  // result = this * y.
  int Multiply(const MutableBigInteger& y, MutableBigInteger& result) const;
  int MultiplyWord(uint32_t y, MutableBigInteger& result) const;
  int LeftShift(int32_t n);
  void RightShift(int32_t n);
  // quotient = this / divisor; the remainder is returned.
  int DivideOneWord(uint32_t divisor, MutableBigInteger& quotient, uint32_t& remainder) const;
  // Knuth's algorithm D; 2001 for a divisor of length 0. remainder may be null.
  int Divide(const MutableBigInteger& b, MutableBigInteger& quotient,
             MutableBigInteger* remainder) const;

  // The inverse of x modulo 2^32 (x odd), by four Newton steps.
  static uint32_t InverseWord(uint32_t x);
  // result = this^-1 mod p; 2002 when there is none.
  int ModInverse(const MutableBigInteger& p, MutableBigInteger& result) const;
  int OddModInverse(const MutableBigInteger& p, MutableBigInteger& result) const;
  int InverseModPowerOfTwo(int32_t k, MutableBigInteger& result) const;
  int EuclidInverseModPowerOfTwo(int32_t k, MutableBigInteger& result) const;
  // 2^-k mod q.
  static int InverseOfPowerOfTwo(const MutableBigInteger& q, int32_t k, MutableBigInteger& result);
  // c * 2^-k mod p (c is consumed).
  static int Fixup(MutableBigInteger& c, const MutableBigInteger& p, int32_t k,
                   MutableBigInteger& result);

 protected:
  void Take(WordArray&& words);

  WordArray words_;
  int32_t length_ = 0;
  int32_t offset_ = 0;
};

class SignedMutableBigInteger : public MutableBigInteger {
 public:
  int sign = 1;

  int SignedAdd(const SignedMutableBigInteger& addend);
  int SignedAdd(const MutableBigInteger& addend);
  int SignedSubtract(const SignedMutableBigInteger& addend);
};

}  // namespace tavrel
