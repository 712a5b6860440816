// Sending: one raw send, the send loop with would-block waits, and the rate limit.
#include "net/iocp_engine.h"
#include "core/script_log.h"
#include "net/tcp_connection.h"

namespace tavrel {

int TCPConnection::Send(plat::SocketHandle socket, const void* buffer, int n, int flags) {
  if (IOCPEngine)
    return static_cast<tavrel::IOCPEngine*>(IOCPEngine)->Send(socket, buffer, n, flags);
  return plat::SendSocket(socket, buffer, n, flags);
}

int TCPConnection::GetSendError(plat::SocketHandle socket) const {
  if (IOCPEngine) return static_cast<tavrel::IOCPEngine*>(IOCPEngine)->GetError(socket);
  return plat::SocketLastError();
}

int TCPConnection::SendPartial(const void* data, uint32_t n) {
  const int result = SendRaw(data, n, 0, false);
  return result == plat::kWsaEWouldBlock ? static_cast<int>(LastSentCount) : result;
}

int TCPConnection::SendRaw(const void* data, uint32_t n, int flags, bool tlsReady) {
  SetLastErrorText("");
  const bool usable = tlsReady ? Firewall.IsConnected() : Connected != 0;
  if (!usable || Socket == plat::kInvalidSocket) {
    plat::SetSocketLastError(plat::kWsaENotConn);
    return plat::kWsaENotConn;
  }
  if (n == 0) return 0;
  const int sent = Send(Socket, data, static_cast<int>(n), flags);
  if (sent >= 0) {
    if (!AbsoluteTimeout) ArmTimeout();
    LastSentCount = static_cast<uint32_t>(sent);
    if (!TLSActive || IsFirewallNegotiating()) TraceData(kTraceSent, data, LastSentCount);
    if (LastSentCount < n) {
      if (!UseWindowsMessages) AsyncEvents |= plat::kFdWrite;
      plat::SetSocketLastError(plat::kWsaEWouldBlock);
      ReadyToSend = 0;
      return plat::kWsaEWouldBlock;
    }
    return 0;
  }
  LastSentCount = 0;
  if (!UseWindowsMessages) AsyncEvents |= plat::kFdWrite;
  const int error = GetSendError(Socket);
  if (error == plat::kWsaEWouldBlock) ReadyToSend = 0;
  return error;
}

int TCPConnection::SendBytes(const void* data, uint32_t n, bool progress, bool chunked) {
  InterruptRequest = 0;
  if (n == 0) return 0;
  if (chunked) {
    const int result = SendChunkHeader(data, n);
    if (result != 0) return result;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t remaining = n;
  uint64_t sentSoFar = 0;
  for (;;) {
    int result = WaitForRateLimit();
    if (result != 0) return result;
    result = SendData(p, remaining);
    const uint32_t count = GetLastSentCount();
    BytesSent += count;
    RateWindow.Add(count, NowMillis());
    if (result == 0) return chunked ? SendChunkTrailer() : 0;
    if (result != plat::kWsaEWouldBlock) return result;
    p += count;
    remaining -= count;
    sentSoFar += count;
    if (!TLSActive && remaining < 1) return plat::kWsaEWouldBlock;
    // A partial send leaves the socket able to take more at once and arms no write
    // notification, so that pass does not block; a send that took nothing waits for one.
    const uint32_t wait = count > 0 ? 0 : SelectWaitMillis;
    if (WaitEvents(wait, Window) == 0) return kResultInterrupted;
    if (progress) {
      result = OnBytesSent(sentSoFar);
      if (result != 0) return result;
    }
  }
}

int TCPConnection::SendText(const char* text) {
  uint32_t n = 0;
  while (text && text[n]) ++n;
  return SendBytes(text, n, true, false);
}

int64_t TCPConnection::GetTransferRate() {
  return RateWindow.Rate(MaxTransferRate, NowMillis());
}

int TCPConnection::WaitForRateLimit() {
  for (;;) {
    const int64_t rate = GetTransferRate();
    if (rate == -1 || rate <= MaxTransferRate) return 0;
    if (PumpEvents() == 0) return kResultInterrupted;
  }
}

}  // namespace tavrel
