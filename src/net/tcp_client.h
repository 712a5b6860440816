// TCPClient: the outgoing connection. It turns the connection's reports into its event
// operations (no-ops here; an owning engine gives them meaning), delivers received data as
// DataIn, and offers the blocking connect and disconnect. The TLS client path hangs off the
// TLS-active flag and is not taken by a plain connection.
#pragma once

#include <cstdint>

#include "net/tcp_connection.h"

namespace tavrel {

class TCPClient : public TCPConnection {
 public:
  TCPClient();
  ~TCPClient() override = default;

  int Config(ConfigSetting& setting, const char** answer) override;
  int OnConnectComplete(int code) override;
  int OnDisconnected(int code) override;
  int OnDataReceived(const char* data, uint32_t n, int lineEnded) override;
  int FireError(int code, const char* description) override { return OnError(code, description); }
  int OnWritable() override;
  int FireConnectionStatus(const char* event, int code) override;
  int FireConnected(int code, const char* description) override {
    return OnConnected(code, description);
  }
  int FireDisconnected(int code, const char* description) override {
    return OnDisconnected(code, description);
  }
  int SetAcceptData(bool on) override;

  int SetMaxLineLength(uint32_t n) override;
  uint32_t GetMaxLineLength() override {
    return TLSActive ? DecryptedBuffer.Capacity() : Buffer.Capacity();
  }
  int FireSSLStatus(const char* message) override { return FireSSLStatusEvent(message); }
  int FireSSLError(int code, const char* description) override {
    return FireErrorEvent(code, description);
  }
  // Switches between the plain data path and the TLS one; the line settings move to the
  // buffer that carries the plaintext. 200 when a buffer cannot be reserved.
  int SetSSLActive(bool on);
  int ResetSSLState() { return SetSSLActive(false) == 0 ? 0 : 1; }

  int FireConnectedCode(int code) { return ReportConnected(code); }
  int FireSSLStatusThunk(const char* message) { return FireSSLStatusEvent(message); }
  int FireReadyToSend() { return OnReadyToSend(); }
  int FireErrorEvent(int code, const char* description) { return OnError(code, description); }
  int FireConnectionStatusEvent(const char* event, int code, const char* description) {
    return OnConnectionStatus(event, code, description);
  }
  int FireSSLStatusEvent(const char* message) { return OnSSLStatus(message); }
  int FireSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                  const char* issuer, const char* status, int* accept) {
    return OnSSLServerAuthentication(certificate, length, subject, issuer, status, accept);
  }
  int OnServerCertificateRaw(const void* certificate, int32_t length, const char* subject,
                             const char* issuer, const char* status, int* accept) {
    ServerCertificate.Assign(certificate, length);
    return FireSSLServerAuthentication(certificate, length, subject, issuer, status, accept);
  }
  int FireDisconnectedCode(int code) { return ReportDisconnected(code); }
  int FireReadyToSendThunk() { return OnReadyToSend(); }
  virtual int FireDataInThunk(const char* data, uint32_t n, int endOfLine) {
    return OnDataIn(data, n, endOfLine);
  }

  // ---- the event operations
  int OnErrorForward(int code, const char* description) { return OnError(code, description); }
  int OnSSLStatusForward(const char* message) { return OnSSLStatus(message); }
  virtual int OnConnected(int code, const char* description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int OnDataIn(const char* data, uint32_t length, int endOfUnit) {
    (void)data, (void)length, (void)endOfUnit;
    return 0;
  }
  virtual int OnDisconnected(int code, const char* description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int OnError(int code, const char* description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int OnReadyToSend() { return 0; }
  virtual int OnConnectionStatus(const char* connectionEvent, int code, const char* description) {
    (void)connectionEvent, (void)code, (void)description;
    return 0;
  }
  virtual int OnSSLStatus(const char* message) {
    (void)message;
    return 0;
  }
  virtual int OnSSLServerAuthentication(const void* certificate, int32_t length,
                                        const char* subject, const char* issuer, const char* status,
                                        int* accept) {
    (void)certificate, (void)length, (void)subject, (void)issuer, (void)status, (void)accept;
    return 0;
  }

  // ---- blocking operations: connect and wait until the connection stands or fails; close
  int ConnectTo(const char* host, int32_t port);
  virtual int ConnectAndWait();
  int DisconnectSSL();
  int SetConnected(bool on) { return Connect(on); }

  uint8_t ParseSSLServerCert = 0;
  int32_t LastConnectCode = 0;
  bool ConnectReported = false;
  LineBuffer DecryptedBuffer;
  TextString ServerCertificate;  // as received from the server
  uint8_t AcceptDataRequest = 1;
  uint8_t TLSPathFlags = 0;
};

}  // namespace tavrel
