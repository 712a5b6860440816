/*
 * Holds an HTTP client's settings, credentials and request fields, and writes its logs, masking
 * secrets while MaskSensitiveData is on. Reset restores the defaults of the whole client;
 * ResetRequest empties the fields of one request and leaves the general options. The user and
 * password setters rebuild the authorization values for the current scheme, so the scheme is
 * chosen before them. Log lines pass through LogAtLevel, which drops those above LogLevel. Bodies
 * go through LogData, which gathers response pieces until FlushResponseBodyLog masks and logs them
 * as one text.
 */
#include "net/http/http_client.h"

#include "platform/platform_version.h"

#include <cstring>

#include "core/codec/idn.h"
#include "core/compression/gzip_header.h"
#include "core/text/text_utils.h"
#include "net/http/portable/http_text.h"
#include "net/http/portable/secret_masking.h"
#include "platform/heap.h"
#include "platform/platform_version.h"

namespace tavrel {

namespace {

// The calls below pass 6 as its length, so a mask of another size needs them changed too.
constexpr const char* kMask = "******";

// Replaces the value of every header line of the given name by the mask.
int MaskHeaderValues(ByteString& text, const char* name) {
  int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  int32_t lineStart = 0;
  while (lineStart < text.Length()) {
    int32_t lineEnd = text.Find("\r\n", lineStart);
    if (lineEnd < 0) lineEnd = text.Length();
    // The name must start the line and be followed by the colon, so "Authorization" does not match
    // a "Proxy-Authorization" line.
    if (lineEnd - lineStart > nameLength && text[lineStart + nameLength] == ':' &&
        http::EqualsNoCase(text.Data() + lineStart, nameLength, name, nameLength)) {
      int32_t valueStart = lineStart + nameLength + 1;
      while (valueStart < lineEnd && text[valueStart] == ' ') ++valueStart;
      // A value masked already (the Authorization rule keeps its scheme word) stays as it is.
      bool masked =
          lineEnd - valueStart >= 6 && std::memcmp(text.Data() + lineEnd - 6, kMask, 6) == 0;
      if (valueStart < lineEnd && !masked) {
        if (int result = text.Splice(valueStart, lineEnd - valueStart, kMask, 6)) return result;
        // The splice moved the rest of the text: "Cookie: a=b" ended at 11 and, with its value
        // starting at 8, now ends at 14. The old end would make the loop miss the true start of
        // the next line.
        lineEnd = valueStart + 6;
      }
    }
    lineStart = lineEnd + 2;
  }
  return 0;
}

}  // namespace

HTTPClient::HTTPClient() = default;

HTTPClient::~HTTPClient() {
  CloseOutput();
}

int HTTPClient::Reset() {
  // The socket and TLS defaults first (this also gives the client its notification window);
  // a connection still open is closed rather than forgotten.
  if (Socket != plat::kInvalidSocket) Close(0);
  SocketBase::Reset();
  // A failure here does not stop the defaults below from being set; its code is returned at the
  // end, and the Kerberos client is then not attached.
  int result = ResetSSLState();
  Buffer.SetLineMode(false);
  SetTimeout(60, true);
  TimeoutSeconds = 60;
  DebugTrace = 0;
  CurrentAction = 0;
  AuthScheme = kAuthBasic;
  ProxyAuthScheme = kAuthBasic;
  SetUserAgent("Kestrum HTTP Component - www.kestrum.invalid");
  Target = URLParts();
  Target.port = 80;
  ProxyPort = 80;
  DefaultPort = 80;
  DefaultScheme.AssignCStr("http");
  PlainSchemeName.AssignCStr("http");
  SecureSchemeName.AssignCStr("https");
  Target.scheme.AssignCStr("http");
  HTTPVersion.AssignCStr("1.1");
  NegotiatedHTTPVersion.Clear();
  Parser.Begin(false, true);
  ExpectedTransferSize = 0;
  FollowRedirects = 0;
  MaxTransferredData = 0;
  KeepAlive = 0;
  ReuseDigest = 0;
  ServerDigest.Reset();
  ProxyDigest.Reset();
  WWWRetryCount = ProxyRetryCount = 0;
  ProxyAutoDetect = 0;
  SetMaxLineLength(16384);
  GetOn302Redirect = 0;
  TransferredRequestOn = 0;
  DontClearCookiesOnUrlChange = 0;
  EncodeQueryString = 1;
  EncodeRedirectLocation = 0;
  AppendToFile = 0;
  CreateLocalFileAttributes = 0;
  AllowHTTPCompression = 1;
  AcceptEncoding.AssignCStr("gzip, deflate");
  EncodeURL = 0;
  AbsoluteURI = 0;
  UsePlatformHTTPClient = 0;
  UseChunkedEncoding = 0;
  ChunkSize = 16384;
  MaxRedirectAttempts = RedirectsRemaining = 20;
  PostDataAfterNegotiate = 1;
  AllowIdenticalRedirectURL = 0;
  AllowHTTPFallback = 1;
  AlwaysFireStartTransfer = 0;
  UseIDNs = 0;
  InterruptImmediately = 1;
  ProxySSL = 0;
  SingleLineMode = 0;
  UseWinInet = 0;
  UseWinInetCookies = 1;
  ReadContentLength = 0;
  HTTP2.Reset();
  HTTP2Early.Clear();
  LogLevel = 1;
  UseInternalKerberos = 0;
  BodyStream = nullptr;
  OutputStream = nullptr;
  CompressHTTPRequest = 0;
  FallBackToHTTPProxy = 1;
  UseProxyAutoConfigURL = 1;
  HTTPMethodOverride = 0;
  PreserveConnection = 0;
  if (!result) result = KerberosAuthClient.Attach();
  return result;
}

// A negative value is kept in TimeoutSeconds but passed on as 0, since the cast would turn -1 into
// 4294967295.
int HTTPClient::SetTimeoutSeconds(int32_t seconds) {
  TimeoutSeconds = seconds;
  return SetTimeout(seconds < 0 ? 0 : static_cast<uint32_t>(seconds), true);
}

int HTTPClient::SetLogLevel(int32_t level) {
  LogLevel = level;
  return 0;
}

// ---- credentials and schemes

int HTTPClient::SetAuthScheme(int scheme) {
  WWWServerToken.Clear();
  // Only a change of scheme empties the credentials; choosing the current one again keeps them. A
  // caller who switches must set user and password afterwards.
  if (scheme != AuthScheme) {
    User.Clear();
    Password.Clear();
    Authorization.Clear();
  }
  AuthScheme = static_cast<uint8_t>(scheme);
  // These handshakes take several messages on one connection, so it must stay open between
  // requests. Choosing another scheme later does not turn KeepAlive off.
  if (scheme == kAuthNTLM || scheme == kAuthNegotiate) KeepAlive = 1;
  return 0;
}

int HTTPClient::SetProxyAuthScheme(int scheme) {
  ProxyServerToken.Clear();
  // Unlike SetAuthScheme, a change keeps the proxy user and password, except for kAuthNone.
  if (scheme != ProxyAuthScheme) {
    ProxyAuthorization.Clear();
    if (scheme == kAuthNone) {
      ProxyUser.Clear();
      ProxyPassword.Clear();
    }
  }
  ProxyAuthScheme = static_cast<uint8_t>(scheme);
  if (scheme == kAuthNTLM) KeepAlive = 1;
  return 0;
}

int HTTPClient::SetAuthorization(const char* text) {
  // Written directly, because SetAuthScheme would empty User and Password.
  if (AuthScheme != kAuthProprietary && AuthScheme != kAuthOAuth) AuthScheme = kAuthProprietary;
  return Authorization.AssignCStr(text ? text : "");
}

// The header is rebuilt on each change of user or password, so the two may be set in either order.
// For NTLM and Negotiate nothing is built here.
int HTTPClient::SetUser(const char* text) {
  int result = User.AssignCStr(text ? text : "");
  WWWServerToken.Clear();
  if (!result && AuthScheme != kAuthNTLM && AuthScheme != kAuthNegotiate)
    result = BuildAuthorizationHeader(false);
  return result;
}

int HTTPClient::SetPassword(const char* text) {
  int result = Password.AssignCStr(text ? text : "");
  WWWServerToken.Clear();
  if (!result && AuthScheme != kAuthNTLM && AuthScheme != kAuthNegotiate)
    result = BuildAuthorizationHeader(false);
  return result;
}

int HTTPClient::SetProxyUser(const char* text) {
  int result = ProxyUser.AssignCStr(text ? text : "");
  return result ? result : BuildProxyAuthorization(false);
}

int HTTPClient::SetProxyPassword(const char* text) {
  int result = ProxyPassword.AssignCStr(text ? text : "");
  return result ? result : BuildProxyAuthorization(false);
}

// ---- version, agent, files

int HTTPClient::SetHTTPVersion(const char* text) {
  // Unsupported text returns before the engine flag is touched. Otherwise its HTTP/2 bit is
  // cleared first and set again only for 2.0, so going back to 1.1 withdraws that request while
  // the other bits stay.
  if (!http::EqualsNoCase(text, "1.0") && !http::EqualsNoCase(text, "1.1") &&
      !http::EqualsNoCase(text, "2.0")) {
    SetLastErrorText("Invalid HTTP version. Please use a supported HTTP version (1.0, 1.1, 2.0).");
    return kResultBadRequestText;
  }
  // HTTP/2 needs ALPN, which the platform's TLS has from Windows 8.1 on; before it the own
  // engine carries the connection.
  UseInternalSecurityAPI &= ~kOwnEngineForHTTP2;
  if (http::EqualsNoCase(text, "2.0") && !plat::PlatformIsWindows81())
    UseInternalSecurityAPI |= kOwnEngineForHTTP2;
  return 0;
}

// The ALPN text follows the version: "2.0" offers "h2", the registered name of HTTP/2 over TLS,
// and 1.0 or 1.1 empties it so that HTTP/2 is no longer offered.
int HTTPClient::ConfigureHTTPVersion(const char* text) {
  int result = HTTPVersion.AssignCStr(text ? text : "");
  if (!result) result = SetHTTPVersion(HTTPVersion.CStr());
  if (result) return result;
  return ALPNExtension.AssignCStr(http::EqualsNoCase(text, "2.0") ? "h2" : "");
}

int HTTPClient::SetUserAgent(const char* text) {
  int result = UserAgent.AssignCStr(text ? text : "");
  return result ? result : Firewall.UserAgent.AssignString(UserAgent);
}

int HTTPClient::SetLocalFile(const char* name) {
  int result = LocalFile.AssignCStr(name ? name : "");
  // A file name takes over from an output stream set earlier; a null or empty name leaves the
  // stream in place.
  if (!result && name && *name) OutputStream = nullptr;
  return result;
}

int HTTPClient::SetHost(const char* name) {
  if (!name) name = "";
  // Without UseIDNs, or for plain ASCII, the name is taken as given. Otherwise it is converted in
  // a separate string, so a failed conversion leaves the earlier host unchanged.
  if (!UseIDNs || !HasHighBitCStr(name)) return Target.host.AssignCStr(name);
  ShortString ascii;
  int result = IDNToASCII(ascii, name);
  return result ? result : Target.host.AssignString(ascii);
}

bool HTTPClient::IsMethodOverride() const {
  return HTTPMethodOverride && std::strcmp(HTTPVersion.CStr(), "2.0") != 0;
}

bool HTTPClient::IsJSONResponse() const {
  // "application/x-amz-json-1.1" needs the second test, as no slash stands directly before its
  // "json".
  return ResponseContentType.Contains("/json") || ResponseContentType.Contains("x-amz-json");
}

bool HTTPClient::IsXMLResponse() const {
  return ResponseContentType.Contains("/xml");
}

int HTTPClient::GetResponseHeader(const char* name, ByteString& value) {
  int result = 0;
  FindHeaderInText(TransferredHeaders.Data(), TransferredHeaders.Length(), name, value, &result);
  return result;
}

int HTTPClient::CheckGzipHeader(const uint8_t* buffer, int64_t length, int64_t& position) {
  int64_t at = position;
  // The length is tested first, so the fixed 10 bytes can be read. They must open with the gzip
  // signature and method 8, deflate. Parsing works on a copy of the position, which a failure
  // leaves unchanged for the caller.
  if (at < 0 || length - at < 10 || buffer[at] != 0x1F || buffer[at + 1] != 0x8B ||
      buffer[at + 2] != 8 || !ParseGzipHeader(buffer, length, at)) {
    SetLastErrorText("The GZIP header is invalid.");
    return kResultBadGzipHeader;
  }
  position = at;
  return 0;
}

void HTTPClient::GetTransferredData(const char** data, int32_t* length) const {
  *data = TransferredData.CStr();
  *length = TransferredData.Length();
}

int HTTPClient::DropServerCookies() {
  if (DontClearCookiesOnUrlChange) return 0;
  return Cookies.DropServerCookies();
}

// ---- the reset action

int HTTPClient::ResetRequest() {
  // With PreserveConnection the host, port and scheme stay for the next request, though URL and
  // path are emptied. Options such as timeout, version, log level and authentication schemes are
  // not touched.
  if (!PreserveConnection) {
    Target.port = DefaultPort;
    Target.scheme.AssignString(DefaultScheme);
    Target.host.Clear();
  }
  URL.Clear();
  Target.path.Clear();
  PostData.Clear();
  CompressedBody.Clear();
  ContentType.Clear();
  User.Clear();
  Password.Clear();
  Authorization.Clear();
  ProxyUser.Clear();
  ProxyPassword.Clear();
  ProxyAuthorization.Clear();
  ReuseDigest = 0;
  ServerDigest.Reset();
  ProxyDigest.Reset();
  WWWServerToken.Clear();
  ProxyServerToken.Clear();
  Accept.Clear();
  From.Clear();
  IfModifiedSince.Clear();
  Referer.Clear();
  Pragma.Clear();
  OtherHeaders.Clear();
  StatusLine.Clear();
  PostDataFile.Clear();
  LocalFile.Clear();
  BodyStream = nullptr;
  OutputStream = nullptr;
  ResponseHeaders.Clear();
  Cookies.Clear();
  OriginHost.Clear();
  OriginScheme.Clear();
  OriginPort = 0;
  Parser.Begin(false, true);
  return 0;
}

// ---- logs

int HTTPClient::LogAtLevel(int level, const char* text, const char* tag) {
  if (LogLevel < level) return 0;
  return FireLog(level, text ? text : "", tag ? tag : "Info");
}

int HTTPClient::LogInfo(const char* a, const char* b, const char* tag) {
  // Tested before LogAtLevel does so again, to save building a line that would be dropped;
  // LogVerbose and LogText do the same.
  if (LogLevel < 1) return 0;
  ByteString line(a ? a : "");
  line.AppendCStr(b ? b : "");
  return LogAtLevel(1, line.CStr(), tag);
}

int HTTPClient::LogVerbose(const char* a, const char* b, const char* tag) {
  if (LogLevel < 2) return 0;
  ByteString line(a ? a : "");
  line.AppendCStr(b ? b : "");
  return LogAtLevel(2, line.CStr(), tag);
}

int HTTPClient::LogText(const char* a, const char* b, const char* tag) {
  if (LogLevel < 3) return 0;
  ByteString line(a ? a : "");
  line.AppendCStr(b ? b : "");
  return LogAtLevel(3, line.CStr(), tag);
}

namespace {
// The most of a response body held back for one masked log text (token answers are far shorter).
constexpr int32_t kHeldResponseLog = 65536;
}  // namespace

// A secret cut in two by the border between pieces could escape the masking, so response bodies
// are held while masking is on. Held text appears only when FlushResponseBodyLog runs, so it must
// be called once the body is complete. Other data is logged at once.
int HTTPClient::LogData(const void* data, int32_t length, const char* tag) {
  if (LogLevel < 3) return 0;
  if (MaskSensitiveData && tag && std::strcmp(tag, "ResponseBody") == 0) {
    // Holding ends when a piece would pass the limit: 65000 held and 1000 more make 66000, over
    // 65536. The sum is made in 64 bits so it cannot overflow.
    if (!ResponseBodyLogSpilled &&
        ResponseBodyLog.Length() + static_cast<int64_t>(length) <= kHeldResponseLog) {
      // A piece that cannot be held is not logged: nothing goes out unmasked.
      (void)ResponseBodyLog.Append(data, length);
      return 0;
    }
    FlushResponseBodyLog();
    // The flush ends by clearing this flag; without setting it again, the next piece would start a
    // new hold in the middle of the body.
    ResponseBodyLogSpilled = true;
  }
  ByteString text(data, length);
  // A constructor returns no code, so a failed copy shows only in the length.
  if (text.Length() != length) return 0;
  if (MaskSensitiveData) {
    // Bodies of token requests and their answers: form fields either way, JSON members in an
    // answer (and in a JSON request body).
    int result = MaskJSONMembers(text, nullptr, 0);
    if (!result) result = MaskFormFields(text, 0, false);
    if (result) return 0;  // never log what could not be masked
  }
  return LogAtLevel(3, text.CStr(), tag);
}

int HTTPClient::FlushResponseBodyLog() {
  const ByteString held(ResponseBodyLog.Data(), ResponseBodyLog.Length());
  ResponseBodyLog.Clear();
  // Logged past the hold, then holding starts anew for the next response.
  ResponseBodyLogSpilled = true;
  // With the flag clear, LogData would put the text back into ResponseBodyLog instead of logging
  // it.
  const int result = held.IsEmpty() ? 0 : LogData(held.Data(), held.Length(), "ResponseBody");
  ResponseBodyLogSpilled = false;
  return result;
}

// The known Authorization value is masked first, keeping its scheme word. MaskHeaderValues then
// finds "Basic ******" already ending in the mask and leaves it; in the other order "Basic" would
// be lost.
int HTTPClient::MaskAuthorizationValue(ByteString& text) {
  if (!MaskSensitiveData) return 0;
  if (!Authorization.IsEmpty()) {
    ByteString mask;
    for (const char* scheme : {"Basic ", "Digest ", "NTLM ", "Negotiate "}) {
      if (Authorization.StartsWith(scheme)) mask.AppendCStr(scheme);
    }
    mask.AppendCStr(kMask);
    if (int result = text.ReplaceAll(Authorization.Data(), Authorization.Length(), mask.Data(),
                                     mask.Length()))
      return result;
  }
  // The request target's password and token parameters, as in the URL log lines.
  int32_t lineEnd = text.Find("\r\n", 0);
  if (lineEnd < 0) lineEnd = text.Length();
  // The target lies between the first two spaces: in "GET /p?x=1 HTTP/1.1" they are at 3 and 10,
  // which gives 6 characters from 4. Both must be on the first line, or this step is skipped.
  int32_t targetStart = text.FindChar(' ', 0);
  int32_t targetEnd = targetStart >= 0 ? text.FindChar(' ', targetStart + 1) : -1;
  if (targetStart >= 0 && targetEnd > targetStart && targetEnd < lineEnd) {
    TextString target(text.Data() + targetStart + 1, targetEnd - targetStart - 1);
    ByteString masked;
    if (int result = MaskURLForLog(target.CStr(), masked)) return result;
    if (int result = text.Splice(targetStart + 1, target.Length(), masked.Data(), masked.Length()))
      return result;
  }
  int result = MaskHeaderValues(text, "Proxy-Authorization");
  if (!result) result = MaskHeaderValues(text, "Cookie");
  if (!result) result = MaskHeaderValues(text, "Authorization");
  return result;
}

int HTTPClient::MaskURLForLog(const char* url, ByteString& out) const {
  int result = out.AssignCStr(url ? url : "");
  if (result || !MaskSensitiveData) return result;
  // The password of user information.
  int32_t authority = out.Find("://", 0);
  if (authority >= 0) {
    int32_t start = authority + 3;
    int32_t end = start;
    while (end < out.Length() && out[end] != '/' && out[end] != '?' && out[end] != '#') ++end;
    int32_t at = -1;
    for (int32_t i = start; i < end; ++i)
      if (out[i] == '@') at = i;
    if (at >= 0) {
      int32_t colon = out.FindChar(':', start);
      if (colon >= 0 && colon < at) {
        result = out.Splice(colon + 1, at - colon - 1, kMask, 6);
        if (result) return result;
      }
    }
  }
  // The values of token parameters in the query and fragment.
  const int32_t query = out.FindChar('?', 0);
  int32_t fragment = out.FindChar('#', 0);
  // A '?' after the '#' belongs to the fragment and starts no query.
  if (query >= 0 && (fragment < 0 || query < fragment)) {
    result = MaskFormFields(out, query + 1, true);
    // Masking can change the length of the text, so the earlier index of the '#' may no longer
    // hold.
    fragment = out.FindChar('#', query);
  }
  if (!result && fragment >= 0) result = MaskFormFields(out, fragment + 1, false);
  return result;
}

int HTTPClient::FireTransferProgress(int direction, int64_t bytes, int32_t percent,
                                     const void* data, int32_t length) {
  // For direction 0, a percent of -1 asks for it to be worked out; other values pass through. At
  // 5000 of 10000 bytes the divisor is 100 + 1, and 49.5 plus 0.5 is cut to 50. The added 1
  // prevents a division by zero for totals under 100.
  if (direction == 0 && percent == -1) {
    // When the expected size is unknown or already passed, the bytes so far serve as the total.
    int64_t total = ExpectedTransferSize > bytes ? ExpectedTransferSize : bytes;
    double value = static_cast<double>(bytes) / (static_cast<double>(total / 100) + 1.0);
    percent = static_cast<int32_t>(value + 0.5);
    // 1000000 of 1000000 bytes rounds to 100 but is reported as 99, so a computed figure does not
    // announce the end.
    if (percent >= 100) percent = 99;
  }
  return FireTransfer(direction, bytes, percent, data, length);
}

}  // namespace tavrel
