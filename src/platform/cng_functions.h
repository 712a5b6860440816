// Function tables of the system's cryptographic libraries (bcrypt, ncrypt, crypt32, advapi32),
// filled at start-up with GetProcAddress. A missing library or function leaves a null entry; every
// user tests the entries it needs before calling. The declarations are ours, with the calling
// convention and argument sizes of the system's. Natively the tables stay empty.
#pragma once

#include <cstdint>

#include "platform/system_tables.h"

namespace plat {

using NtStatus = int32_t;        // NTSTATUS and SECURITY_STATUS
using BcryptHandle = void*;      // algorithm, key, hash and secret handles
using NcryptHandle = uintptr_t;  // provider, key and secret handles
using LegacyProvider = uintptr_t;
using WideText = const char16_t*;

#define TAVREL_FN(ret, name, ...) ret(TAVREL_SYSAPI* name)(__VA_ARGS__) = nullptr

struct BcryptAlgorithmFunctions {
  TAVREL_FN(NtStatus, BCryptOpenAlgorithmProvider, BcryptHandle*, WideText, WideText, uint32_t);
  TAVREL_FN(NtStatus, BCryptCloseAlgorithmProvider, BcryptHandle, uint32_t);
  TAVREL_FN(NtStatus, BCryptGetProperty, BcryptHandle, WideText, uint8_t*, uint32_t, uint32_t*,
            uint32_t);
  TAVREL_FN(NtStatus, BCryptSetProperty, BcryptHandle, WideText, uint8_t*, uint32_t, uint32_t);
};

struct CngHashFunctions : BcryptAlgorithmFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptDestroyHash, BcryptHandle);
  TAVREL_FN(NtStatus, BCryptCreateHash, BcryptHandle, BcryptHandle*, uint8_t*, uint32_t, uint8_t*,
            uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptHashData, BcryptHandle, const uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptFinishHash, BcryptHandle, uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptDuplicateHash, BcryptHandle, BcryptHandle*, uint8_t*, uint32_t,
            uint32_t);
  // SHA1, SHA256, SHA384, SHA512 for plain hashing, then the same four opened for HMAC.
  BcryptHandle algorithms[8] = {};
  bool reusable[8] = {};  // opened with BCRYPT_HASH_REUSABLE_FLAG
};

struct BcryptKeyFunctions : BcryptAlgorithmFunctions {
  TAVREL_FN(NtStatus, BCryptDestroyKey, BcryptHandle);
  TAVREL_FN(NtStatus, BCryptImportKey, BcryptHandle, BcryptHandle, WideText, BcryptHandle*,
            uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptImportKeyPair, BcryptHandle, BcryptHandle, WideText, BcryptHandle*,
            const uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptGenerateKeyPair, BcryptHandle, BcryptHandle*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, BCryptFinalizeKeyPair, BcryptHandle, uint32_t);
  TAVREL_FN(NtStatus, BCryptExportKey, BcryptHandle, BcryptHandle, WideText, uint8_t*, uint32_t,
            uint32_t*, uint32_t);
};

struct CngSymmetricFunctions : BcryptKeyFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptEncrypt, BcryptHandle, const uint8_t*, uint32_t, void*, uint8_t*,
            uint32_t, uint8_t*, uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, BCryptDecrypt, BcryptHandle, const uint8_t*, uint32_t, void*, uint8_t*,
            uint32_t, uint8_t*, uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, BCryptGenerateSymmetricKey, BcryptHandle, BcryptHandle*, uint8_t*, uint32_t,
            const uint8_t*, uint32_t, uint32_t);
  // The full-block CFB probe: 0 not probed, 1 supported, -1 not supported.
  int cfbProbe = 0;
};

struct CngDSAFunctions : BcryptKeyFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptSignHash, BcryptHandle, void*, const uint8_t*, uint32_t, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, BCryptVerifySignature, BcryptHandle, void*, const uint8_t*, uint32_t,
            const uint8_t*, uint32_t, uint32_t);
};

struct CngKeyAgreementFunctions : BcryptKeyFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptSecretAgreement, BcryptHandle, BcryptHandle, BcryptHandle*, uint32_t);
  TAVREL_FN(NtStatus, BCryptDeriveKey, BcryptHandle, WideText, void*, uint8_t*, uint32_t, uint32_t*,
            uint32_t);
  TAVREL_FN(NtStatus, BCryptDestroySecret, BcryptHandle);
  BcryptHandle algorithm = nullptr;
};

struct CngKEMFunctions : BcryptKeyFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptEncapsulate, BcryptHandle, uint8_t*, uint32_t, uint32_t*, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, BCryptDecapsulate, BcryptHandle, const uint8_t*, uint32_t, uint8_t*, uint32_t,
            uint32_t*, uint32_t);
  BcryptHandle algorithm = nullptr;
};

struct CngPBKDF2Functions : BcryptAlgorithmFunctions {
  SysHandle module = nullptr;
  TAVREL_FN(NtStatus, BCryptDeriveKeyPBKDF2, BcryptHandle, const uint8_t*, uint32_t, const uint8_t*,
            uint32_t, uint64_t, uint8_t*, uint32_t, uint32_t);
  // HMAC handles of SHA1, SHA256, SHA384, SHA512 and MD5.
  BcryptHandle algorithms[5] = {};
};

// The NCrypt key tables (RSA and EC) with the crypt32 and advapi32 functions they need.
struct NcryptKeyFunctions {
  SysHandle ncrypt = nullptr;
  SysHandle crypt32 = nullptr;
  SysHandle advapi32 = nullptr;
  TAVREL_FN(NtStatus, NCryptOpenStorageProvider, NcryptHandle*, WideText, uint32_t);
  TAVREL_FN(NtStatus, NCryptFreeObject, NcryptHandle);
  TAVREL_FN(NtStatus, NCryptImportKey, NcryptHandle, NcryptHandle, WideText, void*, NcryptHandle*,
            const uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, NCryptExportKey, NcryptHandle, NcryptHandle, WideText, void*, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, NCryptSignHash, NcryptHandle, void*, const uint8_t*, uint32_t, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, NCryptVerifySignature, NcryptHandle, void*, const uint8_t*, uint32_t,
            const uint8_t*, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, NCryptCreatePersistedKey, NcryptHandle, NcryptHandle*, WideText, WideText,
            uint32_t, uint32_t);
  TAVREL_FN(NtStatus, NCryptSetProperty, NcryptHandle, WideText, const uint8_t*, uint32_t,
            uint32_t);
  TAVREL_FN(NtStatus, NCryptFinalizeKey, NcryptHandle, uint32_t);
  TAVREL_FN(NtStatus, NCryptOpenKey, NcryptHandle, NcryptHandle*, WideText, uint32_t, uint32_t);
  TAVREL_FN(NtStatus, NCryptTranslateHandle, NcryptHandle*, NcryptHandle*, LegacyProvider,
            uintptr_t, uint32_t, uint32_t);
  TAVREL_FN(int, CryptAcquireCertificatePrivateKey, const void*, uint32_t, void*, uintptr_t*,
            uint32_t*, int*);
  TAVREL_FN(int, CryptReleaseContext, LegacyProvider, uint32_t);
};

struct NcryptRSAFunctions : NcryptKeyFunctions {
  TAVREL_FN(NtStatus, NCryptEncrypt, NcryptHandle, const uint8_t*, uint32_t, void*, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
  TAVREL_FN(NtStatus, NCryptDecrypt, NcryptHandle, const uint8_t*, uint32_t, void*, uint8_t*,
            uint32_t, uint32_t*, uint32_t);
};

struct NcryptECFunctions : NcryptKeyFunctions {
  TAVREL_FN(NtStatus, NCryptSecretAgreement, NcryptHandle, NcryptHandle, NcryptHandle*, uint32_t);
  TAVREL_FN(NtStatus, NCryptDeriveKey, NcryptHandle, WideText, void*, uint8_t*, uint32_t, uint32_t*,
            uint32_t);
};

struct RandomFunctions {
  SysHandle advapi32 = nullptr;
  SysHandle bcrypt = nullptr;
  TAVREL_FN(int, CryptAcquireContextA, LegacyProvider*, const char*, const char*, uint32_t,
            uint32_t);
  TAVREL_FN(int, CryptReleaseContext, LegacyProvider, uint32_t);
  TAVREL_FN(int, CryptGenRandom, LegacyProvider, uint32_t, uint8_t*);
  TAVREL_FN(NtStatus, BCryptGenRandom, BcryptHandle, uint8_t*, uint32_t, uint32_t);
};

#undef TAVREL_FN

// The process-wide tables. Written only by the start-up and tear-down (and by tests between
// them); read without a lock at all other times.
CngHashFunctions& CngHashTable();
CngSymmetricFunctions& CngSymmetricTable();
NcryptRSAFunctions& NcryptRSATable();
CngDSAFunctions& CngDSATable();
NcryptECFunctions& NcryptECTable();
CngKeyAgreementFunctions& CngKeyAgreementTable();
CngKEMFunctions& CngKEMTable();
CngPBKDF2Functions& CngPBKDF2Table();
RandomFunctions& RandomTable();

// Loads the nine tables in the order hash, symmetric, RSA, DSA, EC, key agreement, KEM, PBKDF2,
// random; a table that already holds its module is left alone. Never fails.
void LoadCryptoApis();
// Closes the cached algorithm handles and frees every module; the tables are empty afterwards.
void UnloadCryptoApis();

// Test hook: the next LoadCryptoApis behaves as on a system without these libraries.
void SetCryptoLibrariesMissing(bool missing);

// Major version 6 or later (GetVersionExA, read once and cached; natively always false).
bool IsWindowsVistaOrLater();
// True from the last tear-down, which freed bcrypt's tables, until the next start-up loads them:
// the default provider mode then takes the own code rather than CNG without its functions.
// Natively always false.
bool CryptoApisUnloaded();
// Test hook: replaces the cached major version (-1 reads the system again on the next call).
void SetCachedWindowsMajorVersion(int major);

// Where there is no CNG (natively): the kernel's generator. False when it fails, and always on
// Windows, where the random table serves.
bool FillFromNativeGenerator(uint8_t* buffer, uint32_t count);

// True when the KEM table holds its module and both encapsulation functions.
bool IsCNGKEMAvailable();

}  // namespace plat
