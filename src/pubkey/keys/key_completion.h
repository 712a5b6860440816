// The derivation of missing key parts that KeyHolder::CompletePublicPart runs, installed by
// InstallKeyCompletion (the key operations of this folder install it on first use).
#pragma once

#include <cstdint>

#include "pubkey/keys/key_parts.h"

namespace tavrel {

// Platform in FIPS mode or with mode 1 (d and the CRT values from e, n, p and q); otherwise the
// CRT values from d, p and q (d itself is not derived).
int CompleteRSAKey(RSAKeyParts& parts, int32_t mode);
// The public part from the private one when only the private one is there; in FIPS mode
// through the platform (1410 for a curve it does not serve).
int CompleteECKey(ECKeyParts& parts);

void InstallKeyCompletion();

}  // namespace tavrel
