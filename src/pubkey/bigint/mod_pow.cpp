// Modular exponentiation and the modular inverse of BigInteger.
#include <utility>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/montgomery.h"
#include "pubkey/bigint/mutable_big_integer.h"

namespace tavrel {

int BigInteger::OddModPow(const BigInteger& exponent, const BigInteger& m,
                          BigInteger& result) const {
  // The base is handed back unreduced here, so callers must pass one already in [0, m), as ModPow
  // does for both m and its odd part.
  if (exponent.Equals(One())) return result.Assign(*this);
  Montgomery mont;
  if (int e = mont.Init(m)) return e;
  HeapWords<MontLimb> base, acc;
  if (int e = base.Allocate(mont.Limbs())) return e;
  if (int e = acc.Allocate(mont.Limbs())) return e;
  if (int e = mont.ToMont(*this, base.Data())) return e;
  // PowPublic picks its windows by the exponent's bits, so its running time shows them; secret
  // exponents go through ModPowSecret instead.
  if (int e = mont.PowPublic(base.Data(), exponent, acc.Data())) return e;
  return mont.FromMont(acc.Data(), result);
}

namespace {

// The 32-bit words a secret ladder runs over: the modulus's length (exponentBits < 0) or the
// public length given, or the exponent's own words when they are more; at least one.
int32_t SecretExponentWords(const BigInteger& exponent, const BigInteger& m, int32_t exponentBits) {
  const int32_t wanted = exponentBits < 0 ? m.WordCount() : (exponentBits + 31) / 32;
  // WordsLittleEndian drops words beyond the count it is given, so a longer exponent has to widen
  // the ladder or its top bits would be lost. With exponentBits 225 and an exponent of 3 words the
  // ladder runs over 8 words.
  const int32_t words = exponent.WordCount() > wanted ? exponent.WordCount() : wanted;
  // PowSecret reads its first window from the exponent words, so there has to be one even for a
  // zero exponent and a length of 0.
  return words > 0 ? words : 1;
}

}  // namespace

int BigInteger::ModPowSecret(const BigInteger& exponent, const BigInteger& m, BigInteger& result,
                             int32_t exponentBits) const {
  if (m.sign_ <= 0 || !m.IsOdd()) return kResultBigBadModulus;
  BigInteger b;
  if (sign_ < 0 || Compare(m) >= 0) {
    if (int e = Mod(m, b)) return e;
  } else if (int e = b.Assign(*this)) {
    return e;
  }
  Montgomery mont;
  if (int e = mont.Init(m)) return e;
  const int32_t expWords = SecretExponentWords(exponent, m, exponentBits);
  WordArray exp;
  HeapWords<MontLimb> base, acc;
  if (int e = exp.Allocate(expWords)) return e;
  if (int e = base.Allocate(mont.Limbs())) return e;
  if (int e = acc.Allocate(mont.Limbs())) return e;
  // The words above the exponent's own are filled with zeros, so the ladder's length follows
  // expWords and not the size of the exponent.
  WordsLittleEndian(exponent, exp.Data(), expWords);
  if (int e = mont.ToMont(b, base.Data())) return e;
  if (int e = mont.PowSecret(base.Data(), exp.Data(), expWords, acc.Data())) return e;
  // The ladder has used only the magnitude of the exponent. For 3^-2 mod 7 the power is 9 mod 7 =
  // 2 and its inverse 4. The inversion fails when the base shares a factor with m.
  if (exponent.sign_ >= 0) return mont.FromMont(acc.Data(), result);
  // A negative exponent inverts the power.
  BigInteger power;
  if (int e = mont.FromMont(acc.Data(), power)) return e;
  return power.ModInverse(m, result);
}

int BigInteger::PowerOfTwoModSecret(const BigInteger& exponent, const BigInteger& m,
                                    int32_t exponentBits, BigInteger& result) {
  if (m.sign_ <= 0 || !m.IsOdd()) return kResultBigBadModulus;
  // The doubling ladder below has no inversion step, so a negative exponent takes the general path
  // with base 2.
  if (exponent.sign_ < 0) {
    BigInteger two;
    if (int e = two.SetInt64(2)) return e;
    return two.ModPowSecret(exponent, m, result, exponentBits);
  }
  Montgomery mont;
  if (int e = mont.Init(m)) return e;
  const int32_t expWords = SecretExponentWords(exponent, m, exponentBits);
  WordArray exp;
  HeapWords<MontLimb> acc;
  if (int e = exp.Allocate(expWords)) return e;
  if (int e = acc.Allocate(mont.Limbs())) return e;
  WordsLittleEndian(exponent, exp.Data(), expWords);
  // Multiplying by the base is a masked doubling at each bit, so no table of powers is built and 2
  // is never converted to Montgomery form.
  if (int e = mont.PowSecretOfTwo(exp.Data(), expWords, acc.Data())) return e;
  return mont.FromMont(acc.Data(), result);
}

// Binary exponentiation from the lowest bit up: before step i, t is the base to the power 2^i and
// r the product for the bits below i, both cut to p bits after each product.
int BigInteger::ModPowPowerOfTwo(const BigInteger& exponent, int32_t p, BigInteger& result) const {
  BigInteger r, t;
  if (int e = r.SetInt64(1)) return e;
  if (int e = ModPowerOfTwo(p, t)) return e;
  if (t.sign_ < 0) {
    // The lowest p bits as a non-negative number.
    BigInteger modulus;
    if (int e = One().ShiftLeft(p, modulus)) return e;
    if (int e = t.Mod(modulus, t)) return e;
  }
  int32_t limit = exponent.BitLength();
  // An odd base raised to 2^p is 1 modulo 2^p, so exponent bits from p up change nothing: with p =
  // 3, 3^9 and 3^1 are both 3 mod 8. An even base needs all bits: 2^8 is 0 mod 8, but the low
  // three bits of 8 would give 1.
  if (IsOdd() && limit > p) limit = p;
  for (int32_t i = 0; i < limit; ++i) {
    if (exponent.TestBit(i)) {
      if (int e = r.Multiply(t, r)) return e;
      if (int e = r.ModPowerOfTwo(p, r)) return e;
    }
    // The square after the last bit would not be used.
    if (i + 1 < limit) {
      if (int e = t.Square(t)) return e;
      if (int e = t.ModPowerOfTwo(p, t)) return e;
    }
  }
  result = std::move(r);
  return 0;
}

int BigInteger::ModPow(const BigInteger& exponent, const BigInteger& m, BigInteger& result) const {
  if (m.sign_ <= 0) return kResultBigBadModulus;
  const bool mIsOne = m.Equals(One());
  // These cases give 1 without a ladder: exponent 0, base 1, and base -1 with an even exponent.
  // The exponent is tested before the base, so 0^0 is 1, or 0 when m is 1.
  if (exponent.sign_ == 0 || Equals(One()) ||
      (sign_ < 0 && count_ == 1 && words_[0] == 1 && !exponent.TestBit(0))) {
    if (mIsOne) {
      result.Clear();
      return 0;
    }
    return result.SetInt64(1);
  }
  if (sign_ == 0) {
    // 0^-e would be the inverse of zero, which no modulus has (as for a base equal to m).
    if (exponent.sign_ < 0) return kResultBigNotInvertible;
    result.Clear();
    return 0;
  }
  if (mIsOne) {
    result.Clear();
    return 0;
  }
  // The work is done in locals and moved to result at the end, so an error on the way leaves
  // result unchanged.
  BigInteger e, b, r;
  if (int err = exponent.Abs(e)) return err;
  if (sign_ < 0 || Compare(m) >= 0) {
    if (int err = Mod(m, b)) return err;
  } else if (int err = b.Assign(*this)) {
    return err;
  }
  if (m.IsOdd()) {
    // With a negative exponent this zero goes on to ModInverse below, which refuses it.
    if (b.sign_ == 0) {
      r.Clear();
    } else if (int err = b.OddModPow(e, m, r)) {
      return err;
    }
  } else {
    // m = m1 * 2^k with m1 odd: combine the two halves.
    const int32_t k = m.GetLowestSetBit();
    BigInteger m1, a1, a2, y1, y2, two, t1, t2;
    if (int err = m.ShiftRight(k, m1)) return err;
    if (!m1.Equals(One())) {
      BigInteger b1;
      if (int err = b.Mod(m1, b1)) return err;
      // When m1 divides the base, a1 stays as constructed and has to count as zero in the sum
      // below.
      if (b1.sign_ != 0) {
        if (int err = b1.OddModPow(e, m1, a1)) return err;
      }
    }
    if (int err = b.ModPowPowerOfTwo(e, k, a2)) return err;
    if (int err = One().ShiftLeft(k, two)) return err;
    if (m1.Equals(One())) {
      if (int err = a2.Mod(m, r)) return err;
    } else {
      // Chinese remainders: r = a1 * 2^k * y1 + a2 * m1 * y2 mod m. Both inverses exist because m1
      // is odd. For 5^3 mod 12, k = 2 and m1 = 3 give a1 = 2, a2 = 1, y1 = 1 and y2 = 3, so 8 + 9
      // = 17, which is 5 mod 12.
      if (int err = two.ModInverse(m1, y1)) return err;
      if (int err = m1.ModInverse(two, y2)) return err;
      if (int err = a1.Multiply(two, t1)) return err;
      if (int err = t1.Multiply(y1, t1)) return err;
      if (int err = a2.Multiply(m1, t2)) return err;
      if (int err = t2.Multiply(y2, t2)) return err;
      if (int err = t1.Add(t2, t1)) return err;
      if (int err = t1.Mod(m, r)) return err;
    }
  }
  if (exponent.sign_ < 0) {
    BigInteger inverse;
    if (int err = r.ModInverse(m, inverse)) return err;
    r = std::move(inverse);
  }
  result = std::move(r);
  return 0;
}

// Square and multiply with a full division after each product, so m may be even as well as odd and
// no Montgomery context is made.
int BigInteger::ModExp(const BigInteger& exponent, const BigInteger& m, BigInteger& result) const {
  if (m.sign_ <= 0) return kResultBigBadModulus;
  BigInteger r, t;
  if (int e = r.SetInt64(1)) return e;
  if (int e = t.Assign(*this)) return e;
  BigInteger magnitude;
  if (int e = exponent.Abs(magnitude)) return e;
  const int32_t n = magnitude.BitLength();
  for (int32_t i = 0; i < n; ++i) {
    if (magnitude.TestBit(i)) {
      if (int e = r.Multiply(t, r)) return e;
      if (int e = r.Mod(m, r)) return e;
    }
    if (i + 1 < n) {
      if (int e = t.Square(t)) return e;
      if (int e = t.Mod(m, t)) return e;
    }
  }
  result = std::move(r);
  return 0;
}

int BigInteger::ModInverse(const BigInteger& m, BigInteger& result) const {
  if (m.sign_ <= 0) return kResultBigBadModulus;
  // Modulo 1 every number is 0, so 0 is the answer even for a zero value, which would be refused
  // below.
  if (m.Equals(One())) {
    result.Clear();
    return 0;
  }
  BigInteger a;
  if (sign_ < 0 || Compare(m) >= 0) {
    if (int e = Mod(m, a)) return e;
  } else if (int e = a.Assign(*this)) {
    return e;
  }
  if (a.Equals(One())) return result.SetInt64(1);
  if (a.sign_ == 0) return kResultBigNotInvertible;
  // From here a lies strictly between 1 and m. The inversion runs on mutable copies, so neither
  // this number nor m changes.
  MutableBigInteger ma, mm, inv;
  if (int e = ma.SetValue(a)) return e;
  if (int e = mm.SetValue(m)) return e;
  if (int e = ma.ModInverse(mm, inv)) return e;
  return result.FromMutable(inv, 1);
}

}  // namespace tavrel
