// TCPClient: the outgoing connection. It turns the connection's reports into its event
// operations (no-ops here; an owning engine gives them meaning), delivers received data as
// DataIn, and offers the blocking connect and disconnect. The TLS client path hangs off the
// TLS-active flag and is not taken by a plain connection: with it the connection drives its
// own TLSEngine (tcp_client_tls.cpp), which reaches the connection through ConnectionTLSLink.
#pragma once

#include <cstdint>
#include <vector>

#include "net/connection_tls_link.h"
#include "net/tcp_connection.h"
#include "net/tls_record_output.h"
#include "pki/certificate/certificate.h"
#include "platform/schannel_records.h"
#include "tls/tls_engine.h"

namespace tavrel {

class TCPClient;

// The certificates of a store (the peer's, in the remote context's) not yet in out.
void AppendStoreCertificates(void* store, std::vector<ByteString>& out);

// The engine's revocation flags for SSLCheckCRL and SSLCheckOCSP (each 0 off, 1 lenient,
// 2 strict).
int32_t RevocationFlagsOf(uint32_t crlMode, uint32_t ocspMode);

// SSLProvider: the choice of the TLS implementation.
constexpr int32_t kSSLProviderAutomatic = 0;
constexpr int32_t kSSLProviderPlatform = 1;
constexpr int32_t kSSLProviderOwn = 2;

// Bits of the engine-choice word UseInternalSecurityAPI; the own engine runs while the word or
// NeedsInternalTLS (both TLS 1.3 bits of SSLEnabledProtocols) is set.
constexpr uint32_t kOwnEngineForced = 1;
constexpr uint32_t kOwnEngineForHTTP2 = 4;
constexpr uint32_t kOwnEngineByProvider = 8;

constexpr int kResultAlreadyConnected = 104;
constexpr int kResultSecurityLibrary = 270;
constexpr int kResultPeerDisconnected = 276;

class TCPClient : public TCPConnection {
 public:
  TCPClient();
  ~TCPClient() override;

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
  int ResetSSLState() {
    SSLProviderValue = kSSLProviderAutomatic;
    IgnoreUnsupportedTLSVersions = 0;
    return SetSSLActive(false) == 0 ? 0 : 1;
  }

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

  // ---- TLS (tcp_client_tls.cpp)
  // Connect or disconnect with TLS in mind; without TLS the plain connect or close.
  int Connect(bool connect) override { return SetConnected(connect, 0); }
  int SetConnected(bool connect, int code = 0);
  bool IsConnectionReady() const override;
  // True while a firewall negotiation runs (the own engine's handshake does not count).
  bool IsConnectInProgress() const { return IsFirewallNegotiating(); }
  // The receive notification: with TLS the decrypted data waiting is delivered first.
  int OnReceive(int mode) override;
  int SendData(const void* data, uint32_t n) override;
  // The delimiter and the line mode go to the buffer that carries the plaintext.
  int SetEOL(const void* bytes, uint32_t length);
  int SetLineMode(bool on);
  // 0 automatic, 1 the platform's TLS, 2 the own engine (202 for others, and for 1 while the
  // own engine is forced).
  int SetSSLProvider(int32_t value);
  // Settles the engine choice just before TLS starts; 0 or 202 with its text.
  int CheckSSLProvider();
  bool UsesOwnEngine() const { return UseInternalSecurityAPI != 0 || NeedsInternalTLS != 0; }
  // Starts TLS on an open connection (connecting first when it is not); the explicit form waits
  // until the handshake ends.
  int StartSSL();
  int StartSSLExplicit();
  // The ALPN protocols offered in the handshake ("," between them); none here.
  virtual const char* ALPNOffer() const { return ""; }

  // ---- certificates (tcp_client_certificates.cpp); each failure leaves the certificate's text
  // The client certificate's store type; 278 for the security-key types 20 and 23.
  int SetSSLCertStoreType(int32_t type);
  int SetSSLCertStore(const void* store, int32_t length);
  int SetSSLCertStorePassword(const char* password);
  // Loads the client certificate by subject; 290 when it has no private key.
  int SetSSLCertSubject(const char* subject);
  // Loads the client certificate from its encoded form (PEM, DER, PFX); empty clears it.
  int SetSSLCertEncoded(const void* bytes, int32_t length);
  // The certificate accepted as the server's, by subject from its store or from its encoding
  // (empty clears it); its DER is what the server's certificate is compared with.
  int SetAcceptServerCertSubject(const char* subject);
  int SetAcceptServerCert(const void* encoded, int32_t length) override;
  // A client certificate is configured (selected, or named for a system store).
  bool HasClientCertificate() const;

  // The TLS hooks of the connection chain.
  void* GetSSLCertKey() override;
  int ResetTLS() override;
  int StartTLS() override;
  int OnPeerClosedDuringTLS() override;
  int ReceiveTLSData(const char* data, uint32_t n) override;
  int SendTLSData(const void* data, uint32_t n) override;
  int FlushTLSData() override;
  int DeliverDecryptedData(const char* data, uint32_t n) override;
  int OnHandshakeComplete() override;
  int CopyTLSSettings(const TCPConnection& other) override;

  // ---- the platform TLS path (tcp_client_schannel.cpp)
  bool HasSChannelContext() const;
  void DeleteSChannelContext();
  // The message buffer and stream sizes; with a token, releases that SSPI output buffer.
  void FreeSChannelBuffer();
  void FreeSChannelBuffer(void* token);
  // Credentials, the first token and its sending; 0 or the failure's code with its text.
  int StartSChannelHandshake();
  // Received bytes while TLS is on: handshake steps, then decryption.
  int OnHandshakeData(const char* data, uint32_t n);
  // One handshake step; non-zero when it should run again.
  int SChannelClientHandshake();
  int InitStreamSizes(plat::SecStreamSizes& sizes);
  int SChannelDescribeConnection(TextString& out);
  // Unprotects what the input holds; non-zero when bytes remain for another pass.
  int PlatformReceive();
  int SChannelSend(const void* data, uint32_t n);
  // Sends behind the output queue; no byte handed in is dropped.
  int SendRawQueued(const void* data, uint32_t n);
  int SChannelShutdown(bool deleteContext);
  int SChannelSendAlert(uint32_t level, uint32_t number);
  // With graceful, close_notify goes out and the context stays; otherwise it is deleted.
  int CloseTLS(bool graceful);
  int FlushTLSOutput();
  bool UsesPlatformTLS() const { return TLSActive && PlatformTLSOn; }

  plat::SecHandle SChannelContext;
  ByteString SChannelInput;
  ByteString SChannelQueue;
  ByteString SChannelMessage;
  plat::SecStreamSizes SChannelSizes;
  uint8_t PlatformTLSOn = 0;
  uint8_t PlatformTLSState = 0;
  uint8_t PlatformHandshaking = 0;
  int32_t LastHandshakeStatus = 0;

  // The connection's side of the engine's transport.
  int AuthenticatePeerCertificate(const char* chainText, const ByteString& certificate,
                                  const char* statusText, int& accept);
  // Keeps the text as the last error and the failure of a waiting operation; returns code.
  int SetTLSErrorText(int code, const char* text);

  uint8_t ParseSSLServerCert = 0;
  int32_t SSLProviderValue = kSSLProviderAutomatic;
  int32_t LastConnectCode = 0;
  bool ConnectReported = false;
  LineBuffer DecryptedBuffer;
  TextString ServerCertificate;  // as received from the server
  uint8_t AcceptDataRequest = 1;
  uint8_t TLSPathFlags = 0;
  TLSEngine Engine;
  ConnectionTLSLink<TCPClient> EngineLink{this};
  // The failure of an asynchronous step (a handshake failure) for the operation waiting on it.
  int32_t AsyncErrorCode = 0;
  TextString AsyncErrorText;
  // Decrypted bytes that did not fit into DecryptedBuffer yet.
  ByteString DecryptedHolding;
  // The rest of a record the socket took only in part: it goes out before anything else.
  TLSRecordOutput PartialRecord;
  // The ALPN protocol the server chose.
  TextString NegotiatedALPNText;
  // The client certificate (SSLCert) and the certificate accepted as the server's.
  Certificate SSLCert;
  Certificate AcceptServerCertificate;

 private:
  void ResetPlatformTLS();
  int FailHandshake(int code, const char* text);
  void ReportServerHello(const uint8_t* data, int32_t length);
  bool FinishClientHandshake();
  // ParseSSLServerCert's early decision; false when the host refused.
  bool ParsedServerCertificate();
  bool VerifyServerCertificatePlatform(const std::vector<ByteString>& received, int& accept);
  int CheckOwnTrustList(const std::vector<ByteString>& received, TextString& statusText,
                        TextString& chainText);
  int ApplySChannelToken(const void* token, uint32_t size);
  // The disconnect of the platform path: close_notify when established (and wanted), else the
  // handshake's failure report.
  int ClosePlatformConnection(int code);
  int StartOwnEngine();
  int CopySettingsIntoEngine();
  int CopyClientCertificateIntoEngine();
  // The negotiated values of the engine's last handshake into the SSLNegotiated* settings.
  int StoreNegotiatedParameters();
  int DrainDecrypted();
  int FlushPartialRecord();
  int WaitForSocketConnect();
  int WaitUntilUsable(bool waitForSocket);
};

}  // namespace tavrel
