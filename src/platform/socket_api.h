// Winsock in the terms the socket classes use: stream sockets, options, notifications through
// WSAAsyncSelect or select, and the name-resolution functions of the start-up's table. Socket
// handles are plain integers; the 28-byte IPv6 socket address has the layout of sockaddr_in6.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using SocketHandle = uintptr_t;
constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);

struct SockAddrIn6 {
  uint16_t family = 23;  // AF_INET6
  uint16_t port = 0;     // network order
  uint32_t flowInfo = 0;
  uint8_t address[16] = {};
  uint32_t scopeId = 0;
};
static_assert(sizeof(SockAddrIn6) == 28, "the system's IPv6 socket address is 28 bytes");

// The address is :: (nothing resolved into it).
inline bool IsUnspecified(const SockAddrIn6& a) {
  for (uint8_t byte : a.address)
    if (byte != 0) return false;
  return true;
}

constexpr int kAfInet = 2;
constexpr int kAfInet6 = 23;
constexpr int kSockStream = 1;
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// Notification words (low word of the notification's lParam).
constexpr int32_t kFdRead = 1;
constexpr int32_t kFdWrite = 2;
constexpr int32_t kFdOob = 4;
constexpr int32_t kFdAccept = 8;
constexpr int32_t kFdConnect = 16;
constexpr int32_t kFdClose = 32;

// Option levels and names with the system's values.
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoReuseAddr = 0x0004;
constexpr int kSoKeepAlive = 0x0008;
constexpr int kSoOobInline = 0x0100;
constexpr int kSoSndBuf = 0x1001;
constexpr int kSoRcvBuf = 0x1002;
constexpr int kSoError = 0x1007;
constexpr int kIpprotoTcp = 6;
constexpr int kTcpNoDelay = 1;
constexpr int kMsgPeek = 2;
constexpr int kSoExclusiveAddrUse = ~kSoReuseAddr;
constexpr int kIpprotoIPv6 = 41;
constexpr int kIPv6V6Only = 27;

// Winsock error codes the socket classes test for.
constexpr int kWsaEIntr = 10004;
constexpr int kWsaEWouldBlock = 10035;
constexpr int kWsaENotSock = 10038;
constexpr int kWsaEConnAborted = 10053;
constexpr int kWsaEConnReset = 10054;
constexpr int kWsaENotConn = 10057;
constexpr int kWsaNotInitialised = 10093;

int SocketLastError();
void SetSocketLastError(int code);

SocketHandle OpenStreamSocket(bool ipv6);
int CloseSocketHandle(SocketHandle socket);  // 0, or -1 with the error set

// Each gives 0, or -1 (SOCKET_ERROR) with the error set.
int BindIPv4(SocketHandle socket, uint32_t address, uint16_t port);
int BindIPv6(SocketHandle socket, const SockAddrIn6& address, uint16_t port);
int ConnectIPv4(SocketHandle socket, uint32_t address, uint16_t port);
int ConnectIPv6(SocketHandle socket, const SockAddrIn6& address, uint16_t port);
int ListenOn(SocketHandle socket, int backlog);
SocketHandle AcceptOn(SocketHandle socket);
int SetSocketOption(SocketHandle socket, int level, int name, int value);
int GetSocketOption(SocketHandle socket, int level, int name, int* value);
int SetLingerOption(SocketHandle socket, int onOff, int seconds);
// SIO_KEEPALIVE_VALS with its 12-byte record.
int SetKeepAliveValues(SocketHandle socket, uint32_t onOff, uint32_t timeMillis,
                       uint32_t intervalMillis);
int SetNonBlocking(SocketHandle socket, bool on);
// shutdown with SD_SEND: the peer sees the end of the stream; 0 or -1 with the error set.
int ShutdownSend(SocketHandle socket);
int AsyncSelectSocket(SocketHandle socket, void* window, uint32_t message, int32_t events);

// send and recv: the count, or -1 with the error set.
int SendSocket(SocketHandle socket, const void* data, int length, int flags);
int RecvSocket(SocketHandle socket, void* buffer, int length, int flags);

// select on one socket: read and exception always, write when asked. The select result.
struct SelectReady {
  bool readable = false;
  bool writable = false;
  bool exception = false;
};
int SelectOne(SocketHandle socket, bool watchWrite, uint32_t waitMillis, SelectReady* ready);
// select over count sockets (any number, past the 64 of the default set): readable[i] for every
// socket, writable[i] for those whose watchWrite[i] is set. The select result.
int SelectMany(const SocketHandle* sockets, const bool* watchWrite, uint32_t count,
               uint32_t waitMillis, bool* readable, bool* writable);

// getsockname / getpeername.
int GetLocalIPv4(SocketHandle socket, uint32_t* address, uint16_t* port);
int GetLocalIPv6(SocketHandle socket, SockAddrIn6* address, uint16_t* port);
bool HasPeer(SocketHandle socket);
// The peer of a connected socket: the numeric IPv6 text or the dotted IPv4 address into out
// (size bytes) and the port; 0, or the Winsock error (out then empty, port 0).
int GetPeerAddressText(SocketHandle socket, char* out, uint32_t size, uint16_t* port);
// The address family of a socket's own address (kAfInet, kAfInet6), 0 when unknown.
int GetSocketFamily(SocketHandle socket);

uint32_t InetAddr(const char* text);
// First IPv4 address of gethostbyname; 0, or the Winsock error.
int HostByName(const char* text, uint32_t* address);
int GetHostName(char* buffer, int size);

// getaddrinfo through the start-up's table: the first result's address into out (4 bytes for
// AF_INET, a SockAddrIn6 for AF_INET6). The getaddrinfo result; kNotLoaded without the table.
constexpr int kNotLoaded = -2;
int ResolveFirst(const char* text, int family, int flags, int socketType, void* out);

// Test hook: a stand-in for the look-ups of ResolveFirst. It answers as ResolveFirst does, or
// kPassOn to leave the name to getaddrinfo. Null removes it.
constexpr int kPassOn = -3;
using ResolveHook = int (*)(const char* text, int family, void* out);
void SetResolveHook(ResolveHook hook);
// getnameinfo with NI_NUMERICHOST into out (size bytes); 0, kNotLoaded or the error.
int FormatNumericHost(const SockAddrIn6& address, char* out, uint32_t size);

// Test probe: how many WSAStartup references the process holds (each is released and taken
// again). Only for a test that owns every socket of the process.
int ProbeWinsockReferences();

}  // namespace plat
