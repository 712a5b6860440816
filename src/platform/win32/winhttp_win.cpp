// The WinHTTP proxy functions and the Internet Settings registry values.
#include "platform/winhttp.h"

#include <atomic>

#include "platform/win32/win.h"

namespace plat {

namespace {

struct WinHTTPFunctions {
  BOOL(WINAPI* GetIEProxyConfigForCurrentUser)(WinHTTPUserProxyConfig*) = nullptr;
  void*(WINAPI* Open)(const char16_t*, DWORD, const char16_t*, const char16_t*, DWORD) = nullptr;
  BOOL(WINAPI* GetProxyForUrl)
  (void*, const char16_t*, WinHTTPAutoProxyOptions*, WinHTTPProxyInfo*) = nullptr;
  BOOL(WINAPI* CloseHandle)(void*) = nullptr;
  DWORD(WINAPI* CreateProxyResolver)(void*, void**) = nullptr;
  DWORD(WINAPI* GetProxyForUrlEx)
  (void*, const char16_t*, WinHTTPAutoProxyOptions*, DWORD_PTR) = nullptr;
  DWORD(WINAPI* GetProxyResult)(void*, WinHTTPProxyResult*) = nullptr;
  void(WINAPI* FreeProxyResult)(WinHTTPProxyResult*) = nullptr;
  WinHTTPStatusCallback(WINAPI* SetStatusCallback)(void*, WinHTTPStatusCallback, DWORD,
                                                   DWORD_PTR) = nullptr;
};

// Filled once under the start-up's process lock, read afterwards by every thread.
WinHTTPFunctions g_table;
HMODULE g_winhttp = nullptr;
std::atomic<bool> g_pretendMissing{false};

const WinHTTPFunctions& Table() {
  static constexpr WinHTTPFunctions kNone{};
  return g_pretendMissing.load(std::memory_order_relaxed) ? kNone : g_table;
}

template <typename Fn>
void Lookup(const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(g_winhttp, name)));
}

constexpr uint32_t kErrorProcNotFound = 127;

}  // namespace

void LoadWinHTTPProxyFunctions() {
  if (g_winhttp) return;
  g_winhttp = ::LoadLibraryA("winhttp.dll");  // kept for the life of the process
  if (!g_winhttp) return;
  Lookup("WinHttpGetIEProxyConfigForCurrentUser", g_table.GetIEProxyConfigForCurrentUser);
  Lookup("WinHttpOpen", g_table.Open);
  Lookup("WinHttpGetProxyForUrl", g_table.GetProxyForUrl);
  Lookup("WinHttpCloseHandle", g_table.CloseHandle);
  Lookup("WinHttpCreateProxyResolver", g_table.CreateProxyResolver);
  Lookup("WinHttpGetProxyForUrlEx", g_table.GetProxyForUrlEx);
  Lookup("WinHttpGetProxyResult", g_table.GetProxyResult);
  Lookup("WinHttpFreeProxyResult", g_table.FreeProxyResult);
  Lookup("WinHttpSetStatusCallback", g_table.SetStatusCallback);
}

void PretendWinHTTPMissing(bool missing) {
  g_pretendMissing = missing;
}

bool HasWinHTTP() {
  return Table().Open != nullptr;
}

bool HasWinHTTPProxyResolver() {
  const WinHTTPFunctions& t = Table();
  return t.CreateProxyResolver && t.GetProxyForUrlEx && t.GetProxyResult && t.SetStatusCallback;
}

int WinHttpGetIEProxyConfigForCurrentUser(WinHTTPUserProxyConfig* config) {
  auto fn = Table().GetIEProxyConfigForCurrentUser;
  return fn ? fn(config) : 0;
}

WinHTTPHandle WinHttpOpen(const char16_t* agent, uint32_t accessType, uint32_t flags) {
  auto fn = Table().Open;
  return fn ? fn(agent, accessType, nullptr, nullptr, flags) : nullptr;
}

int WinHttpCloseHandle(WinHTTPHandle handle) {
  auto fn = Table().CloseHandle;
  return fn && handle ? fn(handle) : 0;
}

int WinHttpGetProxyForUrl(WinHTTPHandle session, const char16_t* url,
                          WinHTTPAutoProxyOptions* options, WinHTTPProxyInfo* info) {
  auto fn = Table().GetProxyForUrl;
  return fn ? fn(session, url, options, info) : 0;
}

uint32_t WinHttpCreateProxyResolver(WinHTTPHandle session, WinHTTPHandle* resolver) {
  auto fn = Table().CreateProxyResolver;
  return fn ? fn(session, resolver) : kErrorProcNotFound;
}

uint32_t WinHttpGetProxyForUrlEx(WinHTTPHandle resolver, const char16_t* url,
                                 WinHTTPAutoProxyOptions* options, uintptr_t context) {
  auto fn = Table().GetProxyForUrlEx;
  return fn ? fn(resolver, url, options, context) : kErrorProcNotFound;
}

uint32_t WinHttpGetProxyResult(WinHTTPHandle resolver, WinHTTPProxyResult* result) {
  auto fn = Table().GetProxyResult;
  return fn ? fn(resolver, result) : kErrorProcNotFound;
}

void WinHttpFreeProxyResult(WinHTTPProxyResult* result) {
  if (auto fn = Table().FreeProxyResult) fn(result);
}

int WinHttpSetStatusCallback(WinHTTPHandle handle, WinHTTPStatusCallback callback, uint32_t flags) {
  auto fn = Table().SetStatusCallback;
  if (!fn) return 0;
  // WINHTTP_INVALID_STATUS_CALLBACK is the failure answer.
  return fn(handle, callback, flags, 0) != reinterpret_cast<WinHTTPStatusCallback>(-1);
}

void FreeWinHTTPText(char16_t* text) {
  if (text) ::GlobalFree(text);
}

namespace {
constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

HKEY OpenInternetSettings() {
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_QUERY_VALUE, &key);
  if (result == ERROR_FILE_NOT_FOUND)
    result = ::RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0x100, KEY_QUERY_VALUE, &key);
  return result == ERROR_SUCCESS ? key : nullptr;
}
}  // namespace

bool ReadInternetSettingsNumber(const char* name, uint32_t* out) {
  HKEY key = OpenInternetSettings();
  if (!key) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG result =
      ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
  *out = value;
  return true;
}

bool ReadInternetSettingsText(const char* name, char* out, uint32_t size) {
  if (size == 0) return false;
  out[0] = 0;
  HKEY key = OpenInternetSettings();
  if (!key) return false;
  DWORD type = 0, length = size - 1;
  const LONG result =
      ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &length);
  ::RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return false;
  }
  out[length < size ? length : size - 1] = 0;
  return true;
}

}  // namespace plat
