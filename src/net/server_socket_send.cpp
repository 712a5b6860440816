// ServerSocket: sending to a connection by ConnectionId (plain, queued, TLS), the flush of a
// connection's queued output and the upkeep: file pump, select-mode polling, idle and
// handshake deadlines, and the shutdown.
#include "net/iocp_engine.h"
#include "net/server_socket.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

constexpr uint32_t kTLSMaxMessage = 16384;
// The most queued window messages one upkeep pass dispatches, so that the upkeep still runs
// while clients keep the queue full.
constexpr int kMessagesPerPass = 256;

}  // namespace

int ServerSocket::Send(int32_t id, const void* data, uint32_t n) {
  LastErrorCode = 0;
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->TLSActive)
    return c->TimeoutMillis ? SendTLSWait(id, data, n, false, false) : SendTLS(id, data, n);
  return SendPlain(id, data, n);
}

int ServerSocket::SendQueued(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->TLSActive) return Send(id, data, n);
  if (c->QueueThreshold >= 1) return c->QueueSend(data, n, false);
  return SendPlain(id, data, n);
}

int ServerSocket::SendPlain(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->IsSendingFile()) {
    SetLastErrorText("Component is busy.");
    return kResultComponentBusy;
  }
  return c->TimeoutMillis ? SendAll(id, data, n) : SendOnce(id, data, n);
}

int ServerSocket::SendOnce(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  c->ReadyToSendReported = 0;
  const int result = c->SendRaw(data, n, 0, true);
  SetLastErrorText(c->LastErrorText.CStr());
  return result;
}

int ServerSocket::SendAll(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  c->ReadyToSendReported = 0;
  ++c->BusyCount;  // the wait passes may close the connection under us
  const int result = c->SendAll(data, n);
  --c->BusyCount;
  SetLastErrorText(c->LastErrorText.CStr());
  return result;
}

int ServerSocket::SendTLS(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (!c->TLSActive) return SendPlain(id, data, n);
  if (c->UseInternalSecurityAPI) return c->SendTLSData(data, n);
  c->LastSentCount = 0;
  if (n == 0) return c->QueuedOutput.IsEmpty() ? 0 : FlushConnection(c, nullptr, 0);
  if (c->TLSState != kServerTLSEstablished) {
    plat::SetSocketLastError(plat::kWsaENotConn);
    return plat::kWsaENotConn;
  }
  if (c->TLSClosing) {
    plat::SetSocketLastError(plat::kWsaEWouldBlock);
    return plat::kWsaEWouldBlock;
  }
  if (!c->QueuedOutput.IsEmpty()) {
    const int result = FlushConnection(c, nullptr, 0);
    if (result != 0) return result;
  }
  const char* p = static_cast<const char*>(data);
  uint32_t sent = 0;
  while (sent < n && c->QueuedOutput.IsEmpty()) {
    // Records as large as the context allows (its stream sizes), else the TLS maximum.
    const uint32_t most =
        c->SChannelSizes.maximumMessage ? c->SChannelSizes.maximumMessage : kTLSMaxMessage;
    const uint32_t take = n - sent < most ? n - sent : most;
    TextString record;
    const int status = PlatformEncrypt(c, p + sent, take, &record);
    if (status != 0) {
      TextString text;
      text.AssignCStr("error encrypting data ");
      text.AppendInt(status);
      text.AppendByte('.');
      SetLastErrorText(text.CStr());
      return 283;
    }
    c->LastSentCount = sent + take;
    const int result = FlushConnection(c, record.CStr(), static_cast<uint32_t>(record.Length()));
    sent += take;
    if (result != 0) return result;
  }
  return 0;
}

int ServerSocket::SendTLSWait(int32_t id, const void* data, uint32_t n, bool keepReady,
                              bool queue) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (!c->TimeoutMillis && !queue) return SendTLS(id, data, n);
  if (!keepReady) c->ReadyToSendReported = 0;
  if (n == 0) return 0;
  c->ArmTimeout();
  const char* p = static_cast<const char*>(data);
  ++c->BusyCount;
  int result = 0;
  for (;;) {
    result = SendTLS(id, p, n);
    if (result != plat::kWsaEWouldBlock) break;
    const uint32_t taken = c->LastSentCount;
    p += taken;
    n -= taken;
    if (!TLSAtAccept && n < 1) break;
    c->CanSend = 0;
    const uint32_t start = plat::GetTickCount();
    while (!c->CanSend && plat::GetTickCount() - start < 200) {
      if (c->PumpEvents() == 0) {
        --c->BusyCount;
        return kResultInterrupted;
      }
    }
  }
  --c->BusyCount;
  return result;
}

int ServerSocket::SendData(int32_t id, const void* data, uint32_t n) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->QueuedOutput.IsEmpty()) return c->SendRaw(data, n, 0, false);
  return c->QueuedOutput.Append(data, n) == 0 ? 0 : kResultOutOfMemory;
}

int ServerSocket::FlushConnection(ServerConnection* c, const void* data, uint32_t n) {
  int result = 0;
  if (!c->QueuedOutput.IsEmpty()) {
    result = c->SendRaw(c->QueuedOutput.CStr(), static_cast<uint32_t>(c->QueuedOutput.Length()), 0,
                        false);
    if (result == plat::kWsaEWouldBlock) {
      c->QueuedOutput.DeleteLeft(static_cast<int32_t>(c->LastSentCount));
      if (!c->QueuedOutput.IsEmpty()) {
        if (n > 0 && c->QueuedOutput.Append(data, n) != 0) return kResultOutOfMemory;
        return plat::kWsaEWouldBlock;
      }
    } else if (result != 0) {
      if (n > 0) c->QueuedOutput.Append(data, n);
      return result;
    } else {
      c->QueuedOutput.Clear();
    }
  }
  if (n > 0) {
    result = c->SendRaw(data, n, 0, false);
    if (result == plat::kWsaEWouldBlock) {
      const uint32_t sent = c->LastSentCount;
      if (c->QueuedOutput.Append(static_cast<const char*>(data) + sent, n - sent) != 0)
        return kResultOutOfMemory;
    } else if (result != 0) {
      return result;
    }
  }
  if (c->TLSState == kServerTLSEstablished && !c->UseInternalSecurityAPI && result == 0)
    CheckReadyToSend(c->ConnectionId);
  return result;
}

// ---- file sending

int ServerSocket::SendFile(int32_t id, const char* fileName) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->IsSendingFile()) {
    SetLastErrorText("Component is busy.");
    return kResultComponentBusy;
  }
  const int result = c->SendFile.OpenForRead(fileName, 0, 0);
  if (result != 0) return result;
  c->FileReadOffset = c->FileFillLength = 0;
  c->FileBytesSent = 0;
  return 0;
}

int ServerSocket::OnFileSendDone(int32_t id, int code, const char* text) {
  if (code != 0) FireError(id, code, text);
  return 0;
}

int ServerSocket::SendFileChunk(ServerConnection* c) {
  if (!c->IsSendingFile()) return 0;
  const int32_t id = c->ConnectionId;
  auto fail = [&](int code) {
    c->SendFile.Close();
    OnFileSendDone(id, code, "Error reading/sending file data.");
    return code;
  };
  if (c->FileReadOffset >= c->FileFillLength) {
    const int64_t remaining = c->SendFile.Size() - c->FileBytesSent;
    if (remaining <= 0) {
      c->SendFile.Close();
      OnFileSendDone(id, 0, "OK.");
      return 0;
    }
    const uint32_t want = remaining < 4096 ? static_cast<uint32_t>(remaining) : 4096;
    uint32_t got = 0;
    const int result = c->SendFile.ReadSome(c->FileBuffer, want, &got);
    if (result == plat::kWsaEWouldBlock) return result;
    if (result != 0 || got == 0) return fail(result != 0 ? result : 5);
    c->FileReadOffset = 0;
    c->FileFillLength = got;
  }
  const int result = c->SendRaw(c->FileBuffer + c->FileReadOffset,
                                c->FileFillLength - c->FileReadOffset, 0, false);
  const uint32_t sent = result == 0                       ? c->FileFillLength - c->FileReadOffset
                        : result == plat::kWsaEWouldBlock ? c->LastSentCount
                                                          : 0;
  c->FileBytesSent += sent;
  c->FileReadOffset += sent;
  if (result == 0 || result == plat::kWsaEWouldBlock) return result;
  return fail(result);
}

int ServerSocket::PumpFileSend(ServerConnection* c) {
  while (c->IsSendingFile() && c->QueuedOutput.IsEmpty()) {
    const int result = SendFileChunk(c);
    if (result != 0) return result;
  }
  return 0;
}

int ServerSocket::PumpFileSends() {
  if (FilePumpRunning) return 0;
  FilePumpRunning = 1;
  for (int32_t id = 1; id <= Connections.HighestId(); ++id) {
    ServerConnection* c = Connections.Get(id);
    if (c && c->IsSendingFile()) PumpFileSend(c);
  }
  FilePumpRunning = 0;
  return 0;
}

// ---- upkeep

int ServerSocket::PollConnections() {
  if (!UseWindowsMessages && !Engine()) {
    for (int32_t id = 1; id <= Connections.HighestId(); ++id) {
      ServerConnection* c = Connections.Get(id);
      if (!c || !c->Connected || c->RemovalDeferred) continue;
      ++c->BusyCount;
      c->WaitEvents(0, Window);
      --c->BusyCount;
    }
    SweepDeferredRemovals();
    return PumpEvents();
  }
  const int result = PumpEvents();
  // With window messages the wait pass handles one message; the rest of what is queued for
  // the window (the listener's and every connection's notifications) follows in this pass.
  if (UseWindowsMessages && !Engine() && result != 0) DispatchQueued(kMessagesPerPass);
  return result;
}

int ServerSocket::PumpConnections() {
  PollConnections();
  PumpFileSends();
  // The idle check of each connection's own wait pass, without the wait: a pass per
  // connection would cost its wait time for every connection.
  const uint32_t now = plat::GetTickCount();
  for (int32_t id = 1; id <= Connections.HighestId(); ++id) {
    ServerConnection* c = Connections.Get(id);
    if (!c || c->IdleTimeoutMillis == 0 || !c->Connected) continue;
    if (c->IdleTimeoutPassed(now)) c->Connect(false);
  }
  for (int32_t id = 1; id <= Connections.HighestId(); ++id) {
    ServerConnection* c = Connections.Get(id);
    if (!c || !c->HandshakeDeadlineSet || c->HandshakeDeadline == 0) continue;
    if (static_cast<int32_t>(now - c->HandshakeDeadline) > 0) {
      c->HandshakeDeadlineSet = 0;
      c->HandshakeResult = kResultInterrupted;
      c->Connect(false);
    }
  }
  SweepDeferredRemovals();
  return 0;
}

int ServerSocket::Shutdown() {
  const int result = SetListening(false);
  if (result != 0) return result;
  for (int32_t id = 1; id <= Connections.Capacity(); ++id)
    if (Connections.Get(id)) Disconnect(id);
  SweepDeferredRemovals();
  ReleaseEngine();
  UseIOCP = 0;
  return 0;
}

}  // namespace tavrel
