// The table of crypt32 functions: one module handle and one pointer per function, filled by name
// when the library starts and emptied when it stops. Code calls crypt32 only through the
// wrappers of certificate_store_win.cpp and certificate_chain_win.cpp, which answer the failure
// value (with ERROR_PROC_NOT_FOUND as the last error) when a pointer is null.
#pragma once

#include "platform/win32/win.h"

namespace plat::crypt32 {

// In the order the table is filled.
enum Function : int {
  kCertDuplicateCertificateContext,
  kCertFreeCertificateContext,
  kCertCloseStore,
  kCertNameToStrA,
  kCertFindCertificateInStore,
  kCertStrToNameA,
  kCertOpenSystemStoreA,
  kCertOpenStore,
  kCertVerifyCertificateChainPolicy,
  kCertGetCertificateChain,
  kCertFreeCertificateChain,
  kCertEnumSystemStore,
  kCertGetPublicKeyLength,
  kCertGetIntendedKeyUsage,
  kCertCreateCertificateContext,
  kCertGetCertificateContextProperty,
  kCryptEncryptMessage,
  kCryptSignMessage,
  kCryptSignAndEncryptMessage,
  kCryptDecryptMessage,
  kCryptDecryptAndVerifyMessageSignature,
  kCryptVerifyDetachedMessageSignature,
  kCryptVerifyMessageSignature,
  kCertDeleteCertificateFromStore,
  kCryptAcquireContextU,
  kCryptMsgOpenToDecode,
  kCryptMsgUpdate,
  kCryptMsgGetParam,
  kCryptMsgClose,
  kPFXImportCertStore,
  kPFXExportCertStore,
  kCryptAcquireCertificatePrivateKey,
  kCertSetCertificateContextProperty,
  kCertAddEncodedCertificateToStore,
  kCertAddCertificateContextToStore,
  kCryptSignAndEncodeCertificate,
  kCryptExportPublicKeyInfo,
  kCryptEncodeObject,
  kCryptDecodeObject,
  kCryptFindOIDInfo,
  kCryptVerifyCertificateSignature,
  kCertVerifyTimeValidity,
  kCryptImportPublicKeyInfo,
  kFunctionCount
};

const char* Name(int function);
// Fills every entry from the module (a missing name stays null).
void Fill(HMODULE module);
void Clear();
// The entry of the running library (started first when nothing is); null when missing.
void* Entry(Function function);
// The entry as the table holds it now (nothing is started).
void* Peek(Function function);

template <typename Fn>
Fn Get(Function function) {
  return reinterpret_cast<Fn>(Entry(function));
}

// The failure value of a call whose function is missing: ERROR_PROC_NOT_FOUND as the last error.
template <typename R>
R Missing() {
  ::SetLastError(0x7F);
  return R{};
}

}  // namespace plat::crypt32
