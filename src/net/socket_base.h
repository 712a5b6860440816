// SocketBase: the root of the network objects. It owns the Winsock socket, a hidden
// message-only window that receives the socket's notifications, and the wait pass with which
// every blocking operation waits for the network while the thread's messages keep flowing. It
// also carries the settings every network object shares (timeout, buffers, local host, IP
// mode, traffic recording, and the platform-TLS block that the TLS engine reads).
#pragma once

#include <cstdint>

#include "auth/sspi/auth_context.h"
#include "auth/sspi/schannel_credential_entry.h"
#include "core/engine_base.h"
#include "core/file_handle.h"
#include "core/text/byte_string.h"
#include "net/socket_auth_tokens.h"
#include "platform/socket_api.h"
#include "platform/sspi_calls.h"

namespace tavrel {

// Window messages of the socket layer.
constexpr uint32_t kMsgTCPNotify = 1125;
constexpr uint32_t kMsgUDPNotify = 1126;

constexpr int kResultTimeoutMax = 2147483;
constexpr int kResultUseWindowsMessagesBusy = 287;
// An operation that needs the process start-up before it ran (or after its tear-down).
constexpr int kResultNotStarted = -1;

// Whether an object makes its own hidden window at its reset, or waits for one lent to it
// (a listening server's connections share the server's window).
enum class WindowUse { kOwn, kLent };

class SocketBase : public EngineBase {
 public:
  SocketBase();
  explicit SocketBase(WindowUse use);
  ~SocketBase() override;

  // ---- overridable operations
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Config(ConfigSetting& setting, const char** answer) override;
  int SetUseWindowsMessages(bool on) override;
  virtual int AsyncSelect(plat::SocketHandle socket, void* window, uint32_t message,
                          int32_t events);
  virtual const char* GetLocalAddress();
  virtual int SetLocalHost(const char* text);
  virtual const char* GetLocalHost() { return LocalHostText.CStr(); }
  virtual int WaitEvents(uint32_t waitMillis, void* window);
  // The local address as an IP address text (the host name's first address when no LocalHost
  // is set).
  const char* GetLocalIPAddress();

  int Reset();
  void SetEventSink(EventSink* sink, void* window);
  // Creates the hidden window when the object has none yet (it was built before the start-up
  // registered the window class); whether there is one now.
  bool EnsureWindow();

  // ---- timeouts: the user's unit is seconds unless TimeoutInMilliseconds is on
  int SetTimeout(uint32_t value, bool clearDeadline);
  uint32_t GetTimeout() const;
  uint32_t ArmTimeout();
  bool TimeoutPassed(uint32_t now) const;
  int SetIdleTimeout(uint32_t value, bool clearDeadline);
  uint32_t GetIdleTimeout() const;
  uint32_t ArmIdleTimeout();
  bool IdleTimeoutPassed(uint32_t now) const;

  // ---- wait passes
  int DoEvents();
  int PumpEvents();
  int FlushEvents();

  const char* FormatIPv4(uint32_t address);
  int ResolveIPv6(const char* text, plat::SockAddrIn6* out, int flags, int socketType);
  int ResolveIPv4(const char* text, uint32_t* out, int flags, int socketType);
  const char* FormatIPv6Address(const plat::SockAddrIn6& address, char* out);

  // Joins addSocket to a quality-of-service flow towards destination (a socket address) after
  // taking removeSocket out of the current one; nothing while QOSTrafficType and QOSDSCPValue
  // are both 0. 0, 307 (no qWAVE handle) or 308 (flow or DSCP refused).
  int ApplyQOS(plat::SocketHandle removeSocket, plat::SocketHandle addSocket,
               const void* destination);

  int SetInBufferSize(uint32_t size);
  int SetOutBufferSize(uint32_t size);

  // ---- data trace and traffic recording
  int TraceData(int direction, const void* data, uint32_t n);
  int OpenScriptLog();
  int WriteConnectionLog(const void* bytes, uint32_t n);
  // Traces mask credentials in header lines while this answers true.
  virtual bool GetMaskSensitiveData() const { return true; }

  // ---- authentication tokens (socket_auth.cpp)
  // The platform TLS security context whose channel bindings the SSPI tokens carry; none here.
  virtual const plat::SecHandle* PlatformTLSContext() const { return nullptr; }
  // The next token of the exchange as base64, from the server's base64 token (standard or
  // URL-safe; empty for the first). A failure of the context leaves its text as the last error.
  int BuildAuthToken(ByteString& out, const char* package, const char* target, const char* input);
  // BuildAuthToken into an emptied output.
  int GetAuthToken(ByteString& out, const char* package, const char* target, const char* input);
  // The bytes wrapped by the established context, as base64.
  int WrapAuthData(ByteString& out, const uint8_t* data, int32_t length, bool noEncryption,
                   uint32_t sequence);
  // The base64 message unwrapped, as base64.
  int UnwrapAuthData(ByteString& out, const char* input, uint32_t sequence, bool& noEncryption);

  // ---- the SChannel credentials handle (socket_base_schannel.cpp)
  // Acquires (or, with ReuseSSLSession and equal values, keeps) the credentials for the
  // direction (1 inbound, 2 outbound, 3 both); 0, 270 or 273 with its text.
  int SChannelAcquireCredentials(uint32_t direction, const void* certificateContext, bool& reused);
  void FreeSChannelCredentials();
  bool HasSChannelCredentials() const { return SChannelCredentials.IsHeld(); }
  plat::SecHandle SChannelCredentials;
  bool SChannelCredentialsReused = false;  // the last acquisition kept the handle
  SChannelCredentialEntry SChannelCredentialValuesKept;

  void RequestInterrupt() { InterruptRequest = 1; }
  // While set, what is sent is traced and recorded as a masked line only.
  uint8_t TraceSecretLine = 0;

  // ---- state (public like the engine's own: the connection classes and tests use it)
  uint32_t TimeoutMillis = 0;
  uint32_t TimeoutDeadline = 0;  // tick of the deadline; 0 = none
  uint32_t TimeoutArmedAt = 0;   // tick the deadline was armed at (wrap-safe comparison)
  uint32_t IdleTimeoutMillis = 0;
  uint32_t IdleDeadline = 0;
  uint32_t IdleArmedAt = 0;
  char LocalAddressText[101] = {};
  uint32_t SelectWaitMillis = 20;
  bool UseWindowsMessages = true;
  void* IOCPEngine = nullptr;  // the completion-port engine; not created here
  uint8_t UseIOCP = 0;         // the switch as set
  TextString SSLNegotiatedVersion, SSLNegotiatedCipher, SSLNegotiatedCipherSuite;
  uint32_t SSLNegotiatedKeySize = 0;
  TextString SSLNegotiatedKeyExchange;
  uint32_t SSLNegotiatedKeyExchangeSize = 0;
  plat::SocketHandle Socket = plat::kInvalidSocket;
  uint32_t InBufferSize = 0x10000;
  uint32_t OutBufferSize = 0x10000;
  bool TimeoutInMilliseconds = false;
  uint32_t LocalIPv4 = 0;
  plat::SockAddrIn6 LocalIPv6;
  char LocalIPv6Text[60] = {};
  TextString LocalHostText;
  uint32_t IPMode = 0;
  uint8_t IPv6 = 0;
  uint8_t UseGetAddrInfo = 1;
  uint8_t TLSActive = 0;
  uint8_t TLSStart = 0;
  uint8_t RecordToString = 0;
  uint8_t AbsoluteTimeout = 0;
  uint8_t InterruptRequest = 0;
  uint8_t Interrupted = 0;
  uint32_t UseInternalSecurityAPI = 0;
  uint8_t Dispatching = 0;
  uint8_t IgnoreExternalEvents = 0;
  uint8_t IgnoreOtherWindowEvents = 0;
  uint8_t UseDefaultCredentials = 0, ReuseSSLSession = 0, SSLIncludeCertChain = 0;
  uint8_t PendingReadNotification = 0;
  ShortTextString KerberosSPN;
  TextString RecordedText;
  AuthContext Auth;
  SocketAuthTokens OwnAuthTokens{*this};
  ShortTextString RecordToFile;
  FileHandle RecordFile;
  uint32_t LastReceiveError = 0;
  char DottedAddress[20] = {};
  plat::SocketHandle AsyncSocket = plat::kInvalidSocket;
  uint32_t AsyncMessage = 0;
  int32_t AsyncEvents = 0;
  uint32_t QOSFlowHandle = 0, QOSTrafficType = 0, QOSDSCPValue = 0, QOSFlowId = 0;
  ShortTextString SSLProvider, SSLCertStoreName, SSLTextB, SSLTextC;
  uint32_t SSLEnabledProtocols = 4032, SSLCipherStrength = 40, SSLEnableRenegotiation = 1;
  uint32_t SSLSecurityFlags = 0;
  TextString SSLEnabledCipherSuites;
  uint8_t NeedsInternalTLS = 0;
  bool OwnsWindow = false;
  WindowUse WindowChoice = WindowUse::kOwn;

 protected:
  // Dispatches what is queued for the object's window, at most limit messages; the count.
  int DispatchQueued(int limit);
  // The select-based wait (window messages off, no completion port); see WaitEvents.
  int SelectWait(uint32_t waitMillis, uint32_t message);
  static intptr_t WindowThunk(void* owner, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

}  // namespace tavrel
