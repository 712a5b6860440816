// The crypt32 function table, filled once per start of the library.
#include "platform/win32/crypt32_table_win.h"

#include "platform/startup.h"

namespace plat::crypt32 {
namespace {

const char* const kNames[kFunctionCount] = {
    "CertDuplicateCertificateContext",
    "CertFreeCertificateContext",
    "CertCloseStore",
    "CertNameToStrA",
    "CertFindCertificateInStore",
    "CertStrToNameA",
    "CertOpenSystemStoreA",
    "CertOpenStore",
    "CertVerifyCertificateChainPolicy",
    "CertGetCertificateChain",
    "CertFreeCertificateChain",
    "CertEnumSystemStore",
    "CertGetPublicKeyLength",
    "CertGetIntendedKeyUsage",
    "CertCreateCertificateContext",
    "CertGetCertificateContextProperty",
    "CryptEncryptMessage",
    "CryptSignMessage",
    "CryptSignAndEncryptMessage",
    "CryptDecryptMessage",
    "CryptDecryptAndVerifyMessageSignature",
    "CryptVerifyDetachedMessageSignature",
    "CryptVerifyMessageSignature",
    "CertDeleteCertificateFromStore",
    "CryptAcquireContextU",
    "CryptMsgOpenToDecode",
    "CryptMsgUpdate",
    "CryptMsgGetParam",
    "CryptMsgClose",
    "PFXImportCertStore",
    "PFXExportCertStore",
    "CryptAcquireCertificatePrivateKey",
    "CertSetCertificateContextProperty",
    "CertAddEncodedCertificateToStore",
    "CertAddCertificateContextToStore",
    "CryptSignAndEncodeCertificate",
    "CryptExportPublicKeyInfo",
    "CryptEncodeObject",
    "CryptDecodeObject",
    "CryptFindOIDInfo",
    "CryptVerifyCertificateSignature",
    "CertVerifyTimeValidity",
    "CryptImportPublicKeyInfo",
};

void* g_entries[kFunctionCount] = {};

}  // namespace

const char* Name(int function) {
  return function >= 0 && function < kFunctionCount ? kNames[function] : "";
}

void Fill(HMODULE module) {
  for (int i = 0; i < kFunctionCount; ++i)
    g_entries[i] = module ? reinterpret_cast<void*>(::GetProcAddress(module, kNames[i])) : nullptr;
}

void Clear() {
  for (void*& entry : g_entries) entry = nullptr;
}

void* Entry(Function function) {
  EnsureStarted();
  return Peek(function);
}

void* Peek(Function function) {
  return function >= 0 && function < kFunctionCount ? g_entries[function] : nullptr;
}

}  // namespace plat::crypt32
