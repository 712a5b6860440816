// The UDP socket: activation, sending, reading and the notifications of its window.
#include "net/udp_socket.h"

#include <cstdio>
#include <cstring>

#include "net/packet_capture.h"
#include "net/portable/udp_frame.h"
#include "platform/platform_version.h"
#include "platform/startup.h"
#include "platform/system_tables.h"

namespace tavrel {

namespace {

constexpr int kResultAlreadyActive = 104;
constexpr int kResultLocalPortActive = 106;
constexpr int kResultLocalHostActive = 107;
constexpr int kResultNotActive = 109;
constexpr int kResultMaxPacketSizeActive = 112;
constexpr int kResultRemoteHostActive = 114;
constexpr int kResultRemotePortActive = 115;
constexpr int kResultRemotePortZero = 116;
constexpr int kResultUseConnectionActive = 117;
constexpr int kResultPacketCapture = 118;
// WSAEAFNOSUPPORT: the raw frame path has no IPv6 frames.
constexpr int kResultRawNeedsIPv4 = 10047;
constexpr int kResultBufferAllocation = 200;

constexpr char kTextUnreachable[] = "Destination unreachable (service unavailable?).";
constexpr char kTextRecvError[] = "Winsock error in recv()";

}  // namespace

UDPSocket::UDPSocket() {
  Reset();
}

UDPSocket::~UDPSocket() {
  if (Socket != plat::kInvalidSocket) CloseSocket();
  Datagram.Free();
  UnloadPacketCapture();
}

int UDPSocket::Reset() {
  SocketBase::Reset();
  const bool modern = plat::GetOSMajorVersion() >= 6;
  InBufferSize = OutBufferSize = modern ? 0 : 0x10000;
  Socket = plat::kInvalidSocket;
  RemoteIPv4 = 0;
  RemoteIPv6 = plat::SockAddrIn6();
  RemoteIPv6Text[0] = 0;
  RemotePort = LocalPort = 0;
  QOSFlags = TimeToLive = 0;
  UseConnection = ShareLocalPort = DontFragment = CaptureIPPacketInfo = 0;
  PumpDataInDoEvents = 0;
  InDataIn = CloseRequested = 0;
  AcceptData = 1;
  UDPLogLevel = 1;
  DestinationAddress.Clear();
  Datagram.Free();
  return Datagram.Reserve(kUDPDefaultPacketSize) ? 0 : kResultBufferAllocation;
}

int UDPSocket::SetLogLevel(int32_t level) {
  UDPLogLevel = level;
  return 0;
}

void UDPSocket::RemotePeer(plat::DatagramPeer* out) const {
  *out = plat::DatagramPeer();
  out->port = static_cast<uint16_t>(RemotePort);
  if (IPv6) {
    out->family = plat::kAfInet6;
    out->ipv6 = RemoteIPv6;
  } else {
    out->family = plat::kAfInet;
    out->ipv4 = RemoteIPv4;
  }
}

// ---- properties

int UDPSocket::SetRemoteHost(const char* text) {
  SetLastErrorAndCode(0, "");
  if (UseConnection && IsActive()) {
    SetLastErrorText(
        "Cannot change RemoteHost when UseConnection is set and the control is Active.");
    return kResultRemoteHostActive;
  }
  RemoteIPv4 = 0;
  RemoteIPv6 = plat::SockAddrIn6();
  RemoteIPv6Text[0] = 0;
  if (!text || !*text) return 0;
  if (std::strcmp(text, "255.255.255.255") == 0) {
    RemoteIPv4 = plat::kInaddrNone;
    return 0;
  }
  if (IPMode == 2) {
    plat::SockAddrIn6 probe;
    IPv6 = ResolveIPv6(text, &probe, 0, plat::kSockDgram) == 0 ? 1 : 0;
  }
  if (IPv6) return ResolveIPv6(text, &RemoteIPv6, 0, plat::kSockDgram);
  const uint32_t literal = plat::InetAddr(text);
  if (literal != plat::kInaddrNone) {
    RemoteIPv4 = literal;
    return 0;
  }
  const int result = UseGetAddrInfo ? ResolveIPv4(text, &RemoteIPv4, 0, plat::kSockDgram)
                                    : plat::HostByName(text, &RemoteIPv4);
  return result == plat::kWsaNotInitialised ? 0 : result;
}

const char* UDPSocket::GetRemoteHost() {
  if (IPv6) return FormatIPv6Address(RemoteIPv6, RemoteIPv6Text);
  if (RemoteIPv4 == 0) return "";
  std::snprintf(RemoteHostText, sizeof RemoteHostText, "%s", FormatIPv4(RemoteIPv4));
  return RemoteHostText;
}

int UDPSocket::SetRemotePort(uint32_t port) {
  SetLastErrorAndCode(0, "");
  if (UseConnection && IsActive()) {
    SetLastErrorText(
        "Cannot change RemotePort when UseConnection is set and the control is Active.");
    return kResultRemotePortActive;
  }
  RemotePort = port;
  return 0;
}

int UDPSocket::SetLocalPort(uint32_t port) {
  SetLastErrorAndCode(0, "");
  if (IsActive()) {
    SetLastErrorText("You cannot change the LocalPort while the control is Active.");
    return kResultLocalPortActive;
  }
  LocalPort = port;
  return 0;
}

uint32_t UDPSocket::GetLocalPort() {
  if (!IsActive()) return LocalPort;
  uint16_t port = 0;
  int result;
  if (IPv6) {
    plat::SockAddrIn6 address;
    result = plat::GetLocalIPv6(Socket, &address, &port);
  } else {
    uint32_t address = 0;
    result = plat::GetLocalIPv4(Socket, &address, &port);
  }
  return result == 0 ? port : static_cast<uint32_t>(plat::SocketLastError());
}

int UDPSocket::SetLocalHost(const char* text) {
  SetLastErrorAndCode(0, "");
  if (IsActive()) {
    SetLastErrorText("Cannot change LocalHost while the control is Active.");
    return kResultLocalHostActive;
  }
  return SocketBase::SetLocalHost(text);
}

const char* UDPSocket::GetLocalAddress() {
  if (!IsActive()) return SocketBase::GetLocalAddress();
  uint16_t port = 0;
  if (IPv6) {
    plat::SockAddrIn6 address;
    if (plat::GetLocalIPv6(Socket, &address, &port) == 0) {
      address.port = 0;
      return FormatIPv6Address(address, LocalAddressOut);
    }
  } else {
    uint32_t address = 0;
    if (plat::GetLocalIPv4(Socket, &address, &port) == 0) {
      std::snprintf(LocalAddressOut, sizeof LocalAddressOut, "%s", FormatIPv4(address));
      return LocalAddressOut;
    }
  }
  return SocketBase::GetLocalAddress();
}

int UDPSocket::SetUseConnection(bool on) {
  SetLastErrorAndCode(0, "");
  if (IsActive()) {
    SetLastErrorText("Cannot change UseConnection option while the control is Active.");
    return kResultUseConnectionActive;
  }
  UseConnection = on ? 1 : 0;
  return 0;
}

int UDPSocket::SetMaxPacketSize(uint32_t n) {
  SetLastErrorAndCode(0, "");
  if (IsActive()) {
    SetLastErrorText("Cannot change the MaxPacketSize while control is Active.");
    return kResultMaxPacketSizeActive;
  }
  if (n > kUDPMaxPacketSize) n = kUDPMaxPacketSize;
  if (!Datagram.Reserve(n)) return kResultBufferAllocation;
  return 0;
}

int UDPSocket::SetTOS(uint32_t value) {
  SetLastErrorAndCode(0, "");
  if (value == 0 && QOSFlags == 0) return 0;
  if (IsActive() &&
      plat::SetSocketOption(Socket, plat::kIpprotoIP, plat::kIpTos, static_cast<int>(value)) != 0)
    return plat::SocketLastError();
  QOSFlags = value;
  return 0;
}

uint32_t UDPSocket::GetTOS() {
  if (IsActive()) {
    int value = 0;
    if (plat::GetSocketOption(Socket, plat::kIpprotoIP, plat::kIpTos, &value) == 0)
      QOSFlags = static_cast<uint32_t>(value);
  }
  return QOSFlags;
}

int UDPSocket::SetTimeToLive(uint32_t value) {
  SetLastErrorAndCode(0, "");
  TimeToLive = value;
  if (value == 0 || !IsActive()) return 0;
  const int level = IPv6 ? plat::kIpprotoIPv6 : plat::kIpprotoIP;
  const int name = IPv6 ? plat::kIPv6UnicastHops : plat::kIpTtl;
  if (plat::SetSocketOption(Socket, level, name, static_cast<int>(value)) == 0) return 0;
  const int error = plat::SocketLastError();
  int current = 0;
  if (plat::GetSocketOption(Socket, level, name, &current) == 0)
    TimeToLive = static_cast<uint32_t>(current);
  return error;
}

// ---- activation

int UDPSocket::SetActive(bool on) {
  return on ? Activate() : Deactivate();
}

int UDPSocket::Activate() {
  if (IsActive()) {
    SetLastErrorText("UDPPort is already Active.");
    return kResultAlreadyActive;
  }
  CloseRequested = 0;
  Datagram.Reserve(Datagram.Capacity());
  if (UseConnection && RemotePort == 0) {
    SetLastErrorText(
        "RemotePort can't be zero when UseConnection is set. Please specify a valid service "
        "port number.");
    return kResultRemotePortZero;
  }
  if (!plat::IsStarted()) {
    SetLastErrorText(plat::kInitializationFailedText);
    return kResultNotStarted;
  }
  EnsureWindow();
  Socket = plat::OpenDatagramSocket(IPv6 != 0);
  if (Socket != plat::kInvalidSocket && IPv6 && IPMode == 2)
    plat::SetSocketOption(Socket, plat::kIpprotoIPv6, plat::kIPv6V6Only, 0);
  if (Socket != plat::kInvalidSocket && DontFragment)
    plat::SetSocketOptionByte(Socket, plat::kIpprotoIP, plat::kIpDontFragment, 1);
  if (Socket == plat::kInvalidSocket) {
    const int error = plat::SocketLastError();
    DescribeSocketError(error);
    return error;
  }
  if (ShareLocalPort) plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoReuseAddr, 1);
  if (CaptureIPPacketInfo) {
    const int ret = plat::SetSocketOption(Socket, IPv6 ? plat::kIpprotoIPv6 : plat::kIpprotoIP,
                                          plat::kIpPktInfo, 1);
    if (DebugLogOn) {
      char line[64];
      std::snprintf(line, sizeof line, "%s=%d", "ret_setsockopt_CaptureIPPacketInfo", ret);
      WriteDebugLogLine(line);
    }
  }
  const int bound = IPv6 ? plat::BindIPv6(Socket, LocalIPv6, static_cast<uint16_t>(LocalPort))
                         : plat::BindIPv4(Socket, LocalIPv4, static_cast<uint16_t>(LocalPort));
  if (bound == 0) {
    SetInBufferSize(InBufferSize);
    SetOutBufferSize(OutBufferSize);
    if (QOSFlags)
      plat::SetSocketOption(Socket, plat::kIpprotoIP, plat::kIpTos, static_cast<int>(QOSFlags));
    if (TimeToLive) SetTimeToLive(TimeToLive);
    plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoDontRoute, 0);
    if (!IPv6) plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoBroadcast, 1);
    if (UseConnection) {
      const int connected =
          IPv6 ? plat::ConnectIPv6(Socket, RemoteIPv6, static_cast<uint16_t>(RemotePort))
               : plat::ConnectIPv4(Socket, RemoteIPv4, static_cast<uint16_t>(RemotePort));
      if (connected != 0) {
        const int error = plat::SocketLastError();
        if (error != plat::kWsaEWouldBlock) {
          DescribeSocketError(error);
          CloseSocket();
          return error;
        }
      }
      plat::DatagramPeer peer;
      RemotePeer(&peer);
      plat::SockAddrIn6 destination;  // large enough for either family
      plat::SocketAddressOf(peer, &destination);
      const int qos = ApplyQOS(plat::kInvalidSocket, Socket, &destination);
      if (qos) {
        // A socket that would never notify must not stay active: the activation fails whole.
        CloseSocket();
        return qos;
      }
    }
    if (AsyncSelect(Socket, Window, kMsgUDPNotify, plat::kFdRead | plat::kFdWrite) == 0) return 0;
  }
  const int error = plat::SocketLastError();
  DescribeSocketError(error);
  CloseSocket();
  return error;
}

int UDPSocket::Deactivate() {
  if (Socket == plat::kInvalidSocket) return CloseSocket();
  if (InDataIn) {
    CloseRequested = 1;
    return 0;
  }
  if (AcceptData) OnReadable(true);
  const int closed = plat::CloseSocketHandle(Socket);
  const int error = closed != 0 ? plat::SocketLastError() : 0;
  const plat::SocketHandle old = Socket;
  Socket = plat::kInvalidSocket;
  ApplyQOS(old, plat::kInvalidSocket, nullptr);
  CloseSocket();
  return error;
}

int UDPSocket::CloseSocket() {
  if (Socket != plat::kInvalidSocket) {
    plat::CloseSocketHandle(Socket);
    ApplyQOS(Socket, plat::kInvalidSocket, nullptr);
    Socket = plat::kInvalidSocket;
  }
  AsyncSocket = plat::kInvalidSocket;
  AcceptData = 1;
  InDataIn = 0;
  return 0;
}

// ---- sending

int UDPSocket::Send(const void* data, uint32_t n) {
  if (!IsActive()) {
    SetLastErrorText("The control must be Active for this operation.");
    return kResultNotActive;
  }
  if (n == 0) return 0;
  if (RemotePort == 0) {
    SetLastErrorText("RemotePort can't be zero. Please specify a valid service port number.");
    return kResultRemotePortZero;
  }
  if (SourceMACAddress.Length()) return SendRaw(data, n);
  int sent;
  if (UseConnection) {
    sent = plat::SendSocket(Socket, data, static_cast<int>(n), 0);
  } else {
    plat::DatagramPeer to;
    RemotePeer(&to);
    if (!IPv6 && SourceIPAddress.Length()) {
      uint32_t source = 0;
      ResolveIPv4(SourceIPAddress.CStr(), &source, 0, 0);
      sent = plat::SendDatagramFrom(Socket, data, static_cast<int>(n), to, source);
      // The system refused the chosen source: this datagram goes out whole on the raw path,
      // with the adapter's own MAC; the user's SourceMACAddress stays as it was, so the next
      // datagram tries the system path again.
      if (sent < 0) return SendRaw(data, n);
    } else {
      sent = plat::SendDatagramTo(Socket, data, static_cast<int>(n), to);
    }
  }
  if (sent < 0) {
    const int error = plat::SocketLastError();
    DescribeSocketError(error);
    return error;
  }
  if (!AbsoluteTimeout) ArmTimeout();
  return 0;
}

int UDPSocket::SendRaw(const void* data, uint32_t n) {
  // The frame builder writes IPv4 headers: an IPv6 remote (or any text that is no IPv4
  // address, which would read as 255.255.255.255) would go out as a broadcast.
  const uint32_t destination = plat::InetAddr(GetRemoteHost());
  if (IPv6 ||
      (destination == 0xFFFFFFFFu && std::strcmp(GetRemoteHost(), "255.255.255.255") != 0)) {
    SetLastErrorText("Raw frames go to IPv4 remote addresses only.");
    return kResultRawNeedsIPv4;
  }
  if (LoadPacketCapture() != 0) {
    SetLastErrorText(PacketCaptureErrorText());
    return kResultPacketCapture;
  }
  uint8_t mac[6];
  const bool ownMAC = ParseSourceMAC(SourceMACAddress.CStr(), mac);
  uint32_t source = 0;
  if (SourceIPAddress.Length()) ResolveIPv4(SourceIPAddress.CStr(), &source, 0, 0);
  if (SendUDPFrame(n, ownMAC ? mac : nullptr, source, destination,
                   static_cast<uint16_t>(GetLocalPort()), static_cast<uint16_t>(RemotePort),
                   data) != 0) {
    SetLastErrorText(PacketCaptureErrorText());
    return kResultPacketCapture;
  }
  return 0;
}

// ---- reading

int UDPSocket::OnReadable(bool drain) {
  for (;;) {
    if (Socket == plat::kInvalidSocket || !AcceptData) return 0;
    if (CloseRequested && !drain) {
      InDataIn = 0;
      return Deactivate();
    }
    Datagram.Reserve(Datagram.Capacity());
    char* space = nullptr;
    uint32_t room = 0;
    Datagram.GetWriteSpace(&space, &room);
    plat::DatagramPeer from;
    int received;
    if (CaptureIPPacketInfo) {
      plat::DatagramPeer destination;
      received = plat::ReceiveDatagramWithDestination(Socket, space, static_cast<int>(room), &from,
                                                      &destination);
      if (received >= 0 && destination.family == plat::kAfInet6) {
        char text[60];
        DestinationAddress.AssignCStr(FormatIPv6Address(destination.ipv6, text));
      } else if (received >= 0 && destination.family == plat::kAfInet) {
        DestinationAddress.AssignCStr(FormatIPv4(destination.ipv4));
      }
    } else if (UseConnection) {
      received = plat::ReceiveDatagram(Socket, space, static_cast<int>(room));
      RemotePeer(&from);
    } else {
      received = plat::ReceiveDatagramFrom(Socket, space, static_cast<int>(room), &from);
    }
    if (received == 0) {
      if (!drain) InDataIn = 0;
      return 0;
    }
    if (received < 0) {
      const int error = plat::SocketLastError();
      if (error == plat::kWsaEWouldBlock || error == plat::kWsaENotSock) return error;
      FireError(error, error == plat::kWsaEConnReset ? kTextUnreachable : kTextRecvError);
      return error;
    }
    Datagram.Commit(static_cast<uint32_t>(received));
    const char* bytes = nullptr;
    uint32_t n = 0;
    Datagram.ReadAvailable(&bytes, &n);
    if (n == 0) continue;
    char address[60] = {};
    if (from.family == plat::kAfInet6)
      FormatIPv6Address(from.ipv6, address);
    else
      std::snprintf(address, sizeof address, "%s", FormatIPv4(from.ipv4));
    if (!AbsoluteTimeout) ArmTimeout();
    const int stop = FireDataIn(bytes, n, address, from.port);
    if (stop) return stop;
  }
}

int UDPSocket::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != kMsgUDPNotify || wParam != Socket || Socket == plat::kInvalidSocket)
    return SocketBase::OnWindowMessage(message, wParam, lParam);
  const int32_t event = static_cast<int32_t>(lParam & 0xFFFF);
  if (event == plat::kFdRead) {
    if (AcceptData && !InDataIn) {
      InDataIn = 1;
      OnReadable(false);
      InDataIn = 0;
      if (CloseRequested) Deactivate();
    }
  } else if (event == plat::kFdWrite) {
    OnReadyToSend();
  }
  return 0;
}

int UDPSocket::WaitEvents(uint32_t waitMillis, void* window) {
  if (!window || PumpDataInDoEvents) OnReadable(false);
  return SocketBase::WaitEvents(waitMillis, window);
}

}  // namespace tavrel
