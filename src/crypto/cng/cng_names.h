// Fixed names handed to CNG, the storage-provider helpers, and the lazily opened algorithm
// handles that the engines share.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/cng_functions.h"

namespace tavrel {

extern const char16_t kSoftwareKeyStorageProvider[];  // "Microsoft Software Key Storage Provider"
extern const char16_t kPrimitiveProvider[];           // "Microsoft Primitive Provider"

// Hash index 0/7 SHA1, 1/8 SHA256, 2/9 SHA384, 3/10 SHA512, 4 MD2, 5 MD4, 6/11 MD5; else u"".
const char16_t* CNGHashAlgorithmName(int32_t index);
// Curve index 0, 1, 2: ECDSA_P256, ECDSA_P384, ECDSA_P521; else u"".
const char16_t* CNGECDSAAlgorithmName(int32_t index);
// Derivation kind 0 HASH, 1 HMAC, 2 TLS_PRF, 99 TRUNCATE; else u"".
const char16_t* CNGKDFName(int32_t kind);
// The hash name of CNG padding information: null, "" or SHA1 -> SHA1; SHA256, SHA384, SHA512,
// MD2, MD4, MD5 (any case) -> themselves; RAW and anything else -> null.
const char16_t* CNGPaddingHashName(const char* name);

// Opens the software key storage provider into handle unless it is open: 0, the call's status,
// or -1 without the function.
int OpenNCryptStorageProvider(const plat::NcryptKeyFunctions& table, plat::NcryptHandle& handle);
// Frees a non-zero handle and zeroes it: 0, the call's status, or -1 without the function.
int FreeNCryptObject(const plat::NcryptKeyFunctions& table, plat::NcryptHandle& handle);

// The cached algorithm handle in slot, opened on first use under a process-wide lock (the slots
// live in the function tables and are closed by the tear-down). Returns the open status;
// opened receives the handle.
plat::NtStatus OpenCachedAlgorithm(const plat::BcryptAlgorithmFunctions& table,
                                   plat::BcryptHandle& slot, const char16_t* name,
                                   const char16_t* implementation, uint32_t flags,
                                   plat::BcryptHandle& opened);

// The lock under which every cached algorithm handle is opened.
std::mutex& CNGOpenLock();

// Compares two UTF-16 texts.
bool SameWideText(const char16_t* a, const char16_t* b);

}  // namespace tavrel
