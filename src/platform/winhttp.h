// The WinHTTP proxy functions (winhttp.dll, loaded by the start-up and kept until the process
// ends) and the current user's Internet Settings in the registry. Each call does nothing and
// answers 0 (FALSE, a null handle) or false when its function or the value is missing; natively
// nothing is there.
#pragma once

#include <cstdint>

namespace plat {

using WinHTTPHandle = void*;

struct WinHTTPProxyInfo {  // WINHTTP_PROXY_INFO
  uint32_t accessType = 0;
  char16_t* proxy = nullptr;
  char16_t* bypass = nullptr;
};

struct WinHTTPUserProxyConfig {  // WINHTTP_CURRENT_USER_IE_PROXY_CONFIG
  int autoDetect = 0;
  char16_t* autoConfigUrl = nullptr;
  char16_t* proxy = nullptr;
  char16_t* bypass = nullptr;
};

struct WinHTTPAutoProxyOptions {  // WINHTTP_AUTOPROXY_OPTIONS
  uint32_t flags = 0;
  uint32_t autoDetectFlags = 0;
  const char16_t* autoConfigUrl = nullptr;
  void* reserved1 = nullptr;
  uint32_t reserved2 = 0;
  int autoLogonIfChallenged = 0;
};

struct WinHTTPProxyResultEntry {  // WINHTTP_PROXY_RESULT_ENTRY
  int proxy = 0;
  int bypass = 0;
  int32_t scheme = 0;  // 1 HTTP, 2 HTTPS, 3 FTP, 4 SOCKS
  char16_t* proxyName = nullptr;
  uint16_t port = 0;
};

struct WinHTTPProxyResult {  // WINHTTP_PROXY_RESULT
  uint32_t count = 0;
  WinHTTPProxyResultEntry* entries = nullptr;
};

constexpr uint32_t kWinHTTPAutoDetect = 1;
constexpr uint32_t kWinHTTPAutoConfigUrl = 2;
constexpr uint32_t kWinHTTPDetectDHCP = 1;
constexpr uint32_t kWinHTTPDetectDNS = 2;
constexpr uint32_t kWinHTTPFlagAsync = 0x10000000;
constexpr uint32_t kWinHTTPAccessNoProxy = 1;
constexpr uint32_t kWinHTTPAccessDefault = 0;
constexpr uint32_t kWinHTTPProxyComplete = 0x01000000;
constexpr uint32_t kWinHTTPRequestError = 0x00200000;

using WinHTTPStatusCallback = void(__attribute__((stdcall)) *)(WinHTTPHandle, uintptr_t, uint32_t,
                                                               void*, uint32_t);

// Fills the table once; nothing when it is loaded already or winhttp.dll is missing.
void LoadWinHTTPProxyFunctions();
// Test hook: every call below answers as if winhttp.dll were missing.
void PretendWinHTTPMissing(bool missing);
bool HasWinHTTP();
bool HasWinHTTPProxyResolver();

int WinHttpGetIEProxyConfigForCurrentUser(WinHTTPUserProxyConfig* config);
WinHTTPHandle WinHttpOpen(const char16_t* agent, uint32_t accessType, uint32_t flags);
int WinHttpCloseHandle(WinHTTPHandle handle);
int WinHttpGetProxyForUrl(WinHTTPHandle session, const char16_t* url,
                          WinHTTPAutoProxyOptions* options, WinHTTPProxyInfo* info);
// The resolver calls answer a Win32 error (0 on success); 127 when the function is missing.
uint32_t WinHttpCreateProxyResolver(WinHTTPHandle session, WinHTTPHandle* resolver);
uint32_t WinHttpGetProxyForUrlEx(WinHTTPHandle resolver, const char16_t* url,
                                 WinHTTPAutoProxyOptions* options, uintptr_t context);
uint32_t WinHttpGetProxyResult(WinHTTPHandle resolver, WinHTTPProxyResult* result);
void WinHttpFreeProxyResult(WinHTTPProxyResult* result);
int WinHttpSetStatusCallback(WinHTTPHandle handle, WinHTTPStatusCallback callback, uint32_t flags);
// Frees a text WinHTTP handed out (GlobalFree).
void FreeWinHTTPText(char16_t* text);

// HKCU "Software\Microsoft\Windows\CurrentVersion\Internet Settings": a DWORD value, or a text
// value into out (size bytes with its terminator).
bool ReadInternetSettingsNumber(const char* name, uint32_t* out);
bool ReadInternetSettingsText(const char* name, char* out, uint32_t size);

}  // namespace plat
