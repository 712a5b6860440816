// TCPConnection: the abstract TCP stream connection over SocketBase. It owns the remote
// address, the firewall settings, the receive LineBuffer and the socket options; it opens the
// non-blocking connection, handles the socket notifications (message 1125) and runs the receive
// and send loops. The data path and the events are left to its subclasses.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/line_buffer.h"
#include "net/firewall_settings.h"
#include "net/portable/transfer_rate.h"
#include "net/socket_base.h"
#include "platform/heap.h"
#include "tls/tls_settings.h"  // the TLS lists a new connection starts with

namespace tavrel {

struct HappyEyeballsState {
  uint32_t decided = 0;
  uint32_t useIPv6 = 1;
  uint32_t attemptTimeout = 300;
  TextString localText;
  TextString remoteText;
  uint32_t savedTimeout = 0;
  uint32_t savedDeadline = 0;
  uint32_t savedInMilliseconds = 0;
  uint32_t savedArmedAt = 0;  // when the saved deadline was armed (its wrap-safe test)
};

// A heap block of a fixed size, taken on first use and kept for the owner's life.
class ReadBlock {
 public:
  explicit ReadBlock(uint32_t size) : size_(size) {}
  ~ReadBlock() { plat::HeapFree(data_); }
  ReadBlock(const ReadBlock&) = delete;
  ReadBlock& operator=(const ReadBlock&) = delete;
  // Null when the heap is exhausted.
  char* Data() {
    if (!data_) data_ = static_cast<char*>(plat::HeapAlloc(size_));
    return data_;
  }
  uint32_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  uint32_t size_;
};

// The largest MaxLineLength: the positive range of the setting's integer.
constexpr uint32_t kMaxLineLengthLimit = 0x7FFFFFFF;

// Modes of OnReceive.
constexpr int kReceiveNotification = 0;
constexpr int kReceiveOnePass = 1;
constexpr int kReceiveBuffered = 4;

class TCPConnection : public SocketBase {
 public:
  TCPConnection();
  explicit TCPConnection(WindowUse use);
  ~TCPConnection() override;

  // ---- overridable operations
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Config(ConfigSetting& setting, const char** answer) override;
  const char* GetLocalAddress() override;
  int WaitEvents(uint32_t waitMillis, void* window) override;
  virtual int Connect(bool connect);
  virtual int SetMaxLineLength(uint32_t n);
  // 0 when n may become the receive buffer's capacity now; else 112 or 202 with the text.
  int CheckMaxLineLength(uint32_t n);
  virtual uint32_t GetMaxLineLength() { return Buffer.Capacity(); }
  virtual int CloseSocket();
  virtual int OnReceive(int mode);
  virtual int SendPartial(const void* data, uint32_t n);
  virtual int SetErrorAndReturn(int code, const char* text);
  virtual int OnConnectComplete(int code) = 0;
  virtual int OnDisconnected(int code) = 0;
  virtual int OnDataReceived(const char* data, uint32_t n, int lineEnded) = 0;
  virtual int FireError(int code, const char* description) = 0;
  virtual int OnWritable() = 0;
  virtual int FireConnectionStatus(const char* event, int code) = 0;
  // The TLS-aware send; the plain connection sends raw.
  virtual int SendData(const void* data, uint32_t n) { return SendRaw(data, n, 0, false); }
  virtual int OnBytesSent(uint64_t) { return 0; }
  virtual int SendChunkHeader(const void*, uint32_t) { return 0; }
  virtual int SendChunkTrailer() { return 0; }
  virtual int SetAcceptData(bool on);
  // ---- the TLS and traversal hooks: a plain connection has no TLS engine and runs no
  // firewall negotiation, so these keep their plain behaviour until those layers override them
  virtual void* GetPlatformSecurityContext() { return nullptr; }
  virtual void* GetSSLCertKey() { return nullptr; }
  virtual int SetAcceptServerCert(const void* encoded, int32_t length) {
    return AcceptedServerCert.Assign(encoded, length);
  }
  virtual int SendFirewallRequest(const void* data, uint32_t n) {
    return SendRaw(data, n, 0, false);
  }
  virtual int OnFirewallResponse(const char*, uint32_t) { return 0; }
  virtual int ResetTLS() { return 0; }
  virtual int StartTLS() { return 0; }
  virtual int OnPeerClosedDuringTLS() { return 0; }
  virtual int ReceiveTLSData(const char* data, uint32_t n) { return OnDataReceived(data, n, 0); }
  virtual int SendTLSData(const void* data, uint32_t n) { return SendRaw(data, n, 0, false); }
  virtual int FlushTLSData() { return 0; }
  virtual int DeliverDecryptedData(const char* data, uint32_t n) {
    return OnDataReceived(data, n, 0);
  }
  virtual int OnHandshakeComplete() { return OnWritable(); }
  virtual int FireSSLStatus(const char*) { return 0; }
  virtual int FireSSLError(int, const char*) { return 0; }
  virtual int OnServerCertificate(const void*, int32_t, const char*, const char*, const char*) {
    return 0;
  }
  virtual int CopyTLSSettings(const TCPConnection&) { return 0; }
  virtual int FireSSLConnectionRequest(const void*, int32_t, const char*, const char*, const char*,
                                       int*) {
    return 0;
  }
  virtual int Log(int level, const char* message, const char* type) {
    (void)level, (void)message, (void)type;
    return 0;
  }

  // The Connected and Disconnected event operations; nothing happens in the base.
  virtual int FireConnected(int code, const char* description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int FireDisconnected(int code, const char* description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int ReportConnected(int code);
  virtual int ReportDisconnected(int code);

  int Close(int code);
  int ReportStatus(const char* connectionEvent, int code);
  int OnRemoteDisconnect(int code);
  int FirewallConnect(int code);
  int OnFirewallData(const char* data, uint32_t n, int lineEnded);

  // ---- addresses and options
  int SetRemoteHost(const char* text);
  const char* GetRemoteHost();
  const char* GetRemoteAddress();
  int SetRemotePort(int32_t port);
  int SetLocalPort(int32_t port);
  int32_t GetLocalPort();
  int SetLinger(bool on);
  int SetLingerTime(uint32_t seconds);
  int SetTcpNoDelay(bool on);
  int SetKeepAlive(bool on);
  int SetKeepAliveTime(uint32_t ms);
  int SetKeepAliveInterval(uint32_t ms);
  int SetKeepAliveRetryCount(uint32_t n);
  int SetShareLocalPort(bool on);
  int SetOOBInline(bool on);
  int SetEOL(const void* bytes, uint32_t length);
  void GetTerminator(const char** bytes, uint32_t* length) const {
    Buffer.GetTerminator(bytes, length);
  }

  // ---- Happy Eyeballs
  int HappyEyeballsSelect(const char* localText, const char* remoteText);
  int HappyEyeballsRestore(bool keepTexts);
  int ResolveHappyEyeballsIPv4(uint32_t* local, uint32_t* remote);
  int ResolveHappyEyeballsIPv6(plat::SockAddrIn6* local, plat::SockAddrIn6* remote);

  // ---- sending
  int SendRaw(const void* data, uint32_t n, int flags, bool tlsReady);
  int SendBytes(const void* data, uint32_t n, bool progress, bool chunked);
  int SendText(const char* text);
  uint32_t GetLastSentCount() const { return LastSentCount; }
  int64_t GetTransferRate();
  // recv, send and the error of the last send; through the completion-port engine when the
  // connection has one.
  int Receive(plat::SocketHandle socket, void* buffer, int n, int flags);
  int Send(plat::SocketHandle socket, const void* buffer, int n, int flags);
  int GetSendError(plat::SocketHandle socket) const;
  int WaitForRateLimit();

  bool IsFirewallNegotiating() const { return Firewall.IsNegotiating(); }
  // Whether the connection carries data now: connected, no negotiation running, and with TLS
  // the handshake done (the TLS classes decide the last part).
  virtual bool IsConnectionReady() const { return Firewall.IsConnected(); }

  // ---- state
  uint32_t RemoteIPv4 = 0;
  TextString RemoteHostText;
  plat::SockAddrIn6 RemoteIPv6;
  char RemoteIPv6Text[60] = {};
  int32_t RemotePort = 0;
  int32_t LocalPort = 0;
  int32_t CloseCode = 0;
  uint32_t LastSentCount = 0;
  FirewallSettings Firewall{this};
  // The NTLM and Negotiate tokens of the connection; the socket's own context while null.
  AuthTokenSource* AuthTokens = nullptr;
  AuthTokenSource& TokensInUse() { return AuthTokens ? *AuthTokens : OwnAuthTokens; }
  TextString ProxyExceptionsList;
  uint8_t Connected = 0;
  uint8_t ConnectPending = 0;
  uint8_t AcceptData = 1;
  uint8_t Linger = 1;
  uint32_t LingerTime = 0;
  uint8_t KeepAlive = 0;
  uint32_t KeepAliveTime = 0, KeepAliveInterval = 0, KeepAliveRetryCount = 0;
  uint32_t MaxReceiveDataTime = 50;
  uint8_t ClosePending = 0;
  uint8_t TcpNoDelay = 0;
  uint8_t ShareLocalPort = 0;
  uint8_t ExternalSocket = 0;
  uint8_t GracefullyShutDownSSL = 0;
  int64_t MaxTransferRate = 0;
  uint8_t BindIPv6Address = 1;
  HappyEyeballsState HappyEyeballs;
  uint8_t InReceive = 0;
  uint8_t ReadyToSend = 1;
  uint8_t ReReadPosted = 0;
  uint8_t RacingFirstFamily = 0;  // the IPv6 attempt of a Happy Eyeballs race is running
  LineBuffer Buffer;
  // While the data is not split into units (no terminator) and the receive buffer is small,
  // a connection that has filled the buffer in one read reads into this block from then on and
  // hands each read on whole, so that it drains the socket in a few large reads instead of many
  // of the buffer's size. A connection that never fills its buffer never takes the block.
  ReadBlock DirectRead{262144};
  uint8_t BulkReceive = 0;
  TextString AcceptedServerCert;
  TextString TLS12SupportedGroups, TLS13SupportedGroups, TLS13KeyShareGroups;
  TextString TLS13SignatureAlgorithms, TLS12SignatureAlgorithms;
  TextString CACerts, CACertFilePaths, SSLServerCACerts, SSLExcludedCACerts;
  uint32_t LogSSLPackets = 0;
  TextString SSLKeyLogFile;
  uint32_t IgnoreUnsupportedTLSVersions = 0, CheckCRL = 0, CheckOCSP = 0;
  uint32_t SSLUseExtendedMasterSecret = 1, MaxEarlyDataSize = 0;
  uint32_t ConnectFromSecurePort = 0;
  TransferRateWindow RateWindow;
  uint64_t BytesSent = 0;

 protected:
  int OpenAttempt(bool firewallTarget, const char* hostText, uint32_t address, int32_t port);
  int ConnectHappyEyeballs(bool firewallTarget, const char* targetText, uint32_t address,
                           int32_t port);
  int BindSocket();
  void ApplySocketOptions();
  // The block the next read goes to instead of the receive buffer, or null.
  char* DirectReadSpace();
  // Received data goes on as it comes (no terminator) from a buffer smaller than the block.
  bool IsRawUnits() const;
  void TraceIfPlain(int direction, const void* data, uint32_t n);
};

// inet_addr of the text is a valid address.
bool IsIPv4Literal(const char* text);

// Milliseconds of the system clock (since 1601), for rate windows and receive time limits.
uint64_t NowMillis();

}  // namespace tavrel
