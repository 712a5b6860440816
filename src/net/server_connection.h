// ServerConnection: one accepted connection of a listening server. It is a TCPConnection whose
// notifications fire no events of their own: each one goes to the owning server
// (ServerConnectionOwner) with the connection's ConnectionId. The busy count is above 0 while
// a notification or a Connect of the connection runs; the owner defers deleting a busy
// connection until the count is back to 0.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/line_buffer.h"
#include "net/server_connection_owner.h"
#include "net/tcp_connection.h"

namespace tavrel {

// TLS state of a server connection.
constexpr uint32_t kServerTLSNone = 0;
constexpr uint32_t kServerTLSHandshake = 1;
constexpr uint32_t kServerTLSEstablished = 2;

constexpr int kResultHandshakeFailed = 276;

class ServerConnection : public TCPConnection {
 public:
  ServerConnection();
  ~ServerConnection() override;

  // Takes an accepted socket: owner, ConnectionId and socket are stored, the connection counts
  // as connected and its socket is registered for read, write and close notifications
  // (message 1125) at the given window (the server's; null keeps the connection's own). The
  // result is 0 or the Winsock error of the registration.
  int Attach(ServerConnectionOwner* owner, int32_t id, plat::SocketHandle socket, void* window);

  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Connect(bool connect) override;
  int DeliverDecryptedData(const char* data, uint32_t n) override;
  int OnHandshakeComplete() override { return CompleteHandshake(nullptr); }
  // The end of the server side of a TLS handshake: null for success, else the error text.
  int CompleteHandshake(const char* errorText);
  int FireSSLStatus(const char* message) override;
  int FireSSLError(int code, const char* description) override;
  int OnServerCertificate(const void* certificate, int32_t length, const char* subject,
                          const char* issuer, const char* status) override;
  int FireSSLConnectionRequest(const void* data, int32_t length, const char* a, const char* b,
                               const char* c, int* accept) override;
  int OnConnectComplete(int) override { return 0; }
  int OnDisconnected(int code) override;
  int OnDataReceived(const char* data, uint32_t n, int lineEnded) override;
  int FireError(int code, const char* description) override;
  int OnWritable() override;
  int FireConnectionStatus(const char*, int) override { return 0; }

  bool IsBusy() const { return BusyCount > 0; }

  ServerConnectionOwner* Owner = nullptr;
  int32_t ConnectionId = 0;
  int32_t BusyCount = 0;
  uint32_t TLSState = kServerTLSNone;
  uint32_t HandshakePending = 0;
  TextString TLSInput;      // received bytes waiting for the handshake or for decryption
  TextString QueuedOutput;  // bytes the socket has not taken yet
  LineBuffer DecryptedBuffer;
  TextString OverflowText;  // decrypted bytes that did not fit into DecryptedBuffer

 private:
  // Counts the connection busy for the lifetime of a scope.
  struct BusyScope {
    explicit BusyScope(ServerConnection& c) : connection(c) { ++connection.BusyCount; }
    ~BusyScope() { --connection.BusyCount; }
    ServerConnection& connection;
  };
};

}  // namespace tavrel
