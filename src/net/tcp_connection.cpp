// TCPConnection: construction, socket notifications, opening and closing the connection and
// the connection reports.
#include "net/tcp_connection.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/startup.h"
#include "platform/system_tables.h"

namespace tavrel {

TCPConnection::TCPConnection() : TCPConnection(WindowUse::kOwn) {}

TCPConnection::TCPConnection(WindowUse use) : SocketBase(use) {
  Reset();
  Buffer.Reserve(2048);
  TLS13SignatureAlgorithms.AssignCStr(kDefaultTLS13SignatureAlgorithms);
  TLS12SignatureAlgorithms.AssignCStr(kDefaultTLS12SignatureAlgorithms);
  TLS13KeyShareGroups.AssignCStr(kDefaultTLS13KeyShareGroups);
  TLS13SupportedGroups.AssignCStr(kDefaultTLS13SupportedGroups);
  TLS12SupportedGroups.AssignCStr(kDefaultTLS12SupportedGroups);
  SSLExcludedCACerts.AssignCStr("6d99fb265eb1c5b3744765fcbc648f3cd8e1bffafdc4c2f99b9d47cf7ff1c24f");
}

TCPConnection::~TCPConnection() {
  if (Socket != plat::kInvalidSocket && !ExternalSocket) plat::CloseSocketHandle(Socket);
  Socket = plat::kInvalidSocket;
}

uint64_t NowMillis() {
  uint64_t fileTime = 0;
  plat::GetSystemFileTime(&fileTime);
  return fileTime / 10000;
}

int TCPConnection::SetErrorAndReturn(int code, const char* text) {
  SetLastErrorText(text);
  return code;
}

int TCPConnection::WaitEvents(uint32_t waitMillis, void* window) {
  const int result = SocketBase::WaitEvents(waitMillis, window);
  if (IdleTimeoutMillis >= 1 && Connected && IdleTimeoutPassed(plat::GetTickCount()))
    Connect(false);
  return result;
}

// ---- notifications

int TCPConnection::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != kMsgTCPNotify || Socket == plat::kInvalidSocket ||
      static_cast<plat::SocketHandle>(wParam) != Socket)
    return SocketBase::OnWindowMessage(message, wParam, lParam);
  const int32_t event = static_cast<int32_t>(lParam & 0xFFFF);
  const int32_t error = static_cast<int32_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
  switch (event) {
    case plat::kFdRead:
      if ((AcceptData || IsFirewallNegotiating()) && !InReceive) {
        InReceive = 1;
        OnReceive(kReceiveNotification);
        InReceive = 0;
      }
      break;
    case plat::kFdWrite:
      ReadyToSend = 1;
      OnWritable();
      break;
    case plat::kFdConnect:
      ConnectPending = 0;
      Connected = 1;
      SetOOBInline(true);
      if (error == 0) {
        if (!RecordToFile.IsEmpty() && OpenScriptLog() != 0) {
          Connected = 0;
          SetLastErrorText("Error opening file specified by RecordToFile.");
          FirewallConnect(302);
          CloseSocket();
        } else {
          FirewallConnect(0);
        }
      } else {
        Connected = 0;
        // A failed first attempt of an address-family race is not the connect's outcome:
        // the other family is tried next and reports.
        if (!RacingFirstFamily) FirewallConnect(error);
        CloseSocket();
      }
      break;
    case plat::kFdClose:
      if (ConnectPending) {
        OnReceive(kReceiveNotification);
      } else {
        // The error word tells a reset or an abort from an orderly close: it becomes the code
        // of the disconnection, so that a cut-off transfer never looks complete.
        Close(error != 0 ? error : CloseCode);
      }
      break;
    default:
      break;
  }
  return 0;
}

int TCPConnection::FirewallConnect(int code) {
  return Firewall.FirewallConnect(code);
}

int TCPConnection::OnFirewallData(const char* data, uint32_t n, int lineEnded) {
  if (!AbsoluteTimeout) ArmTimeout();
  return Firewall.FirewallNegotiate(data, n, lineEnded);
}

// ---- reports

namespace {
int DescribeUnlessSet(TCPConnection& c, int code, bool keepFirewallText) {
  if (code == 0) return 0;
  if (keepFirewallText && code == 118) return 0;
  if (c.LastErrorText.IsEmpty()) c.DescribeSocketError(code);
  return 0;
}
}  // namespace

int TCPConnection::ReportConnected(int code) {
  DescribeUnlessSet(*this, code, true);
  return FireConnected(code, code == 0 ? "OK" : LastErrorText.CStr());
}

int TCPConnection::ReportDisconnected(int code) {
  DescribeUnlessSet(*this, code, true);
  return FireDisconnected(code, code == 0 ? "OK" : LastErrorText.CStr());
}

int TCPConnection::ReportStatus(const char* connectionEvent, int code) {
  DescribeUnlessSet(*this, code, false);
  return FireConnectionStatus(connectionEvent, code);
}

int TCPConnection::OnRemoteDisconnect(int code) {
  ReportStatus("Remote host disconnected.", code);
  return OnDisconnected(code);
}

// ---- closing

int TCPConnection::CloseSocket() {
  if (Socket != plat::kInvalidSocket) {
    if (!ExternalSocket) plat::CloseSocketHandle(Socket);
    Socket = plat::kInvalidSocket;
  }
  AsyncSocket = plat::kInvalidSocket;
  Connected = 0;
  ConnectPending = 0;
  LastSentCount = 0;
  InReceive = 0;
  AcceptData = 1;
  return 0;
}

int TCPConnection::Close(int code) {
  if (Socket == plat::kInvalidSocket) return CloseSocket();
  // A reset a receive already saw outweighs a close without an error.
  if (code == 0) code = CloseCode;
  AsyncSelect(Socket, Window, kMsgTCPNotify, 0);
  if (InReceive) {
    CloseCode = code;
    ClosePending = 1;
    return 0;
  }
  if (AcceptData) {
    InReceive = 1;
    OnReceive(kReceiveOnePass);
    InReceive = 0;
    if (code == 0) code = CloseCode;
  }
  if (Connected) {
    Connected = 0;
    Firewall.Negotiating = false;
    if (Firewall.Type != 0) ReportStatus("Firewall host disconnected.", (code >> 16) & 0xFFFF);
    OnRemoteDisconnect(code);
    RecordFile.Close();
  }
  int result = 0;
  if (Socket != plat::kInvalidSocket) {
    if (!ExternalSocket && plat::CloseSocketHandle(Socket) != 0) result = plat::SocketLastError();
    Socket = plat::kInvalidSocket;
  }
  CloseSocket();
  return result;
}

// ---- opening

int TCPConnection::Connect(bool connect) {
  if (!connect) return Close(0);
  SetLastErrorText("");
  CloseCode = 0;
  if (Socket != plat::kInvalidSocket)
    return SetErrorAndReturn(
        104, "Already connected. If you want to reconnect, close the current connection first.");
  if (!plat::IsStarted())
    return SetErrorAndReturn(kResultNotStarted, plat::kInitializationFailedText);
  if (!EnsureWindow()) return SetErrorAndReturn(kResultOutOfMemory, kTextOutOfMemory);
  ClosePending = 0;
  Buffer.Reserve(Buffer.Capacity() ? Buffer.Capacity() : 2048);
  bool firewallTarget = Firewall.Type != 0;
  const char* targetText = firewallTarget ? Firewall.Host.CStr() : RemoteHostText.CStr();
  uint32_t address = firewallTarget ? Firewall.Address : RemoteIPv4;
  int32_t port = firewallTarget ? Firewall.Port : RemotePort;
  if (IPMode == 3) return ConnectHappyEyeballs(firewallTarget, targetText, address, port);
  return OpenAttempt(firewallTarget, targetText, address, port);
}

int TCPConnection::BindSocket() {
  if (!IPv6) {
    if (LocalPort == 0 && ConnectFromSecurePort) {
      const uint32_t start = 512 + plat::GetTickCount() % 300;
      for (uint32_t p = start; p <= 999; ++p)
        if (plat::BindIPv4(Socket, LocalIPv4, static_cast<uint16_t>(p)) == 0) {
          LocalPort = static_cast<int32_t>(p);
          return 0;
        }
      LastErrorCode = 119;
      CloseSocket();
      return SetErrorAndReturn(119, "All addresses are in use at this moment.");
    }
    if (plat::BindIPv4(Socket, LocalIPv4, static_cast<uint16_t>(LocalPort)) != 0) {
      const int error = plat::SocketLastError();
      CloseSocket();
      return error;
    }
    return 0;
  }
  if (!BindIPv6Address) return 0;
  if (LocalPort == 0 && ConnectFromSecurePort) {
    const uint32_t start = 512 + plat::GetTickCount() % 300;
    for (uint32_t p = start; p <= 999; ++p)
      if (plat::BindIPv6(Socket, LocalIPv6, static_cast<uint16_t>(p)) == 0) {
        LocalPort = static_cast<int32_t>(p);
        return 0;
      }
    LastErrorCode = 119;
    CloseSocket();
    return SetErrorAndReturn(119, "All addresses are in use at this moment.");
  }
  if (plat::BindIPv6(Socket, LocalIPv6, static_cast<uint16_t>(LocalPort)) != 0) {
    const int error = plat::SocketLastError();
    CloseSocket();
    return error;
  }
  return 0;
}

void TCPConnection::ApplySocketOptions() {
  plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoKeepAlive, KeepAlive ? 1 : 0);
  if (KeepAlive && (KeepAliveTime || KeepAliveInterval))
    plat::SetKeepAliveValues(Socket, 1, KeepAliveTime ? KeepAliveTime : 7200000,
                             KeepAliveInterval ? KeepAliveInterval : 1000);
  SetLinger(Linger != 0);
  if (InBufferSize != 0)
    plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoRcvBuf,
                          static_cast<int>(InBufferSize));
  plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoSndBuf, static_cast<int>(OutBufferSize));
  plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoOobInline, 1);
  if (TcpNoDelay) plat::SetSocketOption(Socket, plat::kIpprotoTcp, plat::kTcpNoDelay, 1);
}

int TCPConnection::OpenAttempt(bool firewallTarget, const char* hostText, uint32_t address,
                               int32_t port) {
  (void)hostText;
  // An IPv6 target that did not resolve is the zeroed address, which the system would take
  // for this machine: no target either.
  if (IPv6 ? plat::IsUnspecified(RemoteIPv6) : address == 0)
    return SetErrorAndReturn(102, firewallTarget ? "The FirewallHost address is invalid (0.0.0.0)."
                                                 : "The RemoteHost address is invalid (0.0.0.0).");
  if (port == 0)
    return SetErrorAndReturn(
        116, firewallTarget
                 ? "The FirewallPort is invalid (0)."
                 : "RemotePort can't be zero. Please specify a valid service port number.");
  Connected = 0;
  Socket = plat::OpenStreamSocket(IPv6 != 0);
  if (Socket == plat::kInvalidSocket) return plat::SocketLastError();
  if (ShareLocalPort) plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoReuseAddr, 1);
  int result = BindSocket();
  if (result != 0) return result;
  ApplySocketOptions();
  if (AsyncSelect(Socket, Window, kMsgTCPNotify,
                  plat::kFdRead | plat::kFdWrite | plat::kFdConnect | plat::kFdClose) != 0) {
    const int error = plat::SocketLastError();
    CloseSocket();
    return error;
  }
  ConnectPending = 1;
  const int connected = IPv6 ? plat::ConnectIPv6(Socket, RemoteIPv6, static_cast<uint16_t>(port))
                             : plat::ConnectIPv4(Socket, address, static_cast<uint16_t>(port));
  if (connected == 0) return 0;
  const int error = plat::SocketLastError();
  if (error == plat::kWsaEWouldBlock) return 0;
  ConnectPending = 0;
  CloseSocket();
  return error;
}

}  // namespace tavrel
