// The fixed finite-field Diffie-Hellman groups (generator 2) and the choice of a prime for a
// wanted size.
#pragma once

#include <cstdint>

#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/fixed_base_power.h"

namespace tavrel {

constexpr int32_t kClassicDHGroupCount = 7;  // 1024 (RFC 2409), 1536 ... 8192 (RFC 3526)
constexpr int32_t kNamedDHGroupCount = 5;    // ffdhe2048 ... ffdhe8192 (RFC 7919)

extern const char* const kClassicDHPrimes[kClassicDHGroupCount];
extern const char* const kNamedDHPrimes[kNamedDHGroupCount];
extern const char* const kExportDHPrime;

// The size of a named group code (256 -> 2048 ... 260 -> 8192), 0 for others.
int32_t NamedDHGroupBits(int32_t group);

// The prime for the wanted size: the export prime for export kinds; otherwise ffdhe2048 for a
// named group or the 1024-bit group without one, replaced by a row of exactly the wanted size
// when the wanted size is larger. keyBits receives the prime's size. powers, when given,
// receives the process-wide tables of the generator 2 for exponents of keyBits bits (made on
// first use), or null when they cannot be made.
int SelectDHPrime(bool exportKind, int32_t wantedBits, bool named, BigInteger& p, int32_t& keyBits,
                  const FixedBasePower** powers = nullptr);

}  // namespace tavrel
