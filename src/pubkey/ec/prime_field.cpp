// Prime-field arithmetic: masked additions, the NIST and Montgomery reductions, inversion by
// Fermat's little theorem and the square roots.
#include "pubkey/ec/prime_field.h"

#include <cstring>

#include "pubkey/bigint/mutable_big_integer.h"
#include "pubkey/constant_time.h"

namespace tavrel {

namespace {

constexpr int32_t kCap = FixedBigInteger::kCapacity;

// Widens a 0/1 flag to a full-word mask, so that Select and the masked additions can choose
// between values without a branch.
inline uint32_t Mask(uint32_t bit) {
  return ct::MaskFromBit(bit);
}

// out = a + b over n words; the carry out.
uint32_t AddWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t n) {
  // The sum of two words and the carry is at most 2^33 - 1, so c never overflows and the carry
  // stays 0 or 1. Each word of a and b is read before out[i] is written, so out may be either
  // operand.
  uint64_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    c += static_cast<uint64_t>(a[i]) + b[i];
    out[i] = static_cast<uint32_t>(c);
    c >>= 32;
  }
  return static_cast<uint32_t>(c);
}

// out = a - b over n words; the borrow out.
uint32_t SubWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t n) {
  uint32_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A negative difference wraps to just below 2^64 and so sets bit 63: 0 - 1 gives the word
    // 0xFFFFFFFF and borrow 1. A difference that is not negative stays below 2^32 and leaves that
    // bit clear.
    const uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    out[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

// out = mask ? a : b, word by word.
void Select(uint32_t* out, uint32_t mask, const uint32_t* a, const uint32_t* b, int32_t n) {
  // The mask must be all ones or all zeros; anything else would mix the bits of the two numbers.
  // Both inputs are read whichever is taken.
  for (int32_t i = 0; i < n; ++i) out[i] = (a[i] & mask) | (b[i] & ~mask);
}

// Turns n raw words into an element: the words above n are cleared and count is n even when the
// leading words are zero. The other functions index by p.count and rely on this fixed width.
void Finish(FixedBigInteger& out, const uint32_t* words, int32_t n) {
  std::memcpy(out.words, words, static_cast<size_t>(n) * 4);
  if (n < kCap) std::memset(out.words + n, 0, static_cast<size_t>(kCap - n) * 4);
  out.count = n;
  out.nonNegative = 1;
}

// value = top * 2^(32n) + low (top small and signed) brought into [0, p).
void SettleSigned(int64_t top, uint32_t* low, const uint32_t* p, int32_t n, int32_t rounds) {
  // The round count is fixed by the caller, so the number of passes tells nothing about the value.
  // It must cover the largest |top| that can arrive, since one round moves the value by at most
  // one p.
  uint32_t t[kCap];
  for (int32_t r = 0; r < rounds; ++r) {
    // Subtract p while the value is at or above 2^(32n); add it while negative.
    const uint32_t positive = static_cast<uint32_t>(static_cast<uint64_t>(-top) >> 63);
    const uint32_t negative = static_cast<uint32_t>(static_cast<uint64_t>(top) >> 63);
    // The trial subtraction always runs and Select keeps it only when top was above zero. Its
    // borrow is then taken from top: with top = 2 and low = 5, low - p wraps and top becomes 1.
    const uint32_t borrow = SubWords(t, low, p, n);
    Select(low, Mask(positive), t, low, n);
    top -= positive & borrow;
    const uint32_t carry = AddWords(t, low, p, n);
    Select(low, Mask(negative), t, low, n);
    top += negative & carry;
  }
  // Now 0 <= value < 2^(32n): one masked subtraction of p.
  const uint32_t borrow = SubWords(t, low, p, n);
  // One subtraction is enough because the primes passed here have a top word of 0xFFFFFFFF, which
  // makes 2^(32n) less than 2p.
  Select(low, Mask(borrow ^ 1), t, low, n);
}

// One NIST term: source word indices listed from the most significant output word down
// (-1 for zero), and its coefficient.
struct Term {
  // P-256 rows fill eight entries; the remaining four are zero and are not read, because the index
  // never passes n - 1.
  int8_t source[12];
  int8_t coefficient;
};

// Adds the low half of the product and the signed terms column by column in 64 bits, and only then
// propagates carries. Word sums of either sign therefore need no intermediate reduction.
void ReduceByTerms(const uint32_t* c, const Term* terms, int32_t termCount, int32_t n,
                   const uint32_t* p, int32_t rounds, uint32_t* out) {
  int64_t acc[12] = {};
  for (int32_t i = 0; i < n; ++i) acc[i] = c[i];
  for (int32_t t = 0; t < termCount; ++t)
    for (int32_t i = 0; i < n; ++i) {
      // The rows run from the most significant word down while acc runs up, hence the reversed
      // index. In the first P-256 row, i = 3 reads source[4] = 11, so acc[3] gains 2 * c[11].
      const int8_t s = terms[t].source[n - 1 - i];
      if (s >= 0) acc[i] += terms[t].coefficient * static_cast<int64_t>(c[s]);
    }
  int64_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The running value may be negative: a carry of -1 stores 0xFFFFFFFF and passes -1 on. What
    // remains after the last word is the signed top that SettleSigned removes.
    carry += acc[i];
    out[i] = static_cast<uint32_t>(carry);
    carry >>= 32;  // arithmetic shift keeps the sign
  }
  SettleSigned(carry, out, p, n, rounds);
}

// FIPS 186-4 D.2.3.
const Term kP256Terms[] = {
    {{15, 14, 13, 12, 11, -1, -1, -1}, 2}, {{-1, 15, 14, 13, 12, -1, -1, -1}, 2},
    {{15, 14, -1, -1, -1, 10, 9, 8}, 1},   {{8, 13, 15, 14, 13, 11, 10, 9}, 1},
    {{10, 8, -1, -1, -1, 13, 12, 11}, -1}, {{11, 9, -1, -1, 15, 14, 13, 12}, -1},
    {{12, -1, 10, 9, 8, 15, 14, 13}, -1},  {{13, -1, 11, 10, 9, -1, 15, 14}, -1},
};

// FIPS 186-4 D.2.4.
const Term kP384Terms[] = {
    {{-1, -1, -1, -1, -1, 23, 22, 21, -1, -1, -1, -1}, 2},
    {{23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12}, 1},
    {{20, 19, 18, 17, 16, 15, 14, 13, 12, 23, 22, 21}, 1},
    {{19, 18, 17, 16, 15, 14, 13, 12, 20, -1, 23, -1}, 1},
    {{-1, -1, -1, -1, 23, 22, 21, 20, -1, -1, -1, -1}, 1},
    {{-1, -1, -1, -1, -1, -1, 23, 22, 21, -1, -1, 20}, 1},
    {{22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 23}, -1},
    {{-1, -1, -1, -1, -1, -1, -1, 23, 22, 21, 20, -1}, -1},
    {{-1, -1, -1, -1, -1, -1, -1, 23, 23, -1, -1, -1}, -1},
};

// The NIST primes, least significant word first.
const uint32_t kPrimeP256Words[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 1, 0xFFFFFFFF};
const uint32_t kPrimeP384Words[12] = {0xFFFFFFFF, 0,          0,          0xFFFFFFFF,
                                      0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// 521 = 16 * 32 + 9, so the seventeenth word holds only nine bits.
const uint32_t kPrimeP521Words[17] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                      0xFFFFFFFF, 0x1FF};

// Compares p with one fixed modulus; it is no primality test. The special reductions are correct
// for that exact modulus alone, so both the count and all n words must match.
bool IsPrime(const FixedBigInteger& p, const uint32_t* words, int32_t n) {
  return p.count == n && std::memcmp(p.words, words, static_cast<size_t>(n) * 4) == 0;
}

// 2^521 - 1: the low 521 bits plus the rest.
void ReduceP521(const uint32_t* c, const uint32_t* p, uint32_t* out) {
  uint32_t high[17];
  // Since 2^521 = 1 mod p, the bits from 521 up are added to the low part with weight one. Bit 521
  // is bit 9 of word 16, which gives the shifts by 9 and 23. The product must be below 2^1042, so
  // that this upper part fits in 521 bits.
  for (int32_t i = 0; i < 17; ++i) high[i] = (c[i + 16] >> 9) | (c[i + 17] << 23);
  uint32_t low[17];
  std::memcpy(low, c, sizeof(low));
  low[16] &= 0x1FF;
  AddWords(out, low, high, 17);
  // At most 2^522 - 2: fold bit 521 back once, then one masked subtraction.
  const uint32_t top = out[16] >> 9;
  // At the upper limit 2^522 - 2, top is 1 and the low part is 2^521 - 2. The fold then gives
  // exactly p, which the final subtraction turns into zero.
  out[16] &= 0x1FF;
  uint32_t add[17] = {top};
  AddWords(out, out, add, 17);
  uint32_t t[17];
  const uint32_t borrow = SubWords(t, out, p, 17);
  Select(out, Mask(borrow ^ 1), t, out, 17);
}

// The Montgomery constants of the last generic modulus this thread used.
struct MontgomeryField {
  // Word count of the cached modulus; zero marks the record as holding no usable constants.
  int32_t n = 0;
  // -1 / p modulo 2^32, the factor by which MontgomeryReduce clears a low word.
  uint32_t mPrime = 0;
  FixedBigInteger p;
  FixedBigInteger r2;  // 2^(64n) mod p
};

// Returns a reference to per-thread storage, so a later call on the same thread with another
// modulus overwrites what it refers to. The caller must have checked that p is odd and leaves one
// spare word of capacity.
const MontgomeryField& FieldConstants(const FixedBigInteger& p, int32_t n) {
  thread_local MontgomeryField field;
  if (field.n == n && std::memcmp(field.p.words, p.words, static_cast<size_t>(n) * 4) == 0)
    return field;
  // The count stays zero while the other fields are rewritten and is set last, so a partly filled
  // record cannot match a later lookup.
  field.n = 0;
  p.Copy(field.p);
  field.p.count = n;
  field.mPrime = 0u - MutableBigInteger::InverseWord(p.words[0]);
  FixedBigInteger r;
  r.SetZero();
  // r starts as 2^(32n), which needs n + 1 words; this is why ModulusUsable demands a count below
  // the capacity.
  r.words[n] = 1;
  r.count = n + 1;
  FixedBigInteger::Mod(r, field.p, r);
  // Each pass doubles r modulo p, and 32n passes raise 2^(32n) to 2^(64n). For eight words that is
  // 256 doublings, from 2^256 to 2^512.
  for (int32_t i = 0; i < 32 * n; ++i) {
    r.count = n;
    uint32_t shifted[kCap];
    uint32_t carry = 0;
    for (int32_t j = 0; j < n; ++j) {
      shifted[j] = (r.words[j] << 1) | carry;
      carry = r.words[j] >> 31;
    }
    uint32_t t[kCap];
    const uint32_t borrow = SubWords(t, shifted, p.words, n);
    // The shifted value is at least p if a bit was shifted out or if the subtraction did not
    // borrow; either one selects the difference.
    Select(r.words, Mask(carry | (borrow ^ 1)), t, shifted, n);
  }
  Finish(field.r2, r.words, n);
  field.n = n;
  return field;
}

// t / 2^(32n) mod p for t below p 2^(32n) (a product of two elements), with one masked
// subtraction.
void MontgomeryReduce(const uint32_t* input, const MontgomeryField& f, uint32_t* out) {
  const int32_t n = f.n;
  uint32_t t[2 * kCap + 1];
  std::memcpy(t, input, static_cast<size_t>(2 * n) * 4);
  uint32_t top = 0;
  for (int32_t i = 0; i < n; ++i) {
    // u is chosen so that adding u * p makes t[i] zero modulo 2^32. With a low modulus word of
    // 0xFFFFFFFF, mPrime is 1 and u = t[i]: t[i] * (2^32 - 1) + t[i] = t[i] * 2^32, whose low word
    // is zero.
    const uint32_t u = t[i] * f.mPrime;
    uint64_t c = 0;
    for (int32_t j = 0; j < n; ++j) {
      c += static_cast<uint64_t>(u) * f.p.words[j] + t[i + j];
      t[i + j] = static_cast<uint32_t>(c);
      c >>= 32;
    }
    // The carry out of word i + n belongs to word i + n + 1, which is the word the next round
    // updates here, so top holds it until then.
    const uint64_t s = static_cast<uint64_t>(t[i + n]) + c + top;
    t[i + n] = static_cast<uint32_t>(s);
    top = static_cast<uint32_t>(s >> 32);
  }
  uint32_t d[kCap];
  const uint32_t borrow = SubWords(d, t + n, f.p.words, n);
  // The upper half is kept only if it is below p and no carry stands above it. With top set the
  // value exceeds 2^(32n), and the wrapped difference is the right result despite the borrow.
  Select(out, Mask(borrow & (top ^ 1)), t + n, d, n);
}

// An even modulus has no inverse modulo 2^32, so Montgomery reduction and the halving steps need
// an odd one.
bool ModulusUsable(const FixedBigInteger& p) {
  return p.count >= 1 && p.count < kCap && (p.words[0] & 1) && !p.IsZero();
}

}  // namespace

void FieldZero(const FixedBigInteger& p, FixedBigInteger& out) {
  out.SetZero();
  out.count = p.count;
}

void FieldOne(const FixedBigInteger& p, FixedBigInteger& out) {
  FieldSmall(1, p, out);
}

// The value is stored without reduction, so it must be below p.
void FieldSmall(uint32_t value, const FixedBigInteger& p, FixedBigInteger& out) {
  out.SetZero();
  out.words[0] = value;
  out.count = p.count;
}

// Only the all-zero pattern counts as zero. An unreduced element equal to p would be reported as
// nonzero.
bool FieldIsZero(const FixedBigInteger& a, const FixedBigInteger& p) {
  uint32_t any = 0;
  for (int32_t i = 0; i < p.count; ++i) any |= a.words[i];
  return any == 0;
}

bool FieldIsOne(const FixedBigInteger& a, const FixedBigInteger& p) {
  uint32_t any = a.words[0] ^ 1;
  for (int32_t i = 1; i < p.count; ++i) any |= a.words[i];
  return any == 0;
}

// Subtracts both ways and combines the two borrows: a < b gives 0 - 1 = -1, and equal numbers
// borrow in neither direction and give 0.
int FieldCompare(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p) {
  uint32_t t[kCap];
  const int32_t n = p.count;
  const uint32_t less = SubWords(t, a.words, b.words, n);
  const uint32_t greater = SubWords(t, b.words, a.words, n);
  return static_cast<int>(greater) - static_cast<int>(less);
}

void FpAdd(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
           FixedBigInteger& out) {
  const int32_t n = p.count;
  uint32_t sum[kCap], d[kCap];
  const uint32_t carry = AddWords(sum, a.words, b.words, n);
  const uint32_t borrow = SubWords(d, sum, p.words, n);
  // The carry matters when the sum outgrows n words. With the one-word p = 2^32 - 5 and a = b =
  // 2^32 - 6, the low word is 2^32 - 12 and subtracting p borrows, yet the wrapped result 2^32 - 7
  // is correct.
  Select(sum, Mask(carry | (borrow ^ 1)), d, sum, n);
  Finish(out, sum, n);
}

void FpSub(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
           FixedBigInteger& out) {
  const int32_t n = p.count;
  uint32_t d[kCap], masked[kCap];
  const uint32_t borrow = SubWords(d, a.words, b.words, n);
  // Adds p back when a < b and zero otherwise. The carry of that addition is dropped because it
  // cancels the earlier borrow.
  for (int32_t i = 0; i < n; ++i) masked[i] = p.words[i] & Mask(borrow);
  AddWords(d, d, masked, n);
  Finish(out, d, n);
}

void FpHalve(const FixedBigInteger& a, const FixedBigInteger& p, FixedBigInteger& out) {
  const int32_t n = p.count;
  uint32_t s[kCap], masked[kCap];
  // An odd a becomes even by adding the odd p, after which a plain shift halves it: for p = 7 and
  // a = 3, (3 + 7) / 2 = 5, and 2 * 5 = 3 mod 7.
  const uint32_t odd = a.words[0] & 1;
  for (int32_t i = 0; i < n; ++i) masked[i] = p.words[i] & Mask(odd);
  const uint32_t carry = AddWords(s, a.words, masked, n);
  // The carry of the addition becomes the new top bit. Running upward, the loop reads s[i + 1]
  // before that word is shifted.
  for (int32_t i = 0; i < n; ++i) s[i] = (s[i] >> 1) | ((i + 1 < n ? s[i + 1] : carry) << 31);
  Finish(out, s, n);
}

int FpReduce(const FixedBigInteger& t, const FixedBigInteger& p, FixedBigInteger& scratch1,
             FixedBigInteger& scratch2, uint32_t reductionId, FixedBigInteger& out) {
  (void)scratch2;
  const int32_t n = p.count;
  if (!ModulusUsable(p)) return kResultFixedZeroModulus;
  if (t.count > 2 * n || t.count > kCap) return kResultFixedOverflow;
  // The product zero-extended to twice the modulus's words (35 for P-521).
  uint32_t c[2 * kCap + 2] = {};
  // Words beyond t.count stay zero, so a short product can be read at full width. Working on the
  // copy also lets out be the same object as t.
  std::memcpy(c, t.words, static_cast<size_t>(t.count) * 4);
  uint32_t r[kCap];
  // A NIST id serves only its own prime; with any other modulus it reduces generically.
  if (reductionId == kReductionP256 && IsPrime(p, kPrimeP256Words, 8)) {
    ReduceByTerms(c, kP256Terms, 8, 8, p.words, 16, r);
  } else if (reductionId == kReductionP384 && IsPrime(p, kPrimeP384Words, 12)) {
    ReduceByTerms(c, kP384Terms, 9, 12, p.words, 16, r);
  } else if (reductionId == kReductionP521 && IsPrime(p, kPrimeP521Words, 17)) {
    ReduceP521(c, p.words, r);
  } else {
    // The single subtraction in MontgomeryReduce requires t below p * 2^(32n), which holds for a
    // product of two reduced elements.
    const MontgomeryField& f = FieldConstants(p, n);
    uint32_t reduced[kCap];
    MontgomeryReduce(c, f, reduced);
    Finish(scratch1, reduced, n);
    // (t / R) * R^2 / R = t
    return FixedBigInteger::MontgomeryMultiply(scratch1, f.r2, f.p, f.mPrime, n, out);
  }
  Finish(out, r, n);
  return 0;
}

namespace {

// The full 2n-word product of two field elements, with no normalisation.
void FieldProduct(const FixedBigInteger& a, const FixedBigInteger& b, int32_t n,
                  FixedBigInteger& out) {
  uint32_t z[kCap] = {};
  for (int32_t i = 0; i < n; ++i) {
    uint64_t carry = 0;
    for (int32_t j = 0; j < n; ++j) {
      // The largest possible sum, (2^32 - 1)^2 + 2 (2^32 - 1), is exactly 2^64 - 1, so the
      // accumulator cannot overflow.
      carry += static_cast<uint64_t>(a.words[i]) * b.words[j] + z[i + j];
      z[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    z[i + n] = static_cast<uint32_t>(carry);
  }
  // The product is built in z and copied at the end, so out may be a or b; copying the whole
  // buffer also clears the words above 2n.
  std::memcpy(out.words, z, sizeof(z));
  out.count = 2 * n;
  out.nonNegative = 1;
}

}  // namespace

int FpMul(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
          FixedBigInteger& scratch1, FixedBigInteger& scratch2, uint32_t reductionId,
          FixedBigInteger& out) {
  // FieldProduct writes 2n words into a buffer of kCap words, so this check has to come first.
  if (2 * p.count > kCap) return kResultFixedOverflow;
  FixedBigInteger product;
  FieldProduct(a, b, p.count, product);
  return FpReduce(product, p, scratch1, scratch2, reductionId, out);
}

int FpSqr(const FixedBigInteger& a, const FixedBigInteger& p, FixedBigInteger& scratch1,
          FixedBigInteger& scratch2, uint32_t reductionId, FixedBigInteger& out) {
  return FpMul(a, a, p, scratch1, scratch2, reductionId, out);
}

int FpInverse(const FixedBigInteger& b, const FixedBigInteger& p, FixedBigInteger& out) {
  if (!ModulusUsable(p)) return kResultFixedZeroModulus;
  FixedBigInteger e, two;
  two.SetWord(2);
  // The exponent p - 2 comes from the public modulus alone; b enters only as the base.
  p.Copy(e);
  e.Normalize();
  FixedBigInteger::Subtract(e, two, e);
  FixedBigInteger result;
  if (int code = FixedBigInteger::ModExp(b, e, p, result)) return code;
  result.count = p.count;
  // Zero has no inverse: the code is formed without a branch on b.
  uint32_t any = 0;
  for (int32_t i = 0; i < p.count; ++i) any |= b.words[i];
  // For a nonzero word, the word or its negation has the top bit set: 8 | 0xFFFFFFF8 does, giving
  // isZero = 0. Only zero leaves it clear. out is written in both cases, so the caller must look
  // at the code.
  const uint32_t isZero = ((any | (0u - any)) >> 31) ^ 1;
  result.Copy(out);
  return static_cast<int>(Mask(isZero) & kResultFixedZeroModulus);
}

// Binary extended Euclid, keeping x1 * b = u * a and x2 * b = v * a modulo p. When u or v reaches
// 1, its partner is the quotient. For p = 7, a = 3, b = 2, halving u to 1 turns x1 from 3 into 5,
// and 5 * 2 = 3 mod 7. Branches and loop lengths follow the values.
int FpDiv(const FixedBigInteger& a, const FixedBigInteger& b, const FixedBigInteger& p,
          FixedBigInteger& out) {
  if (!ModulusUsable(p) || FieldIsZero(b, p)) return kResultFixedZeroModulus;
  const int32_t n = p.count;
  FixedBigInteger u, v, x1, x2;
  b.Copy(u);
  u.count = n;
  p.Copy(v);
  a.Copy(x1);
  x1.count = n;
  FieldZero(p, x2);
  FixedBigInteger one;
  FieldOne(p, one);
  while (!FieldIsOne(u, p) && !FieldIsOne(v, p)) {
    // A common factor with p (p not prime) ends at zero: no inverse.
    if (FieldIsZero(u, p) || FieldIsZero(v, p)) return kResultFixedZeroModulus;
    // Halving u is matched by halving x1 modulo p, which preserves the relation. The zero test
    // above must come first, since a zero u would stay even forever.
    while (!(u.words[0] & 1)) {
      u.ShiftRight(1);
      u.count = n;
      FpHalve(x1, p, x1);
    }
    while (!(v.words[0] & 1)) {
      v.ShiftRight(1);
      v.count = n;
      FpHalve(x2, p, x2);
    }
    // Both are odd here, so the difference is even and the next pass can halve again. Subtracting
    // the smaller keeps the result from going negative.
    if (FieldCompare(u, v, p) >= 0) {
      SubWords(u.words, u.words, v.words, n);
      FpSub(x1, x2, p, x1);
    } else {
      SubWords(v.words, v.words, u.words, n);
      FpSub(x2, x1, p, x2);
    }
  }
  (FieldIsOne(u, p) ? x1 : x2).Copy(out);
  out.count = n;
  return 0;
}

int FpSqrt(const FixedBigInteger& a, const FixedBigInteger& p, uint32_t reductionId, int32_t& found,
           FixedBigInteger& out) {
  found = 0;
  if (!ModulusUsable(p)) return kResultFixedZeroModulus;
  FixedBigInteger s1, s2, r, check, e;
  p.Copy(e);
  e.Normalize();
  if ((p.words[0] & 3) == 3) {
    // r = a^((p + 1) / 4)
    e.ShiftRight(2);
    // For p = 4k + 3 the shift leaves k, and adding one gives (p + 1) / 4. With p = 7 the exponent
    // is 2, and a = 2 yields 4, where 4^2 = 2 mod 7.
    if (int code = e.Increment()) return code;
    if (int code = FixedBigInteger::ModExp(a, e, p, r)) return code;
  } else if ((p.words[0] & 7) == 5) {
    // Atkin: g = (2a)^((p - 5) / 8), i = 2a g^2, r = a g (i - 1).
    FixedBigInteger twoA, g, i, one;
    FpAdd(a, a, p, twoA);
    // For p = 8k + 5 the shift alone gives (p - 5) / 8. With p = 13 and a = 4: g = 8, i = 8 * 64 =
    // 5, r = 4 * 8 * 4 = 11, and 11^2 = 4 mod 13.
    e.ShiftRight(3);
    if (int code = FixedBigInteger::ModExp(twoA, e, p, g)) return code;
    g.count = p.count;
    if (int code = FpSqr(g, p, s1, s2, reductionId, i)) return code;
    if (int code = FpMul(i, twoA, p, s1, s2, reductionId, i)) return code;
    FieldOne(p, one);
    FpSub(i, one, p, i);
    if (int code = FpMul(a, g, p, s1, s2, reductionId, r)) return code;
    if (int code = FpMul(r, i, p, s1, s2, reductionId, r)) return code;
  } else {
    return kResultFixedZeroModulus;
  }
  r.count = p.count;
  // The formulas yield a number even when a has no root, so squaring it back decides. For p = 7
  // and a = 3, r is 2 and its square 4 differs from 3. That case still returns 0 and writes out;
  // only found tells it apart.
  if (int code = FpSqr(r, p, s1, s2, reductionId, check)) return code;
  uint32_t diff = 0;
  for (int32_t k = 0; k < p.count; ++k) diff |= check.words[k] ^ a.words[k];
  found = static_cast<int32_t>(((diff | (0u - diff)) >> 31) ^ 1);
  r.Copy(out);
  return 0;
}

}  // namespace tavrel
