// Function tables of the system libraries that the start-up loads at run time. A library or a
// function that is missing leaves its entry null; the users test the entry before calling.
// The declarations are ours, with the calling convention and argument sizes of the system's.
#pragma once

#include <cstdint>

struct addrinfo;
struct sockaddr;
struct hostent;

namespace plat {

#if defined(_WIN32)
#define TAVREL_SYSAPI __attribute__((stdcall))
#else
#define TAVREL_SYSAPI
#endif

using SysHandle = void*;

struct WinINetFunctions {
  int(TAVREL_SYSAPI* InternetCloseHandle)(SysHandle) = nullptr;
  int(TAVREL_SYSAPI* InternetReadFile)(SysHandle, void*, uint32_t, uint32_t*) = nullptr;
  int(TAVREL_SYSAPI* HttpQueryInfoA)(SysHandle, uint32_t, void*, uint32_t*, uint32_t*) = nullptr;
  int(TAVREL_SYSAPI* HttpSendRequestA)(SysHandle, const char*, uint32_t, void*, uint32_t) = nullptr;
  int(TAVREL_SYSAPI* HttpAddRequestHeadersA)(SysHandle, const char*, uint32_t, uint32_t) = nullptr;
  SysHandle(TAVREL_SYSAPI* HttpOpenRequestA)(SysHandle, const char*, const char*, const char*,
                                             const char*, const char**, uint32_t, uintptr_t) = nullptr;
  SysHandle(TAVREL_SYSAPI* InternetConnectA)(SysHandle, const char*, uint16_t, const char*,
                                             const char*, uint32_t, uint32_t, uintptr_t) = nullptr;
  void*(TAVREL_SYSAPI* InternetSetStatusCallback)(SysHandle, void*) = nullptr;
  SysHandle(TAVREL_SYSAPI* InternetOpenA)(const char*, uint32_t, const char*, const char*,
                                          uint32_t) = nullptr;
  int(TAVREL_SYSAPI* InternetSetOptionA)(SysHandle, uint32_t, void*, uint32_t) = nullptr;
  int(TAVREL_SYSAPI* InternetQueryOptionA)(SysHandle, uint32_t, void*, uint32_t*) = nullptr;
};

struct NameResolutionFunctions {
  int(TAVREL_SYSAPI* getAddrInfo)(const char*, const char*, const addrinfo*, addrinfo**) = nullptr;
  void(TAVREL_SYSAPI* freeAddrInfo)(addrinfo*) = nullptr;
  int(TAVREL_SYSAPI* getNameInfo)(const sockaddr*, int, char*, uint32_t, char*, uint32_t,
                                  int) = nullptr;
  hostent*(TAVREL_SYSAPI* getHostByAddr)(const char*, int, int) = nullptr;
};

struct NetApiFunctions {
  uint32_t(TAVREL_SYSAPI* DsGetDcNameA)(const char*, const char*, void*, const char*, uint32_t,
                                        void**) = nullptr;
  uint32_t(TAVREL_SYSAPI* NetApiBufferFree)(void*) = nullptr;
};

// The SSPI dispatch table returned by InitSecurityInterfaceA: a version word and 29 entry points.
struct SecurityFunctionTable {
  uintptr_t slots[30] = {};
};

const WinINetFunctions& WinINet();
const NameResolutionFunctions& NameResolution();
const NetApiFunctions& NetApi();
// Null while secur32 or its table is missing.
const SecurityFunctionTable* SSPIFunctions();

// The Winsock start-up result and the version it reported ("%d.%d" of low and high byte).
int WinsockStartupResult();
uint16_t WinsockVersion();

// The text of a socket operation that finds its system function missing.
extern const char kInitializationFailedText[];

}  // namespace plat
