// EC key agreement: ECDH on the Weierstrass curves, X25519 and X448 on curves 5 and 6.
//
// Codes: 1401 for a peer point that is not a point of the curve (a coordinate at or above p,
// off the curve, at infinity) or a product at infinity; 1403 and 1404 for missing key parts;
// 1414 for keys on different curves. Z is never reported empty with success.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

constexpr int kResultECCurveMismatch = 1414;

// 0; 1404 without the own private part, 1403 without the peer's public part, 1414 when the
// curve ids differ.
int AgreementPreCheck(const ECKeyParts& own, const ECKeyParts& peer);
// Z of the own scalar and the peer key: X25519, X448, or the x of d Q.
int ECAgreeRaw(const ByteString& ownScalar, ECKeyParts& peer, ByteString& z);
// d Q on the peer's Weierstrass curve: x and y, each (bit size of p + 7) / 8 bytes.
int ECDHCompute(const ByteString& d, ECKeyParts& peer, ByteString& x, ByteString& y);

}  // namespace tavrel
