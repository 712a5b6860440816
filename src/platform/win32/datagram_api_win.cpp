#include "platform/datagram_api.h"

#include <atomic>
#include <cstring>

#include "platform/win32/win.h"

#include <mswsock.h>

namespace plat {
namespace {

constexpr uint32_t kControlBufferSize = 1024;
std::atomic<int> g_sendFromFailure{0};

int PeerToSockaddr(const DatagramPeer& peer, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  if (peer.family == AF_INET6) {
    sockaddr_in6 a;
    std::memcpy(&a, &peer.ipv6, sizeof a);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(peer.port);
    std::memcpy(out, &a, sizeof a);
    return sizeof a;
  }
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = peer.ipv4;
  a.sin_port = htons(peer.port);
  std::memcpy(out, &a, sizeof a);
  return sizeof a;
}

void SockaddrToPeer(const sockaddr_storage& address, DatagramPeer* out) {
  *out = DatagramPeer();
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 a;
    std::memcpy(&a, &address, sizeof a);
    out->family = AF_INET6;
    std::memcpy(static_cast<void*>(&out->ipv6), &a, sizeof out->ipv6);
    out->ipv6.port = 0;
    out->port = ntohs(a.sin6_port);
  } else if (address.ss_family == AF_INET) {
    sockaddr_in a;
    std::memcpy(&a, &address, sizeof a);
    out->family = AF_INET;
    out->ipv4 = a.sin_addr.s_addr;
    out->port = ntohs(a.sin_port);
  }
}

template <typename Fn>
Fn ExtensionFunction(SOCKET socket, GUID id) {
  Fn fn = nullptr;
  DWORD returned = 0;
  if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &fn, sizeof fn,
                 &returned, nullptr, nullptr) != 0)
    return nullptr;
  return fn;
}

// A datagram cut to the buffer is still the datagram (what fits of it).
int CutDatagram(int result, int length) {
  if (result == SOCKET_ERROR && ::WSAGetLastError() == WSAEMSGSIZE) return length;
  return result;
}

}  // namespace

SocketHandle OpenDatagramSocket(bool ipv6) {
  SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int SetSocketOptionByte(SocketHandle socket, int level, int name, uint8_t value) {
  const char byte = static_cast<char>(value);
  return ::setsockopt(socket, level, name, &byte, 1);
}

int SendDatagramTo(SocketHandle socket, const void* data, int length, const DatagramPeer& to) {
  sockaddr_storage address;
  const int size = PeerToSockaddr(to, &address);
  return ::sendto(socket, static_cast<const char*>(data), length, 0,
                  reinterpret_cast<sockaddr*>(&address), size);
}

int SendDatagramFrom(SocketHandle socket, const void* data, int length, const DatagramPeer& to,
                     uint32_t source) {
  if (const int forced = g_sendFromFailure) {
    ::WSASetLastError(forced);
    return SOCKET_ERROR;
  }
  auto sendMsg = ExtensionFunction<LPFN_WSASENDMSG>(socket, WSAID_WSASENDMSG);
  if (!sendMsg) return SOCKET_ERROR;
  sockaddr_storage address;
  const int size = PeerToSockaddr(to, &address);
  alignas(8) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
  WSACMSGHDR* header = reinterpret_cast<WSACMSGHDR*>(control);
  header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  IN_PKTINFO info = {};
  info.ipi_addr.s_addr = source;
  std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
  WSABUF buffer;
  buffer.buf = const_cast<char*>(static_cast<const char*>(data));
  buffer.len = static_cast<ULONG>(length);
  WSAMSG message = {};
  message.name = reinterpret_cast<sockaddr*>(&address);
  message.namelen = size;
  message.lpBuffers = &buffer;
  message.dwBufferCount = 1;
  message.Control.buf = control;
  message.Control.len = sizeof control;
  DWORD sent = 0;
  if (sendMsg(socket, &message, 0, &sent, nullptr, nullptr) != 0) return SOCKET_ERROR;
  return static_cast<int>(sent);
}

void FailSendFromForTest(int error) {
  g_sendFromFailure = error;
}

int SocketAddressOf(const DatagramPeer& peer, SockAddrIn6* out) {
  static_assert(sizeof(SockAddrIn6) == sizeof(sockaddr_in6));
  sockaddr_storage address;
  const int size = PeerToSockaddr(peer, &address);
  *out = SockAddrIn6();
  std::memcpy(static_cast<void*>(out), &address, static_cast<size_t>(size));
  return size;
}

int ReceiveDatagram(SocketHandle socket, void* buffer, int length) {
  return CutDatagram(::recv(socket, static_cast<char*>(buffer), length, 0), length);
}

int ReceiveDatagramFrom(SocketHandle socket, void* buffer, int length, DatagramPeer* from) {
  sockaddr_storage address = {};
  int size = sizeof address;
  const int result = CutDatagram(::recvfrom(socket, static_cast<char*>(buffer), length, 0,
                                            reinterpret_cast<sockaddr*>(&address), &size),
                                 length);
  if (result >= 0) SockaddrToPeer(address, from);
  return result;
}

int ReceiveDatagramWithDestination(SocketHandle socket, void* buffer, int length,
                                   DatagramPeer* from, DatagramPeer* destination) {
  *destination = DatagramPeer();
  auto recvMsg = ExtensionFunction<LPFN_WSARECVMSG>(socket, WSAID_WSARECVMSG);
  if (!recvMsg) return SOCKET_ERROR;
  sockaddr_storage address = {};
  alignas(8) char control[kControlBufferSize] = {};
  WSABUF data;
  data.buf = static_cast<char*>(buffer);
  data.len = static_cast<ULONG>(length);
  WSAMSG message = {};
  message.name = reinterpret_cast<sockaddr*>(&address);
  message.namelen = sizeof address;
  message.lpBuffers = &data;
  message.dwBufferCount = 1;
  message.Control.buf = control;
  message.Control.len = sizeof control;
  DWORD received = 0;
  int result = recvMsg(socket, &message, &received, nullptr, nullptr);
  result = result == 0 ? static_cast<int>(received) : CutDatagram(result, length);
  if (result < 0) return result;
  SockaddrToPeer(address, from);
  const WSACMSGHDR* header = message.Control.len >= sizeof(WSACMSGHDR)
                                 ? reinterpret_cast<const WSACMSGHDR*>(control)
                                 : nullptr;
  if (header && header->cmsg_len >= 12 && header->cmsg_type == IP_PKTINFO) {
    if (header->cmsg_level == IPPROTO_IPV6) {
      IN6_PKTINFO info;
      std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
      destination->family = AF_INET6;
      std::memcpy(destination->ipv6.address, &info.ipi6_addr, 16);
    } else {
      IN_PKTINFO info;
      std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
      destination->family = AF_INET;
      destination->ipv4 = info.ipi_addr.s_addr;
    }
  }
  return result;
}

}  // namespace plat
