// Montgomery arithmetic modulo an odd number, on little-endian limbs (64-bit where the compiler
// has a 128-bit product, else 32-bit). The products and the final subtraction have no branch
// or address that depends on the values; only the public exponent path branches on its bits.
#pragma once

#include <cstdint>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/word_array.h"

namespace tavrel {

#if defined(__SIZEOF_INT128__)
using MontLimb = uint64_t;
using MontWide = unsigned __int128;
#else
using MontLimb = uint32_t;
using MontWide = uint64_t;
#endif

class Montgomery {
 public:
  // m odd and positive: 0, 200 or 2003.
  int Init(const BigInteger& m);
  int32_t Limbs() const { return n_; }

  // For a secret modulus (odd and above 1, which the caller checks where the modulus is
  // public knowledge): R mod m and R^2 mod m by doublings with masked subtractions, without a
  // division or a comparison of the values. 0 or 200.
  int InitFixedTime(const BigInteger& m);
  // x of any length into Montgomery form through R^2 mod m, chunk by chunk from the top, with
  // no branch on the values of x or m (after InitFixedTime). 0, or 200 with out untouched.
  [[nodiscard]] int ToMontFixedTime(const BigInteger& x, MontLimb* out);
  // out = a + b mod m and a - b mod m for a and b in [0, m), with masked corrections.
  void AddMod(MontLimb* out, const MontLimb* a, const MontLimb* b);
  void SubMod(MontLimb* out, const MontLimb* a, const MontLimb* b);
  // Init for a public modulus, with R^2 mod m made by a division as well, so that
  // ToMontFixedTime serves for numbers of any length. 0, 200 or 2003.
  int InitWithSquare(const BigInteger& m);
  // R^2 mod m is not ready after Init, only after InitFixedTime or InitWithSquare.
  bool HasFixedTimeForm() const { return rr_.Data() != nullptr; }

  // x (already in [0, m)) into Montgomery form.
  int ToMont(const BigInteger& x, MontLimb* out);
  // x (already in [0, m)) as limbs, unchanged: a number out of Montgomery form that Mul with a
  // Montgomery-form factor multiplies into a plain result.
  void ToLimbsPlain(const BigInteger& x, MontLimb* out) const;
  // n limbs as a number, unchanged (the reverse of ToLimbsPlain).
  int FromLimbsPlain(const MontLimb* a, BigInteger& out) const;
  // Out of Montgomery form into a number.
  int FromMont(const MontLimb* a, BigInteger& out);
  // out = a * b / R mod m; out may alias a or b.
  void Mul(MontLimb* out, const MontLimb* a, const MontLimb* b);
  // out = a * a / R mod m; out may alias a.
  void Sqr(MontLimb* out, const MontLimb* a);
  // out = a / R mod m (leaves Montgomery form without a number).
  void Reduce(MontLimb* out, const MontLimb* a);

  // base^exp with a sliding window (public exponents); base and out in Montgomery form.
  int PowPublic(const MontLimb* base, const BigInteger& exponent, MontLimb* out);
  // base1^exponent1 base2^exponent2 (public exponents, not negative) with the squarings shared:
  // windows of 2 bits of both exponents over a table of the 16 products base1^i base2^j. Bases
  // and out in Montgomery form; out must not alias a base.
  int PowPublicPair(const MontLimb* base1, const BigInteger& exponent1, const MontLimb* base2,
                    const BigInteger& exponent2, MontLimb* out);
  // base^exp for a secret exponent of expWords 32-bit words (least significant first): a fixed
  // window sized to that length (SecretWindowBits) over all of them and a masked read of every
  // table entry.
  int PowSecret(const MontLimb* base, const uint32_t* exp, int32_t expWords, MontLimb* out);
  // 2^exp for a secret exponent of expWords 32-bit words, out in Montgomery form: a squaring
  // and a doubling taken under a mask for every bit, so no table and no multiplication.
  int PowSecretOfTwo(const uint32_t* exp, int32_t expWords, MontLimb* out);

  // R mod m: the number 1 in Montgomery form.
  const MontLimb* One() const { return one_.Data(); }
  // out = entry index of a table of entries rows of n limbs, read by masks over every entry so
  // that no address depends on the index.
  static void SelectEntry(MontLimb* out, const MontLimb* table, int32_t entries, int32_t n,
                          uint32_t index);

 private:
  // The limbs of m, -m^-1 and the work arrays (not R mod m).
  int Prepare(const BigInteger& m);

  HeapWords<MontLimb> m_;
  HeapWords<MontLimb> one_;      // R mod m
  HeapWords<MontLimb> scratch_;  // n + 2 limbs
  HeapWords<MontLimb> unit_;     // the number 1
  HeapWords<MontLimb> wide_;     // 2n + 4 limbs for squares
  HeapWords<MontLimb> rr_;       // R^2 mod m, set by InitFixedTime
  HeapWords<MontLimb> rows_;     // n + 3 limbs for the MULX/ADX rows
  HeapWords<MontLimb> padded_;   // n + 4 limbs: a square's operand with zero limbs after it
  HeapWords<MontLimb> blocks_;   // the work area of the 16-limb block products
  MontLimb mInv_ = 0;            // -m^-1 mod 2^limb bits
  int32_t n_ = 0;
  bool mulxRows_ = false;   // the products run on MULX/ADX rows
  bool blockRows_ = false;  // 16 limbs on MULX/ADX: 8x8 blocks with the window in registers
  bool sse2Rows_ = false;   // the products of 32-bit limbs run on SSE2 rows
};

// The bits of the fixed window of a secret power over an exponent of that many bits: 1 to 5.
int32_t SecretWindowBits(int32_t exponentBits);

// The 32-bit words of x, least significant first, zero-padded to count words.
void WordsLittleEndian(const BigInteger& x, uint32_t* out, int32_t count);

}  // namespace tavrel
