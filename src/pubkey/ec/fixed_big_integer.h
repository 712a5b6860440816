// FixedBigInteger: the fixed-capacity integer of the elliptic-curve code (384 words, no heap).
//
// Sign and magnitude; the magnitude in words least significant first, of which count are in
// use. A new number holds one. Results go to an output argument, which may be an operand.
// Codes: 0, 0x5000 when an operand or result would exceed the capacity, 0x5001 for a zero (or,
// where an odd one is needed, even) modulus, 1419 when a number is wider than a byte width.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {

class RandomSource;

struct FixedBigInteger {
  static constexpr int32_t kCapacity = 384;
  static constexpr int32_t kMaxBytes = kCapacity * 4;

  int32_t count = 1;
  uint32_t words[kCapacity] = {1};
  uint32_t nonNegative = 1;

  // Big-endian bytes; an empty input gives count 0 (an absent coordinate). More than 1536 bytes
  // give 0x5000 and leave the output as it was. The sign is left as the output had it.
  static int FromBytes(const uint8_t* bytes, int32_t length, FixedBigInteger& out);
  // With a reference, the count becomes the reference's (the value is never wider).
  static int FromByteString(const ByteString& bytes, const FixedBigInteger* reference,
                            FixedBigInteger& out);
  // 4 x count bytes, most significant first.
  int ToBytes(ByteString& out) const;
  // Exactly width bytes, right-aligned; 1419 (and out unchanged) when the value is wider.
  int ToFixedBytes(int32_t width, ByteString& out) const;

  bool TestBit(int32_t bit) const;
  void ShiftLeft();
  void ShiftRight(int32_t bits);
  void Normalize();
  bool IsZero() const;
  int32_t BitLength() const;
  void Copy(FixedBigInteger& out) const;
  void SetZero();
  void SetWord(uint32_t value);
  int Increment();

  static int AddWord(const FixedBigInteger& a, uint32_t word, FixedBigInteger& out);
  static int Add(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out);
  static int Subtract(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out);
  static int Multiply(const FixedBigInteger& a, const FixedBigInteger& b, FixedBigInteger& out);
  // Magnitudes: true only when a is strictly greater.
  static bool IsGreater(const FixedBigInteger& a, const FixedBigInteger& b);
  static bool Equals(const FixedBigInteger& a, const FixedBigInteger& b);
  // a mod m in [0, m) by binary long division (public values).
  static int Mod(const FixedBigInteger& a, const FixedBigInteger& m, FixedBigInteger& out);
  // gcd and a coefficient c with c x = gcd (mod y), made non-negative.
  static int ExtendedBinaryGcd(const FixedBigInteger& x, const FixedBigInteger& y,
                               FixedBigInteger& gcd, FixedBigInteger& coefficient);
  // a b 2^(-32n) mod m with exactly n words; the final subtraction is masked.
  static int MontgomeryMultiply(const FixedBigInteger& a, const FixedBigInteger& b,
                                const FixedBigInteger& m, uint32_t mPrime, int32_t n,
                                FixedBigInteger& out);
  // base^exponent mod m (m odd), padded to m's word count. The exponent's bits steer the
  // ladder; the products have no value-dependent branch.
  static int ModExp(const FixedBigInteger& base, const FixedBigInteger& exponent,
                    const FixedBigInteger& m, FixedBigInteger& out);
  // n random words (n at most 384), the rest zero, non-negative.
  static int FillRandom(FixedBigInteger& target, int32_t n, RandomSource& source);
};

}  // namespace tavrel
