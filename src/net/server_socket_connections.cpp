// ServerSocket: the operations by ConnectionId, removal with its deferral for busy
// connections, the connection notifications, the start of an accepted connection and its
// disconnection, and the default (empty) events.
#include <cstdio>

#include "net/portable/decrypted_sink.h"
#include "net/server_socket.h"
#include "platform/clock.h"

namespace tavrel {

// Runs connections from acceptance to removal, each found by its id. OnConnectionAccepted starts a
// plain connection or a TLS handshake; OnConnectionData then passes plain bytes straight to
// DeliverConnectionData, and TLS bytes through the connection's own engine or through
// DecryptPlatformData and ProcessConnectionData. Handlers run in the middle of this and may close
// the connection they are called for. RemoveConnection therefore only marks a busy connection and
// counts it in DeferredRemovals, and SweepDeferredRemovals finishes the work later. TLSState
// decides whether a close is reported as a failed handshake or as an ordinary disconnection.
ServerConnection* ServerSocket::CreateConnection() {
  // When memory runs out this gives null instead of throwing, so the caller has to test the
  // result.
  return new (std::nothrow) ServerConnection();
}

// RemoveConnection calls this before it empties the slot, so an override can still look the
// connection up by its id.
int ServerSocket::OnConnectionRemoved(int32_t) {
  return 0;
}

// ---- ids

int ServerSocket::CheckConnectionId(int32_t id) {
  LastErrorCode = 0;
  if (Connections.Get(id)) return 0;
  SetLastErrorText("Invalid ConnectionId.");
  return kResultInvalidConnectionId;
}

bool ServerSocket::IsConnected(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return false;
  }
  return c->Firewall.IsConnected();
}

// With TLS a connection counts as ready only once its handshake is done; during the handshake
// IsConnected may already be true while this is false.
bool ServerSocket::IsConnectionReady(int32_t id) {
  if (!TLSAtAccept) return IsConnected(id);
  ServerConnection* c = Connections.Get(id);
  return c && c->TLSState == kServerTLSEstablished;
}

int ServerSocket::SetConnectionConnected(int32_t id, bool on) {
  LastErrorCode = 0;
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  const int result = c->Connect(on);
  // The text is taken before the sweep, because the sweep may remove this very connection and c
  // must not be used after it.
  SetLastErrorText(c->LastErrorText.CStr());
  SweepDeferredRemovals();
  return result;
}

int ServerSocket::GetEOL(int32_t id, const char** bytes, uint32_t* length) {
  *bytes = "";
  *length = 0;
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  // Under TLS the units are split after decryption, so the terminator in force is the one of
  // DecryptedBuffer.
  if (c->TLSActive)
    c->DecryptedBuffer.GetTerminator(bytes, length);
  else
    c->GetTerminator(bytes, length);
  return 0;
}

int ServerSocket::SetEOL(int32_t id, const void* bytes, uint32_t length) {
  LastErrorCode = 0;
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (c->TLSActive) {
    if (!c->DecryptedBuffer.SetTerminator(bytes, length)) return kResultOutOfMemory;
    // Bytes already buffered may hold complete units under the new terminator. This pass adds no
    // data and only flushes, so data handlers can run before SetEOL returns.
    if (c->Connected) ProcessConnectionData(id, nullptr, 0, true);
    return 0;
  }
  const int result = c->SetEOL(bytes, length);
  SetLastErrorText(c->LastErrorText.CStr());
  return result;
}

// An unknown id gives 0, the same answer as a timeout of 0, and leaves no error text.
uint32_t ServerSocket::GetConnectionTimeout(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  return c ? c->GetTimeout() : 0;
}

// ---- removal

int ServerSocket::RemoveConnection(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  // The socket leaves the table first, even if the object has to stay, so that a later
  // notification for that handle no longer finds this connection.
  int unmapped = kTableNotFound;
  if (c->Socket != plat::kInvalidSocket)
    unmapped = SocketTable.Remove(static_cast<uint32_t>(c->Socket));
  // Returns 1 only when the connection is really gone; a missing id and a deferred removal both
  // return 0. A removal that had been deferred gives back its count here, which keeps
  // DeferredRemovals equal to the number of marked connections.
  if (!c->IsBusy()) {
    if (c->RemovalDeferred) --DeferredRemovals;
    c->Window = nullptr;
    OnConnectionRemoved(id);
    Connections.Remove(id);
    return 1;
  }
  if (unmapped != 0 && unmapped != kTableNotFound)
    FireServerError(unmapped, "warning: error unmapping the socket.");
  // One deferral per connection, however often its removal is asked for while it is busy.
  if (!c->RemovalDeferred) {
    c->RemovalDeferred = 1;
    ++DeferredRemovals;
  }
  return 0;
}

void ServerSocket::SweepDeferredRemovals() {
  if (DeferredRemovals < 1) return;
  // The loop ends early once the count reaches zero, which RemoveConnection lowers for each marked
  // connection it removes.
  for (int32_t id = 1; id <= Connections.HighestId() && DeferredRemovals > 0; ++id) {
    ServerConnection* c = Connections.Get(id);
    // A marked connection that is still connected or busy is passed over and waits for a later
    // sweep.
    if (c && c->RemovalDeferred && !c->Connected && !c->IsBusy()) RemoveConnection(id);
  }
}

// ---- connection notifications

int ServerSocket::OnConnectionData(int32_t id, const char* data, uint32_t length, int endOfLine) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  if (!TLSAtAccept) return DeliverConnectionData(id, data, length, endOfLine);
  if (c->UsesOwnEngine()) {
    const int result = c->ReceiveTLSData(data, length);
    // An error on an established session goes back to the caller below. Before that, the
    // connection is closed here and 0 is returned, since the failure has been reported already.
    if (result != 0 && c->TLSState != kServerTLSEstablished) {
      if (c->TLSState == kServerTLSHandshake) {
        // The failed handshake is reported once, with the engine's text; the close that
        // follows is an ordinary one.
        c->TLSState = kServerTLSNone;
        // The text is copied because CompleteHandshake can run handlers, and the connection's
        // LastErrorText may change under them.
        const TextString text(c->LastErrorText);
        c->CompleteHandshake(text.CStr());
      }
      // The receive loop under way finishes the close.
      c->Connect(false);
      return 0;
    }
    return result;
  }
  // A record may arrive in several pieces, so the bytes are collected in TLSInput until a
  // handshake step or a decryption can use them.
  if (c->TLSInput.Append(data, length) != 0) return kResultOutOfMemory;
  if (c->HandshakePending) {
    char text[96];
    std::snprintf(text, sizeof text, "Receiving %u handshake bytes through connection #%d.", length,
                  id);
    FireSSLStatus(id, text);
    return RunPlatformHandshake(c);
  }
  // One receive may carry several records. With three complete ones the call returns 1, 1 and 0,
  // and the loop ends.
  while (DecryptPlatformData(id) == 1) {
  }
  return 0;
}

namespace {

// The server's side of a connection's decrypted data: each unit becomes DataIn, until the
// connection goes away in a handler.
class ConnectionDataTarget : public DecryptedDataTarget {
 public:
  ConnectionDataTarget(ServerSocket& server, ServerConnection& c) : server_(server), c_(c) {}
  int DeliverUnit(const char* data, uint32_t length, int endOfLine) override {
    // A nonzero result from the handler stops the delivery and is passed on as it is.
    if (int rc = server_.DeliverConnectionData(c_.ConnectionId, data, length, endOfLine)) return rc;
    // Tested after each unit, so that units still buffered are not delivered to a connection the
    // handler has just closed or marked for removal.
    return c_.Connected && !c_.RemovalDeferred ? 0 : kConnectionGone;
  }
  // Tells the sink to stop. ProcessConnectionData turns it into 0, because a connection closed by
  // its own handler is not an error.
  static constexpr int kConnectionGone = -1;

 private:
  ServerSocket& server_;
  ServerConnection& c_;
};

}  // namespace

int ServerSocket::ProcessConnectionData(int32_t id, const char* data, uint32_t length, bool flush) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  ConnectionDataTarget target(*this, *c);
  ++c->BusyCount;  // a handler may close the connection under the sink
  int result = SinkDecryptedData(c->DecryptedBuffer, c->OverflowText, data, length, flush, target);
  // The hold ends here. A removal requested meanwhile has only been marked, so c is still valid on
  // the lines below.
  --c->BusyCount;
  if (result == ConnectionDataTarget::kConnectionGone) return 0;
  if (result == kResultOutOfMemory) {
    FireError(id, kResultOutOfMemory, "Out of memory [ssllb]. Aborting connection.");
    // With Linger off, the close does not wait for output that is still unsent.
    c->Linger = 0;
    c->Connect(false);
  }
  return result;
}

int ServerSocket::OnConnectionClosed(int32_t id, int code, const char* description) {
  ServerConnection* c = Connections.Get(id);
  if (c && TLSAtAccept && !c->UsesOwnEngine()) {
    // The state is read before the context is deleted, so the report below does not depend on what
    // the deletion leaves behind.
    const bool handshaking = c->TLSState == kServerTLSHandshake;
    DeletePlatformContext(c);
    if (handshaking) {
      c->TLSState = kServerTLSNone;
      c->HandshakeDeadlineSet = 0;
      char text[80];
      // kResultInterrupted as the handshake result stands for a passed deadline. Any other result
      // is shown in hex: for id 5 and kSecEInvalidHandle the text is "[cid 5] error during
      // handshake[1]: 0x80090301".
      const bool timedOut = c->HandshakeResult == kResultInterrupted;
      if (timedOut) {
        std::snprintf(text, sizeof text, "[cid %d] error during handshake[1]: Timeout.", id);
      } else {
        std::snprintf(text, sizeof text, "[cid %d] error during handshake[1]: 0x%x", id,
                      static_cast<unsigned>(c->HandshakeResult));
      }
      FireError(id, kResultHandshakeFailed, text);
      // The application has not yet been told of a successful connection, so a close during the
      // handshake is reported through Connected with an error code and not through Disconnected.
      FireConnectedThunk(id, timedOut ? kResultInterrupted : -1, text);
      return 0;
    }
  }
  // The own engine's handshake leaves no platform status, so the text carries 0x0.
  if (c && TLSAtAccept && c->TLSState == kServerTLSHandshake) {
    char text[64];
    std::snprintf(text, sizeof text, "[cid %d] error during handshake[1]: 0x%x", id, 0);
    FireError(id, kResultHandshakeFailed, text);
    FireConnectedThunk(id, -1, text);
    return 0;
  }
  // Plain connections, finished handshakes and ids without a connection are reported here.
  return FireDisconnectedThunk(id, code, description);
}

int ServerSocket::OnConnectionWritable(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  c->CanSend = 1;
  if (!TLSAtAccept) {
    // Output that waits behind a partial send goes first.
    if (!c->QueuedOutput.IsEmpty() && FlushConnection(c, nullptr, 0) != 0) return 0;
    return CheckReadyToSend(id);
  }
  if (c->UsesOwnEngine()) {
    // The engine's waiting records go first. While they block, nothing is reported, and the next
    // writable notification tries again.
    if (c->FlushTLSData() == plat::kWsaEWouldBlock) return 0;
    // During the handshake the socket may be writable, but application data cannot be sent yet, so
    // ReadyToSend is held back.
    return c->TLSState == kServerTLSEstablished ? CheckReadyToSend(id) : 0;
  }
  if (!c->QueuedOutput.IsEmpty() && FlushConnection(c, nullptr, 0) != 0) return 0;
  return c->TLSState == kServerTLSEstablished ? CheckReadyToSend(id) : 0;
}

// The thunks are a layer between the connection logic and the events: a derived server can step in
// here and leave the event itself to its user.
int ServerSocket::FireConnectedThunk(int32_t id, int code, const char* description) {
  return FireConnected(id, code, description);
}

int ServerSocket::DeliverConnectionData(int32_t id, const char* data, uint32_t length,
                                        int endOfLine) {
  return FireDataIn(id, data, length, endOfLine);
}

int ServerSocket::FireDisconnectedThunk(int32_t id, int code, const char* description) {
  return FireDisconnected(id, code, description);
}

int ServerSocket::CheckReadyToSend(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  // Set before the event, so a handler already sees it.
  if (c) c->ReadyToSendReported = 1;
  return FireReadyToSend(id);
}

int ServerSocket::FireConnectionRequestThunk(const char* address, int32_t port, int* accept) {
  return FireConnectionRequest(address, port, accept);
}

// ---- start and end of a connection

int ServerSocket::OnConnectionAccepted(int32_t id, int code, const char* description) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return kResultInvalidConnectionId;
  // Armed before the result is looked at, so it covers plain, TLS and failed connections alike.
  c->ArmIdleTimeout();
  // Fixed for this connection now; GetEOL and SetEOL choose between the two terminators by it.
  c->TLSActive = TLSAtAccept;
  if (!TLSAtAccept) {
    const char* terminator = DefaultTerminator.CStr();
    // An empty default leaves the terminator the connection already has.
    if (!DefaultTerminator.IsEmpty())
      c->SetEOL(terminator, static_cast<uint32_t>(DefaultTerminator.Length()));
    return FireConnectedThunk(id, code, description);
  }
  c->TLSInput.Clear();
  c->OverflowText.Clear();
  // No handshake follows a failed start, and the cleared state keeps the later close from being
  // reported as a failed handshake.
  if (code != 0) {
    c->TLSState = kServerTLSNone;
    return FireConnectedThunk(id, code, description);
  }
  FireSSLStatus(id, "Socket connection established.");
  FireSSLStatus(id, "Waiting for SSL handshake.");
  // While this is set, OnConnectionData gives the received bytes of the platform path to
  // RunPlatformHandshake and not to the decryption.
  c->HandshakePending = 1;
  c->DecryptedBuffer.SetTerminator(DefaultTerminator.CStr(),
                                   static_cast<uint32_t>(DefaultTerminator.Length()));
  c->TLSState = kServerTLSHandshake;
  const int check = CheckTLSProvider(c);
  if (check != 0) {
    // The state is cleared before the event, so a close from the handler counts as an ordinary
    // one. The result is 0 because the event has already reported the failure.
    c->TLSState = kServerTLSNone;
    FireConnectedThunk(id, check, LastErrorText.CStr());
    return 0;
  }
  if (!c->UseInternalSecurityAPI) {
    FireSSLStatus(id, "Using platform security API.");
    // The handshake has until the deadline; the upkeep ends it with 301 after that.
    const uint32_t seconds = ConnectionTimeout > 0 ? ConnectionTimeout : c->TimeoutMillis / 1000;
    // With ConnectionTimeout 0 and TimeoutMillis 60000 the handshake gets 60 seconds. If both give
    // 0, which includes a TimeoutMillis below 1000, no deadline is set.
    if (seconds > 0) {
      c->HandshakeDeadline = plat::GetTickCount() + seconds * 1000u;
      // A separate flag is needed because the tick count wraps around, so 0 can be a real
      // deadline.
      c->HandshakeDeadlineSet = 1;
    }
    // Cleared so that OnConnectionClosed reports the status of this handshake and not of an
    // earlier one.
    c->HandshakeResult = 0;
    return 0;
  }
  const int result = CopyTLSSettings(c);
  if (result != 0) return result;
  FireSSLStatus(id, "Using internal security API.");
  return 0;
}

int ServerSocket::CopyTLSSettings(ServerConnection* c) {
  int result = c->ResetTLS();
  if (result != 0) return result;
  // The listening engine gives the certificate with its key and the shared session cache.
  TLSEngine& e = c->Engine;
  if ((result = e.CopyConfiguration(ListeningEngine)) != 0) return result;
  // The fields from here on are set after the copy, so the connection's own values stand over
  // whatever came from the listening engine.
  e.owner = &c->EngineLink;
  e.role = 0;
  e.enabledProtocols = static_cast<int32_t>(SSLEnabledProtocols);
  e.securityFlags = static_cast<int32_t>(SSLSecurityFlags);
  if ((result = e.SetEnabledCipherSuites(SSLEnabledCipherSuites.CStr())) != 0) return result;
  e.allowRenegotiation = SSLEnableRenegotiation ? 1 : 0;
  e.requireClientCertificate = RequestClientCertificate ? 1 : 0;
  // The chain stops at the first assignment that fails, and its code is still in result. The
  // server name given to the engine is the client's address text.
  if ((result = e.serverName.AssignCStr(c->PeerAddressText)) != 0 ||
      (result = e.serverCACerts.AssignString(SSLServerCACerts)) != 0 ||
      (result = e.supportedGroups12.AssignString(TLS12SupportedGroups)) != 0 ||
      (result = e.keyShareGroups13.AssignString(TLS13KeyShareGroups)) != 0 ||
      (result = e.supportedGroups13.AssignString(TLS13SupportedGroups)) != 0 ||
      (result = e.signatureSchemes13.AssignString(TLS13SignatureAlgorithms)) != 0 ||
      (result = e.signatureAlgorithms12.AssignString(TLS12SignatureAlgorithms)) != 0 ||
      (result = e.keyLogFile.AssignString(SSLKeyLogFile)) != 0)
    return result;
  e.logPackets = LogSSLPackets ? 1 : 0;
  e.maskSensitiveData = MaskSensitiveData ? 1 : 0;
  e.preferredDHBits = static_cast<int32_t>(PreferredDHGroupBits);
  e.useExtendedMasterSecret = TLSOptions[2] ? 1 : 0;
  e.maxEarlyDataSize = TLSOptions[4];
  // Must come last, since the engine starts with the settings made above.
  return c->StartTLS();
}

int ServerSocket::Disconnect(int32_t id) {
  if (!TLSAtAccept) return SetConnectionConnected(id, false);
  // An id outside the slots is an error, while an empty slot counts as already disconnected. With
  // a capacity of 10, id 11 gives kResultInvalidConnectionId and an unused id 7 gives 0.
  if (id < 1 || id > Connections.Capacity()) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  // Without an established session there is no TLS close to send, so only the socket is closed.
  if (c->TLSState != kServerTLSEstablished) return SetConnectionConnected(id, false);
  if (!c->QueuedOutput.IsEmpty()) {
    const int flushed = FlushConnection(c, nullptr, 0);
    if (flushed != plat::kWsaEWouldBlock) {
      // All sent, or the flush failed: the TLS close goes out and the client ends the TCP
      // connection. A failed flush is the caller's to know.
      SendCloseNotify(id);
      c->TLSState = kServerTLSNone;
      return flushed;
    }
    // Output still waits, so the connection stays open and established and the caller can repeat
    // the call. If the queue has emptied in spite of the blocked result, the close goes on below.
    if (!c->QueuedOutput.IsEmpty()) {
      SetLastErrorText("Operation would block. (To force disconnection, set Linger false).");
      return plat::kWsaEWouldBlock;
    }
  }
  SendCloseNotify(id);
  c->TLSState = kServerTLSNone;
  return SetConnectionConnected(id, false);
}

int ServerSocket::CompleteDisconnect(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  if (!TLSAtAccept) return Disconnect(id);
  if (!c->UsesOwnEngine()) {
    FlushConnection(c, nullptr, 0);
    // Before the session is established this returns 0 and leaves the connection as it is.
    return c->TLSState == kServerTLSEstablished ? Disconnect(id) : 0;
  }
  if (c->TLSState == kServerTLSEstablished) SendCloseNotify(id);
  return Disconnect(id);
}

int ServerSocket::ShutdownTLS(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) {
    SetLastErrorText(kTextInvalidConnectionId);
    return kResultInvalidConnectionId;
  }
  const int result = SendCloseNotify(id);
  // Unlike Disconnect, this does not wait for queued output. The state is cleared before the
  // socket closes, so the close is reported as a disconnection even if the handshake was still
  // running.
  c->TLSState = kServerTLSNone;
  c->Connect(false);
  // Closing may have left a marked connection that is now free to go, so c must not be used after
  // this.
  SweepDeferredRemovals();
  return result;
}

int ServerSocket::DecryptPlatformData(int32_t id) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  TextString plain, extra;
  const int status = PlatformDecrypt(c, &plain, &extra);
  // The record is not complete yet. TLSInput keeps its bytes, and the next receive appends the
  // rest before trying again.
  if (status == kSecEIncompleteMessage) return 0;
  if (status == kSecIContextExpired) {
    FireSSLStatus(id, "Client signaled end of session.");
    return 0;
  }
  if (status == kSecIRenegotiate) {
    FireSSLStatus(id, "Renegotiate is disabled. Send NO_RENEGOTIATION alert message.");
    // A warning alert, level 1 with description 100, refuses the new handshake and leaves the
    // session running. The input is cleared so that the request is not read a second time.
    SendCloseNotify(id, 1, 100);
    c->TLSInput.Clear();
    return 0;
  }
  if (status != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Error decrypting data from connection #%d (code 0x%0x).", id,
                  static_cast<unsigned>(status));
    FireError(id, 284, text);
    Disconnect(id);
    return 0;
  }
  // The last argument asks for a flush only when no further record waits: with two records in the
  // buffer the first goes in without a flush and the second with one. A record without plain bytes
  // delivers nothing.
  if (!plain.IsEmpty())
    ProcessConnectionData(id, plain.CStr(), static_cast<uint32_t>(plain.Length()), extra.IsEmpty());
  // A handler may have removed the connection during the delivery, so it is looked up again.
  c = Connections.Get(id);
  if (!c) return 0;
  if (!extra.IsEmpty()) {
    // The remaining bytes replace the record just used, and 1 asks OnConnectionData for another
    // round.
    c->TLSInput.AssignString(extra);
    return 1;
  }
  c->TLSInput.Clear();
  return 0;
}

// ---- events: nothing happens by default

int ServerSocket::FireConnected(int32_t, int, const char*) {
  return 0;
}
int ServerSocket::FireConnectionRequest(const char*, int32_t, int*) {
  return 0;
}
int ServerSocket::FireDataIn(int32_t, const char*, uint32_t, int) {
  return 0;
}
int ServerSocket::FireDisconnected(int32_t, int, const char*) {
  return 0;
}
int ServerSocket::FireError(int32_t, int, const char*) {
  return 0;
}
int ServerSocket::FireServerError(int code, const char* description) {
  // Connection ids start at 1, so id 0 marks an error of the server itself.
  return FireError(0, code, description);
}
int ServerSocket::FireReadyToSend(int32_t) {
  return 0;
}
int ServerSocket::FireSSLClientAuthentication(int32_t, const void*, int32_t, const char*,
                                              const char*, const char*, int*) {
  return 0;
}
int ServerSocket::FireSSLStatus(int32_t, const char*) {
  return 0;
}
int ServerSocket::FireSSLConnectionRequest(int32_t, const char*, const char*, int&, ByteString&,
                                           ByteString&, ByteString&) {
  return 0;
}

int ServerSocket::RequestServerCertificate(int32_t id, const char* offeredSuites,
                                           const char* offeredAlgorithms, int& storeType,
                                           ByteString& store, ByteString& password,
                                           ByteString& subject) {
  ServerConnection* c = Connections.Get(id);
  if (!c) return 0;
  storeType = SSLCert.GetStoreType();
  // The event works on copies, so a handler's changes do not reach SSLCert or other connections.
  if (store.AssignString(SSLCert.Store) || password.AssignString(SSLCert.StorePassword) ||
      subject.AssignString(SSLCert.Subject))
    return kResultOutOfMemory;
  if (int rc = FireSSLConnectionRequest(id, offeredSuites, offeredAlgorithms, storeType, store,
                                        password, subject))
    return rc;
  // A store without a password (PEM) is a complete answer too.
  if (store.IsEmpty() || subject.IsEmpty()) return 0;
  // If the handler changed nothing, the certificate copied from the listening engine stays in use
  // and is not loaded again.
  if (storeType == SSLCert.GetStoreType() && store.Equals(SSLCert.Store) &&
      password.Equals(SSLCert.StorePassword) && subject.Equals(SSLCert.Subject))
    return 0;
  if (int rc = c->Engine.SetOwnCertificate(store.CStr(), store.Length(), storeType, password.CStr(),
                                           subject.CStr())) {
    // The engine's text moves to the connection, where OnConnectionData takes it for the report of
    // a failed handshake.
    c->SetLastErrorText(c->Engine.lastFailureText.CStr());
    return rc;
  }
  // The handshake under way presents it: its pending state holds the certificate it sends.
  if (int rc = c->Engine.pending.localCertificate.AssignString(c->Engine.ownCertificate)) return rc;
  FireSSLStatus(id, "The certificate is changed in the event SSLConnectionRequest.");
  return 0;
}

}  // namespace tavrel
