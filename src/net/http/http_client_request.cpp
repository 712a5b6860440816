// One exchange of the HTTP client: the action dispatch, the connection to the server or proxy,
// the request head in its fixed order and the body from memory, a file or a stream.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/compression/zstream.h"
#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

constexpr int32_t kBlockSize = 16384;
constexpr const char* UnsizedBodyText =
    "The request was not sent: a body of unknown size needs chunked coding, which HTTP/1.0 does "
    "not have.";

const char* DefaultMethod(int action) {
  switch (action) {
    case HTTPClient::kGet:
      return "GET";
    case HTTPClient::kPost:
      return "POST";
    case HTTPClient::kHead:
      return "HEAD";
    case HTTPClient::kPut:
      return "PUT";
    case HTTPClient::kDelete:
      return "DELETE";
    case HTTPClient::kPatch:
      return "PATCH";
    default:
      return "";
  }
}

template <class S>
bool HasBreak(const S& text) {
  return http::HasLineBreakOrNul(text.Data(), text.Length());
}

// Free header lines may hold CRLF pairs between lines, nothing else: no lone CR or LF, no NUL
// and no empty line inside.
bool IsSafeHeaderBlock(const TextString& text) {
  int32_t end = text.Length();
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  for (int32_t i = 0; i < end; ++i) {
    char c = text[i];
    if (c == 0) return false;
    if (c == '\r' && (i + 1 >= end || text[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (c == '\n' && i + 1 < end && text[i + 1] == '\r') return false;  // an empty line
  }
  return end == 0 || (text[0] != '\r' && text[0] != '\n');
}

}  // namespace

int HTTPClient::Get(const char* url) {
  int result = SetURL(url, false);
  return result ? result : DoAction(kGet);
}
int HTTPClient::Head(const char* url) {
  int result = SetURL(url, false);
  return result ? result : DoAction(kHead);
}
int HTTPClient::Post(const char* url) {
  int result = SetURL(url, false);
  return result ? result : DoAction(kPost);
}
int HTTPClient::Put(const char* url) {
  int result = SetURL(url, false);
  return result ? result : DoAction(kPut);
}
int HTTPClient::Delete(const char* url) {
  int result = SetURL(url, false);
  return result ? result : DoAction(kDelete);
}

namespace {
// WSAENOTCONN and WSAESHUTDOWN: a send after the peer's close was taken in.
constexpr int kWsaENotConnCode = 10057;
constexpr int kWsaEShutdownCode = 10058;
}  // namespace

int HTTPClient::DoAction(int action) {
  if (UseWinInet) return DoActionWinInet(action);
  ByteString masked;
  MaskURLForLog(URL.CStr(), masked);
  LogVerbose("URL: ", masked.CStr(), "Info");
  if (CurrentAction && action != kStop) {
    SetLastErrorText("Busy performing current action.");
    return kResultBusy;
  }
  // A repeat reads the body again from where the caller's request began.
  const bool repeat = RepeatingAction;
  RepeatingAction = false;
  if (!repeat && (action == kPost || action == kPut || action == kPatch))
    BodyStreamStart = BodyStream && BodyStream->CanSeek() ? BodyStream->Seek(0, 1) : -1;
  ArmTimeout();
  const bool running = CurrentAction != 0;
  if (running) InterruptRequest = 0;
  LastErrorCode = 0;
  SetLastErrorText("");
  StatusLine.Clear();
  StatusCode = 0;
  ResponseVersion.Clear();
  ReasonText.Clear();
  Location.Clear();
  ExpectedTransferSize = 0;
  if (action != kStop) {
    CurrentAction = static_cast<uint8_t>(action);
    if (KeepAlive && Connected) WaitEvents(0, Window);
  }
  ResponseComplete = 0;
  RequestOnKeptConnection = false;
  const char* method = CustomVerb.IsEmpty() ? DefaultMethod(action) : CustomVerb.CStr();
  int result = 0;
  switch (action) {
    case kStop:
      if (!running) return 0;
      InterruptRequest = 1;
      TimedOut = 0;
      CurrentAction = 0;
      if (InterruptImmediately && !Connecting) Close(0);
      return 0;
    case kGet:
    case kHead:
    case kDelete:
      result = RequestNoBody(method);
      break;
    case kPost:
    case kPut:
    case kPatch:
      result = RequestWithBody(method);
      break;
    case kResetRequest:
      TransferredData.Clear();
      TransferredHeaders.Clear();
      GetOn302Redirect = 0;
      result = ResetRequest();
      break;
    default:
      break;
  }
  // A server may close a kept connection when it has been idle for a while, also just as the
  // next request arrives: when nothing of an answer came, the request goes out once more on a new
  // connection.
  const bool connectionLost = !Connected || result == plat::kWsaEConnReset ||
                              result == plat::kWsaEConnAborted || result == kWsaENotConnCode ||
                              result == kWsaEShutdownCode;
  if (result && connectionLost && RequestOnKeptConnection && !repeat && !Parser.Started() &&
      !InterruptRequest && !TimedOut && !UsingHTTP2() && !AsyncMode()) {
    LogAtLevel(2,
               "The kept connection was closed before an answer came: the request goes out again "
               "on a new connection.",
               "Info");
    if (Connected || Socket != plat::kInvalidSocket) Close(0);
    CurrentAction = 0;
    SetLastErrorText("");
    return RepeatAction(action);
  }
  TextString savedError(LastErrorText);
  if (TimedOut) {
    result = kResultInterrupted;
    TimedOut = 0;
  }
  CurrentAction = 0;
  if (LastErrorText.IsEmpty() && !savedError.IsEmpty()) SetLastErrorText(savedError.CStr());
  return result;
}

int HTTPClient::RequestNoBody(const char* method) {
  int result = SetHTTPVersion(HTTPVersion.CStr());
  if (result) return result;
  // "2.0" holds from the connect on, so that the server's first frames reach the HTTP/2 state;
  // the exchange sets "1.1" when the server does not take HTTP/2.
  NegotiatedHTTPVersion.AssignString(HTTPVersion);
  if (std::strcmp(HTTPVersion.CStr(), "2.0") == 0) return SendRequestHTTP2(method, false);
  return SendRequest(method);
}

int HTTPClient::RequestWithBody(const char* method) {
  int result = SetHTTPVersion(HTTPVersion.CStr());
  if (result) return result;
  NegotiatedHTTPVersion.AssignString(HTTPVersion);
  if (std::strcmp(HTTPVersion.CStr(), "2.0") == 0) return SendRequestHTTP2(method, true);
  return SendRequestWithBody(method);
}

int HTTPClient::CheckRequestText() {
  const struct {
    const char* field;
    bool broken;
  } checks[] = {
      {"the method", HasBreak(CurrentMethod)},
      {"the URL", HasBreak(URL) || HasBreak(Target.path) || HasBreak(Target.host)},
      {"Accept", HasBreak(Accept)},
      {"AcceptEncoding", HasBreak(AcceptEncoding)},
      {"From", HasBreak(From)},
      {"Referer", HasBreak(Referer)},
      {"UserAgent", HasBreak(UserAgent)},
      {"Range", HasBreak(Range)},
      {"IfModifiedSince", HasBreak(IfModifiedSince)},
      {"Pragma", HasBreak(Pragma)},
      {"ContentType", HasBreak(ContentType)},
      {"Authorization", HasBreak(Authorization)},
      {"ProxyAuthorization", HasBreak(ProxyAuthorization)},
      {"HttpCookies", HasBreak(HttpCookies)},
      {"the cookies",
       [this] {
         for (int32_t i = 0; i < Cookies.CookieCount(); ++i) {
           const char* name = Cookies.GetName(i);
           const char* value = Cookies.GetValue(i);
           if (http::HasLineBreakOrNul(name, static_cast<int32_t>(std::strlen(name))) ||
               http::HasLineBreakOrNul(value, static_cast<int32_t>(std::strlen(value))))
             return true;
         }
         return false;
       }()},
  };
  for (const auto& check : checks) {
    if (!check.broken) continue;
    ByteString text("The request was not sent: ");
    text.AppendCStr(check.field);
    text.AppendCStr(" holds a CR, LF or NUL byte.");
    SetLastErrorText(text.CStr());
    return kResultBadRequestText;
  }
  if (!IsSafeHeaderBlock(OtherHeaders)) {
    SetLastErrorText(
        "The request was not sent: OtherHeaders holds a lone CR or LF, a NUL byte or an empty "
        "line.");
    return kResultBadRequestText;
  }
  return 0;
}

int HTTPClient::SetTargetHost(const char* host) {
  if (Connected && ConnectionReusable && std::strcmp(host, RemoteHostText.CStr()) == 0) return 0;
  if (Connected || Socket != plat::kInvalidSocket) Close(0);
  return SetRemoteHost(host);
}

int HTTPClient::SetTargetPort(int32_t port) {
  if (Connected && ConnectionReusable && port == RemotePort) return 0;
  if (Connected || Socket != plat::kInvalidSocket) Close(0);
  return SetRemotePort(port);
}

int HTTPClient::SetProxySSL(int mode) {
  ProxySSL = static_cast<uint8_t>(mode);
  // The tunnel mode goes through a CONNECT tunnel; every other mode talks to the proxy itself.
  if (mode == 3) {
    Firewall.SetType(1);
  } else {
    Firewall.SetType(0);
    Firewall.Port = 0;
  }
  return 0;
}

int HTTPClient::ConnectForRequest(const char* method) {
  ResponseHeaders.Clear();
  CurrentMethod.AssignCStr(method);
  TransferredHeaders.Clear();
  TransferredData.Clear();
  ContentLength = -1;
  ResponseResult = 0;
  BodyIsRedirect = false;
  ReceiveStarted = false;
  Parser.Begin(std::strcmp(method, "HEAD") == 0, AllowHTTPCompression != 0);
  if (Target.host.IsEmpty()) {
    SetLastErrorText("No server specified in URL");
    return kResultNoServer;
  }
  if (int result = CheckRequestText()) return result;
  const bool bypass = BypassesProxy();
  if (bypass && (ProxyAutoDetect || Firewall.AutoDetect)) Firewall.Type = 0;
  const bool useProxy = !ProxyServer.IsEmpty() && !bypass;
  int mode = ProxySSL;
  const bool secure = http::EqualsNoCase(Target.scheme.CStr(), SecureSchemeName.CStr());
  if (useProxy && mode == 0 && secure) mode = 3;
  ViaPlainProxy = useProxy && mode != 3;
  const bool tunnel = useProxy && mode == 3;
  if (tunnel != TunnelConfigured) {
    // A connection made through the tunnel must not carry a request that goes elsewhere, nor a
    // direct one a request meant for the tunnel.
    if (Connected || Socket != plat::kInvalidSocket) Close(0);
    if (TunnelConfigured) {
      Firewall.SetType(0);
      Firewall.Port = 0;
    }
    TunnelConfigured = false;
  }
  // The tunnel is set up before the target host is given, so that the host is left for the
  // proxy to resolve: the client may have no resolver that knows it.
  if (tunnel) {
    static const int8_t kTunnelTypes[] = {1, 6, -1, 1, 4, 5};
    int type = ProxyAuthScheme < 6 ? kTunnelTypes[ProxyAuthScheme] : -1;
    if (type < 0) {
      SetLastErrorText("Unknown proxy authentication scheme.");
      return kResultBadScheme;
    }
    Firewall.SetType(type);
    if (type == 6) Firewall.TunnelDigestAuthURI.AssignString(Target.path);
    Firewall.SetHost(ProxyServer.CStr());
    Firewall.Port = ProxyPort;
    Firewall.SetUser(ProxyUser.CStr());
    Firewall.SetPassword(ProxyPassword.CStr());
    TunnelConfigured = true;
  }
  int result = 0;
  if (useProxy && mode != 3) {
    Firewall.Type = 0;
    result = SetTargetHost(ProxyServer.CStr());
    if (!result) result = SetTargetPort(ProxyPort);
  } else {
    if (!secure && !http::EqualsNoCase(Target.scheme.CStr(), PlainSchemeName.CStr())) {
      ByteString text("Specified URLScheme (");
      text.AppendString(Target.scheme);
      text.AppendCStr(") is invalid.");
      SetLastErrorText(text.CStr());
      return kResultBadScheme;
    }
    result = SetTargetHost(Target.host.CStr());
    if (!result) result = SetTargetPort(Target.port);
  }
  if (result) return result;
  LogVerbose("HTTP Method: ", method, "Info");
  LogVerbose("HTTP Version: ", HTTPVersion.CStr(), "Info");
  // Through a plain proxy ProxySSL 1 and 2 choose the TLS of the proxy connection; a direct or
  // tunnelled request takes TLS exactly for the secure scheme.
  bool tlsOn = secure;
  if (useProxy && mode == 1) tlsOn = true;
  if (useProxy && mode == 2) tlsOn = false;
  if (int tls = SetSSLActive(tlsOn)) {
    ByteString text("Cannot enable SSL");
    if (LastErrorText.IsEmpty()) {
      text.AppendByte('.');
    } else {
      text.AppendCStr(": ");
      text.AppendString(LastErrorText);
    }
    SetLastErrorText(text.CStr());
    return tls;
  }
  if (LogLevel >= 1) {
    ByteString line("Sending Request: ");
    ByteString masked;
    MaskURLForLog(URL.CStr(), masked);
    line.AppendCStr(method);
    line.AppendCStr(" (HTTP ");
    line.AppendString(HTTPVersion);
    line.AppendCStr(") to ");
    line.AppendString(masked);
    if (useProxy) {
      line.AppendCStr(" via proxy server '");
      line.AppendString(ProxyServer);
      line.AppendByte(':');
      line.AppendInt(ProxyPort);
      line.AppendByte('\'');
      if (!ProxyUser.IsEmpty()) {
        line.AppendCStr(" with credentials '");
        line.AppendString(ProxyUser);
        line.AppendByte('\\');
        if (!ProxyPassword.IsEmpty()) line.AppendCStr("******");
        line.AppendCStr("' (");
        line.AppendCStr(HTTPAuthSchemeName(ProxyAuthScheme));
        line.AppendByte(')');
      }
    }
    LogAtLevel(1, line.CStr(), "Info");
  }
  RequestOnKeptConnection = Connected != 0;
  if (!Connected && AsyncMode()) {
    // The request goes out from ReportConnected once the connect has completed.
    result = Connect(true);
    if (result) return result;
    AsyncRequestPending = true;
    return kResultRequestPending;
  }
  if (!Connected) {
    // A new connection starts a new HTTP/2 state (before the server's first bytes can come).
    HTTP2.Reset();
    HTTP2Early.Clear();
    Connecting = 1;
    result = ConnectAndWait();
    Connecting = 0;
    // A proxy that closes before its tunnel stands gives no reply to report: the failure says
    // what the ConnectionStatus event said.
    if (result && tunnel && LastErrorText.IsEmpty())
      SetLastErrorText("Firewall host disconnected.");
    if (result) {
      if (InterruptRequest || TimedOut) Close(0);
      return result;
    }
    ConnectionReusable = true;
  }
  // The parser finds the lines itself: the connection hands over bytes as they come.
  Buffer.SetLineMode(false);
  SetEOL(nullptr, 0);
  return 0;
}

int HTTPClient::BuildRequestLine(const char* method, bool hasBody, bool terminate,
                                 ByteString& out) {
  int result = out.AppendCStr(IsMethodOverride() ? "POST" : method);
  if (!result) result = out.AppendByte(' ');
  const bool secure = http::EqualsNoCase(Target.scheme.CStr(), SecureSchemeName.CStr());
  // A host that bypasses the proxy is asked directly, in origin form.
  const bool plainProxy =
      ViaPlainProxy && !ProxyServer.IsEmpty() && ProxySSL != 3 && !(ProxySSL == 0 && secure);
  if (AbsoluteURI) {
    // The fragment stays with the client (RFC 9112 section 3.2).
    const int32_t fragment = URL.FindChar('#', 0);
    if (!result) result = out.Append(URL.Data(), fragment >= 0 ? fragment : URL.Length());
  } else {
    if (plainProxy && !result) {
      result = out.AppendString(Target.scheme);
      if (!result) result = out.AppendCStr("://");
      if (!result && Target.ipv6) result = out.AppendByte('[');
      if (!result) result = out.AppendString(Target.host);
      if (!result && Target.ipv6) result = out.AppendByte(']');
      if (!result && Target.port != DefaultPort) {
        result = out.AppendByte(':');
        if (!result) result = out.AppendInt(Target.port);
      }
    }
    if (!result) result = out.AppendString(Target.path);
  }
  if (!result) result = out.AppendCStr(" HTTP/");
  if (!result)
    result =
        out.AppendString(NegotiatedHTTPVersion.IsEmpty() ? HTTPVersion : NegotiatedHTTPVersion);
  if (!result && IsMethodOverride()) {
    result = out.AppendCStr("\r\nX-HTTP-Method-Override: ");
    if (!result) result = out.AppendCStr(method);
  }
  if (!result) result = BuildRequest(hasBody, out);
  if (!result && terminate) result = out.AppendCStr("\r\n");
  return result;
}

bool HTTPClient::AtCallerOrigin() const {
  return http::EqualsNoCase(OriginScheme.CStr(), Target.scheme.CStr()) &&
         http::EqualsNoCase(OriginHost.CStr(), Target.host.CStr()) && OriginPort == Target.port;
}

bool HTTPClient::BodyWithheld() const {
  if (!PostDataAfterNegotiate) return false;
  if (AuthScheme == kAuthNTLM && WWWRetryCount == 0) return true;
  if (AuthScheme == kAuthNegotiate && WWWRetryCount == 0) return true;
  if (AuthScheme == kAuthDigest && WWWRetryCount == 0 && !(ReuseDigest && !Authorization.IsEmpty()))
    return true;
  return ProxyAuthScheme == kAuthNTLM && ProxyRetryCount == 0 && !ProxyServer.IsEmpty();
}

int HTTPClient::BuildRequest(bool hasBody, ByteString& out) {
  int result = 0;
  auto line = [&](const char* name, const char* value) {
    if (result || !value || !*value) return;
    result = out.AppendCStr("\r\n");
    if (!result) result = out.AppendCStr(name);
    if (!result) result = out.AppendCStr(value);
  };
  if (!AbsoluteURI && !OtherHeaders.StartsWith("Host:")) {
    ByteString host;
    if (Target.ipv6) {
      int32_t zone = Target.host.FindChar('%', 0);
      host.AppendByte('[');
      host.Append(Target.host.Data(), zone >= 0 ? zone : Target.host.Length());
      host.AppendByte(']');
    } else {
      host.AppendString(Target.host);
    }
    if (Target.port != DefaultPort) {
      host.AppendByte(':');
      host.AppendInt(Target.port);
    }
    line("Host: ", host.CStr());
  }
  // Credentials go only to the origin the caller named; a redirect elsewhere goes without them.
  const bool atOrigin = AtCallerOrigin();
  if (atOrigin) line("Authorization: ", Authorization.CStr());
  if (ViaPlainProxy && !UsingHTTP2()) line("Proxy-Authorization: ", ProxyAuthorization.CStr());
  line("Accept: ", Accept.CStr());
  if (AllowHTTPCompression) line("Accept-Encoding: ", AcceptEncoding.CStr());
  line("From: ", From.CStr());
  line("User-Agent: ", UserAgent.CStr());
  line("If-Modified-Since: ", IfModifiedSince.CStr());
  line("Referer: ", Referer.CStr());
  line("Pragma: ", Pragma.CStr());
  line("Range: bytes=", Range.CStr());
  if (!HttpCookies.IsEmpty()) {
    line("Cookie: ", HttpCookies.CStr());
    HttpCookies.Clear();
  } else if (Cookies.CookieCount() > 0 && !result) {
    CookieTarget target{Target.host.CStr(), Target.path.CStr(),
                        http::EqualsNoCase(Target.scheme.CStr(), SecureSchemeName.CStr())};
    ByteString cookie;
    int32_t count = 0;
    result = Cookies.BuildCookieHeader(target, cookie, &count);
    if (count > 0) line("Cookie: ", cookie.CStr());
  }
  if (!KeepAlive)
    line("Connection: ", "close");
  else if (std::strcmp(HTTPVersion.CStr(), "1.0") == 0)
    line("Connection: ", "Keep-Alive");
  if (!result) result = out.AppendCStr("\r\n");
  if (!result) result = AddRequestHeaders(out);
  if (!result && !OtherHeaders.IsEmpty()) {
    ByteString extra(OtherHeaders);
    result = NormalizeTrailingCRLF(extra);
    if (!result) result = out.AppendString(extra);
  }
  if (result || !hasBody) return result;

  if (!ContentType.IsEmpty()) {
    result = out.AppendCStr("Content-Type: ");
    if (!result) result = out.AppendString(ContentType);
    if (!result) result = out.AppendCStr("\r\n");
  }
  const bool withheld = BodyWithheld();
  if (withheld) ExpectedTransferSize = 0;
  bool sized = true;
  if (!withheld) {
    if (BodyStream) {
      int64_t size = BodyStream->Size();
      if (size > 0)
        ExpectedTransferSize += size;
      else
        sized = false;
    } else if (!PostDataFile.IsEmpty()) {
      FileHandle file;
      if (file.OpenForRead(PostDataFile.CStr(), 0, 0) != 0) {
        SetLastErrorText("Can't open AttachedFile.");
        return kResultLocalFile;
      }
      ExpectedTransferSize += file.Size();
    }
  }
  if (CompressHTTPRequest) CompressedBody.Clear();
  bool chunked = !withheld && UseChunkedEncoding;
  if (!withheld && !sized && !chunked) {
    // A body of unknown size can only be framed by chunks; HTTP/1.0 has none.
    if (std::strcmp(
            NegotiatedHTTPVersion.IsEmpty() ? HTTPVersion.CStr() : NegotiatedHTTPVersion.CStr(),
            "1.0") == 0) {
      SetLastErrorText(UnsizedBodyText);
      return kResultBadRequestText;
    }
    chunked = true;
  }
  SendChunked = chunked;
  if (CompressHTTPRequest && !withheld) result = out.AppendCStr("Content-Encoding: gzip\r\n");
  if (!result && !chunked) {
    int64_t length = ExpectedTransferSize;
    if (CompressHTTPRequest && !withheld) {
      result = CompressRequestBody();
      length = CompressedBody.Length();
    }
    if (!result) result = out.AppendCStr("Content-Length: ");
    if (!result) result = out.AppendInt64(length);
    if (!result) result = out.AppendCStr("\r\n");
  } else if (!result) {
    result = out.AppendCStr("Transfer-Encoding: chunked\r\n");
  }
  if (!result) result = out.AppendCStr("\r\n");
  return result;
}

int HTTPClient::SendRequestHead(const char* method, bool hasBody, bool endHead) {
  int result = ConnectForRequest(method);
  if (result) return result;
  if (LogLevel >= 3) {
    LogText("Remote Host IP: ", GetRemoteAddress(), "Info");
    LogDebug("Sending Headers", "Info");
  }
  ByteString head;
  result = BuildRequestLine(method, hasBody, endHead, head);
  if (result) return result;
  if (TransferredRequestOn) SentHeaders.AssignString(head);
  if (DebugTrace) FireTransfer(0, head.Length(), -1, head.Data(), head.Length());
  AwaitingResponse = true;
  ResponseComplete = 0;
  result = SendBytes(head.Data(), static_cast<uint32_t>(head.Length()), false, false);
  if (result) {
    AwaitingResponse = false;
    return result;
  }
  if (LogLevel >= 3) {
    ByteString masked(head);
    MaskAuthorizationValue(masked);
    LogAtLevel(3, masked.CStr(), "RequestHeaders");
  }
  return 0;
}

int HTTPClient::SendRequest(const char* method) {
  SendChunked = false;
  int result = SendRequestHead(method, false, true);
  if (result == kResultRequestPending) return 0;
  if (result) return result;
  SetAcceptData(true);
  if (AlwaysFireStartTransfer) {
    FireStartTransfer(0);
    FireEndTransfer(0);
  }
  return FinishResponse(WaitForResponse());
}

int HTTPClient::SendRequestWithBody(const char* method) {
  ExpectedTransferSize = PostData.Length();
  BytesSentCount = 0;
  if (BodyStream && !UseChunkedEncoding && !CompressHTTPRequest && BodyStream->Size() <= 0 &&
      !BodyWithheld() &&
      std::strcmp(
          NegotiatedHTTPVersion.IsEmpty() ? HTTPVersion.CStr() : NegotiatedHTTPVersion.CStr(),
          "1.0") == 0) {
    SetLastErrorText(UnsizedBodyText);
    return kResultBadRequestText;
  }
  int result = SendRequestHead(method, true, false);
  if (result == kResultRequestPending) return 0;
  if (result) {
    if (Connecting && (InterruptRequest || TimedOut)) Close(0);
    Connecting = 0;
    return result;
  }
  const bool withheld = BodyWithheld();
  if (withheld) ExpectedTransferSize = 0;
  SetAcceptData(true);
  if (withheld || (PostData.IsEmpty() && PostDataFile.IsEmpty() && !BodyStream && !SendChunked)) {
    if (AlwaysFireStartTransfer) {
      FireStartTransfer(0);
      FireEndTransfer(0);
    }
    return FinishResponse(WaitForResponse());
  }
  LogVerbose("Preparing PostData", "", "Info");
  FireStartTransfer(0);
  LogVerbose("Sending Body", "", "Info");
  Connecting = 1;
  result = SendBody();
  // The server may answer before it has read the body (and close): its answer counts, not the
  // failed send.
  if (result == kResultStoppedByResponse || (result && (ResponseComplete || Parser.Started()))) {
    // A half-sent body leaves the connection unfit for another request.
    ConnectionReusable = false;
    if (ResponseComplete && (Connected || Socket != plat::kInvalidSocket)) Close(0);
    result = 0;
    SetLastErrorText("");
  }
  if (InterruptRequest || TimedOut || (result && Connected)) Close(0);
  Connecting = 0;
  FireEndTransfer(0);
  if (result) {
    AwaitingResponse = false;
    return result;
  }
  return FinishResponse(WaitForResponse());
}

int HTTPClient::SendBody() {
  const int32_t block = UseChunkedEncoding && ChunkSize >= 1 ? ChunkSize : kBlockSize;
  const bool chunked = SendChunked;
  int result = 0;
  if (CompressHTTPRequest) {
    if (CompressedBody.IsEmpty()) result = CompressRequestBody();
    if (!result && DebugTrace)
      FireTransfer(0, CompressedBody.Length(), -1, CompressedBody.Data(), CompressedBody.Length());
    if (!result)
      result = SendInPieces(CompressedBody.Bytes(), CompressedBody.Length(), block, chunked);
    if (!result) LogData(CompressedBody.Data(), CompressedBody.Length(), "RequestBody");
    if (!result && TransferredRequestOn) TransferredRequest.AssignString(CompressedBody);
  } else {
    if (TransferredRequestOn) TransferredRequest.Clear();
    if (!PostData.IsEmpty()) {
      if (DebugTrace) FireTransfer(0, PostData.Length(), -1, PostData.Data(), PostData.Length());
      result = SendInPieces(PostData.Bytes(), PostData.Length(), block, chunked);
      if (!result) LogData(PostData.Data(), PostData.Length(), "RequestBody");
      if (!result && TransferredRequestOn) TransferredRequest.AppendString(PostData);
    }
    if (!result && BodyStream)
      result = SendBodyFromStream(*BodyStream, block, chunked);
    else if (!result && !PostDataFile.IsEmpty())
      result = SendBodyFromFile(PostDataFile.CStr(), block, chunked);
  }
  if (!result && chunked) result = SendBytes("0\r\n\r\n", 5, false, false);
  return result;
}

int HTTPClient::SendInPieces(const uint8_t* data, int64_t length, int32_t pieceSize, bool chunked) {
  int64_t sent = 0;
  while (sent < length) {
    int64_t n = length - sent < pieceSize ? length - sent : pieceSize;
    int result = SendBytes(data + sent, static_cast<uint32_t>(n), true, chunked);
    if (result) return result;
    sent += n;
    result = OnSendProgress(BytesSentCount + n);
    if (result) return result;
  }
  return 0;
}

int HTTPClient::SendBodyFromStream(DataStream& stream, int32_t blockSize, bool chunked) {
  int64_t size = stream.Size();
  if (size > 0) return SendBodyFromSizedStream(stream, size, blockSize, chunked);
  return SendBodyFromSizedStream(stream, 0, blockSize < 1 ? kBlockSize : blockSize, chunked);
}

// A size of 0 reads until the stream gives nothing more.
int HTTPClient::SendBodyFromSizedStream(DataStream& stream, int64_t size, int32_t blockSize,
                                        bool chunked) {
  if (blockSize < 1 || size > 0) blockSize = kBlockSize;
  ByteString buffer;
  if (buffer.SetLength(blockSize)) return kResultOutOfMemory;
  int64_t remaining = size;
  for (;;) {
    int32_t want = blockSize;
    if (size > 0) {
      if (remaining <= 0) break;
      if (remaining < want) want = static_cast<int32_t>(remaining);
    }
    int32_t got = stream.Read(buffer.Data(), want);
    if (got < 0) {
      SetLastErrorText("Error reading the body stream.");
      return kResultLocalFile;
    }
    if (got == 0) {
      if (size > 0) {
        // The stream gave fewer bytes than it announced: the Content-Length would lie.
        SetLastErrorText("The body stream ended before its announced size.");
        return kResultLocalFile;
      }
      break;
    }
    remaining -= got;
    int result = SendBytes(buffer.Data(), static_cast<uint32_t>(got), true, chunked);
    if (!result) {
      if (TransferredRequestOn) {
        LogData(buffer.Data(), got, "RequestBody");
        TransferredRequest.Append(buffer.Data(), got);
      }
      result = OnSendProgress(BytesSentCount + got);
    }
    if (result) return result;
  }
  return 0;
}

int HTTPClient::SendBodyFromFile(const char* name, int32_t blockSize, bool chunked) {
  FileHandle file;
  if (file.OpenForRead(name, 0, 0) != 0) {
    SetLastErrorText("Can't open file for reading.");
    return kResultLocalFile;
  }
  if (blockSize < 1) blockSize = kBlockSize;
  ByteString buffer;
  if (buffer.SetLength(blockSize)) return kResultOutOfMemory;
  int64_t remaining = file.Size();
  while (remaining > 0) {
    uint32_t want = static_cast<uint32_t>(remaining < blockSize ? remaining : blockSize);
    uint32_t got = 0;
    if (file.ReadSome(buffer.Data(), want, &got) != 0 || got == 0) {
      SetLastErrorText("Error reading the body file.");
      return kResultLocalFile;
    }
    remaining -= got;
    int result = SendBytes(buffer.Data(), got, true, chunked);
    if (!result) {
      if (TransferredRequestOn) {
        LogData(buffer.Data(), static_cast<int32_t>(got), "RequestBody");
        TransferredRequest.Append(buffer.Data(), got);
      }
      result = OnSendProgress(BytesSentCount + got);
    }
    if (result) return result;
  }
  return 0;
}

int HTTPClient::OnSendProgress(int64_t bytesSent) {
  BytesSentCount = bytesSent;
  FireTransferProgress(0, bytesSent, -1, nullptr, 0);
  // A response that arrived while the body was going out (an early error) ends the send.
  if (ResponseComplete || ResponseResult) return kResultStoppedByResponse;
  return 0;
}

int HTTPClient::OnTransferProgress(uint64_t count, int flag) {
  (void)count;
  return flag;
}

int HTTPClient::SendChunkHeader(const void* data, uint32_t n) {
  (void)data;
  char header[16];
  int length = std::snprintf(header, sizeof header, "%x\r\n", n);
  return SendBytes(header, static_cast<uint32_t>(length), false, false);
}

int HTTPClient::SendChunkTrailer() {
  return SendBytes("\r\n", 2, false, false);
}

int64_t HTTPClient::GetCompressedBodyLength() {
  if (CompressedBody.IsEmpty() && CompressRequestBody() != 0) return 0;
  return CompressedBody.Length();
}

int HTTPClient::CompressRequestBody() {
  CompressedBody.Clear();
  z_stream z{};
  if (deflateInit2_(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY,
                    kZlibVersionText, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    SetLastErrorText("Deflater initialization error.");
    return 1;
  }
  ByteString out;
  out.SetLength(kBlockSize);
  int failure = 0;
  auto feed = [&](const void* data, uint32_t length, int flush) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = length;
    do {
      z.next_out = out.Bytes();
      z.avail_out = kBlockSize;
      int code = deflate(&z, flush);
      if (code == Z_STREAM_ERROR) return (failure = 1);
      if (CompressedBody.Append(out.Data(), kBlockSize - z.avail_out)) return (failure = 200);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    return 0;
  };
  if (!PostData.IsEmpty())
    feed(PostData.Data(), static_cast<uint32_t>(PostData.Length()), Z_NO_FLUSH);
  ByteString block;
  block.SetLength(kBlockSize);
  // A read that fails must not pass for the end of the body: the gzip would be cut short.
  const char* readError = nullptr;
  if (!failure && BodyStream) {
    int32_t got = 0;
    while (!failure && (got = BodyStream->Read(block.Data(), kBlockSize)) > 0)
      feed(block.Data(), static_cast<uint32_t>(got), Z_NO_FLUSH);
    if (!failure && got < 0) readError = "Error reading the body stream.";
  } else if (!failure && !PostDataFile.IsEmpty()) {
    FileHandle file;
    if (file.OpenForRead(PostDataFile.CStr(), 0, 0) != 0) {
      deflateEnd(&z);
      SetLastErrorText("Can't open AttachedFile.");
      return kResultLocalFile;
    }
    uint32_t got = 0;
    int status = 0;
    while (!failure && (status = file.ReadSome(block.Data(), kBlockSize, &got)) == 0 && got > 0)
      feed(block.Data(), got, Z_NO_FLUSH);
    if (!failure && status != 0) readError = "Error reading the body file.";
  }
  if (readError) {
    deflateEnd(&z);
    CompressedBody.Clear();
    SetLastErrorText(readError);
    return kResultLocalFile;
  }
  if (!failure) feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  if (failure) {
    CompressedBody.Clear();
    SetLastErrorText(failure == 200 ? "Out of memory." : "Compression error.");
    return failure;
  }
  return 0;
}

}  // namespace tavrel
