// The receive loop: socket bytes into the LineBuffer, handed on unit by unit.
#include <cstdio>

#include "net/iocp_engine.h"
#include "core/script_log.h"
#include "net/tcp_connection.h"
#include "platform/message_pump.h"

namespace tavrel {

int TCPConnection::Receive(plat::SocketHandle socket, void* buffer, int n, int flags) {
  if (IOCPEngine)
    return static_cast<tavrel::IOCPEngine*>(IOCPEngine)->Receive(socket, buffer, n, flags);
  return plat::RecvSocket(socket, buffer, n, flags);
}

bool TCPConnection::IsRawUnits() const {
  const char* terminator = nullptr;
  uint32_t terminatorLength = 0;
  Buffer.GetTerminator(&terminator, &terminatorLength);
  return terminatorLength == 0 && Buffer.Capacity() < DirectRead.Size();
}

char* TCPConnection::DirectReadSpace() {
  if (!BulkReceive || Buffer.Length() != 0 || IsFirewallNegotiating() || !IsRawUnits())
    return nullptr;
  return DirectRead.Data();
}

int TCPConnection::OnReceive(int mode) {
  uint64_t start = 0;
  const bool limitTime = InReceive && MaxReceiveDataTime >= 1;
  if (limitTime) start = NowMillis();
  LastReceiveError = 0;
  auto mayGoOn = [&]() {
    if (Socket == plat::kInvalidSocket && mode != kReceiveBuffered) return false;
    if (!AcceptData && !IsFirewallNegotiating()) return false;
    return Interrupted == 0 && InterruptRequest == 0;
  };
  auto deliverUnits = [&]() {
    const char* unit = nullptr;
    uint32_t length = 0;
    while (mayGoOn() && Buffer.ReadToken(&unit, &length)) {
      const int result = OnFirewallData(unit, length, 1);
      if (result != 0) return result;
    }
    return 0;
  };
  // A notified read that left the buffer unfilled took all the socket had: the next bytes
  // bring a notification of their own, so a further receive would only answer would-block.
  bool drained = false;
  for (;;) {
    if (!mayGoOn()) return 0;
    int result = deliverUnits();
    if (result != 0) return result;
    if (!mayGoOn()) return 0;
    if (mode == kReceiveBuffered) return 0;
    if (drained) {
      if (!ClosePending) return 0;
      InReceive = 0;
      return Close(CloseCode);
    }
    char* space = nullptr;
    uint32_t size = Buffer.Capacity() - Buffer.Length();
    if (size > 0) {
      if (ClosePending && mode == kReceiveNotification) {
        InReceive = 0;
        return Close(CloseCode);
      }
      char* direct = DirectReadSpace();
      if (direct) {
        space = direct;
        size = DirectRead.Size();
      } else {
        Buffer.GetWriteSpace(&space, &size);
      }
      const int got = Receive(Socket, space, static_cast<int>(size), 0);
      if (got > 0) {
        if (!TLSActive || IsFirewallNegotiating()) TraceData(kTraceReceived, space, got);
        if (IsFirewallNegotiating() && Firewall.IsPlainNegotiation()) {
          result = OnFirewallData(space, static_cast<uint32_t>(got), 0);
          if (ClosePending && mode == kReceiveNotification) {
            InReceive = 0;
            return Close(CloseCode);
          }
          // The tunnel's first bytes, when they came with the final reply, wait in the buffer.
          if (result != 0 || IsFirewallNegotiating() || Buffer.Length() == 0) return result;
          continue;
        }
        if (mode == kReceiveNotification && !ConnectPending && static_cast<uint32_t>(got) < size)
          drained = true;
        if (direct) {
          // What a raw unit of the buffer would be: everything read, at once.
          result = OnFirewallData(space, static_cast<uint32_t>(got), 1);
          if (result != 0) return result;
        } else {
          Buffer.Commit(static_cast<uint32_t>(got));
          if (static_cast<uint32_t>(got) == size && IsRawUnits()) BulkReceive = 1;
        }
      } else if (got < 0) {
        const int error = plat::SocketLastError();
        LastReceiveError = static_cast<uint32_t>(error);
        // A reset or an abort the receive saw is what the close reports, also when the close
        // notification that follows carries no error word (as Wine's does).
        if ((error == plat::kWsaEConnAborted || error == plat::kWsaEConnReset) && CloseCode == 0)
          CloseCode = error;
        if (error == plat::kWsaEWouldBlock || error == plat::kWsaENotSock ||
            error == plat::kWsaEConnAborted || error == plat::kWsaEConnReset)
          return error;
        char text[64];
        std::snprintf(text, sizeof text, "socket error in recv: %d", error);
        FireError(error, text);
        return error;
      }
      if (got == 0 || mode != kReceiveNotification) {
        result = deliverUnits();
        if (result != 0) return result;
        const char* rest = nullptr;
        uint32_t restLength = 0;
        if ((AcceptData || IsFirewallNegotiating()) && Buffer.ReadAvailable(&rest, &restLength)) {
          result = OnFirewallData(rest, restLength, 0);
          if (result != 0) return result;
        }
        if (mode == kReceiveOnePass) return 0;
        if (got == 0) {
          InReceive = 0;
          if (mode != kReceiveNotification) return 0;
          return Close(CloseCode);
        }
      }
    } else {
      const char* all = nullptr;
      uint32_t length = 0;
      if (Buffer.ReadAvailable(&all, &length)) {
        result = OnFirewallData(all, length, 0);
        if (result != 0) return result;
      }
      if (!mayGoOn()) return 0;
    }
    if (limitTime && NowMillis() - start > MaxReceiveDataTime) {
      ReReadPosted = 1;
      plat::PostWindowMessage(Window, kMsgTCPNotify, Socket, plat::kFdRead);
      return 0;
    }
  }
}

}  // namespace tavrel
