// Finite-field Diffie-Hellman agreement: peer^x mod p in constant time over x.
#pragma once

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"

namespace tavrel {

constexpr int kResultBadDHPeer = 9998;
extern const char kBadDHPeerText[];  // "The peer's Diffie-Hellman public value is out of range."

// 9998 (and the text into errorText when given) for a peer value outside 1 < y < p - 1; the
// secret is then left as it was. In FIPS mode CNG computes the secret (CNGDHAgree).
int DHAgree(const BigInteger& peerPublic, const BigInteger& ownPrivate, const BigInteger& p,
            BigInteger& secret, TextString* errorText);

}  // namespace tavrel
