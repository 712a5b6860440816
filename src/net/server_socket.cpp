// ServerSocket: construction, the reset, listening and the window-message path (the accept of
// message 1128 and the connection notifications of message 1125).
#include "net/server_socket.h"
#include "pki/certificate/certificate_store.h"

#include "net/iocp_engine.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/platform_version.h"
#include "platform/startup.h"
#include "platform/system_tables.h"
#include "tls/tls_settings.h"

namespace tavrel {

HostNameResolver ServerSocket::NameResolver = &ServerSocket::ResolveListedHost;

ServerSocket::ServerSocket() {
  Reset();
}

ServerSocket::~ServerSocket() {
  CloseListener();
  ClearConnections();
  ReleaseEngine();
}

int ServerSocket::Reset() {
  // A listening socket does not outlive the reset; the engine stays while connections use it
  // (the socket reset forgets the link, so it is kept aside).
  CloseListener();
  void* engine = IOCPEngine;
  const uint8_t useIOCP = UseIOCP;
  if (Connections.Count() == 0) {
    ReleaseEngine();
    engine = nullptr;
  }
  SocketBase::Reset();
  IOCPEngine = engine;
  if (engine) UseIOCP = useIOCP;
  Socket = plat::kInvalidSocket;
  LocalPort = 0;
  ListenBacklog = 2147483647;
  SSLEnabledCipherSuites.Clear();
  MaxLineLength = 2048;
  ClearSSLCert();
  const bool modern = plat::GetOSMajorVersion() >= 6;
  InBufferSize = OutBufferSize = modern ? 0 : 0x10000;
  SSLEnabledProtocols = 3072;
  SSLEnableRenegotiation = 0;
  DeferredRemovals = 0;
  if (SetMaxConnections(1000) != 0) return 0;
  KeepAlive = 0;
  Linger = 1;
  BindExclusively = 1;
  KeepAliveInterval = KeepAliveTime = KeepAliveProbes = 0;
  MaxReadTime = 50;
  DefaultTerminator.Clear();
  ConnectionTimeout = 0;
  DefaultIdleTimeout = 0;
  TLS12SupportedGroups.AssignCStr(kDefaultTLS12SupportedGroups);
  TLS13SupportedGroups.AssignCStr(kDefaultTLS13SupportedGroups);
  TLS13KeyShareGroups.AssignCStr(kDefaultTLS13KeyShareGroups);
  TLS13SignatureAlgorithms.AssignCStr(kDefaultTLS13SignatureAlgorithms);
  TLS12SignatureAlgorithms.AssignCStr(kDefaultTLS12SignatureAlgorithms);
  CACerts.Clear();
  CACertFilePaths.Clear();
  SSLServerCACerts.Clear();
  LogSSLPackets = 0;
  SSLKeyLogFile.Clear();
  ProviderChoice = 0;
  PreferredDHGroupBits = 1024;
  const uint32_t options[5] = {0, 0, 1, 0, 0};
  for (int i = 0; i < 5; ++i) TLSOptions[i] = options[i];
  RequestClientCertificate = 0;
  TLSStartMode = kTLSNone;
  TLSAtAccept = 0;
  TcpNoDelay = 0;
  MaxTransferRate = 0;
  MaskSensitiveData = 0;
  AllowedClients.Set("*", nullptr, nullptr);
  DeniedClients.Set("", nullptr, nullptr);
  return 1;
}

// ---- settings refused while listening

int ServerSocket::SetLocalPort(int32_t port) {
  LastErrorCode = 0;
  SetLastErrorText("");
  if (IsListening()) {
    SetLastErrorText("Cannot change LocalPort when Dovrek is Listening.");
    return kResultLocalPortListening;
  }
  LocalPort = port;
  return 0;
}

int32_t ServerSocket::GetLocalPort() {
  if (LocalPort != 0 || !IsListening()) return LocalPort;
  uint16_t port = 0;
  const int result = IPv6 ? plat::GetLocalIPv6(Socket, nullptr, &port)
                          : plat::GetLocalIPv4(Socket, nullptr, &port);
  return result == 0 ? port : 0;
}

int ServerSocket::SetLocalHost(const char* text) {
  if (IsListening()) {
    SetLastErrorText("Cannot change LocalHost when Dovrek is Listening.");
    return kResultLocalHostListening;
  }
  return SocketBase::SetLocalHost(text);
}

int ServerSocket::SetMaxConnections(int32_t n) {
  SetLastErrorText("");
  if (ListeningRequested) {
    SetLastErrorText("Can't change MaxConnections after setting Listening to True.");
    return kResultMaxConnections;
  }
  if (n < 1 || n > 100000) {
    SetLastErrorText("MaxConnections must be between 1 and 100,000.");
    return kResultMaxConnections;
  }
  int result = SocketTable.Init(n);
  if (result == 0) result = Connections.Init(n);
  if (result != 0) SetLastErrorText(kTextOutOfMemory);
  return result;
}

int ServerSocket::SetCertStoreType(int32_t type) {
  if (type == 20 || type == 23) {
    SetLastErrorText("The SecurityKey store type is not supported for this operation.");
    return 278;
  }
  CertStoreType = type;
  return 0;
}

int ServerSocket::SetAllowedClients(const char* text) {
  return AllowedClients.Set(text, NameResolver, this);
}

int ServerSocket::SetDeniedClients(const char* text) {
  return DeniedClients.Set(text, NameResolver, this);
}

// ---- listening

int ServerSocket::CloseListener() {
  if (Socket == plat::kInvalidSocket) return 0;
  if (Engine()) Engine()->Unregister(Socket);
  AsyncSelect(Socket, Window, kMsgListenerNotify, 0);
  plat::CloseSocketHandle(Socket);
  Socket = plat::kInvalidSocket;
  AsyncSocket = plat::kInvalidSocket;
  return 0;
}

int ServerSocket::Listen(bool on) {
  LastErrorCode = 0;
  SetLastErrorText("");
  if (!on) {
    SweepDeferredRemovals();
    CloseListener();
    return 0;
  }
  ListeningRequested = 1;
  if (IsListening()) {
    SetLastErrorText("Dovrek is already listening.");
    return kResultAlreadyListening;
  }
  if (!plat::IsStarted()) {
    SetLastErrorText(plat::kInitializationFailedText);
    return kResultNotStarted;
  }
  if (UseWindowsMessages && !EnsureWindow()) {
    SetLastErrorText(kTextOutOfMemory);
    return kResultOutOfMemory;
  }
  auto fail = [&](int error) {
    DescribeSocketError(error);
    CloseListener();
    return error;
  };
  Socket = plat::OpenStreamSocket(IPv6 != 0);
  if (Socket == plat::kInvalidSocket) return fail(plat::SocketLastError());
  if (IPv6 && IPMode == 2 &&
      plat::SetSocketOption(Socket, plat::kIpprotoIPv6, plat::kIPv6V6Only, 0) != 0)
    return fail(plat::SocketLastError());
  if (plat::SetSocketOption(Socket, plat::kSolSocket,
                            BindExclusively ? plat::kSoExclusiveAddrUse : plat::kSoReuseAddr,
                            1) != 0)
    return fail(plat::SocketLastError());
  const uint16_t port = static_cast<uint16_t>(LocalPort);
  if ((IPv6 ? plat::BindIPv6(Socket, LocalIPv6, port) : plat::BindIPv4(Socket, LocalIPv4, port)) !=
      0)
    return fail(plat::SocketLastError());
  if (plat::ListenOn(Socket, ListenBacklog) != 0) return fail(plat::SocketLastError());
  if (Engine()) StartIOCP();
  if (Engine()) {
    const int result = Engine()->Register(this, &IOCPEngine::SocketNotifyCallback, Socket,
                                          kMsgListenerNotify, plat::kFdAccept);
    if (result != 0) return fail(result);
    AsyncSocket = Socket;
    AsyncMessage = kMsgListenerNotify;
    AsyncEvents = plat::kFdAccept;
  } else if (AsyncSelect(Socket, Window, kMsgListenerNotify, plat::kFdAccept) != 0) {
    return fail(plat::SocketLastError());
  }
  return 0;
}

int ServerSocket::SetListening(bool on) {
  if (on == IsListening()) return 0;
  if (!on) return Listen(false);
  const bool tls = TLSAtAccept || TLSStartMode == kTLSStartLater;
  if (!tls) return Listen(true);
  if (!GetSSLCertKey()) {
    SetLastErrorText("A valid certificate is required before the server can be activated.");
    return kResultCertificateRequired;
  }
  if (UsesOwnEngine()) {
    TextString message;
    if (int rc = ValidateEnabledCipherSuites(SSLEnabledCipherSuites.CStr(), message)) {
      SetLastErrorText(message.CStr());
      return rc;
    }
    if (!SSLCert.HasPrivateKey() || ListeningEngine.ownCertificate.IsEmpty()) {
      const bool system = SSLCert.GetStoreType() == 0 || SSLCert.GetStoreType() == 1;
      SetLastErrorText(system ? "Private key not accessible" : "Private key is not available");
      return 202;
    }
  }
  if (!UsesOwnEngine()) {
    // Inbound credentials with the certificate's system context; both directions when the
    // clients are asked for certificates.
    bool reused = false;
    const uint32_t direction = RequestClientCertificate ? 3u : 1u;
    if (int rc = SChannelAcquireCredentials(direction, GetPrivateKeyHandle(SSLCert), reused))
      return rc;
  }
  return Listen(true);
}

void* ServerSocket::GetSSLCertKey() {
  return SSLCert.keyStore.GetCurrentCertificate() ? SSLCert.keyStore.GetCurrentKey() : nullptr;
}

void ServerSocket::ClearSSLCert() {
  SSLCert.Reset();
  ListeningEngine.ClearOwnCertificate();
}

int ServerSocket::SetSSLCert(int32_t storeType, const void* store, int32_t length,
                             const char* password, const char* subject) {
  ClearSSLCert();
  if (int rc = SSLCert.SetFromStore(store, length, password, subject, storeType)) {
    SetLastErrorAndCode(rc, SSLCert.LastErrorText.CStr());
    return rc;
  }
  if (!SSLCert.HasPrivateKey()) return 0;  // listening with TLS refuses it
  if (int rc = ListeningEngine.SetOwnCertificate(store, length, storeType, password, subject)) {
    SetLastErrorAndCode(rc, ListeningEngine.lastFailureText.CStr());
    return rc;
  }
  return 0;
}

// ---- the engine of UseIOCP

int ServerSocket::SetUseIOCP(bool on) {
  UseIOCP = on ? 1 : 0;
  if (!on) {
    // Sockets registered with the engine keep it until they are gone (Shutdown, destruction).
    if (!IsListening() && Connections.Count() == 0) ReleaseEngine();
    return 0;
  }
  if (!Engine()) {
    tavrel::IOCPEngine* engine = new (std::nothrow) tavrel::IOCPEngine();
    if (!engine) return kResultOutOfMemory;
    IOCPEngine = engine;
  }
  return 0;
}

void ServerSocket::ReleaseEngine() {
  tavrel::IOCPEngine* engine = Engine();
  if (!engine) return;
  CloseListener();
  engine->Shutdown();
  delete engine;
  IOCPEngine = nullptr;
}

int ServerSocket::StartIOCP() {
  tavrel::IOCPEngine* engine = Engine();
  if (!engine) return -1;
  if (engine->IsStarted()) return 0;
  const int result = engine->Start();
  if (result != 0) {
    // Nothing is registered yet: the engine goes, and the server goes on with the window.
    engine->Shutdown();
    delete engine;
    IOCPEngine = nullptr;
  }
  return result;
}

// ---- the window-message path

int ServerSocket::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const plat::SocketHandle socket = static_cast<plat::SocketHandle>(wParam);
  if (message == kMsgListenerNotify) {
    SweepDeferredRemovals();
    if (socket != Socket || Socket == plat::kInvalidSocket)
      return SocketBase::OnWindowMessage(message, wParam, lParam);
    if ((lParam & 0xFFFF) == plat::kFdAccept) Accept();
    return 0;
  }
  if (message == kMsgTCPNotify) {
    SweepDeferredRemovals();
    uint32_t id = 0;
    if (SocketTable.Find(static_cast<uint32_t>(socket), &id) != 0) return 0;
    ServerConnection* connection = Connections.Get(static_cast<int32_t>(id));
    if (!connection) return 0;
    const int32_t event = static_cast<int32_t>(lParam & 0xFFFF);
    // An accept delivered by the engine names the new socket: the connection is attached
    // already, so it goes on as a writable connection.
    if (event == plat::kFdConnect) return 0;
    // A close notification still queued for a closed socket whose handle a new connection
    // took meanwhile must not end that connection: the socket itself tells.
    if (event == plat::kFdClose && !Engine() && IsStaleClose(connection->Socket)) return 0;
    connection->OnWindowMessage(message, wParam, lParam);
    SweepDeferredRemovals();
    return 0;
  }
  return SocketBase::OnWindowMessage(message, wParam, lParam);
}

bool ServerSocket::IsStaleClose(plat::SocketHandle socket) {
  char byte = 0;
  const int peeked = plat::RecvSocket(socket, &byte, 1, plat::kMsgPeek);
  if (peeked > 0) {
    // Data first: the receive that follows sees the end of the stream, if there is one.
    PostFdRead(socket);
    return true;
  }
  return peeked < 0 && plat::SocketLastError() == plat::kWsaEWouldBlock;
}

void ServerSocket::PostFdRead(plat::SocketHandle socket) {
  plat::PostWindowMessage(Window, kMsgTCPNotify, socket, plat::kFdRead);
}

plat::SocketHandle ServerSocket::AcceptSocket() {
  if (!Engine()) return plat::AcceptOn(Socket);
  const plat::SocketHandle accepted = Engine()->TakeAccepted(Socket);
  if (accepted == plat::kInvalidSocket) plat::SetSocketLastError(plat::kWsaEWouldBlock);
  return accepted;
}

void ServerSocket::RefusePending() {
  const plat::SocketHandle pending = AcceptSocket();
  if (pending != plat::kInvalidSocket) plat::CloseSocketHandle(pending);
}

void ServerSocket::RemoveRefused(int32_t id) {
  ServerConnection* connection = Connections.Get(id);
  if (!connection) return;
  if (connection->Socket != plat::kInvalidSocket) {
    SocketTable.Remove(static_cast<uint32_t>(connection->Socket));
    // No notification of the refused client reaches anyone: the object goes with its socket.
    connection->AsyncSelect(connection->Socket, Window, kMsgTCPNotify, 0);
    connection->CloseSocket();
  }
  connection->Connected = 0;
  connection->Window = nullptr;
  Connections.Remove(id);
}

int ServerSocket::InitConnection(ServerConnection* connection) {
  connection->Owner = nullptr;
  connection->ConnectionId = 0;
  connection->BusyCount = 0;
  connection->TLSActive = 0;
  connection->ExternalSocket = 0;
  return 1;
}

int ServerSocket::Accept() {
  SweepDeferredRemovals();
  const char* failure = "Out of connection slots.";
  if (Connections.Count() < Connections.Capacity()) {
    ServerConnection* connection = CreateConnection();
    int32_t id = -1;
    if (!connection) {
      failure = "Can't allocate new connection.";
    } else if ((id = Connections.Add(connection)) < 0) {
      delete connection;
    } else if (!InitConnection(connection)) {
      Connections.Remove(id);
      failure = "Can't initialize new connection.";
    } else {
      connection->IPv6 = IPv6;
      const plat::SocketHandle accepted = AcceptSocket();
      if (accepted == plat::kInvalidSocket) {
        const int error = plat::SocketLastError();
        Connections.Remove(id);
        // A notification without a client waiting (an old one, or one the select loop saw
        // twice) is no failure.
        if (error == plat::kWsaEWouldBlock) return 0;
        DescribeSocketError(error);
        TextString text;
        text.AssignCStr("ACCEPT: ");
        text.AppendString(LastErrorText);
        SetLastErrorText(text.CStr());
        FireServerError(error, text.CStr());
        return error;
      }
      connection->Socket = accepted;
      if (SocketTable.Insert(static_cast<uint32_t>(accepted), static_cast<uint32_t>(id)) != 0) {
        RemoveRefused(id);
        FireServerError(kResultOutOfMemory, "Can't map new socket. Connection killed.");
        return kResultOutOfMemory;
      }
      // The client lists decide before anything is attached: a refused client is closed
      // without an event. With a list set, a peer whose address cannot be read is refused.
      int32_t port = 0;
      const char* address = connection->GetPeerAddress(&port);
      const bool listsSet = !DeniedClients.IsEmpty() || !AllowedClients.AdmitsAll();
      if ((listsSet && !*address) || IsRemoteHostDenied(address) || !IsRemoteHostAllowed(address)) {
        RemoveRefused(id);
        return 0;
      }
      // The buffer and mode setters refuse while the connection has a socket: it is taken
      // back for them, before the attach.
      connection->Socket = plat::kInvalidSocket;
      int result = connection->SetMaxLineLength(static_cast<uint32_t>(MaxLineLength));
      if (result != 0) FireServerError(result, "Can't allocate LineBuffer.");
      if (!connection->DecryptedBuffer.Reserve(static_cast<uint32_t>(MaxLineLength)))
        FireServerError(kResultOutOfMemory, "Can't allocate SSLLineBuffer.");
      result = connection->SetUseWindowsMessages(UseWindowsMessages);
      connection->Socket = accepted;
      if (result != 0) {
        RemoveRefused(id);
        return result;
      }
      connection->ConnectionUID = ++NextConnectionUID;
      connection->IOCPEngine = IOCPEngine;
      connection->NotifyTarget = this;
      result = connection->Attach(this, id, accepted, Window);
      if (result != 0) FireServerError(result, "Error attaching new connection (WSAAsyncSelect).");
      const uint8_t acceptData = connection->AcceptData;
      connection->AcceptData = 0;
      int accept = 1;
      FireConnectionRequestThunk(address, port, &accept);
      if (!accept) {
        RemoveRefused(id);
        return 0;
      }
      connection->AcceptData = acceptData;
      CopyOptions(connection);
      return OnConnectionAccepted(id, 0, "OK");
    }
  }
  FireServerError(kResultOutOfMemory, failure);
  RefusePending();
  return 0;
}

void ServerSocket::CopyOptions(ServerConnection* connection) {
  auto report = [&](int result, const char* text) {
    if (result != 0) FireServerError(result, text);
  };
  connection->SetInBufferSize(InBufferSize);
  connection->SetOutBufferSize(OutBufferSize);
  // An accepted socket starts with lingering and keep-alive off: settings that ask for just
  // that are only recorded, so that an accept makes no socket call it does not need.
  if (Linger && connection->LingerTime == 0)
    connection->Linger = 1;
  else
    report(connection->SetLinger(Linger != 0), "Error setting Linger option for new connection.");
  if (!KeepAlive && KeepAliveProbes == 0 && KeepAliveInterval == 0 && KeepAliveTime == 0) {
    connection->KeepAliveRetryCount = connection->KeepAliveInterval = 0;
    connection->KeepAliveTime = 0;
    connection->KeepAlive = 0;
  } else {
    report(connection->SetKeepAliveRetryCount(KeepAliveProbes),
           "Error setting SetKeepAliveProbes option for new connection.");
    report(connection->SetKeepAliveInterval(KeepAliveInterval),
           "Error setting SetKeepAliveInterval option for new connection.");
    report(connection->SetKeepAliveTime(KeepAliveTime),
           "Error setting SetKeepAliveTime option for new connection.");
    report(connection->SetKeepAlive(KeepAlive != 0),
           "Error setting KeepAlive option for new connection.");
  }
  // The server's debug log goes on in its connections' lines.
  report(connection->SetLogDebugFile(LogDebugFile.CStr()),
         "Error setting LogDebugFile for new connection.");
  connection->LogDebugOption = LogDebugOption;
  connection->MaxReceiveDataTime = MaxReadTime;
  connection->SetOOBInline(true);
  if (TcpNoDelay) connection->SetTcpNoDelay(true);
  connection->MaxTransferRate = MaxTransferRate;
  report(connection->SetTimeout(ConnectionTimeout, true),
         "Error setting default timeout option for new connection.");
  connection->SetIdleTimeout(DefaultIdleTimeout, true);
  connection->UseInternalSecurityAPI = UsesOwnEngine() ? 1 : 0;
  connection->SSLUseExtendedMasterSecret = TLSOptions[2];
  connection->MaxEarlyDataSize = TLSOptions[4];
}

}  // namespace tavrel
