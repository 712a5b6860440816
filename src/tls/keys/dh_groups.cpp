#include <cstring>

#include "platform/once.h"

#include "tls/keys/dh_groups.h"

namespace tavrel {

int32_t NamedDHGroupBits(int32_t group) {
  switch (group) {
    case 256:
      return 2048;
    case 257:
      return 3072;
    case 258:
      return 4096;
    case 259:
      return 6144;
    case 260:
      return 8192;
    default:
      return 0;
  }
}

namespace {

constexpr int32_t kPrimeCount = kClassicDHGroupCount + kNamedDHGroupCount + 1;

// The row of a prime among all fixed primes: classic, named, then the export prime.
int32_t PrimeSlot(const char* prime) {
  for (int32_t i = 0; i < kClassicDHGroupCount; ++i)
    if (prime == kClassicDHPrimes[i]) return i;
  for (int32_t i = 0; i < kNamedDHGroupCount; ++i)
    if (prime == kNamedDHPrimes[i]) return kClassicDHGroupCount + i;
  return kPrimeCount - 1;
}

// Every key share of a group raises the same generator modulo the same prime, so its powers of
// 2 come from tables made once per process (about one exponentiation's work and 2^5 * 8
// numbers of the prime's size).
const FixedBasePower* GeneratorPowers(const char* prime, const BigInteger& p, int32_t bits) {
  static plat::OnceFlag once[kPrimeCount];
  static FixedBasePower powers[kPrimeCount];
  const int32_t slot = PrimeSlot(prime);
  plat::CallOnce(once[slot], [&] { powers[slot].Init(BigInteger(2), p, bits); });
  return powers[slot].Ready() ? &powers[slot] : nullptr;
}

}  // namespace

int SelectDHPrime(bool exportKind, int32_t wantedBits, bool named, BigInteger& p, int32_t& keyBits,
                  const FixedBasePower** powers) {
  const char* prime = exportKind ? kExportDHPrime : named ? kNamedDHPrimes[0] : kClassicDHPrimes[0];
  const auto bitsOf = [](const char* hex) { return static_cast<int32_t>(std::strlen(hex) * 4); };
  if (!exportKind && wantedBits > bitsOf(prime)) {
    const char* const* table = named ? kNamedDHPrimes : kClassicDHPrimes;
    const int32_t rows = named ? kNamedDHGroupCount : kClassicDHGroupCount;
    for (int32_t i = 1; i < rows; ++i) {
      if (bitsOf(table[i]) == wantedBits) {
        prime = table[i];
        break;
      }
    }
  }
  keyBits = bitsOf(prime);
  if (int rc = p.FromText(prime, static_cast<int32_t>(std::strlen(prime)), 16)) return rc;
  if (powers) *powers = GeneratorPowers(prime, p, keyBits);
  return 0;
}

}  // namespace tavrel
