// ServerConnection: one accepted connection of a listening server. It is a TCPConnection whose
// notifications fire no events of their own: each one goes to the owning server
// (ServerConnectionOwner) with the connection's ConnectionId. The busy count is above 0 while
// a notification or a Connect of the connection runs; the owner defers deleting a busy
// connection until the count is back to 0.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "core/text/byte_string.h"
#include "core/text/line_buffer.h"
#include "net/connection_tls_link.h"
#include "net/server_connection_owner.h"
#include "net/tcp_connection.h"
#include "net/tls_record_output.h"
#include "platform/schannel_records.h"
#include "tls/tls_engine.h"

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
  // (message 1125) at the given window (the server's; null makes the connection its own). The
  // result is 0 or the Winsock error of the registration.
  int Attach(ServerConnectionOwner* owner, int32_t id, plat::SocketHandle socket, void* window);

  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Connect(bool connect) override;
  int DeliverDecryptedData(const char* data, uint32_t n) override;
  // The engine's handshake is done: the session is established and its parameters kept.
  int OnHandshakeComplete() override;
  // The end of the server side of a TLS handshake: null for success, else the error text.
  int CompleteHandshake(const char* errorText);
  int FireSSLStatus(const char* message) override;
  int FireSSLError(int code, const char* description) override;
  int OnServerCertificate(const void* certificate, int32_t length, const char* subject,
                          const char* issuer, const char* status) override;
  // The certificate hook of the own engine's server handshake, forwarded to the server.
  int RequestServerCertificate(const char* offeredSuites, const char* offeredAlgorithms,
                               int& storeType, ByteString& store, ByteString& password,
                               ByteString& subject);
  int OnConnectComplete(int) override { return 0; }
  int OnDisconnected(int code) override;
  int OnDataReceived(const char* data, uint32_t n, int lineEnded) override;
  int FireError(int code, const char* description) override;
  int OnWritable() override;
  int FireConnectionStatus(const char*, int) override { return 0; }

  int CloseSocket() override;
  // With the server's completion-port engine the socket is registered there (notifications
  // to NotifyTarget, the server); events 0 let the engine's record go.
  int AsyncSelect(plat::SocketHandle socket, void* window, uint32_t message,
                  int32_t events) override;

  bool IsBusy() const { return BusyCount > 0; }

  // ---- the own TLS engine (server_connection_tls.cpp)
  int ResetTLS() override;
  int StartTLS() override;
  // Received bytes into the engine; the decrypted data reaches the server, and once the
  // bytes are processed what the server holds back for more is flushed. 0 or the engine's
  // failure (its text is the connection's last error).
  int ReceiveTLSData(const char* data, uint32_t n) override;
  int SendTLSData(const void* data, uint32_t n) override;
  int FlushTLSData() override;
  // The TLS close of an established session: a close_notify, or an alert of the level and
  // description, with the rest of the output flushed.
  int SendTLSAlert(int level, int description);
  // The engine's reports: a failure's text kept, the client's certificate (the chain text is
  // not used) to the server's decision.
  int SetTLSErrorText(int code, const char* text);
  int AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                  const char* statusText, int& accept);
  bool UsesOwnEngine() const { return Engine.owner == &EngineLink; }

  // The peer through getpeername: numeric IPv6 text or dotted IPv4; "" and 0 when unknown.
  // The port comes along where asked for, from the same call.
  const char* GetPeerAddress(int32_t* port = nullptr);
  int32_t GetPeerPort();
  // Sends with would-block waits: SendRaw again from where the last one stopped, one wait
  // pass between tries; 301 when a pass ends the wait.
  int SendAll(const void* data, uint32_t n);
  // Queue mode (QueueThreshold >= 1): the data joins the block buffer and whole blocks of the
  // threshold's size go out through SendData; below 1 the whole buffer goes out at once.
  int QueueSend(const void* data, uint32_t n, bool flag);
  bool IsSendingFile() const { return SendFile.IsOpen(); }

  ServerConnectionOwner* Owner = nullptr;
  SocketBase* NotifyTarget = nullptr;
  char PeerAddressText[64] = {};
  int32_t ConnectionId = 0;
  int32_t BusyCount = 0;
  uint32_t TLSState = kServerTLSNone;
  uint32_t HandshakePending = 0;
  TextString TLSInput;      // received bytes waiting for the handshake or for decryption
  TextString QueuedOutput;  // bytes the socket has not taken yet
  LineBuffer DecryptedBuffer;
  TextString OverflowText;  // decrypted bytes that did not fit into DecryptedBuffer
  uint32_t ConnectionUID = 0;
  uint8_t RemovalDeferred = 0;
  uint8_t ReadyToSendReported = 0;
  uint8_t TLSClosing = 0;
  uint8_t CanSend = 1;
  uint8_t QueueBusy = 0;
  int32_t QueueThreshold = 0;
  TextString QueueBlock;  // bytes of queue mode waiting for a whole block
  // The handshake deadline of a TLS start: passed at an upkeep, the connection ends with 301.
  uint8_t HandshakeDeadlineSet = 0;
  uint32_t HandshakeDeadline = 0;
  int32_t HandshakeResult = 0;
  // The platform path's context, whether the first AcceptSecurityContext made one, and the
  // stream sizes with the buffer one record is built in.
  plat::SecHandle SChannelContext;
  uint8_t HasSChannelContext = 0;
  plat::SecStreamSizes SChannelSizes;
  ByteString SChannelMessage;
  // A file being sent: its handle, a 4096-byte piece with its read offset and fill length,
  // and the bytes sent so far.
  FileHandle SendFile;
  char FileBuffer[4096] = {};
  uint32_t FileReadOffset = 0;
  uint32_t FileFillLength = 0;
  int64_t FileBytesSent = 0;
  // The own TLS engine of the connection, its transport and the rest of a record the socket
  // took in part.
  TLSEngine Engine;
  ConnectionTLSLink<ServerConnection> EngineLink{this};
  TLSRecordOutput PartialRecord;

 private:
  // Counts the connection busy for the lifetime of a scope.
  struct BusyScope {
    explicit BusyScope(ServerConnection& c) : connection(c) { ++connection.BusyCount; }
    ~BusyScope() { --connection.BusyCount; }
    ServerConnection& connection;
  };
};

}  // namespace tavrel
