// BigInteger: the variable-size signed integer of RSA, DSA and Diffie-Hellman.
//
// Sign and magnitude, the magnitude as 32-bit words from the process heap, most significant
// first. Zero has sign 0 and no words; any other value has a non-zero first word. Numbers are
// values: every operation writes its result into a number the caller provides (which may be
// one of the operands) and changes no input. Operations return 0 or a result code: 200 when
// words cannot be allocated (the result is then zero), 2001 to 2004 as each one states.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

class MutableBigInteger;
class RandomSource;

class BigInteger {
 public:
  BigInteger() = default;
  // The value; on a failed allocation the number stays zero (SetInt64 reports it).
  explicit BigInteger(int64_t value) { SetInt64(value); }
  ~BigInteger() { Clear(); }
  BigInteger(const BigInteger&) = delete;
  BigInteger& operator=(const BigInteger&) = delete;
  BigInteger(BigInteger&& other) noexcept;
  BigInteger& operator=(BigInteger&& other) noexcept;

  // The process-wide constants 0 and 1.
  static const BigInteger& Zero();
  static const BigInteger& One();

  // Frees the words (wiped) and makes the number zero with no cache computed.
  void Clear();
  int Assign(const BigInteger& other);

  // Conversions into this number.
  int SetInt64(int64_t value);
  // Unsigned big-endian magnitude; sign (-1 or 1) applies when the magnitude is not zero.
  int FromBytes(const uint8_t* bytes, int32_t length, int sign = 1);
  // Big-endian two's complement.
  int FromSignedBytes(const uint8_t* bytes, int32_t length);
  // Digits in radix 2 to 32; another radix or an empty text gives zero.
  int FromText(const char* text, int32_t length, int radix, int sign = 1);
  // Words most significant first; leading zero words are dropped.
  int FromWords(int sign, const uint32_t* words, int32_t count);
  int FromMutable(const MutableBigInteger& value, int sign);

  // Big-endian two's complement of BitLength() / 8 + 1 bytes.
  int ToBytes(ByteString& out) const;
  // The magnitude as unsigned big-endian bytes without leading zeros (zero: no bytes).
  int ToMagnitudeBytes(ByteString& out) const;
  // The magnitude right-aligned in exactly width bytes; 1419 when it is wider.
  int ToFixedBytes(int32_t width, ByteString& out) const;
  // Word n of the two's-complement form, least significant first.
  uint32_t GetWord(int32_t n) const;

  int Sign() const { return sign_; }
  bool IsZero() const { return sign_ == 0; }
  int32_t WordCount() const { return count_; }
  const uint32_t* Words() const { return words_; }
  bool IsOdd() const { return count_ > 0 && (words_[count_ - 1] & 1); }

  int32_t BitLength() const;
  int32_t GetLowestSetBit() const;
  int32_t FirstNonzeroWord() const;
  bool TestBit(int32_t n) const;
  int Compare(const BigInteger& other) const;
  static int CompareMagnitude(const uint32_t* a, int32_t aCount, const uint32_t* b, int32_t bCount);
  bool Equals(const BigInteger& other) const;

  // Arithmetic: result = this op operand.
  int Add(const BigInteger& b, BigInteger& result) const;
  int Subtract(const BigInteger& b, BigInteger& result) const;
  int Negate(BigInteger& result) const;
  int Abs(BigInteger& result) const;
  int Multiply(const BigInteger& b, BigInteger& result) const;
  int Square(BigInteger& result) const;
  // Truncated quotient; a zero divisor leaves zero.
  int Divide(const BigInteger& b, BigInteger& result) const;
  // Truncated remainder with the sign of the dividend; a zero divisor leaves zero.
  int Remainder(const BigInteger& b, BigInteger& result) const;
  // Quotient and remainder at once; 2001 for a zero divisor.
  int DivideAndRemainder(const BigInteger& b, BigInteger* quotient, BigInteger* remainder) const;
  // In [0, m); 2003 when m is not positive.
  int Mod(const BigInteger& m, BigInteger& result) const;
  // Remainder of the magnitude by divisor; the quotient (with this sign) when asked for.
  // 2001 for a zero divisor.
  int ModWord(uint32_t divisor, uint32_t& remainder, BigInteger* quotient = nullptr) const;
  // 2004 for a negative exponent.
  int Pow(int32_t exponent, BigInteger& result) const;
  int ShiftLeft(int32_t n, BigInteger& result) const;
  // Floor division by 2^n.
  int ShiftRight(int32_t n, BigInteger& result) const;
  int ModPowerOfTwo(int32_t p, BigInteger& result) const;

  // Modular arithmetic and primes.
  // this^exponent mod m in [0, m); a negative exponent inverts the power.
  int ModPow(const BigInteger& exponent, const BigInteger& m, BigInteger& result) const;
  // For a secret exponent and an odd modulus: a fixed window over a fixed length, every table
  // entry read under a mask, no branch or address that depends on the exponent. The exponent
  // may be negative (the power is then inverted); 2003 when m is not positive and odd.
  // exponentBits is the exponent's length when that is public knowledge (a private key of a
  // known size): the window then runs over that many bits, or over the exponent's own words
  // when they are more, instead of the modulus's length (-1).
  int ModPowSecret(const BigInteger& exponent, const BigInteger& m, BigInteger& result,
                   int32_t exponentBits = -1) const;
  // 2^exponent mod m for a secret non-negative exponent and an odd m (2003 otherwise), with the
  // length rule of ModPowSecret: a squaring and a masked doubling per bit, with no table.
  static int PowerOfTwoModSecret(const BigInteger& exponent, const BigInteger& m,
                                 int32_t exponentBits, BigInteger& result);
  // this^|exponent| mod m by square-and-multiply (an exponent of zero gives one).
  int ModExp(const BigInteger& exponent, const BigInteger& m, BigInteger& result) const;
  int ModInverse(const BigInteger& m, BigInteger& result) const;
  int ModPowPowerOfTwo(const BigInteger& exponent, int32_t p, BigInteger& result) const;
  // Miller-Rabin with random bases (rounds by size, capped by certainty) and a strong Lucas
  // test. source may be null (a local source is used). When the test cannot run to its end
  // (no random bytes, no memory) the answer is false and error, when given, gets the code.
  bool IsProbablePrime(int32_t certainty, RandomSource* source, int* error = nullptr) const;
  // A positive number of exactly bits bits (bits >= 1).
  static int RandomBits(int32_t bits, RandomSource& source, BigInteger& result);
  // A probable prime of exactly bits bits (bits >= 2).
  static int RandomPrime(int32_t bits, int32_t certainty, RandomSource& source, BigInteger& result);

  // Takes a magnitude array (most significant first, may hold leading zeros).
  void TakeWords(int sign, uint32_t* words, int32_t count);

 private:
  int OddModPow(const BigInteger& exponent, const BigInteger& m, BigInteger& result) const;
  int MagnitudeBytes(int32_t width, uint8_t* out) const;

  int32_t sign_ = 0;
  uint32_t* words_ = nullptr;
  int32_t count_ = 0;
  mutable int32_t bitLength_ = -1;
  mutable int32_t lowestSetBit_ = -2;
  mutable int32_t firstNonzeroWord_ = -2;
};

}  // namespace tavrel
