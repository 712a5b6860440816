// Prime sieves and the prime searches of key generation.
#pragma once

#include <cstdint>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/word_array.h"

namespace tavrel {

class RandomSource;

// A bit array; bit i stands for an odd number (2i + 1, or base + 2i + 1 for a window), set
// when that number is known to be composite.
class PrimeSieveTable {
 public:
  // The odd numbers below 2 * bits.
  int InitSmall(int32_t bits);
  // The window base + 1, base + 3, ... of length bits, sieved by the odd primes of the small
  // table (base even).
  int InitWindow(const BigInteger& base, int32_t bits);
  void Set(int32_t i) { units_[i >> 6] |= uint64_t{1} << (i & 63); }
  bool Get(int32_t i) const { return (units_[i >> 6] >> (i & 63)) & 1; }
  // Sets bits start, start + step, ... below limit.
  void SieveSingle(int32_t limit, int32_t start, int32_t step);
  // The first clear bit at or after start; -1 when that would reach limit - 1.
  int32_t SieveSearch(int32_t limit, int32_t start) const;
  int32_t Bits() const { return bits_; }
  // The first candidate base + 2i + 1 of a clear bit that passes the prime test; false when
  // none does, or when the test could not run (error, when given, then gets the code).
  bool Retrieve(const BigInteger& base, int32_t certainty, RandomSource& source, BigInteger& result,
                int* error = nullptr) const;

  // The process-wide table of the odd primes below 19200.
  static const PrimeSieveTable& Small();

 private:
  HeapWords<uint64_t> units_;
  int32_t bits_ = 0;
};

// The candidates A, A + C, A + 2C, ... up to B that have no factor below 32720, in order.
class PrimeRangeSearch {
 public:
  static constexpr int32_t kWindow = 32768;
  static constexpr int32_t kSmallPrimeCount = 3511;

  // 0, 200 or 2003 (C not positive).
  int Init(const BigInteger& start, const BigInteger& end, const BigInteger& step);
  // The next candidate; false when none is left, or when a step failed (error is then set).
  bool Next(BigInteger& candidate, int& error);

  // 1 followed by the odd primes below 32720.
  static const uint16_t* SmallPrimes();
  // Fills the table by trial division of each odd number by the primes already found.
  static void InitSmallPrimes(uint16_t* primes);

 private:
  int BuildSieve();
  void FlagMultiples(uint32_t p, uint32_t inverse, uint32_t stepResidue);

  BigInteger start_, end_, step_;
  int32_t index_ = 0;
  HeapWords<uint16_t> sieve_;
  int32_t count_ = 0;
};

// The first probable prime at or above x, not above end, congruent to r modulo m and odd;
// x receives it. False when there is none (or on a failure, reported through error).
bool FindCongruentPrime(BigInteger& x, const BigInteger& end, const BigInteger& r,
                        const BigInteger& m, int* error = nullptr);
// A probable prime in [lo, hi] congruent to r modulo m from a random starting point.
bool FindRandomCongruentPrime(const BigInteger& lo, const BigInteger& hi, const BigInteger& r,
                              const BigInteger& m, RandomSource& source, BigInteger& result,
                              int* error = nullptr);

}  // namespace tavrel
