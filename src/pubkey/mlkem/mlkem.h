// ML-KEM key generation, encapsulation and decapsulation for the key exchanges. Each uses
// Windows CNG when it offers ML-KEM (BCryptEncapsulate and BCryptDecapsulate present), and the
// library's own implementation otherwise. The parameter set follows from the key length.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/mlkem/mlkem_params.h"

namespace tavrel {

// 1601 for a set other than 512, 768 or 1024.
int MLKEMGenerateKeyPair(int32_t parameterSet, ByteString& decapsulationKey,
                         ByteString& encapsulationKey);
// A key of 800, 1184 or 1568 bytes (1603 otherwise on the own path).
int MLKEMEncapsulate(const uint8_t* encapsulationKey, int32_t keyLength, ByteString& ciphertext,
                     ByteString& sharedSecret);
// A key of 1632, 2400 or 3168 bytes (1604 otherwise on the own path).
int MLKEMDecapsulate(const uint8_t* decapsulationKey, int32_t keyLength, const uint8_t* ciphertext,
                     int32_t ciphertextLength, ByteString& sharedSecret);

// The CNG forms (CNG status values unchanged); the functions above call them when
// plat::IsCNGKEMAvailable().
int CNGMLKEMGenerateKeyPair(int32_t parameterSet, ByteString& decapsulationKey,
                            ByteString& encapsulationKey);
int CNGMLKEMEncapsulate(const uint8_t* encapsulationKey, int32_t keyLength, ByteString& ciphertext,
                        ByteString& sharedSecret);
int CNGMLKEMDecapsulate(const uint8_t* decapsulationKey, int32_t keyLength,
                        const uint8_t* ciphertext, int32_t ciphertextLength,
                        ByteString& sharedSecret);

}  // namespace tavrel
