// HTTPClient: the HTTP/1.x client engine over the connection chain. It holds the request
// properties, the proxy settings, the response state and buffers; DoAction runs one exchange
// (connect, send the head and body, read the response with ResponseParser, then follow
// redirects or report the status). The event operations hand each event to the object's
// HTTPClientSink; the owning component cores override them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/data_stream.h"
#include "core/file_handle.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "net/http/http2/http2_connection.h"
#include "net/http/portable/cookie_list.h"
#include "net/http/portable/digest_state.h"
#include "net/http/portable/header_list.h"
#include "net/http/portable/response_parser.h"
#include "net/http/portable/url_resolve.h"
#include "net/http/wininet_worker.h"
#include "net/protocol_client.h"
#include "net/proxy/auth_token_source.h"
#include "net/proxy/proxy_list.h"

namespace plat {
struct WinHTTPAutoProxyOptions;
}  // namespace plat

namespace tavrel {

class ProxyQueryRecord;
struct WideText;

constexpr int kResultBusy = 143;
constexpr int kResultNoServer = 152;
constexpr int kResultBadScheme = 153;
constexpr int kResultProxyAuth = 157;
constexpr int kResultTooManyRedirects = 310;
constexpr int kResultBadRequestText = 202;
constexpr int kResultLocalFile = 302;
constexpr int kResultConnectionClosed = 10057;
// Internal: the body send stopped because the response had already arrived.
constexpr int kResultStoppedByResponse = -2;
// Internal: in asynchronous mode the request waits for the connect to complete.
constexpr int kResultRequestPending = -3;

class HTTPClient;
class KerberosAuthClient;

// The Kerberos client attached to each HTTPClient: Negotiate's internal path runs through it.
// It is made on first use, so that an HTTP client that never meets Negotiate holds no socket;
// without memory for it every step fails with kNoKerberosText.
struct KerberosAuthClientPlace {
  KerberosAuthClientPlace();
  ~KerberosAuthClientPlace();
  KerberosAuthClientPlace(const KerberosAuthClientPlace&) = delete;
  KerberosAuthClientPlace& operator=(const KerberosAuthClientPlace&) = delete;
  // The HTTP client's reset: the client made so far takes its defaults again.
  int Attach();
  // Engine when set, else the own client (made now, logging to owner); null without memory.
  KerberosEngine* GetEngine(HTTPClient& owner);
  KerberosEngine* Engine = nullptr;
  std::unique_ptr<KerberosAuthClient> Client;
};

class HTTPClient : public TransferClient, private ResponseListener, private HTTP2Owner {
  friend class WinINetRequestWorker;  // the WinINet path fills the response state

 public:
  enum Action : uint8_t {
    kStop = 0,
    kGet = 1,
    kPost = 2,
    kHead = 3,
    kResetRequest = 4,
    kPut = 5,
    kDelete = 6,
    kPatch = 7,
  };

  HTTPClient();
  ~HTTPClient() override;

  // ---- engine operations
  int Reset() override;
  int Config(ConfigSetting& setting, const char** answer) override;
  int SetLogLevel(int32_t level) override;
  int Perform() override { return DoAction(CurrentAction); }
  int Interrupt() { return DoAction(kStop); }

  // ---- the exchange
  virtual int DoAction(int action);
  int Get(const char* url);
  int Head(const char* url);
  int Post(const char* url);
  int Put(const char* url);
  int Delete(const char* url);
  int SetURL(const char* url, bool isRedirect);
  int SubmitForm(int action);

  // ---- the WinINet path (UseWinInet): the worker runs the request, the client waits
  // Starts the WinINet worker for the current request; null when the system path is not
  // available.
  virtual std::unique_ptr<WinINetWorker> StartWinInetWorker();
  int WaitForWorker(WinINetWorker& worker);
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int FireWorkerEvent(uintptr_t code, const intptr_t* params);
  // Set to stop the worker; it reads the byte between its steps.
  std::atomic<uint8_t> WorkerAbort{0};
  // While one of the worker's events fires: the worker waits for this thread to return.
  uint8_t InWorkerEvent = 0;

  // ---- request text
  virtual int BuildRequest(bool hasBody, ByteString& out);
  virtual int AddRequestHeaders(ByteString& out) {
    (void)out;
    return 0;
  }
  int BuildRequestLine(const char* method, bool hasBody, bool terminate, ByteString& out);
  // A copy of request text for logs with credentials and token values masked.
  virtual int MaskAuthorizationValue(ByteString& text);
  // The URL for logs: its password and the values of token parameters masked.
  int MaskURLForLog(const char* url, ByteString& out) const;

  // ---- settings
  // Timeout in seconds; a negative value selects the asynchronous mode, in which an action
  // returns once the connect has started and the request goes out when it completes.
  int SetTimeoutSeconds(int32_t seconds);
  bool AsyncMode() const { return TimeoutSeconds < 0; }
  int SetAuthScheme(int scheme);
  int SetProxyAuthScheme(int scheme);
  int SetAuthorization(const char* text);
  int SetUser(const char* text);
  int SetPassword(const char* text);
  int SetProxyUser(const char* text);
  int SetProxyPassword(const char* text);
  int SetHTTPVersion(const char* text);
  int ConfigureHTTPVersion(const char* text);
  int AnswerProxyServer(const char** answer);
  int SetUserAgent(const char* text);
  int SetLocalFile(const char* name);
  int SetHost(const char* name);
  int ResetRequest();
  int DropServerCookies();
  int SetPostDataEncoding(int kind);
  int RemoveFormVar(int32_t count);
  int ResetFormPost();
  int AddFormVar(const char* name, const void* value, int32_t valueLength);
  int GetResponseHeader(const char* name, ByteString& value);
  bool IsJSONResponse() const;
  bool IsXMLResponse() const;
  bool IsMethodOverride() const;
  // Rebuilds the Authorization value from User and Password (Basic) while the URL's origin is
  // the one the credentials were given for; other schemes come with their own modules.
  int BuildAuthorizationHeader(bool log);
  int BuildProxyAuthorization(bool log);
  // The NTLM or Negotiate token of the server's Authorization value.
  int AuthorizationToken(ByteString& token, bool log);
  // The Digest value of a record; 0, or 1 with the failure in the record's error text.
  int BuildDigestAuthorization(DigestState& record, ByteString& out, bool withAlgorithm);
  // The firewall negotiation's request and reply pieces, logged at level 1.
  int LogFirewallRequest(const void* data, uint32_t n);
  int LogFirewallResponse(const char* data, uint32_t n);
  int SendFirewallRequest(const void* data, uint32_t n) override {
    return LogFirewallRequest(data, n);
  }
  int OnFirewallResponse(const char* data, uint32_t n) override {
    return LogFirewallResponse(data, n);
  }

  // ---- logs: LogAtLevel raises Log when LogLevel is at least the level
  int LogAtLevel(int level, const char* text, const char* tag);
  int LogInfo(const char* a, const char* b, const char* tag);
  int LogVerbose(const char* a, const char* b, const char* tag);
  int LogDebug(const char* text, const char* tag) { return LogAtLevel(3, text, tag); }
  int LogText(const char* a, const char* b, const char* tag);
  int LogData(const void* data, int32_t length, const char* tag);
  // Logs the held ResponseBody text, masked, and starts holding anew for the next response.
  int FlushResponseBodyLog();

  // ---- event operations: each hands its event to the HTTPClientSink of the object (nothing
  // without one) and returns 0; component cores override them to fire their own events
  virtual int FireHeader(const char* name, const char* value);
  virtual int FireSetCookie(const char* name, const char* value, const char* expiration,
                            const char* domain, const char* path, bool secure);
  virtual int FireRedirect(const char* location, int* accept);
  virtual int FireStatus(const char* version, int32_t code, const char* description);
  virtual int FireStartTransfer(int direction);
  virtual int FireTransfer(int direction, int64_t bytes, int32_t percent, const void* data,
                           int32_t length);
  virtual int FireEndTransfer(int direction);
  virtual int FireLog(int level, const char* message, const char* type);
  virtual int FirePlatformRequest(void* first, void* second, intptr_t third, intptr_t fourth);
  int OnConnected(int code, const char* description) override;
  int OnConnectionStatus(const char* connectionEvent, int code, const char* description) override;
  int OnDisconnected(int code, const char* description) override;
  int OnError(int code, const char* description) override;
  int OnSSLStatus(const char* message) override;
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override;
  int Log(int level, const char* message, const char* type) override {
    return LogAtLevel(level, message, type);
  }
  virtual int FireTransferProgress(int direction, int64_t bytes, int32_t percent, const void* data,
                                   int32_t length);

  // ---- connection hooks
  int OnDataIn(const char* data, uint32_t length, int endOfUnit) override {
    return ProcessResponseData(data, length, endOfUnit);
  }
  // The received bytes of the response in progress.
  virtual int ProcessResponseData(const char* data, uint32_t length, int endOfUnit);
  int Connect() override { return SetConnected(true); }
  int Disconnect() override { return SetConnected(false); }
  using TCPConnection::Connect;
  int SetProxySSL(int mode);
  // ProxyAutoDetect: the proxy from the system (the WinHTTP discovery, then the registry list).
  int SetProxyAutoDetect(bool on);
  // 1 when the WinHTTP discovery answered (a proxy answer set the firewall), else 0.
  int DetectProxyAuto();
  // The user's registry proxy list into ProxyServer, ProxyPort and ProxySSL.
  int ApplySystemProxyList();
  // Whether the current URL's host goes around the proxy (ProxyExceptionsList, and the system's
  // ProxyOverride while the proxy is the system's).
  bool BypassesProxy();
  // One pass of the event pump: 0 when the wait has ended (timeout or interrupt).
  int DoEvents() { return PumpEvents(); }
  // The gzip member header at position: 1F 8B 08 and complete; else 102 with its text.
  int CheckGzipHeader(const uint8_t* buffer, int64_t length, int64_t& position);
  void GetTransferredData(const char** data, int32_t* length) const;
  void ResetDecompressor() { Parser.ResetContentDecoder(); }
  int64_t GetCompressedBodyLength();
  int ReportDisconnected(int code) override;
  int ReportConnected(int code) override;
  int OnTransferProgress(uint64_t count, int flag) override;
  int SendChunkHeader(const void* data, uint32_t n) override;
  int SendChunkTrailer() override;

  // ---- request properties
  TextString URL;
  URLParts Target;  // scheme, host, port and path of the current URL
  ShortString DefaultScheme;
  ShortString PlainSchemeName;
  ShortString SecureSchemeName;
  int32_t DefaultPort = 80;
  ShortString User, Password;
  uint8_t AuthScheme = kAuthBasic;
  uint8_t ProxyAuthScheme = kAuthBasic;
  uint8_t ProxySSL = 0;
  uint8_t ProxyAutoDetect = 0;
  // The current request goes to a plain proxy (absolute form): only such a request carries
  // Proxy-Authorization, never one sent direct, around the proxy or inside a tunnel.
  bool ViaPlainProxy = false;
  // With masking on, a short response body is logged as one text when it ends, so that a
  // secret split across two reads is masked whole; a longer one is logged piece by piece.
  ByteString ResponseBodyLog;
  bool ResponseBodyLogSpilled = false;
  ShortString CustomVerb;
  ShortString CurrentMethod;
  uint8_t CurrentAction = 0;
  TextString Accept, From, Referer, Pragma, Range, IfModifiedSince;
  TextString ContentType;
  ByteString PostData;
  TextString PostDataFile;
  TextString LocalFile;
  TextString OtherHeaders;
  TextString HttpCookies;
  TextString UserAgent;
  TextString AcceptEncoding;
  TextString Authorization;
  TextString ProxyAuthorization;
  TextString ProxyServer;
  int32_t ProxyPort = 80;
  ShortString ProxyUser, ProxyPassword;
  ShortString HTTPVersion;
  ShortString NegotiatedHTTPVersion;
  DataStream* BodyStream = nullptr;
  DataStream* OutputStream = nullptr;

  // ---- settings
  uint8_t HTTPMethodOverride = 0, AllowHTTPCompression = 1, UseChunkedEncoding = 0;
  int32_t ChunkSize = 16384;
  uint8_t TransferredRequestOn = 0, DebugTrace = 0, AbsoluteURI = 0;
  uint8_t EncodeURL = 0, EncodeQueryString = 1, EncodeRedirectLocation = 0;
  uint8_t AppendToFile = 0;
  int32_t CreateLocalFileAttributes = 0;
  uint8_t GetOn302Redirect = 0, DontClearCookiesOnUrlChange = 0, UsePlatformHTTPClient = 0;
  uint8_t FollowRedirects = 0;
  int32_t MaxRedirectAttempts = 20;
  int32_t RedirectsRemaining = 20;
  uint8_t PostDataAfterNegotiate = 1, AllowIdenticalRedirectURL = 0;
  uint8_t UseWinInet = 0, UseWinInetCookies = 1, ReadContentLength = 0;
  uint8_t AllowHTTPFallback = 1, UseInternalKerberos = 0, AlwaysFireStartTransfer = 0;
  uint8_t UseIDNs = 0, ReuseDigest = 0, CompressHTTPRequest = 0;
  uint8_t FallBackToHTTPProxy = 1, InterruptImmediately = 1, UseProxyAutoConfigURL = 1;
  uint8_t PreserveConnection = 0, KerberosIncludePAC = 0;
  // Set with KerberosIncludePAC: the Kerberos client then talks to the KDC over TCP.
  uint8_t KerberosUseTCP = 0;
  uint8_t SingleLineMode = 0;  // cleared again by each response status line
  int32_t KerberosMaxAuthRetryCount = 0;
  TextString KerberosKDC, KerberosKeytabFile;
  int64_t MaxTransferredData = 0;
  int32_t TimeoutSeconds = 60;

  // ---- response state
  HeaderList ResponseHeaders;
  CookieList Cookies;
  DigestState ServerDigest, ProxyDigest;
  TextString StatusLine;
  int32_t StatusCode = 0;
  ShortString ResponseVersion;
  TextString ReasonText;
  ByteString50 Location;
  TextString ResponseContentType;
  int64_t ContentLength = -1;
  int64_t ExpectedTransferSize = 0;
  int64_t BytesSentCount = 0;
  ByteString TransferredData;
  ByteString TransferredHeaders;
  ByteString SentHeaders;
  ByteString TransferredRequest;
  uint8_t ResponseComplete = 0;
  int32_t WWWRetryCount = 0, ProxyRetryCount = 0;
  uint8_t NegotiateIsNTLM = 0;  // the last Negotiate token was an NTLM one
  TextString WWWServerToken, ProxyServerToken;
  int32_t Connecting = 0;
  uint8_t TimedOut = 0;
  // The HTTP/2 state of the connection (its settings keys, HPACK tables and stream ids).
  HTTP2Connection HTTP2{*this};
  KerberosAuthClientPlace KerberosAuthClient;

  // ---- forms
  // How SubmitForm sends the variables.
  enum : uint8_t { kFormPost = 0, kFormGet = 1, kFormMultipart = 2 };
  uint8_t FormEncoding = kFormPost;
  // SetPostDataEncoding's kind: 0 urlencoded, 1 multipart, 2 none.
  uint8_t PostDataEncoding = 0;
  uint8_t FormBusy = 0;
  StringList FormNames, FormValues, FormContentTypes;

  // The origin (scheme, host, port) the caller's URL named: credentials go only there.
  TextString OriginScheme, OriginHost;
  int32_t OriginPort = 0;

 protected:
  bool AtCallerOrigin() const;
  int RequestNoBody(const char* method);
  int RequestWithBody(const char* method);
  int ConnectForRequest(const char* method);
  int SendRequest(const char* method);
  int SendRequestWithBody(const char* method);
  int ApplyFirewallChoice(const ProxyChoice& choice);
  int QueryProxyResolver(void* session, const char16_t* url, plat::WinHTTPAutoProxyOptions& options,
                         bool* unsupported);
  int QueryBlocking(bool script, const WideText& scriptURL, const WideText& url,
                    const plat::WinHTTPAutoProxyOptions& options);
  int WaitForProxyQuery(ProxyQueryRecord& record);
  // ---- HTTP/2 (HTTPVersion "2.0")
  // The ALPN protocol list the TLS handshake received; empty on a plain connection.
  virtual const char* NegotiatedALPN() const { return NegotiatedALPNText.CStr(); }
  bool UsingHTTP2() const;
  int SendRequestHTTP2(const char* method, bool hasBody);
  int BuildPseudoHeaders(const char* method, bool hasBody, StringList& list);
  int SendRequestBodyHTTP2(const void* data, int32_t length, const char* name, bool last);
  int SendBodySourceHTTP2();
  int ReceiveHTTP2(const char* data, uint32_t length);
  int OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                      int32_t valueLength) override;
  int OnResponseBody(const char* data, int32_t length) override;
  int HTTP2SendBytes(const void* data, int32_t length, const char** errorText) override;
  int HTTP2PumpOnce() override;
  void HTTP2Log(int32_t level, const char* text, const char* tag) override {
    LogAtLevel(level, text, tag);
  }
  int32_t HTTP2LogLevel() const override { return LogLevel; }
  bool HTTP2Interrupted() const override { return InterruptRequest != 0; }
  const char* HTTP2WaitEndText() const override { return LastErrorText.CStr(); }
  // Body bytes of the response so far, as framed.
  int64_t BodyBytesReceived() const;
  // Points the connection at a host or port; a live connection elsewhere is closed.
  int SetTargetHost(const char* host);
  int SetTargetPort(int32_t port);
  int OnSendProgress(int64_t bytesSent);
  int FailResponse(int code, const char* text);
  int SendRequestHead(const char* method, bool hasBody, bool endHead);
  int SendBody();
  int SendBodyFromFile(const char* name, int32_t blockSize, bool chunked);
  int SendBodyFromSizedStream(DataStream& stream, int64_t size, int32_t blockSize, bool chunked);
  int SendBodyFromStream(DataStream& stream, int32_t blockSize, bool chunked);
  int SendInPieces(const uint8_t* data, int64_t length, int32_t pieceSize, bool chunked);
  int CompressRequestBody();
  bool BodyWithheld() const;
  int CheckRequestText();
  int WaitForResponse();
  int FinishResponse(int code);
  // The same action again (a redirect, an authentication round): the body stream goes back to
  // where the caller's request found it, or the repeat fails with 302 when it cannot seek.
  int RepeatAction(int action);
  // The form variables as a multipart/form-data body in PostData, with its ContentType.
  int BuildMultipartForm();
  int EndResponse(int code);
  // One received header field: the response state, the challenges, the cookies.
  int ProcessResponseHeaders(const char* name, const char* value);
  int ParseSetCookie(const char* value);
  int OpenOutput();
  int CloseOutput();
  void ClearResponse();

  // ResponseListener
  int OnStatus(const char* version, int32_t code, const char* reason) override;
  int OnHeader(const char* name, int32_t nameLength, const char* value,
               int32_t valueLength) override;
  int OnHeadEnd() override;
  int OnBody(const uint8_t* data, int32_t length) override { return OnResponseBody(data, length); }
  int OnResponseBody(const uint8_t* data, int32_t length);

  ResponseParser Parser{*this};
  FileHandle OutputFile;
  bool OutputOpen = false;
  bool AwaitingResponse = false;
  bool SendChunked = false;
  bool AsyncRequestPending = false;
  int32_t ResponseResult = 0;
  bool ConnectionReusable = false;
  // The request went out on a connection kept from an earlier response.
  bool RequestOnKeptConnection = false;
  bool BodyIsRedirect = false;
  bool ReceiveStarted = false;  // StartTransfer (direction 1) was raised for this response
  bool SendingBody = false;
  bool HeadSent = false;
  ByteString CompressedBody;
  // Where the body stream stood when the caller's request began (-1: it cannot seek).
  int64_t BodyStreamStart = -1;
  bool RepeatingAction = false;
  // The firewall holds the CONNECT tunnel this client set up for ProxyServer.
  bool TunnelConfigured = false;
  std::unique_ptr<WinINetWorker> Worker;
  int DoActionWinInet(int action);
  TextString LastHeaderName;
  // Bytes that came before the first stream was opened (the server's SETTINGS).
  ByteString HTTP2Early;
  int64_t HTTP2Received = 0;
  // The content coding of an HTTP/2 response body (HTTP/1.x bodies are decoded by the parser).
  struct HTTP2BodySink : ByteSink {
    explicit HTTP2BodySink(HTTPClient& c) : client(c) {}
    int OnBytes(const uint8_t* data, int32_t length) override {
      return client.OnResponseBody(data, length);
    }
    HTTPClient& client;
  };
  ContentDecoder::Kind HTTP2Coding = ContentDecoder::kNone;
  ContentDecoder HTTP2Decoder;
  HTTP2BodySink HTTP2Sink{*this};
};

}  // namespace tavrel
