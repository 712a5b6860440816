// Random numbers, the probable-prime test and the prime searches.
#include <cstring>
#include <utility>

#include "crypto/random_source.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/prime_search.h"

namespace tavrel {

namespace {

// t uniform in [0, span]: bits of span's length (the top one not forced), drawn again while
// above span, so every start of a range is as likely as every other.
int UniformAtMost(const BigInteger& span, RandomSource& source, BigInteger& t) {
  // A zero-length span leaves one possible value, 0, so no random bytes are drawn for it.
  const int32_t bits = span.BitLength();
  if (bits == 0) {
    t.Clear();
    return 0;
  }
  const int32_t bytes = (bits + 7) / 8;
  uint8_t drawn[64];
  ByteString wide;
  uint8_t* buffer = drawn;
  if (bytes > static_cast<int32_t>(sizeof drawn)) {
    if (int e = wide.SetLength(bytes)) return e;
    buffer = wide.Bytes();
  }
  do {
    if (int e = source.Generate(buffer, 0, bytes)) return e;
    // The mask leaves exactly as many bits as span has, so each draw is below twice span plus two
    // and a redraw is needed less than half the time. With span 1000, two bytes are masked to 10
    // bits, giving 0 to 1023, and only 1001 to 1023 are drawn again.
    if (bits % 8) buffer[0] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
    if (int e = t.FromBytes(buffer, bytes)) return e;
  } while (t.Compare(span) > 0);
  return 0;
}

// Rounds of Miller-Rabin by size.
int32_t RoundsForBits(int32_t bits) {
  // The larger a random number is, the less likely a composite one passes a round, so the count
  // falls with size. IsProbablePrime treats the result as an upper limit.
  if (bits < 100) return 100;
  if (bits < 256) return 43;
  if (bits < 512) return 30;
  if (bits < 768) return 16;
  if (bits < 1024) return 8;
  return 4;
}

// The Jacobi symbol (a / n) of small numbers, n odd and positive.
int JacobiSmall(uint32_t a, uint32_t n) {
  // Works like Euclid's algorithm while tracking the sign: each factor of two taken out of a flips
  // it when n is 3 or 5 modulo 8, and each swap flips it when both are 3 modulo 4. For (2 / 5),
  // halving gives a = 1 with n = 5, so the result is -1.
  int result = 1;
  a %= n;
  while (a) {
    while ((a & 1) == 0) {
      a >>= 1;
      const uint32_t r = n & 7;
      if (r == 3 || r == 5) result = -result;
    }
    std::swap(a, n);
    if ((a & 3) == 3 && (n & 3) == 3) result = -result;
    a %= n;
  }
  // n has ended as the greatest common divisor of the inputs; above 1 they share a factor and the
  // symbol is 0.
  return n == 1 ? result : 0;
}

// (d / n) for a small signed d and an odd n > |d|.
int Jacobi(int32_t d, const BigInteger& n, int& error) {
  // Reduces n modulo |d| first, so that the rest is word arithmetic. d must be odd, because |d|
  // becomes the lower number of JacobiSmall.
  const uint32_t ad = static_cast<uint32_t>(d < 0 ? -d : d);
  uint32_t r = 0;
  if ((error = n.ModWord(ad, r))) return 0;
  // Reciprocity: (ad / n) = (n / ad) * (-1)^((ad - 1)/2 * (n - 1)/2), ad odd.
  int j = JacobiSmall(r, ad);
  const uint32_t n4 = n.GetWord(0) & 3;
  if ((ad & 3) == 3 && n4 == 3) j = -j;
  if (d < 0 && n4 == 3) j = -j;  // (-1 / n)
  return j;
}

// Newton's integer square root, started above the root so that x falls steadily; the first y that
// does not fall means x is the rounded-down root. For n = 49, x goes 16, 9, 7 and 7 squared
// matches. n must be positive, since x is a divisor.
bool IsPerfectSquare(const BigInteger& n, int& error) {
  BigInteger x, y, q;
  if ((error = BigInteger::One().ShiftLeft((n.BitLength() + 1) / 2 + 1, x))) return false;
  for (;;) {
    if ((error = n.Divide(x, q))) return false;
    if ((error = q.Add(x, y))) return false;
    if ((error = y.ShiftRight(1, y))) return false;
    if (y.Compare(x) >= 0) break;
    x = std::move(y);
  }
  if ((error = x.Square(y))) return false;
  return y.Equals(n);
}

// (v / 2) mod n for v in [0, n), n odd.
int HalveMod(BigInteger& v, const BigInteger& n) {
  // Adding the odd n makes an odd v even without changing its residue, and the sum stays below 2n,
  // so the half is below n again. For v = 3 and n = 7 the result is 5, and twice 5 is 3 modulo 7.
  if (v.IsOdd()) {
    if (int e = v.Add(n, v)) return e;
  }
  return v.ShiftRight(1, v);
}

// The strong Lucas probable-prime test with Selfridge's parameters (P = 1).
bool StrongLucas(const BigInteger& n, int& error) {
  // Squares must go first: the symbol (d / n) is never -1 for a square n, so the search for d
  // below could not find its value.
  if (IsPerfectSquare(n, error) || error) return false;
  int32_t d = 5;
  for (;;) {
    const int j = Jacobi(d, n, error);
    if (error) return false;
    if (j == -1) break;
    // A symbol of 0 means |d| and n share a factor, so n is composite unless it is |d| itself, in
    // which case the search moves on.
    if (j == 0) {
      BigInteger ad(d < 0 ? -d : d);
      if (!ad.Equals(n)) return false;
    }
    // Steps through 5, -7, 9, -11 and so on: the magnitude grows by two and the sign alternates,
    // which keeps d at 1 modulo 4 and so makes the division (1 - d) / 4 exact.
    d = d > 0 ? -(d + 2) : -(d - 2);
  }
  BigInteger dMod, qMod, t;
  // Q = (1 - D) / 4, for example -1 for D = 5 and 2 for D = -7. Either can be negative, hence the
  // reduction modulo n before use.
  BigInteger dBig(d), qBig((1 - static_cast<int64_t>(d)) / 4);
  if ((error = dBig.Mod(n, dMod)) || (error = qBig.Mod(n, qMod))) return false;
  BigInteger k;
  // Splits n + 1 into k * 2^s with k odd. For n = 1013, 1014 = 507 * 2, so s is 1.
  if ((error = n.Add(BigInteger::One(), k))) return false;
  const int32_t s = k.GetLowestSetBit();
  if ((error = k.ShiftRight(s, k))) return false;
  BigInteger u(1), v(1), qk, u2, v2;
  if ((error = qk.Assign(qMod))) return false;
  // u, v and qk start as U1, V1 and Q^1, which accounts for the top bit of k, so the loop begins
  // one bit lower. For k = 5 (binary 101) the index goes 1, 2, 4, 5.
  for (int32_t i = k.BitLength() - 2; i >= 0; --i) {
    // Doubling: U2k = Uk Vk, V2k = Vk^2 - 2 Q^k.
    if ((error = u.Multiply(v, u)) || (error = u.Mod(n, u))) return false;
    if ((error = v.Square(v)) || (error = qk.ShiftLeft(1, t)) || (error = v.Subtract(t, v)) ||
        (error = v.Mod(n, v)))
      return false;
    if ((error = qk.Square(qk)) || (error = qk.Mod(n, qk))) return false;
    if (k.TestBit(i)) {
      // U(k+1) = (U + V) / 2, V(k+1) = (D U + V) / 2.
      if ((error = u.Add(v, u2)) || (error = u2.Mod(n, u2)) || (error = HalveMod(u2, n)))
        return false;
      // Needs the old u and v, which is why the new pair is built in u2 and v2 and moved over only
      // once both are done.
      if ((error = dMod.Multiply(u, v2)) || (error = v2.Add(v, v2)) || (error = v2.Mod(n, v2)) ||
          (error = HalveMod(v2, n)))
        return false;
      u = std::move(u2);
      v = std::move(v2);
      if ((error = qk.Multiply(qMod, qk)) || (error = qk.Mod(n, qk))) return false;
    }
  }
  // n passes when Uk is zero, or when V is zero at k or at one of its doublings below n + 1; the
  // loop that follows checks those doublings, so it makes at most s - 1 steps.
  if (u.IsZero() || v.IsZero()) return true;
  for (int32_t r = 1; r < s; ++r) {
    if ((error = v.Square(v)) || (error = qk.ShiftLeft(1, t)) || (error = v.Subtract(t, v)) ||
        (error = v.Mod(n, v)))
      return false;
    if (v.IsZero()) return true;
    if ((error = qk.Square(qk)) || (error = qk.Mod(n, qk))) return false;
  }
  return false;
}

// Writes n - 1 as d * 2^s with d odd, then checks for each random base how its power reaches 1.
// For n = 1013, 1012 = 253 * 4, so d is 253 and s is 2. n must be odd and above 3; a false result
// counts as composite only when error is 0.
bool MillerRabin(const BigInteger& n, int32_t rounds, RandomSource& source, int& error) {
  BigInteger nMinus1, d, base, x;
  if ((error = n.Subtract(BigInteger::One(), nMinus1))) return false;
  const int32_t s = nMinus1.GetLowestSetBit();
  if ((error = nMinus1.ShiftRight(s, d))) return false;
  const int32_t bits = n.BitLength();
  for (int32_t round = 0; round < rounds; ++round) {
    // A base of bits - 1 bits lies in [2, n - 2].
    if ((error = BigInteger::RandomBits(bits - 1, source, base))) return false;
    if ((error = base.ModPow(d, n, x))) return false;
    if (x.Equals(BigInteger::One()) || x.Equals(nMinus1)) continue;
    bool witness = true;
    // Squares up to s - 1 times looking for n - 1. Reaching 1 without passing n - 1 shows a square
    // root of 1 other than 1 and -1, which a prime modulus does not have, so the break leaves
    // witness set.
    for (int32_t r = 1; r < s && witness; ++r) {
      if ((error = x.Square(x)) || (error = x.Mod(n, x))) return false;
      if (x.Equals(nMinus1)) witness = false;
      if (x.Equals(BigInteger::One())) break;
    }
    if (witness) return false;
  }
  return true;
}

}  // namespace

// The result has exactly the requested length, because its top bit is forced to 1. Callers rely on
// that: MillerRabin for the range of its bases and RandomPrime for the size of the prime.
int BigInteger::RandomBits(int32_t bits, RandomSource& source, BigInteger& result) {
  if (bits < 1) {
    result.Clear();
    return 0;
  }
  const int32_t words = (bits + 31) / 32;
  WordArray w;
  if (int e = w.Allocate(words)) return e;
  if (int e = source.Generate(reinterpret_cast<uint8_t*>(w.Data()), 0, words * 4)) return e;
  if (bits % 32) {
    // Word 0 is the most significant. For 40 bits there are two words; word 0 keeps its low 8 bits
    // and gets bit 7 set.
    w[0] &= (1u << (bits % 32)) - 1;
    w[0] |= 1u << (bits % 32 - 1);
  } else {
    w[0] |= 0x80000000u;
  }
  result.TakeWords(1, w.Take(), words);
  return 0;
}

bool BigInteger::IsProbablePrime(int32_t certainty, RandomSource* source, int* errorOut) const {
  if (errorOut) *errorOut = 0;
  if (sign_ <= 0) return false;
  if (count_ == 1 && words_[0] < 4) return words_[0] >= 2;
  if (!IsOdd()) return false;
  // Trial division by the small primes (and the answer for them).
  const PrimeSieveTable& small = PrimeSieveTable::Small();
  for (int32_t i = 1; i < 500; ++i) {
    if (small.Get(i)) continue;
    const uint32_t p = static_cast<uint32_t>(2 * i + 1);
    // Must come before the division, since a small prime leaves remainder 0 by itself and would be
    // refused.
    if (count_ == 1 && words_[0] == p) return true;
    uint32_t r = 0;
    if (ModWord(p, r) || r == 0) return false;
  }
  int32_t rounds = RoundsForBits(BitLength());
  // certainty can lower the number of rounds but not raise it: a certainty of 5 gives 5 rounds at
  // 512 bits, where the table says 16, and 4 at 1024 bits.
  if (certainty < rounds) rounds = certainty < 1 ? 1 : certainty;
  RandomSource local;
  RandomSource& random = source ? *source : local;
  int error = 0;
  bool prime = MillerRabin(*this, rounds, random, error);
  // The Lucas test runs only on numbers that passed Miller-Rabin, so most composites do not pay
  // for it.
  if (prime && !error) prime = StrongLucas(*this, error);
  if (errorOut) *errorOut = error;
  return prime && !error;
}

int BigInteger::RandomPrime(int32_t bits, int32_t certainty, RandomSource& source,
                            BigInteger& result) {
  if (bits < 2) return kResultBigBadModulus;
  if (bits < 64) {
    // Small sizes: draw odd numbers of the size until one is prime.
    for (;;) {
      BigInteger c;
      if (int e = RandomBits(bits, source, c)) return e;
      // At 2 bits the draw is 2 or 3, both prime, so an even value is kept there.
      if (bits > 2 && !c.IsOdd()) {
        if (int e = c.Add(One(), c)) return e;
        if (c.BitLength() != bits) continue;
      }
      int error = 0;
      if (c.IsProbablePrime(certainty, &source, &error)) {
        result = std::move(c);
        return 0;
      }
      if (error) return error;
    }
  }
  // The window grows with the size, as primes get rarer: 1024 bits give 51 * 64 = 3264 sieve bits,
  // covering a stretch of 6528 numbers.
  const int32_t window = (bits / 20) * 64;
  BigInteger base, candidate;
  if (int e = RandomBits(bits, source, base)) return e;
  for (;;) {
    // InitWindow and Retrieve count odd offsets from the base, so an odd base would make the
    // candidates even.
    if (base.IsOdd()) {
      if (int e = base.Subtract(One(), base)) return e;
    }
    PrimeSieveTable table;
    if (int e = table.InitWindow(base, window)) return e;
    int error = 0;
    // A window near the top of the size can run past it, so a prime that is one bit too long is
    // refused here.
    if (table.Retrieve(base, certainty, source, candidate, &error) &&
        candidate.BitLength() == bits) {
      result = std::move(candidate);
      return 0;
    }
    if (error) return error;
    BigInteger step;
    // Each sieve bit stands for two numbers, so adding twice the window starts the next one right
    // where this one ended. Once the base outgrows the size, a new one is drawn.
    if (int e = BigInteger(2 * static_cast<int64_t>(window)).Add(base, step)) return e;
    base = std::move(step);
    if (base.BitLength() != bits) {
      if (int e = RandomBits(bits, source, base)) return e;
    }
  }
}

// PrimeSieveTable

int PrimeSieveTable::InitSmall(int32_t bits) {
  if (int e = units_.Allocate((bits + 63) / 64)) return e;
  bits_ = bits;
  // Bit 0 is the number 1, which is not prime; marking it keeps it out of searches.
  Set(0);
  int32_t next = 1;  // the number 3
  while (next >= 0 && next < bits) {
    const int32_t p = 2 * next + 1;
    SieveSingle(bits, next + p, p);  // 3p, 5p, ...: bit (3p - 1) / 2 = next + p
    next = SieveSearch(bits, next + 1);
  }
  return 0;
}

int PrimeSieveTable::InitWindow(const BigInteger& base, int32_t bits) {
  if (int e = units_.Allocate((bits + 63) / 64)) return e;
  bits_ = bits;
  const PrimeSieveTable& small = Small();
  for (int32_t i = small.SieveSearch(small.bits_, 1); i >= 0;
       i = small.SieveSearch(small.bits_, i + 1)) {
    const uint32_t q = static_cast<uint32_t>(2 * i + 1);
    uint32_t r = 0;
    if (int e = base.ModWord(q, r)) return e;
    // The distance from base to the next multiple of q. Only odd distances have a bit, and adding
    // the odd q turns an even one odd. For base 100 and q = 3, the distance 2 becomes 5, so bit 2
    // (105) is marked first. The base must lie above the small primes, or they would be marked as
    // well.
    uint32_t offset = q - r;
    if ((offset & 1) == 0) offset += q;
    SieveSingle(bits, static_cast<int32_t>((offset - 1) / 2), static_cast<int32_t>(q));
  }
  return 0;
}

void PrimeSieveTable::SieveSingle(int32_t limit, int32_t start, int32_t step) {
  for (int32_t i = start; i < limit; i += step) Set(i);
}

int32_t PrimeSieveTable::SieveSearch(int32_t limit, int32_t start) const {
  for (int32_t i = start; i < limit - 1; ++i)
    if (!Get(i)) return i;
  return -1;
}

bool PrimeSieveTable::Retrieve(const BigInteger& base, int32_t certainty, RandomSource& source,
                               BigInteger& result, int* error) const {
  int local = 0;
  // Even without a caller's error pointer the code is needed here, to tell a failed test from a
  // composite candidate.
  int& err = error ? *error : local;
  err = 0;
  for (int32_t i = 0; i < bits_; ++i) {
    if (Get(i)) continue;
    BigInteger offset, candidate;
    if ((err = offset.SetInt64(2 * static_cast<int64_t>(i) + 1)) ||
        (err = offset.Add(base, candidate)))
      return false;
    if (candidate.IsProbablePrime(certainty, &source, &err)) {
      result = std::move(candidate);
      return true;
    }
    if (err) return false;
  }
  return false;
}

const PrimeSieveTable& PrimeSieveTable::Small() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together. 9600 bits reach the number 19199.
  static const PrimeSieveTable table = [] {
    PrimeSieveTable t;
    t.InitSmall(9600);
    return t;
  }();
  return table;
}

// PrimeRangeSearch

void PrimeRangeSearch::InitSmallPrimes(uint16_t* primes) {
  // Entry 0 is not a prime, so loops over the table that divide or sieve start at 1.
  primes[0] = 1;
  int32_t found = 1;
  for (uint32_t c = 3; found < kSmallPrimeCount; c += 2) {
    bool prime = true;
    // Primes up to the square root of c are enough, and they are already in the table because it
    // is filled in ascending order.
    for (int32_t i = 1; i < found && static_cast<uint32_t>(primes[i]) * primes[i] <= c; ++i)
      if (c % primes[i] == 0) prime = false;
    if (prime) primes[found++] = static_cast<uint16_t>(c);
  }
}

const uint16_t* PrimeRangeSearch::SmallPrimes() {
  struct Table {
    uint16_t primes[kSmallPrimeCount];
    Table() { InitSmallPrimes(primes); }
  };
  static const Table table;
  return table.primes;
}

int PrimeRangeSearch::Init(const BigInteger& start, const BigInteger& end, const BigInteger& step) {
  if (step.Sign() <= 0) return kResultBigBadModulus;
  if (int e = start_.Assign(start)) return e;
  if (int e = end_.Assign(end)) return e;
  if (int e = step_.Assign(step)) return e;
  index_ = 0;
  return BuildSieve();
}

int PrimeRangeSearch::BuildSieve() {
  sieve_.Release();
  count_ = 0;
  BigInteger span, n;
  if (int e = end_.Subtract(start_, span)) return e;
  if (span.Sign() < 0) return 0;
  if (int e = span.Divide(step_, n)) return e;
  count_ = kWindow;
  // n steps make n + 1 candidates, capped at one window: from 101 to 201 by 10, n is 10 and the
  // count 11. The length check comes first so that word 0 holds all of n and adding 1 cannot wrap.
  if (n.BitLength() < 31 && n.GetWord(0) + 1 < static_cast<uint32_t>(kWindow))
    count_ = static_cast<int32_t>(n.GetWord(0)) + 1;
  if (int e = sieve_.Allocate(count_)) {
    count_ = 0;
    return e;
  }
  const uint16_t* primes = SmallPrimes();
  for (int32_t i = 1; i < kSmallPrimeCount; ++i) {
    const uint32_t p = primes[i];
    uint32_t stepResidue = 0;
    if (int e = step_.ModWord(p, stepResidue)) return e;
    BigInteger inverse;
    uint32_t inv = 0;
    if (stepResidue != 0) {
      // p is prime and does not divide the step here, so the inverse exists.
      if (int e = BigInteger(stepResidue).ModInverse(BigInteger(p), inverse)) return e;
      inv = inverse.GetWord(0);
    }
    FlagMultiples(p, inv, stepResidue);
  }
  return 0;
}

void PrimeRangeSearch::FlagMultiples(uint32_t p, uint32_t inverse, uint32_t stepResidue) {
  uint32_t r = 0;
  start_.ModWord(p, r);
  const bool startFits = start_.WordCount() <= 1;
  if (stepResidue == 0) {
    // Every candidate has the residue of the start: all or none are multiples of p.
    if (r == 0 && !(startFits && start_.GetWord(0) == p))
      for (int32_t k = 0; k < count_; ++k) sieve_[k] = 1;
    return;
  }
  // Solves start + k * step = 0 modulo p for the smallest k. With start 101, step 10 and p = 7,
  // the residue is 3 and the inverse 5, so k0 = 4 * 5 mod 7 = 6, and 101 + 60 = 161 = 7 * 23.
  // Every p-th index after it is a multiple too.
  uint64_t k0 = (static_cast<uint64_t>(p - r) % p) * inverse % p;
  if (startFits) {
    // Keep p itself as a candidate.
    const uint64_t value = start_.GetWord(0) + k0 * (step_.WordCount() <= 1 ? step_.GetWord(0) : 0);
    // Only the first hit can be p itself, as later ones are larger. For start 1, step 2 and p = 3,
    // k0 = 1 stands for 3, so flagging begins at index 4, which is 9.
    if (step_.WordCount() <= 1 && value == p) k0 += p;
  }
  for (uint64_t k = k0; k < static_cast<uint64_t>(count_); k += p)
    sieve_[static_cast<int32_t>(k)] = 1;
}

bool PrimeRangeSearch::Next(BigInteger& candidate, int& error) {
  error = 0;
  for (;;) {
    while (index_ < count_ && sieve_[index_]) ++index_;
    if (index_ < count_) {
      BigInteger offset;
      if ((error = step_.Multiply(BigInteger(index_), offset))) return false;
      if ((error = start_.Add(offset, candidate))) return false;
      ++index_;
      return true;
    }
    if (count_ == 0) return false;
    // The next window of the range.
    BigInteger advance, next;
    // Moves on by the candidates just covered. After a window shorter than kWindow this lands past
    // end_, which finishes the search.
    if ((error = step_.Multiply(BigInteger(count_), advance))) return false;
    if ((error = start_.Add(advance, next))) return false;
    if (next.Compare(end_) > 0) return false;
    start_ = std::move(next);
    index_ = 0;
    if ((error = BuildSieve())) return false;
  }
}

bool FindCongruentPrime(BigInteger& x, const BigInteger& end, const BigInteger& r,
                        const BigInteger& m, int* error) {
  int local = 0;
  int& err = error ? *error : local;
  err = 0;
  if (m.Sign() <= 0) {
    err = kResultBigBadModulus;
    return false;
  }
  if (m.IsOdd()) {
    // Odd candidates congruent to r mod m: modulus 2m, residue r + m ((1 - r) mod 2).
    BigInteger m2, r2;
    if ((err = m.ShiftLeft(1, m2))) return false;
    // Adding the odd m to an even r makes it odd and keeps its residue modulo m. For r = 2 and m =
    // 5, the search runs over 7 modulo 10: 7, 17, 27.
    if (r.IsOdd()) {
      if ((err = r2.Assign(r))) return false;
    } else if ((err = r.Add(m, r2))) {
      return false;
    }
    return FindCongruentPrime(x, end, r2, m2, &err);
  }
  BigInteger diff, adjust, start;
  // Rounds x up to the first number with the right residue, which relies on Mod giving a result in
  // [0, m) for a negative difference too. For x = 100, r = 7 and m = 10, -93 becomes 7 and the
  // start is 107.
  if ((err = r.Subtract(x, diff)) || (err = diff.Mod(m, adjust)) || (err = x.Add(adjust, start)))
    return false;
  if (start.Compare(end) > 0) return false;
  PrimeRangeSearch search;
  if ((err = search.Init(start, end, m))) return false;
  BigInteger candidate;
  while (search.Next(candidate, err)) {
    if (candidate.IsProbablePrime(5, nullptr, &err)) {
      // x is written only on success, so after a false result it still holds the caller's starting
      // point.
      x = std::move(candidate);
      return true;
    }
    if (err) return false;
  }
  return false;
}

bool FindRandomCongruentPrime(const BigInteger& lo, const BigInteger& hi, const BigInteger& r,
                              const BigInteger& m, RandomSource& source, BigInteger& result,
                              int* error) {
  int local = 0;
  int& err = error ? *error : local;
  err = 0;
  BigInteger span;
  if ((err = hi.Subtract(lo, span))) return false;
  if (span.Sign() < 0) return false;
  BigInteger reach;
  // Limits each random attempt to a stretch of m times the bit length of hi, so a barren start is
  // given up soon and another drawn.
  if ((err = m.Multiply(BigInteger(hi.BitLength()), reach))) return false;
  for (int32_t attempt = 1;; ++attempt) {
    // Fifteen random starts found nothing near them: the whole range is searched from its
    // start, and the first prime there (or none) is the answer, so the search always ends.
    if (attempt == 16) {
      BigInteger first;
      if ((err = first.Assign(lo))) return false;
      if (!FindCongruentPrime(first, hi, r, m, &err)) return false;
      result = std::move(first);
      return true;
    }
    BigInteger t, x, end;
    if ((err = UniformAtMost(span, source, t))) return false;
    if ((err = lo.Add(t, x)) || (err = x.Add(reach, end))) return false;
    if (end.Compare(hi) > 0 && (err = end.Assign(hi))) return false;
    if (FindCongruentPrime(x, end, r, m, &err)) {
      result = std::move(x);
      return true;
    }
    // Without an error, false just means that this stretch held no prime, and the loop draws
    // again.
    if (err) return false;
  }
}

}  // namespace tavrel
