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
                                   bool& sizingFailed) {
  pfx.clear();
  sizingFailed = true;
  return 0x80092004;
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

void* CreateStoreCertificate(const uint8_t* /*der*/, int32_t /*length*/, uint32_t& error) {
  error = 0x7F;
  return nullptr;
}

void PurgeCertificateStore(void* /*store*/) {}

}  // namespace plat
