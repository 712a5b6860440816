// The entry point of tavrel.dll. It runs under the loader's lock, where loading further
// libraries is prone to deadlock, so it only records the module and makes the process lock; the
// shared start-up runs on the first StaticInit or Create instead.
#include "platform/startup.h"
#include "platform/win32/win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      plat::SetLibraryModule(module);
      plat::InitProcessLock();
      break;
    case DLL_PROCESS_DETACH:
      // At process exit (reserved set) the system reclaims everything and other threads are
      // gone: nothing to release. On FreeLibrary, undo the start-up.
      if (!reserved) plat::GlobalStaticDestroy();
      plat::DeleteProcessLock();
      break;
    default:
      break;
  }
  return TRUE;
}
