// ServerConnection: attaching the accepted socket and forwarding every notification to the
// owning server with the ConnectionId.
#include "net/server_connection.h"

#include "net/iocp_engine.h"
#include "platform/clock.h"

namespace tavrel {

// The connection uses the window its server lends it at the attach: making and destroying a
// window of its own for every accepted client would cost more than the accept itself.
ServerConnection::ServerConnection() : TCPConnection(WindowUse::kLent) {
  DecryptedBuffer.Reserve(2048);
}

ServerConnection::~ServerConnection() {
  if (Socket != plat::kInvalidSocket) CloseSocket();
  RecordFile.Close();
}

int ServerConnection::Attach(ServerConnectionOwner* owner, int32_t id, plat::SocketHandle socket,
                             void* window) {
  Owner = owner;
  ConnectionId = id;
  if (window)
    SetEventSink(Sink, window);
  else
    EnsureWindow();
  Socket = socket;
  Connected = 1;
  ConnectPending = 0;
  if (AsyncSelect(Socket, Window, kMsgTCPNotify, plat::kFdRead | plat::kFdWrite | plat::kFdClose) !=
      0)
    return plat::SocketLastError();
  return 0;
}

int ServerConnection::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  BusyScope busy(*this);
  return TCPConnection::OnWindowMessage(message, wParam, lParam);
}

int ServerConnection::Connect(bool connect) {
  BusyScope busy(*this);
  if (!connect) {
    // Being busy, the connection only leaves the server's socket table here; the socket is
    // ours to close.
    if (Owner) Owner->RemoveConnection(ConnectionId);
    ExternalSocket = 0;
  }
  return TCPConnection::Connect(connect);
}

int ServerConnection::DeliverDecryptedData(const char* data, uint32_t n) {
  return Owner ? Owner->ProcessConnectionData(ConnectionId, data, n, false) : 0;
}

int ServerConnection::CompleteHandshake(const char* errorText) {
  HandshakePending = 0;
  if (!Owner) return 0;
  if (errorText) return Owner->FireConnectedThunk(ConnectionId, kResultHandshakeFailed, errorText);
  Owner->FireConnectedThunk(ConnectionId, 0, "OK");
  return Owner->CheckReadyToSend(ConnectionId);
}

int ServerConnection::FireSSLStatus(const char* message) {
  return Owner ? Owner->FireSSLStatus(ConnectionId, message) : 0;
}

int ServerConnection::FireSSLError(int code, const char* description) {
  return Owner ? Owner->FireError(ConnectionId, code, description) : 0;
}

int ServerConnection::OnServerCertificate(const void* certificate, int32_t length,
                                          const char* subject, const char* issuer,
                                          const char* status) {
  if (!Owner) return 0;
  int accept = 0;
  return Owner->FireSSLClientAuthentication(ConnectionId, certificate, length, subject, issuer,
                                            status, &accept);
}

int ServerConnection::RequestServerCertificate(const char* offeredSuites,
                                               const char* offeredAlgorithms, int& storeType,
                                               ByteString& store, ByteString& password,
                                               ByteString& subject) {
  if (!Owner) return 0;
  return Owner->RequestServerCertificate(ConnectionId, offeredSuites, offeredAlgorithms, storeType,
                                         store, password, subject);
}

int ServerConnection::OnDisconnected(int code) {
  if (code != 0) DescribeSocketError(code);
  if (UsesOwnEngine()) {
    // The socket is gone: the engine stops without a word to the peer.
    Engine.suppressAlerts = 1;
    Engine.OnDisconnect(code, true);
    PartialRecord.Clear();
  }
  RecordFile.Close();
  if (!Owner) return 0;
  const int result =
      Owner->OnConnectionClosed(ConnectionId, code, code == 0 ? "OK" : LastErrorText.CStr());
  Owner->RemoveConnection(ConnectionId);
  return result;
}

int ServerConnection::OnDataReceived(const char* data, uint32_t n, int lineEnded) {
  return Owner ? Owner->OnConnectionData(ConnectionId, data, n, lineEnded) : 0;
}

int ServerConnection::FireError(int code, const char* description) {
  return Owner ? Owner->FireError(ConnectionId, code, description) : 0;
}

int ServerConnection::OnWritable() {
  return Owner ? Owner->OnConnectionWritable(ConnectionId) : 0;
}

int ServerConnection::AsyncSelect(plat::SocketHandle socket, void* window, uint32_t message,
                                  int32_t events) {
  auto* engine = static_cast<tavrel::IOCPEngine*>(IOCPEngine);
  if (!engine && events == 0 && Owner && UseWindowsMessages && !InReceive && socket == Socket) {
    // The socket is closed next, which ends its notifications too; what the system posts
    // until then finds no connection in the server's table. A close deferred by a running
    // receive still asks the system for quiet.
    AsyncSocket = socket;
    AsyncMessage = message;
    AsyncEvents = 0;
    return 0;
  }
  if (!engine) return SocketBase::AsyncSelect(socket, window, message, events);
  AsyncSocket = socket;
  AsyncMessage = message;
  AsyncEvents = events;
  if (events == 0) {
    engine->Unregister(socket);
    return 0;
  }
  const int result =
      engine->Register(NotifyTarget ? NotifyTarget : this,
                       &tavrel::IOCPEngine::SocketNotifyCallback, socket, message, events);
  plat::SetSocketLastError(result);
  return result == 0 ? 0 : -1;
}

int ServerConnection::CloseSocket() {
  if (Socket != plat::kInvalidSocket) {
    if (IOCPEngine) static_cast<tavrel::IOCPEngine*>(IOCPEngine)->Unregister(Socket);
    plat::CloseSocketHandle(Socket);
    if (IOCPEngine) static_cast<tavrel::IOCPEngine*>(IOCPEngine)->Drain(Socket);
  }
  Socket = plat::kInvalidSocket;
  return TCPConnection::CloseSocket();
}

const char* ServerConnection::GetPeerAddress(int32_t* port) {
  uint16_t peerPort = 0;
  if (Socket == plat::kInvalidSocket ||
      plat::GetPeerAddressText(Socket, PeerAddressText, sizeof PeerAddressText, &peerPort) != 0) {
    PeerAddressText[0] = 0;
    peerPort = 0;
  }
  if (port) *port = peerPort;
  return PeerAddressText;
}

int32_t ServerConnection::GetPeerPort() {
  char text[64];
  uint16_t port = 0;
  if (Socket == plat::kInvalidSocket || plat::GetPeerAddressText(Socket, text, sizeof text, &port))
    return 0;
  return port;
}

int ServerConnection::SendAll(const void* data, uint32_t n) {
  InterruptRequest = 0;
  const char* p = static_cast<const char*>(data);
  for (;;) {
    const int result = SendRaw(p, n, 0, false);
    if (result != plat::kWsaEWouldBlock) return result;
    const uint32_t sent = GetLastSentCount();
    p += sent;
    n -= sent;
    if (n == 0) return 0;
    // A partial send leaves room at once: only a send that took nothing waits.
    if (WaitEvents(sent > 0 ? 0 : SelectWaitMillis, Window) == 0) return kResultInterrupted;
  }
}

int ServerConnection::QueueSend(const void* data, uint32_t n, bool flag) {
  (void)flag;
  QueueBusy = 1;
  int result = 0;
  if (QueueBlock.Append(data, n) != 0) {
    QueueBusy = 0;
    return 0;
  }
  if (QueueThreshold >= 1) {
    const int32_t block = QueueThreshold;
    while (QueueBlock.Length() >= block) {
      result = SendData(QueueBlock.CStr(), static_cast<uint32_t>(block));
      // What a partial send took is gone from the buffer, so that no byte goes out twice.
      QueueBlock.DeleteLeft(result == 0 ? block : static_cast<int32_t>(GetLastSentCount()));
      if (result != 0) break;
    }
  } else if (!QueueBlock.IsEmpty()) {
    result = SendData(QueueBlock.CStr(), static_cast<uint32_t>(QueueBlock.Length()));
    if (result == 0)
      QueueBlock.Clear();
    else
      QueueBlock.DeleteLeft(static_cast<int32_t>(GetLastSentCount()));
  }
  QueueBusy = 0;
  return result;
}

}  // namespace tavrel
