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

// The process lock: object creation only. Enter/Leave do nothing until it is initialised.
void InitProcessLock();
void DeleteProcessLock();
bool IsProcessLockReady();
void EnterProcessLock();
void LeaveProcessLock();

// The shared start-up of every component's StaticInit: loads the optional libraries and their
// function tables, registers the hidden window class, starts Winsock 2.2 and reads the Windows
// version. Runs its work once; later calls find it done. Never fails: what cannot be loaded
// stays null and the operation that needs it fails when it is used.
void GlobalStaticInit();
// The shared tear-down: frees what the start-up loaded; harmless when nothing is loaded.
void GlobalStaticDestroy();
// Runs the start-up unless it already ran (objects created before any StaticInit call).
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
  bool overrideVersion = false;
  OSVersionRecord version;
};
void SetStartupTestHooks(const StartupTestHooks& hooks);

// What the start-up left loaded, for tests of the tear-down.
struct StartupState {
  bool started = false;
  bool winINetLoaded = false;
  bool secur32Loaded = false;
  bool windowClassRegistered = false;
  bool winsockStarted = false;
};
StartupState GetStartupState();
// Asks the system whether the socket window class is registered for the library's module.
bool IsSocketWindowClassRegistered();

// The socket window class.
extern const char kSocketWindowClassName[];  // "__tavrel_socket_wnd__"

}  // namespace plat
