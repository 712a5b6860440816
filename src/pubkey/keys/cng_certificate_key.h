// Keys that stay in Windows: the NCrypt key of a certificate context (with a smart-card PIN),
// and keys placed into or taken from a named key storage provider (the TPM's among them).
#pragma once

#include <cstdint>

#include "platform/cng_functions.h"

namespace tavrel {

constexpr uint32_t kAcquireAllowNCryptKey = 0x00010000;  // CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG
constexpr uint32_t kNCryptKeySpec = 0xFFFFFFFF;          // CERT_NCRYPT_KEY_SPEC

// The certificate's private key as an NCrypt key: CryptAcquireCertificatePrivateKey with flags
// plus kAcquireAllowNCryptKey; an NCrypt key is kept, a CryptoAPI key of kind 1 or 2
// (AT_KEYEXCHANGE, AT_SIGNATURE) translated (its context released). A non-empty PIN is set as
// "SmartCardPin". -1 when the certificate has no usable key; CNG statuses unchanged.
int AcquireCertificateKey(const void* certificateContext, const char* pin, uint32_t flags,
                          plat::NcryptHandle& key);

// Imports a key blob into the provider under keyName, persisting "Export Policy" (0 for the
// TPM's provider, else 3) and "Key Usage", and the migration password and the smart-card
// certificate when given. 0 without doing anything for a missing name or blob; the first
// failure otherwise.
int ImportKeyToStorageProvider(uint32_t importFlags, const char* keyName, const uint8_t* blob,
                               int32_t blobLength, uint32_t keyUsage, const char* providerName,
                               const char* blobType, const uint8_t* smartCardCertificate,
                               int32_t smartCardCertificateLength, const char* migrationPassword);
// Exports the named key of the provider; a null output asks for the size. outputSize receives
// the exported size, or 0 on failure.
int ExportKeyFromStorageProvider(const char* keyName, uint8_t* output, const char* providerName,
                                 const char* blobType, const char* migrationPassword,
                                 int32_t& outputSize);

}  // namespace tavrel
