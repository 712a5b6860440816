// DSAEngine: domain parameters and keys, by a prime search (method 0) or by the FIPS 186-2
// construction from a SHA-1 seed (method 1).
#include "crypto/hash/hash_object.h"
#include "pubkey/bigint/prime_search.h"
#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

namespace {

int PowerOfTwo(int32_t bits, BigInteger& out) {
  return BigInteger::One().ShiftLeft(bits, out);
}

// The first h^((p - 1) / q) mod p above one, for h = 2, 3, ...
int FindGenerator(const BigInteger& p, const BigInteger& q, BigInteger& g) {
  BigInteger pMinus1, e, h;
  if (int rc = p.Subtract(BigInteger::One(), pMinus1)) return rc;
  // The division leaves no remainder, since both generators pick p with p = 1 mod q.
  if (int rc = pMinus1.Divide(q, e)) return rc;
  for (int64_t i = 2;; ++i) {
    if (int rc = h.SetInt64(i)) return rc;
    // Ends the otherwise unbounded search once h reaches p - 1, so h stays within 2 .. p - 2.
    if (h.Compare(pMinus1) >= 0) return kResultDSABadKey;
    if (int rc = h.ModPow(e, p, g)) return rc;
    // g^q = h^(p - 1) = 1 mod p and q is prime, so a g other than 1 has order exactly q. With p =
    // 7 and q = 2, e is 3: h = 2 gives 1 and is passed over, h = 3 gives 6 and is taken.
    if (g.Compare(BigInteger::One()) > 0) return 0;
  }
}

// SHA-1 of the bytes of a number in its ToBytes form.
int Sha1OfNumber(HashObject& sha1, const BigInteger& v, ByteString& out) {
  ByteString bytes;
  if (int rc = v.ToBytes(bytes)) return rc;
  return sha1.HashData(bytes.Bytes(), static_cast<uint32_t>(bytes.Length()), out);
}

}  // namespace

// Stores each parameter twice: as magnitude bytes in key_, which Generate copies out, and as the
// numbers GenerateKeyPair computes with. It must therefore run before GenerateKeyPair, which fills
// in y and x.
int DSAEngine::StoreGenerated(const BigInteger& p, const BigInteger& q, const BigInteger& g) {
  if (int rc = ClearKey()) return rc;
  for (auto [from, to] : {std::pair{&p, &key_.p}, {&q, &key_.q}, {&g, &key_.g}})
    if (int rc = from->ToMagnitudeBytes(*to)) return rc;
  for (auto [from, to] : {std::pair{&p, &p_}, {&q, &q_}, {&g, &g_}})
    if (int rc = to->Assign(*from)) return rc;
  return 0;
}

int DSAEngine::GenerateKeyPair(int32_t n) {
  for (;;) {
    if (int rc = BigInteger::RandomBits(n, Random(), x_)) return rc;
    // An unsuitable draw is thrown away rather than reduced mod q, which would favour the small
    // values. For q = 11 and n = 4, a draw of 0 or of 11 to 15 is repeated.
    if (!x_.IsZero() && x_.Compare(q_) < 0) break;
  }
  // The exponent is the private key, hence ModPowSecret here and plain ModPow for the public
  // values in FindGenerator.
  if (int rc = g_.ModPowSecret(x_, p_, y_)) return rc;
  if (int rc = y_.ToMagnitudeBytes(key_.y)) return rc;
  if (int rc = x_.ToMagnitudeBytes(key_.x)) return rc;
  keySize_ = p_.BitLength();
  return 0;
}

int DSAEngine::GenerateByPrimeSearch() {
  const int32_t l = keySize_;
  if (int rc = CheckKeySize(1, l)) return rc;
  // A 1024-bit p gets a 160-bit q, a 2048-bit p a 256-bit q.
  const int32_t n = l < 2048 ? 160 : 256;
  // Both ranges run from 2^(bits - 1) to 2^bits - 1, so their primes have the top bit set and
  // exactly the wanted length.
  BigInteger qLo, qHi, pLo, pHi, q, p, g;
  if (int rc = PowerOfTwo(n - 1, qLo)) return rc;
  if (int rc = PowerOfTwo(n, qHi)) return rc;
  if (int rc = qHi.Subtract(BigInteger::One(), qHi)) return rc;
  if (int rc = PowerOfTwo(l - 1, pLo)) return rc;
  if (int rc = PowerOfTwo(l, pHi)) return rc;
  if (int rc = pHi.Subtract(BigInteger::One(), pHi)) return rc;
  for (;;) {
    int error = 0;
    // Every integer is 0 mod 1, so this condition leaves q free. The search for p below asks for 1
    // mod q, which makes q divide p - 1.
    if (!FindRandomCongruentPrime(qLo, qHi, BigInteger::Zero(), BigInteger::One(), Random(), q,
                                  &error)) {
      if (error) return error;
      continue;
    }
    if (FindRandomCongruentPrime(pLo, pHi, BigInteger::One(), q, Random(), p, &error)) break;
    // Without an error the search merely found no p for this q, and the loop starts over with a
    // new q.
    if (error) return error;
  }
  if (int rc = FindGenerator(p, q, g)) return rc;
  if (int rc = StoreGenerated(p, q, g)) return rc;
  return GenerateKeyPair(n);
}

int DSAEngine::GenerateFIPS186() {
  const int32_t l = keySize_;
  if (int rc = CheckKeySize(1, l)) return rc;
  // l - 1 = 160 count + rest: for l = 1024, 1023 = 6 * 160 + 63, so W takes six whole hashes and
  // 63 bits of a seventh.
  const int32_t count = (l - 1) / 160, rest = (l - 1) % 160;
  HashObject sha1;
  BigInteger twoTo160, twoToL1, seed, t, q, twoQ, w, x, c, p, v, g;
  if (int rc = PowerOfTwo(160, twoTo160)) return rc;
  if (int rc = PowerOfTwo(l - 1, twoToL1)) return rc;
  ByteString seedBytes, a, b;
  if (int rc = seedBytes.SetLength(20)) return rc;
  for (;;) {
    // q from SEED: SHA-1(SEED) xor SHA-1((SEED + 1) mod 2^160), top and bottom bits set.
    if (int rc = DrawRandom(seedBytes.Bytes(), 20)) return rc;
    if (int rc = sha1.HashData(seedBytes.Bytes(), 20, a)) return rc;
    if (int rc = seed.FromBytes(seedBytes.Bytes(), 20)) return rc;
    if (int rc = seed.Add(BigInteger::One(), t)) return rc;
    if (int rc = t.Mod(twoTo160, t)) return rc;
    if (int rc = Sha1OfNumber(sha1, t, b)) return rc;
    for (int32_t i = 0; i < 20; ++i) a.Bytes()[i] ^= b.Bytes()[i];
    // The top bit fixes q at 160 bits, and the bottom bit makes it odd, as a prime of that size
    // must be.
    a.Bytes()[0] |= 0x80;
    a.Bytes()[19] |= 0x01;
    if (int rc = q.FromBytes(a.Bytes(), 20)) return rc;
    int error = 0;
    if (!q.IsProbablePrime(20, &Random(), &error)) {
      if (error) return error;
      continue;
    }
    if (int rc = q.ShiftLeft(1, twoQ)) return rc;
    // Offsets 0 and 1 went into q. Each try then uses count + 1 fresh offsets, so for l = 1024 the
    // tries start at 2, 9, 16; the step sits in the loop header so that continue takes it too.
    int32_t offset = 2;
    for (int32_t counter = 0; counter < 4096; ++counter, offset += count + 1) {
      if (int rc = w.SetInt64(0)) return rc;
      for (int32_t k = 0; k <= count; ++k) {
        if (int rc = seed.Add(BigInteger(offset + k), t)) return rc;
        if (int rc = t.Mod(twoTo160, t)) return rc;
        if (int rc = Sha1OfNumber(sha1, t, b)) return rc;
        if (int rc = v.FromBytes(b.Bytes(), 20)) return rc;
        // Trimming the last hash keeps W below 2^(l - 1), so adding 2^(l - 1) sets the top bit of
        // x without a carry.
        if (k == count)
          if (int rc = v.ModPowerOfTwo(rest, v)) return rc;
        if (int rc = v.ShiftLeft(160 * k, t)) return rc;
        if (int rc = w.Add(t, w)) return rc;
      }
      if (int rc = w.Add(twoToL1, x)) return rc;
      if (int rc = x.Mod(twoQ, c)) return rc;
      if (int rc = c.Subtract(BigInteger::One(), t)) return rc;
      // p = x - (c - 1) is 1 mod 2q, hence odd with q dividing p - 1. For q = 11 and x = 100, c is
      // 12 and p = 89 = 4 * 22 + 1.
      if (int rc = x.Subtract(t, p)) return rc;
      // The subtraction can take p below l bits; such a candidate is skipped before the costly
      // prime test.
      if (p.Compare(twoToL1) < 0) continue;
      if (p.IsProbablePrime(10, &Random(), &error)) {
        if (int rc = FindGenerator(p, q, g)) return rc;
        if (int rc = StoreGenerated(p, q, g)) return rc;
        return GenerateKeyPair(160);
      }
      if (error) return error;
    }
  }
}

// A key that already has g is only copied out, so repeated calls return the same key. Any method
// other than 0 selects the FIPS construction.
int DSAEngine::Generate(bool wantPrivate, DSAKeyParts& out, int32_t method) {
  if (key_.g.IsEmpty()) {
    const int rc = method == 0 ? GenerateByPrimeSearch() : GenerateFIPS186();
    if (rc) {
      // GenerateKeyPair can fail after StoreGenerated has set g; clearing keeps the next call from
      // taking that half-made key for a complete one. The first error is the one returned.
      ClearKey();
      return rc;
    }
  }
  if (int rc = out.Clear()) return rc;
  for (auto [to, from] :
       {std::pair{&out.p, &key_.p}, {&out.q, &key_.q}, {&out.g, &key_.g}, {&out.y, &key_.y}})
    if (int rc = to->AssignString(*from)) return rc;
  return wantPrivate ? out.x.AssignString(key_.x) : 0;
}

}  // namespace tavrel
