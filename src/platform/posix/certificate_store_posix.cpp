// Natively there are no system certificate stores: every store is missing.
#include "platform/certificate_store.h"

namespace plat {

void* OpenSystemStore(const char* /*name*/, bool /*localMachine*/, uint32_t& error) {
  error = 2;  // ERROR_FILE_NOT_FOUND
  return nullptr;
}

void CloseCertificateStore(void* /*store*/) {}

void* NextStoreCertificate(void* /*store*/, void* /*previous*/) {
  return nullptr;
}

void* CertificateStoreOf(const void* /*certificate*/) {
  return nullptr;
}

void* FindCertificateBySubjectName(void* /*store*/, const char* /*subject*/, uint32_t& error) {
  error = 0x80092004;  // CRYPT_E_NOT_FOUND
  return nullptr;
}

void* FindCertificateBySubjectText(void* /*store*/, const char* /*text*/, uint32_t& error) {
  error = 0x80092004;
  return nullptr;
}

bool StoreCertificateDER(const void* /*certificate*/, const uint8_t*& der, int32_t& length) {
  der = nullptr;
  length = 0;
  return false;
}

bool StoreCertificateHasKey(const void* /*certificate*/) {
  return false;
}

bool StoreCertificateKeyContainer(const void* /*certificate*/, std::string& container) {
  container.clear();
  return false;
}

bool StoreCertificateSHA1(const void* /*certificate*/, uint8_t (&/*hash*/)[20]) {
  return false;
}

void* DuplicateStoreCertificate(const void* /*certificate*/) {
  return nullptr;
}

void FreeStoreCertificate(void* /*certificate*/) {}

uint32_t ExportStoreCertificatePFX(const void* /*certificate*/, std::vector<uint8_t>& pfx,
                                   PFXExportStep& failedStep) {
  pfx.clear();
  failedStep = PFXExportStep::kMemoryStore;
  return 0x7F;
}

void* ImportPFX(const uint8_t* /*pfx*/, int32_t /*length*/, const char* /*password*/,
                uint32_t /*flags*/, uint32_t& error) {
  error = 0x7F;  // ERROR_PROC_NOT_FOUND: no crypt32 here
  return nullptr;
}

uint32_t AcquireCertificateKey(const void* /*certificate*/, uintptr_t& key, uint32_t& keySpec,
                               bool& callerReleases) {
  key = 0;
  keySpec = 0;
  callerReleases = false;
  return 0x7F;
}

void ReleaseCertificateKey(uintptr_t /*key*/, uint32_t /*keySpec*/) {}

void* CreateStoreCertificate(const uint8_t* /*der*/, int32_t /*length*/, uint32_t& error,
                             bool& storeFailed) {
  error = 0x7F;
  storeFailed = true;
  return nullptr;
}

void PurgeCertificateStore(void* /*store*/) {}

int Crypt32FunctionCount() {
  return 0;
}

const char* Crypt32FunctionName(int /*index*/) {
  return "";
}

bool Crypt32FunctionLoaded(int /*index*/) {
  return false;
}

uint32_t AcquireCryptContext(uintptr_t& context, const char* /*container*/,
                             const char* /*provider*/, uint32_t /*providerType*/,
                             uint32_t /*flags*/) {
  context = 0;
  return 0x7F;
}

void ReleaseCryptContext(uintptr_t /*context*/) {}

uint32_t ImportCryptKey(uintptr_t /*context*/, const uint8_t* /*blob*/, int32_t /*length*/,
                        uint32_t /*flags*/, uintptr_t& key) {
  key = 0;
  return 0x7F;
}

void DestroyCryptKey(uintptr_t /*key*/) {}

bool KeyContainersUseMachineKeySet() {
  return false;
}

}  // namespace plat
