// ServerConnection: attaching the accepted socket and forwarding every notification to the
// owning server with the ConnectionId.
#include "net/server_connection.h"

namespace tavrel {

ServerConnection::ServerConnection() {
  DecryptedBuffer.Reserve(2048);
}

ServerConnection::~ServerConnection() {
  RecordFile.Close();
}

int ServerConnection::Attach(ServerConnectionOwner* owner, int32_t id, plat::SocketHandle socket,
                             void* window) {
  Owner = owner;
  ConnectionId = id;
  if (window) SetEventSink(Sink, window);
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
  return Owner ? Owner->ProcessConnectionData(ConnectionId, data, n) : 0;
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

int ServerConnection::FireSSLConnectionRequest(const void* data, int32_t length, const char* a,
                                               const char* b, const char* c, int* accept) {
  return Owner ? Owner->FireSSLConnectionRequest(ConnectionId, data, length, a, b, c, accept) : 0;
}

int ServerConnection::OnDisconnected(int code) {
  if (code != 0) DescribeSocketError(code);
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

}  // namespace tavrel
