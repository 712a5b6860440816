// Natively there is no CNG: the tables stay empty and every CNG path reports its missing function.
#include "platform/cng_functions.h"

#include <sys/random.h>

#include <cerrno>

namespace plat {

int ReadWindowsMajorVersion() {
  return 0;
}
void LoadCryptoApis() {}
void UnloadCryptoApis() {}
bool CryptoApisUnloaded() {
  return false;
}
namespace {
bool g_missing = false;  // test hook: as on a system without any generator
}  // namespace

void SetCryptoLibrariesMissing(bool missing) {
  g_missing = missing;
}

bool FillFromNativeGenerator(uint8_t* buffer, uint32_t count) {
  if (g_missing) return false;
  while (count > 0) {
    ssize_t n = getrandom(buffer, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

}  // namespace plat
