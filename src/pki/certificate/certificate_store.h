// The system certificate stores behind StoreType 0 (the current user's) and 1 (the local
// machine's): finding a certificate by subject, encoding or "Thumbprint=" setting, and copying
// it into the key store. Natively every system store is missing (271, "(0x2).").
#pragma once

#include <cstdint>

#include "pki/certificate/certificate.h"

namespace tavrel {

// 202 for another StoreType; 0 without a context when there is nothing to look for; 271 with
// "The certificate store could not be opened (0x%x)." when the store cannot be opened.
int OpenStoreAndFind(Certificate& certificate, int32_t storeType, const char* storeName,
                     const char* subject, const void* encoded, int32_t encodedLength,
                     void*& context, bool needPrivateKey);
// The search of one open store: by subject name, then every certificate by subject text,
// normalised subject, encoding or thumbprint, then by subject substring, and all once more
// without a leading "CN=". 0 with the context (released by the caller), or 272 with "The
// certificate could not be found (0x%x).".
int FindStoreCertificate(Certificate& certificate, void* store, const char* subject,
                         const void* encoded, int32_t encodedLength, bool needPrivateKey,
                         void*& context);
// The certificate, with its private key where the system exports it, into the key store; the
// certificate alone when the export does not start.
int ExportStoreCertificate(Certificate& certificate, KeyStore& keyStore, void* context);
// A system context (and private key) for the current item of a store read from a file or blob:
// a PFX is imported into a store of its own, which releasing purges with its key containers; a
// certificate alone gets a context without key; a private key without certificate goes into a
// new CryptoAPI container "pem_key_%u" (the tick count, counted on past taken names) and gets no
// context. 271 when no import takes the PFX or no memory store opens, with the store text and
// the system error; the system error for a container that cannot be made ("Could not acquire
// provider") or a key it refuses ("Could not import key"), the container then deleted again.
int BuildWindowsContext(Certificate& certificate);
// The system context of the current certificate, built on first use; null when none can be.
void* GetPrivateKeyHandle(Certificate& certificate);
// The system-store loader of the certificate object.
int LoadFromSystemStore(Certificate& certificate, const char* subject);
// Frees the context, purges and closes an imported store, releases an acquired key and deletes
// the container of a key without certificate.
void ReleaseWindowsHandles(Certificate& certificate);

}  // namespace tavrel
