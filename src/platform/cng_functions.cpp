// The process-wide crypto function tables and the cached Windows version.
#include "platform/cng_functions.h"

#include <atomic>

namespace plat {

namespace {
CngHashFunctions g_hash;
CngSymmetricFunctions g_symmetric;
NcryptRSAFunctions g_rsa;
CngDSAFunctions g_dsa;
NcryptECFunctions g_ec;
CngKeyAgreementFunctions g_keyAgreement;
CngKEMFunctions g_kem;
CngPBKDF2Functions g_pbkdf2;
RandomFunctions g_random;
std::atomic<int> g_majorVersion{-1};
}  // namespace

int ReadWindowsMajorVersion();  // per platform

CngHashFunctions& CngHashTable() {
  return g_hash;
}
CngSymmetricFunctions& CngSymmetricTable() {
  return g_symmetric;
}
NcryptRSAFunctions& NcryptRSATable() {
  return g_rsa;
}
CngDSAFunctions& CngDSATable() {
  return g_dsa;
}
NcryptECFunctions& NcryptECTable() {
  return g_ec;
}
CngKeyAgreementFunctions& CngKeyAgreementTable() {
  return g_keyAgreement;
}
CngKEMFunctions& CngKEMTable() {
  return g_kem;
}
CngPBKDF2Functions& CngPBKDF2Table() {
  return g_pbkdf2;
}
RandomFunctions& RandomTable() {
  return g_random;
}

bool IsWindowsVistaOrLater() {
  int major = g_majorVersion.load(std::memory_order_acquire);
  if (major < 0) {
    major = ReadWindowsMajorVersion();
    g_majorVersion.store(major, std::memory_order_release);
  }
  return major >= 6;
}

void SetCachedWindowsMajorVersion(int major) {
  g_majorVersion.store(major, std::memory_order_release);
}

bool IsCNGKEMAvailable() {
  return g_kem.module && g_kem.BCryptEncapsulate && g_kem.BCryptDecapsulate;
}

}  // namespace plat
