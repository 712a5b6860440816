// The entry point of tavrel.dll. It runs under the loader's lock, where loading further
// libraries is prone to deadlock, so it only records the module and makes the process lock; the
// shared start-up runs on the first StaticInit or Create instead.
//
// The C++ runtime is linked in, so every load of the DLL has runtime state of its own that the
// runtime never gives back on FreeLibrary: a host that loads the DLL per job would grow each
// time and run out of thread-local slots after about a thousand rounds. Two pieces of it:
//  - the emergency exception buffer (about 19 KB), released on FreeLibrary below;
//  - the registration of the unwind tables at load calls pthread_once, and the threads library
//    answers a thread's first once call with a record of that thread (two handles and a
//    thread-local slot) that only the thread's exit would release. The DLL is linked with
//    pthread_once wrapped (cmake/dll.cmake), so the runtime's once calls run here instead.
#include "platform/startup.h"
#include "platform/win32/win.h"

namespace __gnu_cxx {
void __freeres();  // the runtime's release of its emergency exception buffer
}

// PTHREAD_ONCE_INIT is 0; 2 while a caller runs the initialiser; 1 once it has returned. A caller
// that finds 2 waits for the other to finish. When the initialiser throws, the state goes back
// to 0 and the next caller runs it again, as std::call_once requires.
extern "C" int __wrap_pthread_once(long* once, void (*init)(void)) {  // pthread_once_t is long
  constexpr LONG kNotRun = 0, kDone = 1, kRunning = 2;
  volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
  for (;;) {
    const LONG seen = InterlockedCompareExchange(state, kRunning, kNotRun);
    if (seen == kDone) return 0;
    if (seen == kNotRun) break;
    Sleep(0);
  }
  struct Finish {
    volatile LONG* state;
    bool done = false;
    ~Finish() { InterlockedExchange(state, done ? kDone : kNotRun); }
  } finish{state};
  init();
  finish.done = true;
  return 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      plat::SetLibraryModule(module);
      plat::InitProcessLock();
      break;
    case DLL_PROCESS_DETACH:
      // At process exit (reserved set) the system reclaims everything and other threads are
      // gone: nothing to release. On FreeLibrary, undo the start-up and give back what the
      // runtime holds; nothing in the DLL throws after this.
      // A host that called StaticInit more often than StaticDestroy still gets a full tear-down.
      if (!reserved) {
        while (plat::GetStartupState().references > 0) plat::GlobalStaticDestroy();
      }
      plat::DeleteProcessLock();
      if (!reserved) __gnu_cxx::__freeres();
      break;
    default:
      break;
  }
  return TRUE;
}
