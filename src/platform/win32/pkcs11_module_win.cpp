// PKCS#11 modules on Windows: DLLs loaded with LoadLibraryA, entry points by GetProcAddress.
#include "platform/pkcs11_module.h"
#include "platform/win32/win.h"

namespace plat {

void* LoadPKCS11Module(const char* path, uint32_t& systemError) {
  systemError = 0;
  if (!path || !*path) return nullptr;
  HMODULE module = LoadLibraryA(path);
  if (!module) systemError = GetLastError();
  return reinterpret_cast<void*>(module);
}

void* PKCS11ModuleEntry(void* module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadPKCS11Module(void* module) {
  if (module) FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace plat
