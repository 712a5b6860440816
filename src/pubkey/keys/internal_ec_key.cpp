#include "pubkey/keys/internal_ec_key.h"

#include "pubkey/ec/ec_derivation.h"

namespace tavrel {

int InternalECKey::SetParts(const ECKeyParts& source) {
  if (int e = parts_.Assign(source, true)) return e;
  return engine_.SetKey(parts_);
}

// The engine may settle the peer's curve on its record: it works on a copy of the caller's.
int InternalECKey::DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out,
                             const uint8_t* first, int32_t firstLength, const uint8_t* second,
                             int32_t secondLength, const uint8_t* hmacKey, int32_t hmacKeyLength) {
  ECKeyParts other;
  if (int e = other.Copy(peer)) return e;
  return engine_.DeriveKey(other, method, first, firstLength, second, secondLength, hmacKey,
                           hmacKeyLength, out);
}

int InternalECKey::DeriveKeyConcat(const ECKeyParts& peer, const char* hashName,
                                   const uint8_t* algorithmId, int32_t algorithmIdLength,
                                   const uint8_t* partyUInfo, int32_t partyUInfoLength,
                                   const uint8_t* partyVInfo, int32_t partyVInfoLength,
                                   const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                                   const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                                   ByteString& out) {
  ECKeyParts other;
  if (int e = other.Copy(peer)) return e;
  return ECDHWithConcatKDF(engine_, other, hashName, algorithmId, algorithmIdLength, partyUInfo,
                           partyUInfoLength, partyVInfo, partyVInfoLength, suppPubInfo,
                           suppPubInfoLength, suppPrivInfo, suppPrivInfoLength, out);
}

}  // namespace tavrel
