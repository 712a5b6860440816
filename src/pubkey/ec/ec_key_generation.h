// Key pairs on every curve id: Weierstrass keys from a uniform d, raw Edwards and Montgomery
// keys from random bytes (clamped for X25519 and X448).
#pragma once

#include <cstdint>

#include "pubkey/keys/key_parts.h"

namespace tavrel {

constexpr int kResultECNoPrivateScalar = 0x81000;

// Clears the parts, stores the curve id, draws d uniformly in [1, n - 1] by rejection and sets
// Q = d G. 1401 for a curve that is not in the table or not over a prime field.
int GenerateWeierstrassKey(int32_t curveId, ECKeyParts& parts);
// Curve ids 3 to 6: a raw private key of the curve's size and its public key; 1410 otherwise.
int GenerateRawCurveKey(int32_t curveId, ECKeyParts& parts);
// Ids 3 to 6 to GenerateRawCurveKey, all others to GenerateWeierstrassKey.
int GenerateKeyOnCurve(int32_t curveId, ECKeyParts& parts);

}  // namespace tavrel
