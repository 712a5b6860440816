// The FIPS-mode copy of a system-store certificate: its private key exported from the software
// key storage provider as a CNG blob, then carried with the certificate into the key store as a
// PFX. Where the key cannot be taken (no key container, another key kind, a provider that
// refuses), the certificate alone is loaded, as the CryptoAPI export does for a key that cannot
// leave.
#pragma once

#include <cstdint>

#include "pki/certificate/certificate.h"

namespace tavrel {

// The CNG private blob type for the certificate's key: "RSAPRIVATEBLOB" for an RSA key,
// "ECCPRIVATEBLOB" for an EC key, null for any other.
const char* CNGPrivateBlobTypeOf(const X509Certificate& certificate);

// A CNG private key blob and the certificate's DER written as one PFX under an empty password
// (key and certificate under aes256-cbc) and loaded into the key store.
int LoadCNGKeyWithCertificate(KeyStore& keyStore, const uint8_t* blob, int32_t blobLength,
                              const uint8_t* der, int32_t derLength, ByteString* errorText);

// ExportStoreCertificate in FIPS mode.
int ExportStoreCertificateCNG(Certificate& certificate, KeyStore& keyStore, void* context);

}  // namespace tavrel
