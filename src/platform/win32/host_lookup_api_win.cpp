#include <cstdio>
#include <cstring>

#include "platform/host_lookup_api.h"
#include "platform/system_tables.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

void FromHostent(const hostent* h, HostEntry* out) {
  out->name = h->h_name;
  out->aliases = h->h_aliases;
  out->addresses = h->h_addr_list;
}

}  // namespace

bool BlockingHostByName(const char* name, HostEntry* out) {
  const hostent* h = ::gethostbyname(name);
  if (!h) return false;
  FromHostent(h, out);
  return true;
}

int BlockingHostByAddr(const void* address, int length, int family, HostEntry* out) {
  const NameResolutionFunctions& f = NameResolution();
  if (!f.getHostByAddr) return kNotLoaded;
  const hostent* h = f.getHostByAddr(static_cast<const char*>(address), length, family);
  if (!h) return ::WSAGetLastError();
  FromHostent(h, out);
  return 0;
}

void ReadHostEntry(const void* buffer, HostEntry* out) {
  FromHostent(static_cast<const hostent*>(buffer), out);
}

void ReadServiceEntry(const void* buffer, ServiceEntry* out) {
  const servent* s = static_cast<const servent*>(buffer);
  out->name = s->s_name;
  out->aliases = s->s_aliases;
  out->port = static_cast<uint16_t>(s->s_port);
}

uintptr_t AsyncHostByName(void* window, uint32_t message, const char* name, void* buffer,
                          int size) {
  return reinterpret_cast<uintptr_t>(::WSAAsyncGetHostByName(
      static_cast<HWND>(window), message, name, static_cast<char*>(buffer), size));
}

uintptr_t AsyncHostByAddr(void* window, uint32_t message, uint32_t address, void* buffer,
                          int size) {
  return reinterpret_cast<uintptr_t>(::WSAAsyncGetHostByAddr(
      static_cast<HWND>(window), message, reinterpret_cast<const char*>(&address), 4, AF_INET,
      static_cast<char*>(buffer), size));
}

uintptr_t AsyncServiceByPort(void* window, uint32_t message, uint16_t portNetworkOrder,
                             const char* protocol, void* buffer, int size) {
  return reinterpret_cast<uintptr_t>(::WSAAsyncGetServByPort(static_cast<HWND>(window), message,
                                                             portNetworkOrder, protocol,
                                                             static_cast<char*>(buffer), size));
}

uintptr_t AsyncServiceByName(void* window, uint32_t message, const char* name, const char* protocol,
                             void* buffer, int size) {
  return reinterpret_cast<uintptr_t>(::WSAAsyncGetServByName(
      static_cast<HWND>(window), message, name, protocol, static_cast<char*>(buffer), size));
}

namespace {
CancelObserver g_cancelObserver = nullptr;
}  // namespace

void SetCancelObserverForTest(CancelObserver observer) {
  g_cancelObserver = observer;
}

int CancelAsyncRequest(uintptr_t handle) {
  if (g_cancelObserver) g_cancelObserver(handle);
  return ::WSACancelAsyncRequest(reinterpret_cast<HANDLE>(handle));
}

int LookUpIPv6(const char* text, int flags, SockAddrIn6* out, char* canonical,
               uint32_t canonicalSize) {
  const NameResolutionFunctions& f = NameResolution();
  if (!f.getAddrInfo || !f.freeAddrInfo) return kNotLoaded;
  addrinfo hints = {};
  hints.ai_flags = flags;
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int result = f.getAddrInfo(text, nullptr, &hints, &list);
  if (result != 0) return result;
  if (canonical && canonicalSize) canonical[0] = 0;
  if (list && list->ai_addr) {
    std::memcpy(static_cast<void*>(out), list->ai_addr, sizeof(SockAddrIn6));
    if (canonical && canonicalSize && list->ai_canonname)
      std::snprintf(canonical, canonicalSize, "%s", list->ai_canonname);
  }
  f.freeAddrInfo(list);
  return 0;
}

}  // namespace plat
