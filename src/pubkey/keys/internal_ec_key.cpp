#include "pubkey/keys/internal_ec_key.h"

#include "crypto/crypto_provider_results.h"
#include "pubkey/keys/ec_derivation_routes.h"

namespace tavrel {

int InternalECKey::SetParts(const ECKeyParts& source) {
  if (int e = parts_.Assign(source, true)) return e;
  return engine_.SetKey(parts_);
}

int InternalECKey::DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out,
                             const uint8_t* first, int32_t firstLength, const uint8_t* second,
                             int32_t secondLength, const uint8_t* hmacKey, int32_t hmacKeyLength) {
  const ECDerivationRoutes& routes = CurrentECDerivationRoutes();
  if (!routes.deriveKey) return kProviderNotImplemented;
  return routes.deriveKey(engine_, peer, method, out, first, firstLength, second, secondLength,
                          hmacKey, hmacKeyLength);
}

int InternalECKey::DeriveKeyConcat(const ECKeyParts& peer, const char* hashName,
                                   const uint8_t* algorithmId, int32_t algorithmIdLength,
                                   const uint8_t* partyUInfo, int32_t partyUInfoLength,
                                   const uint8_t* partyVInfo, int32_t partyVInfoLength,
                                   const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                                   const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                                   ByteString& out) {
  const ECDerivationRoutes& routes = CurrentECDerivationRoutes();
  if (!routes.deriveKeyConcat) return kProviderNotImplemented;
  return routes.deriveKeyConcat(engine_, peer, hashName, algorithmId, algorithmIdLength, partyUInfo,
                                partyUInfoLength, partyVInfo, partyVInfoLength, suppPubInfo,
                                suppPubInfoLength, suppPrivInfo, suppPrivInfoLength, out);
}

}  // namespace tavrel
