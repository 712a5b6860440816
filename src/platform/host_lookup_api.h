// Winsock's host and service look-ups in the terms of the resolver object: blocking
// gethostbyname / gethostbyaddr, the asynchronous WSAAsyncGetHost* / WSAAsyncGetServ* requests
// whose answers arrive as window messages, and the readers of the answers (hostent and servent,
// in the caller's result buffer or in the thread's own).
#pragma once

#include <cstdint>

#include "platform/socket_api.h"

namespace plat {

constexpr uint32_t kHostResultBufferSize = 1024;  // MAXGETHOSTSTRUCT

// A host answer: the official name, the aliases and the IPv4 addresses (each 4 bytes, network
// order), the lists ended by a null entry.
struct HostEntry {
  const char* name = nullptr;
  const char* const* aliases = nullptr;
  const char* const* addresses = nullptr;
};

struct ServiceEntry {
  const char* name = nullptr;
  const char* const* aliases = nullptr;
  uint16_t port = 0;  // network order
};

// false: no answer (the Winsock error is set). kNotLoaded for a missing gethostbyaddr.
bool BlockingHostByName(const char* name, HostEntry* out);
int BlockingHostByAddr(const void* address, int length, int family, HostEntry* out);
void ReadHostEntry(const void* buffer, HostEntry* out);
void ReadServiceEntry(const void* buffer, ServiceEntry* out);

// Each gives the request handle, or 0 with the Winsock error set.
uintptr_t AsyncHostByName(void* window, uint32_t message, const char* name, void* buffer, int size);
uintptr_t AsyncHostByAddr(void* window, uint32_t message, uint32_t address, void* buffer, int size);
uintptr_t AsyncServiceByPort(void* window, uint32_t message, uint16_t portNetworkOrder,
                             const char* protocol, void* buffer, int size);
uintptr_t AsyncServiceByName(void* window, uint32_t message, const char* name, const char* protocol,
                             void* buffer, int size);
int CancelAsyncRequest(uintptr_t handle);
// Tests: each handle given to CancelAsyncRequest is also handed to the observer (null: none).
using CancelObserver = void (*)(uintptr_t handle);
void SetCancelObserverForTest(CancelObserver observer);

// getaddrinfo of text (family AF_INET6, SOCK_STREAM, the flags given): the first address and,
// when asked and given, the canonical name (truncated to canonicalSize). The getaddrinfo
// result, or kNotLoaded.
int LookUpIPv6(const char* text, int flags, SockAddrIn6* out, char* canonical,
               uint32_t canonicalSize);

}  // namespace plat
