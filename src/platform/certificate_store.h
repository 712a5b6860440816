// The system certificate stores (crypt32): a store of the current user or of the local machine
// opened by name, its certificates found by subject name, by subject substring or enumerated,
// and a store certificate exported with its key as a PFX. Natively there are no system stores:
// opening one answers ERROR_FILE_NOT_FOUND (2), as Windows does for a store that does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// An existing system store (never created); null with the system error.
void* OpenSystemStore(const char* name, bool localMachine, uint32_t& error);
void CloseCertificateStore(void* store);

// The certificate after previous (null: the first) in the store; null at the end. previous is
// released by the call, as crypt32's enumeration does.
void* NextStoreCertificate(void* store, void* previous);
// The store a certificate context belongs to (the certificates a TLS peer sent lie in the
// remote context's); null when there is none.
void* CertificateStoreOf(const void* certificate);
// The first certificate whose subject name is the name that the text encodes (X.500 text,
// CertStrToNameA); null with the system error.
void* FindCertificateBySubjectName(void* store, const char* subject, uint32_t& error);
// The first certificate whose subject contains the text; null with the system error.
void* FindCertificateBySubjectText(void* store, const char* text, uint32_t& error);

// The DER bytes of a store certificate (valid while the certificate is held).
bool StoreCertificateDER(const void* certificate, const uint8_t*& der, int32_t& length);
// Whether the certificate names a private key (its CERT_KEY_SPEC_PROP_ID property).
bool StoreCertificateHasKey(const void* certificate);
// The key container named by the certificate's key-provider property (CERT_KEY_PROV_INFO_PROP_ID,
// read into at most 1000 bytes), converted to the ANSI code page; false when it has none.
bool StoreCertificateKeyContainer(const void* certificate, std::string& container);
// The SHA-1 hash property of the certificate.
bool StoreCertificateSHA1(const void* certificate, uint8_t (&hash)[20]);
void* DuplicateStoreCertificate(const void* certificate);
void FreeStoreCertificate(void* certificate);

// The step of a PFX export that failed.
enum class PFXExportStep { kNone, kMemoryStore, kAddToStore, kSizing, kExport };
// The certificate with its private key as a PFX under an empty password: 0 and the bytes; else
// the system error with the step that failed.
uint32_t ExportStoreCertificatePFX(const void* certificate, std::vector<uint8_t>& pfx,
                                   PFXExportStep& failedStep);

// A PFX imported into a new store of its own (PFXImportCertStore; flags 1 exportable, 0x20
// machine key set); the password in the ANSI code page, null for none. Null with the error.
void* ImportPFX(const uint8_t* pfx, int32_t length, const char* password, uint32_t flags,
                uint32_t& error);
// The private key of a store certificate (CryptAcquireCertificatePrivateKey without flags): 0
// with the handle, its key kind (AT_KEYEXCHANGE, AT_SIGNATURE or CERT_NCRYPT_KEY_SPEC) and
// whether the caller releases it; else the error.
uint32_t AcquireCertificateKey(const void* certificate, uintptr_t& key, uint32_t& keySpec,
                               bool& callerReleases);
void ReleaseCertificateKey(uintptr_t key, uint32_t keySpec);
// A certificate context for DER bytes in a memory store of its own; null with the error, and
// storeFailed set when the memory store itself could not be opened.
void* CreateStoreCertificate(const uint8_t* der, int32_t length, uint32_t& error,
                             bool& storeFailed);
// Deletes every certificate of the store and the key container each one names.
void PurgeCertificateStore(void* store);

// The crypt32 functions the library loads by name (none natively), and whether the running
// library found each (asking starts nothing).
int Crypt32FunctionCount();
const char* Crypt32FunctionName(int index);
bool Crypt32FunctionLoaded(int index);

// CryptoAPI key containers (advapi32's CryptAcquireContextA and its kin). Natively there is no
// CryptoAPI: every call answers ERROR_PROC_NOT_FOUND (0x7F).
// 0 with the provider context of the container (flags: 8 new key set, 0x10 delete it, 0x20
// machine key set; a deletion leaves no context); else the system error.
uint32_t AcquireCryptContext(uintptr_t& context, const char* container, const char* provider,
                             uint32_t providerType, uint32_t flags);
void ReleaseCryptContext(uintptr_t context);
// 0 with the key of a CryptoAPI key blob imported into the container; else the system error.
uint32_t ImportCryptKey(uintptr_t context, const uint8_t* blob, int32_t length, uint32_t flags,
                        uintptr_t& key);
void DestroyCryptKey(uintptr_t key);
// Whether key containers of their own go into the machine's key sets (Windows 5.x, whose user
// key sets a service account may not have).
bool KeyContainersUseMachineKeySet();

}  // namespace plat
