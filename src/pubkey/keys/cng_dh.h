// Finite-field Diffie-Hellman through CNG's "DH" algorithm, for FIPS mode. The algorithm handle
// is opened once per process (under the lock of the cached handles) and closed by
// UnloadCryptoApis. Sizes follow p: 9998 for a p or peer value beyond 512 bytes or a peer value
// longer than p, before any CNG call.
#pragma once

#include "pubkey/bigint/big_integer.h"

namespace tavrel {

// A key pair of the group (p, g) made by CNG: y into publicOut, x into privateOut.
int CNGDHGenerateKeyPair(const BigInteger& g, const BigInteger& p, BigInteger& publicOut,
                         BigInteger& privateOut);
// peer^x mod p by CNG's agreement and its "TRUNCATE" derivation. ownPublic and g may be null
// (zero bytes and generator 2 are put into the blobs then).
int CNGDHAgree(const BigInteger& peerPublic, const BigInteger& ownPrivate, const BigInteger& p,
               const BigInteger* ownPublic, const BigInteger* g, BigInteger& secret);

}  // namespace tavrel
