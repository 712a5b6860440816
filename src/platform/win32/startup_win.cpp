// The shared start-up and tear-down of the library on Windows.
#include <atomic>
#include <cstring>

#include "platform/certificate_chain.h"
#include "platform/cng_functions.h"
#include "platform/network_tables.h"
#include "platform/qos_functions.h"
#include "platform/startup.h"
#include "platform/system_tables.h"
#include "platform/winhttp.h"
#include "platform/win32/socket_window_win.h"
#include "platform/win32/win.h"

#define SECURITY_WIN32
#include <security.h>

// security.h names the A/W forms again.
#undef SecurityFunctionTable

namespace plat {

const char kSocketWindowClassName[] = "__tavrel_socket_wnd__";
const char kInitializationFailedText[] =
    "Initialization failed. Call StaticInit before attempting this operation.";

namespace {

// The process lock is made on first use (thread-safe, through the system's one-time
// initialisation, which allocates nothing), so that the start-up can take it whoever calls
// first; the library's unload deletes it.
CRITICAL_SECTION g_processLockSection;
INIT_ONCE g_processLockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeProcessLock(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&g_processLockSection);
  return TRUE;
}

CRITICAL_SECTION& ProcessLock() {
  ::InitOnceExecuteOnce(&g_processLockOnce, MakeProcessLock, nullptr, nullptr);
  return g_processLockSection;
}

class ProcessLockScope {
 public:
  ProcessLockScope() { ::EnterCriticalSection(&ProcessLock()); }
  ~ProcessLockScope() { ::LeaveCriticalSection(&ProcessLock()); }
  ProcessLockScope(const ProcessLockScope&) = delete;
  ProcessLockScope& operator=(const ProcessLockScope&) = delete;
};

HMODULE g_module = nullptr;
std::atomic<CRITICAL_SECTION*> g_processLockPointer{nullptr};

// Written under the process lock; read without it by the socket operations.
std::atomic<bool> g_started{false};
int g_references = 0;
uint32_t g_startups = 0;
uint32_t g_teardowns = 0;
bool g_classRegistered = false;
bool g_winsockStarted = false;

HMODULE g_wininet = nullptr;
WinINetFunctions g_winINet;
NameResolutionFunctions g_nameResolution;
NetApiFunctions g_netApi;
HMODULE g_secur32 = nullptr;
SecurityFunctionTable g_sspiTable;
bool g_haveSSPITable = false;
int g_winsockResult = 0;
uint16_t g_winsockVersion = 0;

StartupTestHooks g_hooks;

template <typename Fn>
void Lookup(HMODULE module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

HMODULE LoadSystemLibrary(const char* name, bool pretendMissing) {
  return pretendMissing ? nullptr : ::LoadLibraryA(name);
}

void LoadWinINetFunctions() {
  if (g_wininet) return;
  g_wininet = LoadSystemLibrary("wininet.dll", g_hooks.missingWinINet);
  if (!g_wininet) return;  // the next start-up tries again
  Lookup(g_wininet, "InternetCloseHandle", g_winINet.InternetCloseHandle);
  Lookup(g_wininet, "InternetReadFile", g_winINet.InternetReadFile);
  Lookup(g_wininet, "HttpQueryInfoA", g_winINet.HttpQueryInfoA);
  Lookup(g_wininet, "HttpSendRequestA", g_winINet.HttpSendRequestA);
  Lookup(g_wininet, "HttpAddRequestHeadersA", g_winINet.HttpAddRequestHeadersA);
  Lookup(g_wininet, "HttpOpenRequestA", g_winINet.HttpOpenRequestA);
  Lookup(g_wininet, "InternetConnectA", g_winINet.InternetConnectA);
  Lookup(g_wininet, "InternetSetStatusCallback", g_winINet.InternetSetStatusCallback);
  Lookup(g_wininet, "InternetOpenA", g_winINet.InternetOpenA);
  Lookup(g_wininet, "InternetSetOptionA", g_winINet.InternetSetOptionA);
  Lookup(g_wininet, "InternetQueryOptionA", g_winINet.InternetQueryOptionA);
}

// Reads the SSPI table from secur32 and the version from ntdll. Without secur32 (or its table)
// the flags stay as they are.
void InitPlatformVersion() {
  g_sspiTable = SecurityFunctionTable();
  g_haveSSPITable = false;
  if (!g_secur32) g_secur32 = LoadSystemLibrary("secur32.dll", g_hooks.missingSecur32);
  if (!g_secur32) return;
  PSecurityFunctionTableA(WINAPI * initSecurityInterface)() = nullptr;
  Lookup(g_secur32, "InitSecurityInterfaceA", initSecurityInterface);
  if (!initSecurityInterface) return;
  PSecurityFunctionTableA table = initSecurityInterface();
  if (!table) return;
  static_assert(sizeof(SecurityFunctionTableA) <= sizeof(SecurityFunctionTable));
  std::memcpy(g_sspiTable.slots, table, sizeof(SecurityFunctionTableA));
  g_haveSSPITable = true;

  OSVersionRecord version;
  bool haveVersion = false;
  if (g_hooks.overrideVersion) {
    version = g_hooks.version;
    haveVersion = true;
  } else if (HMODULE ntdll = ::LoadLibraryA("ntdll.dll")) {
    LONG(WINAPI * rtlGetVersion)(OSVERSIONINFOEXW*) = nullptr;
    Lookup(ntdll, "RtlGetVersion", rtlGetVersion);
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);  // 284
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
      version.major = info.dwMajorVersion;
      version.minor = info.dwMinorVersion;
      version.build = info.dwBuildNumber;
      version.productType = info.wProductType;
      haveVersion = true;
    }
    ::FreeLibrary(ntdll);
  }
  if (haveVersion) SetPlatformFlags(DerivePlatformFlags(version));
}

void InitNetworking() {
  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof(windowClass));
  windowClass.style = CS_GLOBALCLASS;
  windowClass.lpfnWndProc = SocketWindowProc;
  windowClass.cbWndExtra = 12;  // word 0: the owning object
  windowClass.hInstance = g_module;
  windowClass.lpszClassName = kSocketWindowClassName;
  g_classRegistered = ::RegisterClassA(&windowClass) != 0 || g_classRegistered;

  if (HMODULE ws2 = ::LoadLibraryA("ws2_32.dll")) {  // kept for the life of the process
    if (!g_hooks.missingWS2Functions) {
      Lookup(ws2, "getaddrinfo", g_nameResolution.getAddrInfo);
      Lookup(ws2, "freeaddrinfo", g_nameResolution.freeAddrInfo);
      Lookup(ws2, "getnameinfo", g_nameResolution.getNameInfo);
      Lookup(ws2, "gethostbyaddr", g_nameResolution.getHostByAddr);
    }
  }

  WSADATA data;
  std::memset(&data, 0, sizeof(data));
  g_winsockResult = ::WSAStartup(0x0202, &data);
  g_winsockVersion = data.wVersion;
  g_winsockStarted = g_winsockResult == 0;

  if (HMODULE netapi = ::LoadLibraryA("netapi32.dll")) {
    Lookup(netapi, "DsGetDcNameA", g_netApi.DsGetDcNameA);
    Lookup(netapi, "NetApiBufferFree", g_netApi.NetApiBufferFree);
  }

  InitPlatformVersion();
}

// Frees the libraries of the platform-version start-up (secur32; crypt32 and qwave join them with
// the certificate and quality-of-service tables).
void UnloadOptionalLibraries() {
  if (g_secur32) {
    ::FreeLibrary(g_secur32);
    g_secur32 = nullptr;
  }
  g_haveSSPITable = false;
}

void ShutdownNetworking() {
  if (g_winsockStarted) {
    ::WSACleanup();
    g_winsockStarted = false;
  }
  if (g_classRegistered) {
    ::UnregisterClassA(kSocketWindowClassName, g_module);
    g_classRegistered = false;
  }
  UnloadOptionalLibraries();
}

void RunStartup() {
  if (!g_module) {
    // A test program linked with the library statically: its own module serves.
    g_module = ::GetModuleHandleA(nullptr);
  }
  LoadWinINetFunctions();
  LoadWinHTTPProxyFunctions();
  LoadCryptoApis();
  LoadCrypt32(g_hooks.missingCrypt32);
  LoadQOSFunctions();
  InitNetworking();
  ++g_startups;
  g_started = true;
}

void RunTeardown() {
  if (g_wininet) {
    ::FreeLibrary(g_wininet);
    g_wininet = nullptr;
    g_winINet = WinINetFunctions();
  }
  UnloadCryptoApis();
  UnloadCrypt32();
  UnloadQOSFunctions();
  ShutdownNetworkInfoTables();
  ShutdownNetworking();
  ++g_teardowns;
  g_started = false;
}

}  // namespace

ModuleHandle LibraryModule() {
  return g_module;
}
void SetLibraryModule(ModuleHandle module) {
  g_module = static_cast<HMODULE>(module);
}

void InitProcessLock() {
  g_processLockPointer = &ProcessLock();
}

// Called when the library is unloaded, after the last tear-down: nothing takes the lock again.
void DeleteProcessLock() {
  g_processLockPointer = nullptr;
  BOOL pending = FALSE;
  if (::InitOnceBeginInitialize(&g_processLockOnce, INIT_ONCE_CHECK_ONLY, &pending, nullptr)) {
    ::DeleteCriticalSection(&g_processLockSection);
    ::InitOnceInitialize(&g_processLockOnce);
  }
}

bool IsProcessLockReady() {
  return g_processLockPointer != nullptr;
}
void EnterProcessLock() {
  if (CRITICAL_SECTION* lock = g_processLockPointer) ::EnterCriticalSection(lock);
}
void LeaveProcessLock() {
  if (CRITICAL_SECTION* lock = g_processLockPointer) ::LeaveCriticalSection(lock);
}

void GlobalStaticInit() {
  ProcessLockScope lock;
  if (g_references++ == 0) {
    RunStartup();
  } else if (!g_wininet) {
    LoadWinINetFunctions();  // missing the last time: every StaticInit tries again
  }
}

void GlobalStaticDestroy() {
  ProcessLockScope lock;
  if (g_references == 0) return;
  if (--g_references == 0) RunTeardown();
}

void EnsureStarted() {
  if (g_started) return;
  ProcessLockScope lock;
  if (g_references == 0) {
    g_references = 1;
    RunStartup();
  }
}

bool IsStarted() {
  return g_started;
}

int GetOSMajorVersion() {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);  // 148
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExA(&info)) return 0;
#pragma GCC diagnostic pop
  return static_cast<int>(info.dwMajorVersion);
}

void SetStartupTestHooks(const StartupTestHooks& hooks) {
  g_hooks = hooks;
}

StartupState GetStartupState() {
  ProcessLockScope lock;
  StartupState state;
  state.started = g_started;
  state.references = g_references;
  state.startups = g_startups;
  state.teardowns = g_teardowns;
  state.winINetLoaded = g_wininet != nullptr;
  state.secur32Loaded = g_secur32 != nullptr;
  state.crypt32Loaded = IsCrypt32Loaded();
  state.windowClassRegistered = g_classRegistered;
  state.winsockStarted = g_winsockStarted;
  return state;
}

bool IsSocketWindowClassRegistered() {
  WNDCLASSA info;
  return ::GetClassInfoA(g_module, kSocketWindowClassName, &info) != 0;
}

const WinINetFunctions& WinINet() {
  return g_winINet;
}
const NameResolutionFunctions& NameResolution() {
  return g_nameResolution;
}
const NetApiFunctions& NetApi() {
  return g_netApi;
}
const SecurityFunctionTable* SSPIFunctions() {
  return g_haveSSPITable ? &g_sspiTable : nullptr;
}
int WinsockStartupResult() {
  return g_winsockResult;
}
uint16_t WinsockVersion() {
  return g_winsockVersion;
}

}  // namespace plat
