// Winsock datagram sockets in the terms the UDP socket uses: open, send to an address or from a
// chosen source address (WSASendMsg with IP_PKTINFO), receive with the sender's address and,
// when asked, the local destination address (WSARecvMsg with IP_PKTINFO / IPV6_PKTINFO).
#pragma once

#include <cstdint>

#include "platform/socket_api.h"

namespace plat {

constexpr int kSockDgram = 2;
constexpr int kIpprotoIP = 0;
constexpr int kIpTos = 3;
constexpr int kIpTtl = 4;
constexpr int kIPv6UnicastHops = 4;
constexpr int kIpDontFragment = 14;
constexpr int kIpPktInfo = 19;
constexpr int kSoDontRoute = 0x0010;
constexpr int kSoBroadcast = 0x0020;
constexpr int kWsaEMsgSize = 10040;

// An IPv4 or IPv6 address with a port (host order).
struct DatagramPeer {
  int family = 0;  // kAfInet, kAfInet6, 0 = none
  uint32_t ipv4 = 0;  // network order in memory
  SockAddrIn6 ipv6;
  uint16_t port = 0;
};

SocketHandle OpenDatagramSocket(bool ipv6);
// setsockopt with a one-byte value (IP_DONTFRAGMENT). 0 or -1 with the error set.
int SetSocketOptionByte(SocketHandle socket, int level, int name, uint8_t value);

// Each send gives the count, or -1 with the error set.
int SendDatagramTo(SocketHandle socket, const void* data, int length, const DatagramPeer& to);
// WSASendMsg with one IP_PKTINFO control message naming source (IPv4); without the extension
// function -1 with the error set.
int SendDatagramFrom(SocketHandle socket, const void* data, int length, const DatagramPeer& to,
                     uint32_t source);
// Test hook: SendDatagramFrom fails with this Winsock error without sending (0: sends again).
void FailSendFromForTest(int error);

// The socket address of peer (sockaddr_in or sockaddr_in6) into out (28 bytes); its size.
int SocketAddressOf(const DatagramPeer& peer, SockAddrIn6* out);

// Each receive gives the count, or -1 with the error set. A datagram longer than the buffer is
// cut to it: the count is the buffer's length (the system reports WSAEMSGSIZE for it).
int ReceiveDatagram(SocketHandle socket, void* buffer, int length);
int ReceiveDatagramFrom(SocketHandle socket, void* buffer, int length, DatagramPeer* from);
// WSARecvMsg with a 1024-byte control buffer; destination gets the local address of the first
// control message when it is IP_PKTINFO or IPV6_PKTINFO (family 0 otherwise).
int ReceiveDatagramWithDestination(SocketHandle socket, void* buffer, int length,
                                   DatagramPeer* from, DatagramPeer* destination);

}  // namespace plat
