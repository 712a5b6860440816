// ServerConnectionOwner: what an accepted connection needs of the server that owns it. Every
// notification of a ServerConnection ends in one of these operations with the connection's
// ConnectionId, so that the server turns it into a server event. The listening server
// implements it.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class ServerConnectionOwner {
 public:
  virtual ~ServerConnectionOwner() = default;

  // The connection's data as it arrives (plain bytes or TLS records), cut by its LineBuffer.
  virtual int OnConnectionData(int32_t id, const char* data, uint32_t length, int endOfLine) = 0;
  // Decrypted bytes of a TLS connection, for the server to cut into lines or blocks; flush
  // says that the bytes of the last receive have all arrived.
  virtual int ProcessConnectionData(int32_t id, const char* data, uint32_t length, bool flush) = 0;
  virtual int OnConnectionWritable(int32_t id) = 0;
  virtual int OnConnectionClosed(int32_t id, int code, const char* description) = 0;
  virtual int FireConnectedThunk(int32_t id, int code, const char* description) = 0;
  virtual int CheckReadyToSend(int32_t id) = 0;
  virtual int FireError(int32_t id, int code, const char* description) = 0;
  virtual int FireSSLStatus(int32_t id, const char* message) = 0;
  virtual int FireSSLClientAuthentication(int32_t id, const void* certificate, int32_t length,
                                          const char* subject, const char* issuer,
                                          const char* status, int* accept) = 0;
  // The certificate hook of the TLS server: the suites and signature algorithms the client
  // offered, and the certificate to present (store type, store, password, subject), which the
  // server may change; 0 or the error that ends the handshake.
  virtual int RequestServerCertificate(int32_t id, const char* offeredSuites,
                                       const char* offeredAlgorithms, int& storeType,
                                       ByteString& store, ByteString& password,
                                       ByteString& subject) = 0;
  // Unmaps the connection's socket and deletes the connection, or defers the deletion while
  // the connection is busy (ServerConnection::IsBusy): a busy connection is still running one
  // of its own operations and must outlive it.
  virtual int RemoveConnection(int32_t id) = 0;
};

}  // namespace tavrel
