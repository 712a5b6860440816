// PKCS#11 modules natively: shared objects opened with dlopen, each with its own symbols.
#include <dlfcn.h>

#include "platform/pkcs11_module.h"

namespace plat {

void* LoadPKCS11Module(const char* path, uint32_t& systemError) {
  systemError = 0;
  if (!path || !*path) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* PKCS11ModuleEntry(void* module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

void UnloadPKCS11Module(void* module) {
  if (module) dlclose(module);
}

}  // namespace plat
