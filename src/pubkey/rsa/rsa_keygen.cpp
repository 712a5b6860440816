// RSAEngine::Generate: a key of the engine's key size with e = 65537 and two primes of half the
// size each, found with the probable-prime searches of the big integers.
#include "pubkey/bigint/prime_search.h"
#include "pubkey/rsa/rsa_engine.h"
#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

// Draws p, then redraws q until the pair passes the checks, derives the private parts and stores
// everything as bytes in key_ before LoadNumbers prepares the working numbers. Generate calls this
// only while key_ has no modulus and then copies the parts out, so a key already present is
// exported as it is.
int RSAEngine::GenerateKey(int32_t method) {
  const int32_t bits = keySize_;
  if (int e = CheckKeySize(0, bits)) return e;
  const int32_t half = bits / 2;
  RandomSource source;
  BigInteger e, p, q, n, phi, d, t, u;
  if (int rc = e.SetInt64(65537)) return rc;
  if (method == 0) {
    BigInteger lo, hi;
    // 182 * 182 = 33124 is above 2^15, so two primes of at least 182/256 of 2^half always give a
    // full-length product. q is drawn differently, hence the length check below.
    if (int rc = BigInteger(182).ShiftLeft(half - 8, lo)) return rc;
    if (int rc = BigInteger::One().ShiftLeft(half, hi)) return rc;
    if (int rc = hi.Subtract(BigInteger::One(), hi)) return rc;
    int error = 0;
    while (
        !FindRandomCongruentPrime(lo, hi, BigInteger::Zero(), BigInteger::One(), source, p, &error))
      if (error) return error;
  } else if (int rc = BigInteger::RandomPrime(half, 100, source, p)) {
    return rc;
  }
  for (;;) {
    if (int rc = BigInteger::RandomPrime(half, 100, source, q)) return rc;
    if (p.Equals(q)) continue;
    if (p.Compare(q) < 0) {
      if (int rc = t.Assign(p)) return rc;
      if (int rc = p.Assign(q)) return rc;
      if (int rc = q.Assign(t)) return rc;
    }
    if (int rc = p.Multiply(q, n)) return rc;
    // The product can be one bit short: with 8-bit primes, 139 * 131 = 18209 has 15 bits, not 16.
    if (n.BitLength() != bits) continue;
    if (int rc = p.Subtract(BigInteger::One(), t)) return rc;
    if (int rc = q.Subtract(BigInteger::One(), u)) return rc;
    if (int rc = t.Multiply(u, phi)) return rc;
    if (e.ModInverse(phi, d) != 0) continue;
    if (method != 0 && d.BitLength() % 8 == 0) continue;
    break;
  }
  BigInteger dp, dq, qi;
  // t and u still hold p - 1 and q - 1 of the accepted pair, so this equals d mod p - 1.
  if (int rc = e.ModInverse(t, dp)) return rc;
  if (int rc = e.ModInverse(u, dq)) return rc;
  if (int rc = q.ModInverse(p, qi)) return rc;
  const BigInteger* from[] = {&e, &n, &p, &q, &dp, &dq, &qi, &d};
  ByteString* to[] = {&key_.e, &key_.n, &key_.p, &key_.q, &key_.dp, &key_.dq, &key_.qi, &key_.d};
  for (int i = 0; i < 8; ++i)
    if (int rc = from[i]->ToMagnitudeBytes(*to[i])) return rc;
  return LoadNumbers();
}

int RSAEngine::Generate(bool wantPrivate, RSAKeyParts& out, int32_t method) {
  if (key_.n.IsEmpty())
    if (int e = GenerateKey(method)) {
      // A failure after key_.n was written would otherwise make the next call export a half-filled
      // key.
      ClearKey();
      return e;
    }
  if (int e = out.Clear()) return e;
  if (int e = out.e.AssignString(key_.e)) return e;
  if (int e = out.n.AssignString(key_.n)) return e;
  if (!wantPrivate) return 0;
  ByteString* to[] = {&out.p, &out.q, &out.dp, &out.dq, &out.qi, &out.d};
  const ByteString* from[] = {&key_.p, &key_.q, &key_.dp, &key_.dq, &key_.qi, &key_.d};
  for (int i = 0; i < 6; ++i)
    if (int e = to[i]->AssignString(*from[i])) return e;
  return 0;
}

}  // namespace tavrel
