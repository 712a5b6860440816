// The one place where the certificate code reaches the public-key engines, so that signing and
// verification can later be routed through the provider's key interface instead.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/keys/key_holder.h"

namespace tavrel {

// 0 valid, -1 invalid, or a code. RSA, DSA and EC get the digest by hashName; EdDSA the data
// itself (pure EdDSA). DSA and ECDSA signatures are DER. mgfHashName: the MGF1 hash of a PSS
// signature (null: hashName).
int VerifyWithKeyEngine(const KeyHolder& key, const char* hashName, const uint8_t* data,
                        int32_t dataLength, const uint8_t* signature, int32_t signatureLength,
                        bool pss, int32_t saltLength, const char* mgfHashName = nullptr);
// Signs data with the private key: RSA PKCS#1 v1.5, DSA and ECDSA in DER, EdDSA pure.
int SignWithKeyEngine(const KeyHolder& key, const char* hashName, const uint8_t* data,
                      int32_t dataLength, ByteString& signature);

}  // namespace tavrel
