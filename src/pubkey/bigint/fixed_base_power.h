// FixedBasePower: powers of one base modulo one odd modulus, for secret exponents of at most a
// fixed number of bits, from tables made once (the key shares of a finite-field group, whose
// generator and prime never change).
//
// The exponent's bits are read as a comb of kTeeth rows by kTables tables (Lim and Lee): a
// power costs about exponentBits / kTeeth multiplications and exponentBits / (kTeeth *
// kTables) squarings, against one squaring per bit for a ladder. Every power takes the same
// operations, and each table entry is read by masks over the whole table, so neither a branch
// nor an address depends on the exponent. A built object is read only: threads may share it.
#pragma once

#include <cstdint>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/montgomery.h"

namespace tavrel {

class FixedBasePower {
 public:
  static constexpr int32_t kTeeth = 5;   // bits of the exponent per table index
  static constexpr int32_t kTables = 8;  // tables, each of 2^kTeeth entries

  FixedBasePower() = default;
  ~FixedBasePower();
  FixedBasePower(const FixedBasePower&) = delete;
  FixedBasePower& operator=(const FixedBasePower&) = delete;

  // The tables of base (reduced mod m) for exponents of up to exponentBits bits (1 and more)
  // rounded up to whole 32-bit words; m odd and above 1. 0, 200 (the object stays empty) or
  // 2003.
  int Init(const BigInteger& base, const BigInteger& m, int32_t exponentBits);
  bool Ready() const { return limbs_ != nullptr; }
  int32_t ExponentBits() const { return exponentBits_; }

  // base^exponent mod m for an exponent of at most ExponentBits() bits rounded up to whole
  // 32-bit words: 0, 200, 2003 before Init, or 2004 for a negative exponent or one of more
  // words (its sign and word count are public; the values of its words are not looked at).
  int Power(const BigInteger& exponent, BigInteger& result) const;

 private:
  void Release();

  // The modulus (n_ limbs) and then kTables tables of 2^kTeeth entries of n_ limbs, in
  // Montgomery form. Allocated outside the process heap's count: the tables of the named
  // groups live as long as the process, made on first use.
  MontLimb* limbs_ = nullptr;
  int32_t n_ = 0;
  int32_t columns_ = 0;  // the comb's columns: bits per tooth in each table
  int32_t exponentBits_ = 0;
};

}  // namespace tavrel
