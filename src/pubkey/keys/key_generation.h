// New keys: RSA, DSA and EC key pairs with the FIPS rules, and keys by algorithm name. In FIPS
// mode the platform key classes generate; otherwise the own engines. The optional error text
// receives the refusal texts.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

constexpr int kResultUnknownKeyAlgorithm = 2001;

int GenerateRSAKey(int32_t modulusBits, RSAKeyParts& out, TextString* errorText);
int GenerateDSAKey(int32_t keyBits, DSAKeyParts& out, TextString* errorText);
// mode 1 (or FIPS mode) asks the platform, which refuses EdDSA and curves other than 0-2.
int GenerateECKeyPair(int32_t curveId, ECKeyParts& out, int32_t mode, TextString* errorText);
// "RSA", "DSA", "ECDSA_P256" and the other ECDSA_ names, "Ed25519", "Ed448" (any case); bits
// serve RSA and DSA. keyType is set only on success; 2001 for any other name.
int GenerateKeyByName(const char* algorithmName, int32_t bits, KeyHolder& out);

}  // namespace tavrel
