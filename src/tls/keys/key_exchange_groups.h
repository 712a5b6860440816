// The TLS side of a key exchange record: the negotiated group put into it (flags, curve of the
// peer's key, ML-KEM set), the finite-field group setup, and the key share of a group.
#pragma once

#include <cstdint>

#include "pubkey/kex/key_exchange_params.h"

namespace tavrel {

// Empties the record for a new handshake of the given role (1 client, 0 server).
void ResetKeyExchange(KeyExchangeParams& exchange, int32_t isClient);
// Puts a NamedGroup into the record: EC groups 23, 24, 25, 29, 30, ML-KEM 512-514, hybrids
// 4587-4589 (flag, curve id of the peer's key, ML-KEM set) and ffdhe 256-260 (group id only).
// 1401 for any other code.
int SetKeyExchangeGroup(KeyExchangeParams& exchange, int32_t group);
// g = 2 and the prime of the wanted size (see SelectDHPrime), then a new own key; on an EC
// record the EC key instead.
int SetupDHGroup(KeyExchangeParams& exchange, bool exportKind, int32_t wantedBits,
                 int32_t namedGroup);
// The own key of a TLS 1.3 share for the group set in the record: the EC key, the ML-KEM key
// pair (client; a server encapsulates when its share is asked for), the hybrid keys of the
// role, or the ffdhe group with its key.
int GenerateKeyShareKey(KeyExchangeParams& exchange);
// The ML-KEM key pair of the record's parameter set; the key size is the encapsulation key's.
int GenerateMLKEMKeyShare(KeyExchangeParams& exchange);

}  // namespace tavrel
