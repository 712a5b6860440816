#include "platform/socket_api.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system_tables.h"
#include "platform/win32/win.h"

namespace plat {
namespace {

sockaddr_in MakeIPv4(uint32_t address, uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

sockaddr_in6 MakeIPv6(const SockAddrIn6& address, uint16_t port) {
  sockaddr_in6 a;
  std::memcpy(&a, &address, sizeof a);
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  return a;
}

}  // namespace

int SocketLastError() {
  return ::WSAGetLastError();
}
void SetSocketLastError(int code) {
  ::WSASetLastError(code);
}

SocketHandle OpenStreamSocket(bool ipv6) {
  SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int CloseSocketHandle(SocketHandle socket) {
  return ::closesocket(socket);
}

int BindIPv4(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in a = MakeIPv4(address, port);
  return ::bind(socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int BindIPv6(SocketHandle socket, const SockAddrIn6& address, uint16_t port) {
  sockaddr_in6 a = MakeIPv6(address, port);
  return ::bind(socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int ConnectIPv4(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in a = MakeIPv4(address, port);
  return ::connect(socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int ConnectIPv6(SocketHandle socket, const SockAddrIn6& address, uint16_t port) {
  sockaddr_in6 a = MakeIPv6(address, port);
  return ::connect(socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int ListenOn(SocketHandle socket, int backlog) {
  return ::listen(socket, backlog);
}

SocketHandle AcceptOn(SocketHandle socket) {
  SOCKET s = ::accept(socket, nullptr, nullptr);
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int SetSocketOption(SocketHandle socket, int level, int name, int value) {
  return ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

int GetSocketOption(SocketHandle socket, int level, int name, int* value) {
  int size = sizeof *value;
  return ::getsockopt(socket, level, name, reinterpret_cast<char*>(value), &size);
}

int SetLingerOption(SocketHandle socket, int onOff, int seconds) {
  linger l;
  l.l_onoff = static_cast<u_short>(onOff);
  l.l_linger = static_cast<u_short>(seconds);
  return ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

int SetKeepAliveValues(SocketHandle socket, uint32_t onOff, uint32_t timeMillis,
                       uint32_t intervalMillis) {
  uint32_t record[3] = {onOff, timeMillis, intervalMillis};
  DWORD returned = 0;
  return ::WSAIoctl(socket, 0x98000004u, record, sizeof record, nullptr, 0, &returned, nullptr,
                    nullptr);
}

int SetNonBlocking(SocketHandle socket, bool on) {
  u_long value = on ? 1 : 0;
  return ::ioctlsocket(socket, FIONBIO, &value);
}

int ShutdownSend(SocketHandle socket) {
  return ::shutdown(socket, SD_SEND);
}

int AsyncSelectSocket(SocketHandle socket, void* window, uint32_t message, int32_t events) {
  return ::WSAAsyncSelect(socket, static_cast<HWND>(window), message, events);
}

int SendSocket(SocketHandle socket, const void* data, int length, int flags) {
  return ::send(socket, static_cast<const char*>(data), length, flags);
}

int RecvSocket(SocketHandle socket, void* buffer, int length, int flags) {
  return ::recv(socket, static_cast<char*>(buffer), length, flags);
}

int SelectOne(SocketHandle socket, bool watchWrite, uint32_t waitMillis, SelectReady* ready) {
  fd_set readSet, writeSet, exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  FD_SET(socket, &readSet);
  FD_SET(socket, &exceptSet);
  if (watchWrite) FD_SET(socket, &writeSet);
  timeval wait;
  wait.tv_sec = static_cast<long>(waitMillis / 1000);
  wait.tv_usec = static_cast<long>(waitMillis % 1000 * 1000);
  int result = ::select(0, &readSet, watchWrite ? &writeSet : nullptr, &exceptSet, &wait);
  if (result > 0) {
    ready->readable = FD_ISSET(socket, &readSet) != 0;
    ready->writable = watchWrite && FD_ISSET(socket, &writeSet) != 0;
    ready->exception = FD_ISSET(socket, &exceptSet) != 0;
  }
  return result;
}

namespace {

// A Winsock set sized to its sockets: the count in the first slot (its upper half is the
// padding before the array where a socket is wider than the count), the sockets after it.
class SocketSet {
 public:
  explicit SocketSet(uint32_t capacity) : slots_(capacity + 1, 0) {}
  void Add(SocketHandle socket) {
    slots_[1 + slots_[0]] = static_cast<SOCKET>(socket);
    ++slots_[0];
  }
  fd_set* Get() { return reinterpret_cast<fd_set*>(slots_.data()); }
  bool Has(SocketHandle socket) { return ::__WSAFDIsSet(static_cast<SOCKET>(socket), Get()) != 0; }

 private:
  std::vector<SOCKET> slots_;
};

}  // namespace

int SelectMany(const SocketHandle* sockets, const bool* watchWrite, uint32_t count,
               uint32_t waitMillis, bool* readable, bool* writable) {
  SocketSet readSet(count), writeSet(count);
  bool anyWrite = false;
  for (uint32_t i = 0; i < count; ++i) {
    readSet.Add(sockets[i]);
    if (watchWrite[i]) {
      writeSet.Add(sockets[i]);
      anyWrite = true;
    }
  }
  timeval wait;
  wait.tv_sec = static_cast<long>(waitMillis / 1000);
  wait.tv_usec = static_cast<long>(waitMillis % 1000 * 1000);
  const int result =
      ::select(0, readSet.Get(), anyWrite ? writeSet.Get() : nullptr, nullptr, &wait);
  for (uint32_t i = 0; i < count; ++i) {
    readable[i] = result > 0 && readSet.Has(sockets[i]);
    writable[i] = result > 0 && anyWrite && watchWrite[i] && writeSet.Has(sockets[i]);
  }
  return result;
}

int GetLocalIPv4(SocketHandle socket, uint32_t* address, uint16_t* port) {
  sockaddr_in a = {};
  int size = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return 0;
}

int GetLocalIPv6(SocketHandle socket, SockAddrIn6* address, uint16_t* port) {
  sockaddr_in6 a = {};
  int size = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
  if (address) std::memcpy(static_cast<void*>(address), &a, sizeof *address);
  if (port) *port = ntohs(a.sin6_port);
  return 0;
}

bool HasPeer(SocketHandle socket) {
  sockaddr_in6 a = {};
  int size = sizeof a;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&a), &size) == 0;
}

int GetPeerAddressText(SocketHandle socket, char* out, uint32_t size, uint16_t* port) {
  if (size > 0) out[0] = 0;
  if (port) *port = 0;
  sockaddr_storage a = {};
  int length = sizeof a;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return ::WSAGetLastError();
  if (a.ss_family == AF_INET6) {
    const sockaddr_in6& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    SockAddrIn6 address;
    std::memcpy(static_cast<void*>(&address), &v6, sizeof address);
    const int result = FormatNumericHost(address, out, size);
    if (result != 0) {
      if (size > 0) out[0] = 0;
      return result;
    }
    if (port) *port = ntohs(v6.sin6_port);
    return 0;
  }
  const sockaddr_in& v4 = reinterpret_cast<const sockaddr_in&>(a);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v4.sin_addr);
  std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  if (port) *port = ntohs(v4.sin_port);
  return 0;
}

int GetSocketFamily(SocketHandle socket) {
  sockaddr_storage a = {};
  int length = sizeof a;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return a.ss_family;
}

uint32_t InetAddr(const char* text) {
  return ::inet_addr(text ? text : "");
}

int HostByName(const char* text, uint32_t* address) {
  hostent* host = ::gethostbyname(text);
  if (!host || !host->h_addr_list || !host->h_addr_list[0]) return ::WSAGetLastError();
  std::memcpy(address, host->h_addr_list[0], 4);
  return 0;
}

int GetHostName(char* buffer, int size) {
  return ::gethostname(buffer, size);
}

namespace {
std::atomic<ResolveHook> g_resolveHook{nullptr};
}  // namespace

void SetResolveHook(ResolveHook hook) {
  g_resolveHook = hook;
}

int ResolveFirst(const char* text, int family, int flags, int socketType, void* out) {
  if (ResolveHook hook = g_resolveHook) {
    const int answer = hook(text, family, out);
    if (answer != kPassOn) return answer;
  }
  const NameResolutionFunctions& f = NameResolution();
  if (!f.getAddrInfo || !f.freeAddrInfo) return kNotLoaded;
  addrinfo hints = {};
  hints.ai_flags = flags;
  hints.ai_family = family;
  hints.ai_socktype = socketType;
  addrinfo* list = nullptr;
  int result = f.getAddrInfo(text, nullptr, &hints, &list);
  if (result != 0) return result;
  if (list && list->ai_addr) {
    if (family == AF_INET6)
      std::memcpy(out, list->ai_addr, sizeof(SockAddrIn6));
    else
      std::memcpy(out, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, 4);
  }
  f.freeAddrInfo(list);
  return 0;
}

int FormatNumericHost(const SockAddrIn6& address, char* out, uint32_t size) {
  const NameResolutionFunctions& f = NameResolution();
  if (!f.getNameInfo) return kNotLoaded;
  return f.getNameInfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, out, size,
                       nullptr, 0, NI_NUMERICHOST);
}

int ProbeWinsockReferences() {
  int held = 0;
  for (;;) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) break;
    ::closesocket(s);
    if (::WSACleanup() != 0) break;
    ++held;
  }
  for (int i = 0; i < held; ++i) {
    WSADATA data;
    ::WSAStartup(0x0202, &data);
  }
  return held;
}

}  // namespace plat
