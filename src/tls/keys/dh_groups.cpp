#include <cstring>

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

int SelectDHPrime(bool exportKind, int32_t wantedBits, bool named, BigInteger& p,
                  int32_t& keyBits) {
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
  return p.FromText(prime, static_cast<int32_t>(std::strlen(prime)), 16);
}

}  // namespace tavrel
