// Process-wide start-up and tear-down of the library: the module handle, the process lock that
// serialises object creation, and the optional system libraries loaded at run time.
#pragma once

#include <cstdint>

#include "platform/platform_version.h"

namespace plat {

using ModuleHandle = void*;

// The library's own module (instance of the hidden window class and its windows).
ModuleHandle LibraryModule();
void SetLibraryModule(ModuleHandle module);

// The process lock: object creation, and the start-up and tear-down below. Create enters it
// only once the entry point has initialised it; the start-up and tear-down always take it.
void InitProcessLock();
void DeleteProcessLock();
bool IsProcessLockReady();
void EnterProcessLock();
void LeaveProcessLock();

// The shared start-up of every component's StaticInit: loads the optional libraries and their
// function tables, registers the hidden window class, starts Winsock 2.2 and reads the Windows
// version. Each call takes a reference; the work runs under the process lock, once, for the
// first one (a later call only retries a WinINet that could not be loaded). Never fails: what
// cannot be loaded stays null and the operation that needs it fails when it is used.
void GlobalStaticInit();
// The shared tear-down: drops a reference; the last one frees what the start-up loaded.
// Harmless when nothing is started.
void GlobalStaticDestroy();
// Takes the first reference when nothing is started yet (a component created before any
// StaticInit call); otherwise does nothing.
void EnsureStarted();
bool IsStarted();

// The major version of the operating system (GetVersionExA).
int GetOSMajorVersion();

// Test hooks of the start-up: pretend that a library is missing, or that the system reports
// another version. Applied by the next GlobalStaticInit.
struct StartupTestHooks {
  bool missingWinINet = false;
  bool missingSecur32 = false;
  bool missingWS2Functions = false;
  bool missingCrypt32 = false;
  bool overrideVersion = false;
  OSVersionRecord version;
};
void SetStartupTestHooks(const StartupTestHooks& hooks);

// What the start-up left loaded, for tests of the tear-down.
struct StartupState {
  bool started = false;
  int references = 0;      // start-ups not yet matched by a tear-down
  uint32_t startups = 0;   // times the start-up work ran in this process
  uint32_t teardowns = 0;  // times the tear-down work ran
  bool winINetLoaded = false;
  bool secur32Loaded = false;
  bool crypt32Loaded = false;
  bool windowClassRegistered = false;
  bool winsockStarted = false;
};
StartupState GetStartupState();
// Asks the system whether the socket window class is registered for the library's module.
bool IsSocketWindowClassRegistered();

// The socket window class.
extern const char kSocketWindowClassName[];  // "__tavrel_socket_wnd__"

}  // namespace plat
