// Loading and unloading of the crypto function tables. Each table loads its libraries with its
// own LoadLibraryA, so each tear-down FreeLibrary matches one load.
#include <atomic>
#include <cstring>

#include "platform/cng_functions.h"
#include "platform/win32/win.h"

namespace plat {

namespace {

bool g_pretendMissing = false;

HMODULE Load(const char* name) {
  return g_pretendMissing ? nullptr : ::LoadLibraryA(name);
}

template <typename Fn>
void Lookup(SysHandle module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name)));
}

void Free(SysHandle& module) {
  if (module) ::FreeLibrary(static_cast<HMODULE>(module));
  module = nullptr;
}

void LookupAlgorithmFunctions(SysHandle m, BcryptAlgorithmFunctions& t) {
  Lookup(m, "BCryptOpenAlgorithmProvider", t.BCryptOpenAlgorithmProvider);
  Lookup(m, "BCryptCloseAlgorithmProvider", t.BCryptCloseAlgorithmProvider);
  Lookup(m, "BCryptGetProperty", t.BCryptGetProperty);
  Lookup(m, "BCryptSetProperty", t.BCryptSetProperty);
}

void LookupKeyFunctions(SysHandle m, BcryptKeyFunctions& t) {
  LookupAlgorithmFunctions(m, t);
  Lookup(m, "BCryptDestroyKey", t.BCryptDestroyKey);
  Lookup(m, "BCryptImportKey", t.BCryptImportKey);
  Lookup(m, "BCryptImportKeyPair", t.BCryptImportKeyPair);
  Lookup(m, "BCryptGenerateKeyPair", t.BCryptGenerateKeyPair);
  Lookup(m, "BCryptFinalizeKeyPair", t.BCryptFinalizeKeyPair);
  Lookup(m, "BCryptExportKey", t.BCryptExportKey);
}

void LoadNcryptKeyFunctions(NcryptKeyFunctions& t) {
  t.ncrypt = Load("Ncrypt.dll");
  t.crypt32 = Load("crypt32.dll");
  t.advapi32 = Load("Advapi32.dll");
  if (SysHandle m = t.ncrypt) {
    Lookup(m, "NCryptOpenStorageProvider", t.NCryptOpenStorageProvider);
    Lookup(m, "NCryptFreeObject", t.NCryptFreeObject);
    Lookup(m, "NCryptImportKey", t.NCryptImportKey);
    Lookup(m, "NCryptExportKey", t.NCryptExportKey);
    Lookup(m, "NCryptSignHash", t.NCryptSignHash);
    Lookup(m, "NCryptVerifySignature", t.NCryptVerifySignature);
    Lookup(m, "NCryptCreatePersistedKey", t.NCryptCreatePersistedKey);
    Lookup(m, "NCryptSetProperty", t.NCryptSetProperty);
    Lookup(m, "NCryptFinalizeKey", t.NCryptFinalizeKey);
    Lookup(m, "NCryptOpenKey", t.NCryptOpenKey);
    Lookup(m, "NCryptTranslateHandle", t.NCryptTranslateHandle);
  }
  if (t.crypt32)
    Lookup(t.crypt32, "CryptAcquireCertificatePrivateKey", t.CryptAcquireCertificatePrivateKey);
  if (t.advapi32) Lookup(t.advapi32, "CryptReleaseContext", t.CryptReleaseContext);
}

void LoadHash() {
  CngHashFunctions& t = CngHashTable();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupAlgorithmFunctions(t.module, t);
  Lookup(t.module, "BCryptDestroyHash", t.BCryptDestroyHash);
  Lookup(t.module, "BCryptCreateHash", t.BCryptCreateHash);
  Lookup(t.module, "BCryptHashData", t.BCryptHashData);
  Lookup(t.module, "BCryptFinishHash", t.BCryptFinishHash);
  Lookup(t.module, "BCryptDuplicateHash", t.BCryptDuplicateHash);
}

void LoadSymmetric() {
  CngSymmetricFunctions& t = CngSymmetricTable();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupKeyFunctions(t.module, t);
  Lookup(t.module, "BCryptEncrypt", t.BCryptEncrypt);
  Lookup(t.module, "BCryptDecrypt", t.BCryptDecrypt);
  Lookup(t.module, "BCryptGenerateSymmetricKey", t.BCryptGenerateSymmetricKey);
}

void LoadRSA() {
  NcryptRSAFunctions& t = NcryptRSATable();
  if (t.ncrypt || t.crypt32 || t.advapi32) return;
  LoadNcryptKeyFunctions(t);
  if (t.ncrypt) {
    Lookup(t.ncrypt, "NCryptEncrypt", t.NCryptEncrypt);
    Lookup(t.ncrypt, "NCryptDecrypt", t.NCryptDecrypt);
  }
}

void LoadDSA() {
  CngDSAFunctions& t = CngDSATable();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupKeyFunctions(t.module, t);
  Lookup(t.module, "BCryptSignHash", t.BCryptSignHash);
  Lookup(t.module, "BCryptVerifySignature", t.BCryptVerifySignature);
}

void LoadEC() {
  NcryptECFunctions& t = NcryptECTable();
  if (t.ncrypt || t.crypt32 || t.advapi32) return;
  LoadNcryptKeyFunctions(t);
  if (t.ncrypt) {
    Lookup(t.ncrypt, "NCryptSecretAgreement", t.NCryptSecretAgreement);
    Lookup(t.ncrypt, "NCryptDeriveKey", t.NCryptDeriveKey);
  }
}

void LoadKeyAgreement() {
  CngKeyAgreementFunctions& t = CngKeyAgreementTable();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupKeyFunctions(t.module, t);
  Lookup(t.module, "BCryptSecretAgreement", t.BCryptSecretAgreement);
  Lookup(t.module, "BCryptDeriveKey", t.BCryptDeriveKey);
  Lookup(t.module, "BCryptDestroySecret", t.BCryptDestroySecret);
}

void LoadKEM() {
  CngKEMFunctions& t = CngKEMTable();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupKeyFunctions(t.module, t);
  Lookup(t.module, "BCryptEncapsulate", t.BCryptEncapsulate);
  Lookup(t.module, "BCryptDecapsulate", t.BCryptDecapsulate);
}

void LoadPBKDF2() {
  CngPBKDF2Functions& t = CngPBKDF2Table();
  if (t.module) return;
  if (!(t.module = Load("Bcrypt.dll"))) return;
  LookupAlgorithmFunctions(t.module, t);
  Lookup(t.module, "BCryptDeriveKeyPBKDF2", t.BCryptDeriveKeyPBKDF2);
}

void LoadRandom() {
  RandomFunctions& t = RandomTable();
  if (t.advapi32 || t.bcrypt) return;
  if ((t.advapi32 = Load("Advapi32.dll"))) {
    Lookup(t.advapi32, "CryptAcquireContextA", t.CryptAcquireContextA);
    Lookup(t.advapi32, "CryptReleaseContext", t.CryptReleaseContext);
    Lookup(t.advapi32, "CryptGenRandom", t.CryptGenRandom);
  }
  if ((t.bcrypt = Load("Bcrypt.dll"))) Lookup(t.bcrypt, "BCryptGenRandom", t.BCryptGenRandom);
}

template <typename Table, size_t N>
void CloseAlgorithms(Table& t, BcryptHandle (&handles)[N]) {
  for (BcryptHandle& h : handles) {
    if (h && t.BCryptCloseAlgorithmProvider) t.BCryptCloseAlgorithmProvider(h, 0);
    h = nullptr;
  }
}

template <typename Table>
void CloseAlgorithm(Table& t, BcryptHandle& h) {
  if (h && t.BCryptCloseAlgorithmProvider) t.BCryptCloseAlgorithmProvider(h, 0);
  h = nullptr;
}

// Frees the table's module and puts every pointer back to null.
template <typename Table>
void Reset(Table& t) {
  Free(t.module);
  t = Table();
}

template <typename Table>
void ResetNcrypt(Table& t) {
  Free(t.ncrypt);
  Free(t.crypt32);
  Free(t.advapi32);
  t = Table();
}

// Set by the tear-down, cleared by the next start-up.
std::atomic<bool> g_unloaded{false};

}  // namespace

int ReadWindowsMajorVersion() {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExA(&info)) return 0;
#pragma GCC diagnostic pop
  return static_cast<int>(info.dwMajorVersion);
}

void SetCryptoLibrariesMissing(bool missing) {
  g_pretendMissing = missing;
}

bool FillFromNativeGenerator(uint8_t*, uint32_t) {
  return false;
}

void LoadCryptoApis() {
  g_unloaded.store(false, std::memory_order_release);
  LoadHash();
  LoadSymmetric();
  LoadRSA();
  LoadDSA();
  LoadEC();
  LoadKeyAgreement();
  LoadKEM();
  LoadPBKDF2();
  LoadRandom();
}

bool CryptoApisUnloaded() {
  return g_unloaded.load(std::memory_order_acquire);
}

void UnloadCryptoApis() {
  g_unloaded.store(true, std::memory_order_release);
  CngHashFunctions& hash = CngHashTable();
  CloseAlgorithms(hash, hash.algorithms);
  Reset(hash);
  Reset(CngSymmetricTable());
  ResetNcrypt(NcryptRSATable());
  Reset(CngDSATable());
  ResetNcrypt(NcryptECTable());
  CngKeyAgreementFunctions& agreement = CngKeyAgreementTable();
  CloseAlgorithm(agreement, agreement.algorithm);
  Reset(agreement);
  CngKEMFunctions& kem = CngKEMTable();
  CloseAlgorithm(kem, kem.algorithm);
  Reset(kem);
  CngPBKDF2Functions& pbkdf2 = CngPBKDF2Table();
  CloseAlgorithms(pbkdf2, pbkdf2.algorithms);
  Reset(pbkdf2);
  RandomFunctions& random = RandomTable();
  Free(random.advapi32);
  Free(random.bcrypt);
  random = RandomFunctions();
}

}  // namespace plat
