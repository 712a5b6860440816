// Remote host and ports, local port, socket options and the line settings of a connection.
#include "net/tcp_connection.h"
#include "platform/message_pump.h"

namespace tavrel {

// Stores the text and, without a firewall, resolves it at once, so this call can block on a name
// lookup and return its error. The text is stored first and stays in place when the lookup fails.
int TCPConnection::SetRemoteHost(const char* text) {
  SetLastErrorText("");
  if (Socket != plat::kInvalidSocket)
    return SetErrorAndReturn(
        101, "You cannot change the RemoteHost at this time. A connection is in progress.");
  if (RemoteHostText.AssignCStr(text ? text : "") != 0) return kResultOutOfMemory;
  // With a firewall the name is not looked up here, and GetRemoteHost returns the text.
  if (Firewall.Type != 0) return 0;
  // Both families are cleared first, so a failed lookup or a change of family leaves no address of
  // the previous host.
  RemoteIPv6 = plat::SockAddrIn6();
  RemoteIPv4 = 0;
  if (RemoteHostText.IsEmpty()) return 0;
  const char* host = RemoteHostText.CStr();
  if (IPMode == 2) {
    // The probe only picks the family: if the host resolves to IPv6 then IPv6 is used, otherwise
    // IPv4. The lookup below fills the real field.
    plat::SockAddrIn6 probe;
    IPv6 = ResolveIPv6(host, &probe, 0, plat::kSockStream) == 0 ? 1 : 0;
  }
  if (IPv6) return ResolveIPv6(host, &RemoteIPv6, 0, plat::kSockStream);
  const uint32_t literal = plat::InetAddr(host);
  if (literal != plat::kInaddrNone) {
    RemoteIPv4 = literal;
    return 0;
  }
  if (!UseGetAddrInfo) {
    const int result = plat::HostByName(host, &RemoteIPv4);
    // Sockets not being started yet is no error here: the text is already stored and the host can
    // be set early. Other lookup errors are returned.
    return result == plat::kWsaNotInitialised ? 0 : result;
  }
  return ResolveIPv4(host, &RemoteIPv4, 0, plat::kSockStream);
}

// Without a firewall this gives the resolved address and not the name that was set; a host set as
// localhost typically reads back as 127.0.0.1.
const char* TCPConnection::GetRemoteHost() {
  if (Firewall.Type != 0) return RemoteHostText.CStr();
  if (IPv6) return FormatIPv6Address(RemoteIPv6, RemoteIPv6Text);
  if (RemoteIPv4 == 0) return "";
  return FormatIPv4(RemoteIPv4);
}

const char* TCPConnection::GetRemoteAddress() {
  if (IPv6) return FormatIPv6Address(RemoteIPv6, RemoteIPv6Text);
  if (RemoteIPv4 == 0) return "";
  // Behind a firewall the socket's peer is the firewall, so its address is the one reported.
  return FormatIPv4(Firewall.Type != 0 ? Firewall.Address : RemoteIPv4);
}

int TCPConnection::SetRemotePort(int32_t port) {
  SetLastErrorText("");
  if (Socket != plat::kInvalidSocket)
    return SetErrorAndReturn(
        100, "You cannot change the RemotePort at this time. A connection is in progress.");
  RemotePort = port;
  return 0;
}

int TCPConnection::SetLocalPort(int32_t port) {
  SetLastErrorText("");
  if (Socket != plat::kInvalidSocket)
    return SetErrorAndReturn(
        106, "You cannot change the LocalPort at this time. A connection is in progress.");
  LocalPort = port;
  return 0;
}

// With a socket open the system is asked. If LocalPort is 0 and the system picked 49731, this
// returns 49731; it returns 0 if the port cannot be read.
int32_t TCPConnection::GetLocalPort() {
  if (Socket == plat::kInvalidSocket) return LocalPort;
  uint16_t port = 0;
  const int result = IPv6 ? plat::GetLocalIPv6(Socket, nullptr, &port)
                          : plat::GetLocalIPv4(Socket, nullptr, &port);
  return result == 0 ? port : 0;
}

const char* TCPConnection::GetLocalAddress() {
  if (Connected && Socket != plat::kInvalidSocket) {
    if (IPv6) {
      plat::SockAddrIn6 address;
      if (plat::GetLocalIPv6(Socket, &address, nullptr) == 0)
        return FormatIPv6Address(address, LocalIPv6Text);
    } else {
      uint32_t address = 0;
      if (plat::GetLocalIPv4(Socket, &address, nullptr) == 0) return FormatIPv4(address);
    }
  }
  // Reached when there is no connection and also when the socket could not give its address.
  return SocketBase::GetLocalAddress();
}

int TCPConnection::SetLinger(bool on) {
  SetLastErrorText("");
  if (Socket != plat::kInvalidSocket) {
    // Off keeps 1 and 0 seconds, which makes a close drop unsent data and reset the connection. On
    // with LingerTime 5 gives 1 and 5, so a close waits up to 5 seconds. On with LingerTime 0
    // gives 0 and 0, the system's default close, which sends the rest in the background.
    int onOff = 1, seconds = 0;
    if (on) {
      if (LingerTime != 0)
        seconds = static_cast<int>(LingerTime);
      else
        onOff = 0;
    }
    if (plat::SetLingerOption(Socket, onOff, seconds) != 0) return plat::SocketLastError();
  }
  // Changed only after an open socket took the option, so the field matches what is in force.
  Linger = on ? 1 : 0;
  return 0;
}

int TCPConnection::SetLingerTime(uint32_t seconds) {
  // Stored first because SetLinger reads it.
  LingerTime = seconds;
  return SetLinger(Linger != 0);
}

int TCPConnection::SetTcpNoDelay(bool on) {
  SetLastErrorText("");
  // Without a socket only the field changes; with one, a refused option leaves the field as it
  // was.
  if (Socket != plat::kInvalidSocket &&
      plat::SetSocketOption(Socket, plat::kIpprotoTcp, plat::kTcpNoDelay, on ? 1 : 0) != 0)
    return plat::SocketLastError();
  TcpNoDelay = on ? 1 : 0;
  return 0;
}

int TCPConnection::SetKeepAlive(bool on) {
  SetLastErrorText("");
  KeepAlive = on ? 1 : 0;
  if (Socket == plat::kInvalidSocket) return 0;
  if (plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoKeepAlive, KeepAlive) != 0) {
    // Taken before the option is read back, since that call can replace the last error.
    const int error = plat::SocketLastError();
    int value = 0;
    plat::GetSocketOption(Socket, plat::kSolSocket, plat::kSoKeepAlive, &value);
    // The field was set before the attempt, so it is put back to what the socket reports.
    KeepAlive = value ? 1 : 0;
    return error;
  }
  // With both values 0 the system's own timing is left alone. If only one is set, the other gets a
  // default in milliseconds: time 60000 with interval 0 passes 60000 and 1000, and interval 500
  // with time 0 passes 7200000 and 500.
  if (KeepAlive && (KeepAliveTime || KeepAliveInterval) &&
      plat::SetKeepAliveValues(Socket, KeepAlive, KeepAliveTime ? KeepAliveTime : 7200000,
                               KeepAliveInterval ? KeepAliveInterval : 1000) != 0)
    return plat::SocketLastError();
  return 0;
}

namespace {
// Keep-alive stays off only if it was off and all three values are 0. A nonzero value switches it
// on, but setting the values back to 0 does not switch it off. The setters must store their value
// before calling this.
int RecheckKeepAlive(TCPConnection& c) {
  const bool off =
      c.KeepAliveTime < 1 && c.KeepAliveInterval < 1 && c.KeepAliveRetryCount < 1 && !c.KeepAlive;
  return c.SetKeepAlive(!off);
}
}  // namespace

int TCPConnection::SetKeepAliveTime(uint32_t ms) {
  KeepAliveTime = ms;
  return RecheckKeepAlive(*this);
}

int TCPConnection::SetKeepAliveInterval(uint32_t ms) {
  KeepAliveInterval = ms;
  return RecheckKeepAlive(*this);
}

int TCPConnection::SetKeepAliveRetryCount(uint32_t n) {
  KeepAliveRetryCount = n;
  return RecheckKeepAlive(*this);
}

int TCPConnection::SetShareLocalPort(bool on) {
  SetLastErrorText("");
  // On an open socket only switching on reaches the option; switching off changes just the field.
  if (Socket != plat::kInvalidSocket && on)
    plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoReuseAddr, 1);
  ShareLocalPort = on ? 1 : 0;
  return 0;
}

// No field remembers this and there is no test for an open socket, so call it once the socket
// exists.
int TCPConnection::SetOOBInline(bool on) {
  if (plat::SetSocketOption(Socket, plat::kSolSocket, plat::kSoOobInline, on ? 1 : 0) != 0)
    return plat::SocketLastError();
  return 0;
}

int TCPConnection::SetEOL(const void* bytes, uint32_t length) {
  SetLastErrorText("");
  if (!Buffer.SetTerminator(bytes, length)) return kResultOutOfMemory;
  // Bytes already buffered may hold whole units under the new terminator, yet the socket need not
  // signal again for them. The posted read makes the receive loop look once more, from the message
  // loop and not inside this call.
  if (Connected) plat::PostWindowMessage(Window, kMsgTCPNotify, Socket, plat::kFdRead);
  return 0;
}

int TCPConnection::CheckMaxLineLength(uint32_t n) {
  SetLastErrorText("");
  if (Socket != plat::kInvalidSocket)
    return SetErrorAndReturn(
        112, "You cannot change MaxLineLength at this time. A connection is in progress.");
  // A buffer of no bytes would never read, and a negative length would wrap to a size past
  // what the heap can give.
  if (n < 1 || n > kMaxLineLengthLimit)
    return SetErrorAndReturn(202, "Invalid MaxLineLength value. It must be at least 1.");
  return 0;
}

int TCPConnection::SetMaxLineLength(uint32_t n) {
  const int result = CheckMaxLineLength(n);
  if (result != 0) return result;
  // Reserved only after the check, so a refused length leaves the buffer untouched.
  return Buffer.Reserve(n) ? 0 : kResultOutOfMemory;
}

int TCPConnection::SetAcceptData(bool on) {
  AcceptData = on ? 1 : 0;
  if (on && Connected) {
    // Data that arrived while accepting was off may bring no further notification, so a read is
    // posted.
    PendingReadNotification = 1;
    plat::PostWindowMessage(Window, kMsgTCPNotify, Socket, plat::kFdRead);
  } else if (!Connected && Socket != plat::kInvalidSocket) {
    // With a socket open but no connection, only units already in the buffer are handed on; this
    // mode does not read the socket.
    OnReceive(kReceiveBuffered);
  }
  return 0;
}

}  // namespace tavrel
