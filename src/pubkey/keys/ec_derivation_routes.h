// The route from InternalECKey's two derivation slots to the EC engine's key agreement and its
// KDFs, which live with the EC engine. The EC code installs them; until then both slots return
// 9998 (not implemented) and leave the output untouched.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_parts.h"

namespace tavrel {

class ECEngine;

struct ECDerivationRoutes {
  int (*deriveKey)(ECEngine& engine, const ECKeyParts& peer, int32_t method, ByteString& out,
                   const uint8_t* first, int32_t firstLength, const uint8_t* second,
                   int32_t secondLength, const uint8_t* hmacKey, int32_t hmacKeyLength) = nullptr;
  int (*deriveKeyConcat)(ECEngine& engine, const ECKeyParts& peer, const char* hashName,
                         const uint8_t* algorithmId, int32_t algorithmIdLength,
                         const uint8_t* partyUInfo, int32_t partyUInfoLength,
                         const uint8_t* partyVInfo, int32_t partyVInfoLength,
                         const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                         const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                         ByteString& out) = nullptr;
};

// Replaces the routes (null entries restore "not implemented").
void SetECDerivationRoutes(const ECDerivationRoutes& routes);
const ECDerivationRoutes& CurrentECDerivationRoutes();

}  // namespace tavrel
