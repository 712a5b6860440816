// The configuration keys of the HTTP client. Booleans answer "True"/"False" or 1/0 as each key
// always has; keys it does not know go to the protocol client.
#include <cstring>

#include "core/config_setting.h"
#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

enum class Answer { kTrueFalse, kOneZero };

struct FlagKey {
  const char* name;
  uint8_t HTTPClient::*field;
  Answer answer;
};

constexpr FlagKey kFlagKeys[] = {
    {"HTTPMethodOverride", &HTTPClient::HTTPMethodOverride, Answer::kTrueFalse},
    {"AllowHTTPCompression", &HTTPClient::AllowHTTPCompression, Answer::kOneZero},
    {"EncodeURL", &HTTPClient::EncodeURL, Answer::kTrueFalse},
    {"EncodeQueryString", &HTTPClient::EncodeQueryString, Answer::kTrueFalse},
    {"EncodeRedirectLocation", &HTTPClient::EncodeRedirectLocation, Answer::kTrueFalse},
    {"Append", &HTTPClient::AppendToFile, Answer::kTrueFalse},
    {"GetOn302Redirect", &HTTPClient::GetOn302Redirect, Answer::kOneZero},
    {"AbsoluteURI", &HTTPClient::AbsoluteURI, Answer::kTrueFalse},
    {"DebugTrace", &HTTPClient::DebugTrace, Answer::kTrueFalse},
    {"DontClearCookiesOnUrlChange", &HTTPClient::DontClearCookiesOnUrlChange, Answer::kTrueFalse},
    {"UsePlatformHTTPClient", &HTTPClient::UsePlatformHTTPClient, Answer::kTrueFalse},
    {"UseChunkedEncoding", &HTTPClient::UseChunkedEncoding, Answer::kTrueFalse},
    {"PostDataAfterNegotiate", &HTTPClient::PostDataAfterNegotiate, Answer::kTrueFalse},
    {"AllowIdenticalRedirectURL", &HTTPClient::AllowIdenticalRedirectURL, Answer::kTrueFalse},
    {"UseWinInet", &HTTPClient::UseWinInet, Answer::kTrueFalse},
    {"UseWinInetCookies", &HTTPClient::UseWinInetCookies, Answer::kTrueFalse},
    {"ReadContentLength", &HTTPClient::ReadContentLength, Answer::kTrueFalse},
    {"AllowHTTPFallback", &HTTPClient::AllowHTTPFallback, Answer::kTrueFalse},
    {"UseInternalKerberos", &HTTPClient::UseInternalKerberos, Answer::kOneZero},
    {"AlwaysFireStartTransfer", &HTTPClient::AlwaysFireStartTransfer, Answer::kTrueFalse},
    {"UseIDNs", &HTTPClient::UseIDNs, Answer::kOneZero},
    {"ReuseDigest", &HTTPClient::ReuseDigest, Answer::kOneZero},
    {"CompressHTTPRequest", &HTTPClient::CompressHTTPRequest, Answer::kOneZero},
    {"FallBackToHTTPProxy", &HTTPClient::FallBackToHTTPProxy, Answer::kTrueFalse},
    {"InterruptImmediately", &HTTPClient::InterruptImmediately, Answer::kTrueFalse},
    {"UseProxyAutoConfigURL", &HTTPClient::UseProxyAutoConfigURL, Answer::kTrueFalse},
    {"PreserveConnection", &HTTPClient::PreserveConnection, Answer::kTrueFalse},
};

struct TextKey {
  const char* name;
  TextString HTTPClient::*field;
};

constexpr TextKey kTextKeys[] = {
    {"AcceptEncoding", &HTTPClient::AcceptEncoding},
    {"ProxyServer", &HTTPClient::ProxyServer},
    {"ProxyAuthorization", &HTTPClient::ProxyAuthorization},
    {"IfModifiedSince", &HTTPClient::IfModifiedSince},
    {"HttpCookies", &HTTPClient::HttpCookies},
    {"OtherHeaders", &HTTPClient::OtherHeaders},
    {"KerberosKDC", &HTTPClient::KerberosKDC},
    {"KerberosKeytabFile", &HTTPClient::KerberosKeytabFile},
};

struct IntKey {
  const char* name;
  int32_t HTTPClient::*field;
};

constexpr IntKey kIntKeys[] = {
    {"ProxyPort", &HTTPClient::ProxyPort},
    {"CreateLocalFileAttributes", &HTTPClient::CreateLocalFileAttributes},
    {"ChunkSize", &HTTPClient::ChunkSize},
    {"KerberosMaxAuthRetryCount", &HTTPClient::KerberosMaxAuthRetryCount},
};

}  // namespace

// A "*user*password" proxy answers with its password part masked.
int HTTPClient::AnswerProxyServer(const char** answer) {
  const char* text = ProxyServer.CStr();
  const char* star = text[0] == '*' ? std::strchr(text + 1, '*') : nullptr;
  if (!star || !star[1]) return AnswerConfigText(text, answer);
  TextString masked;
  if (masked.Assign(text, static_cast<int32_t>(star + 1 - text)) || masked.AppendCStr("******"))
    return kResultOutOfMemory;
  return AnswerConfigText(masked.CStr(), answer);
}

int HTTPClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("HTTP2HeadersWithoutIndexing") || s.NameIs("HTTP2LocalWindowSize") ||
      s.NameIs("HTTP2KeepaliveInterval")) {
    int result = HTTP2.Config(s, answer);
    if (result) SetLastErrorText(HTTP2.LastErrorText.CStr());
    return result;
  }
  for (const FlagKey& key : kFlagKeys) {
    if (!s.NameIs(key.name)) continue;
    uint8_t& field = this->*key.field;
    if (query)
      return key.answer == Answer::kTrueFalse ? AnswerConfigBool(field != 0, answer)
                                              : AnswerConfigInt(field ? 1 : 0, answer);
    field = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  for (const TextKey& key : kTextKeys) {
    if (!s.NameIs(key.name)) continue;
    if (query && key.field == &HTTPClient::ProxyServer) return AnswerProxyServer(answer);
    if (query) return AnswerConfigText((this->*key.field).CStr(), answer);
    return (this->*key.field).AssignString(s.Value);
  }
  for (const IntKey& key : kIntKeys) {
    if (!s.NameIs(key.name)) continue;
    if (query) return AnswerConfigInt(this->*key.field, answer);
    this->*key.field = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("TransferredData")) {
    if (query) return AnswerConfigText(TransferredData.CStr(), answer);
    return 0;
  }
  if (s.NameIs("ResetTransferredData")) {
    if (query) TransferredData.Clear();
    return query ? AnswerConfigText("", answer) : 0;
  }
  if (s.NameIs("TransferredHeaders")) {
    if (query) return AnswerConfigText(TransferredHeaders.CStr(), answer);
    return 0;
  }
  if (s.NameIs("StatusLine")) {
    if (query) return AnswerConfigText(StatusLine.CStr(), answer);
    return 0;
  }
  if (s.NameIs("StatusCode")) {
    if (query) return AnswerConfigInt(StatusCode, answer);
    return 0;
  }
  if (s.NameIs("TransferredRequest")) {
    if (query) return AnswerConfigText(TransferredRequest.CStr(), answer);
    TransferredRequestOn = http::EqualsNoCase(s.Value.CStr(), "on") ? 1 : 0;
    return 0;
  }
  if (s.NameIs("SentHeaders")) {
    if (query) return AnswerConfigText(SentHeaders.CStr(), answer);
    return 0;
  }
  if (s.NameIs("HTTPVersion")) {
    if (query) return AnswerConfigText(HTTPVersion.CStr(), answer);
    return ConfigureHTTPVersion(s.Value.CStr());
  }
  if (s.NameIs("NegotiatedHTTPVersion")) {
    if (query) return AnswerConfigText(NegotiatedHTTPVersion.CStr(), answer);
    return 0;
  }
  if (s.NameIs("UserAgent")) {
    if (query) return AnswerConfigText(UserAgent.CStr(), answer);
    return SetUserAgent(s.Value.CStr());
  }
  if (s.NameIs("MaxTransferredData") || s.NameIs("TransferredDataLimit")) {
    if (query) return AnswerConfigInt64(MaxTransferredData, answer);
    MaxTransferredData = s.ValueAsInt64();
    return 0;
  }
  if (s.NameIs("KeepAlive")) {
    if (query) return AnswerConfigBool(KeepAlive != 0, answer);
    KeepAlive = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("Authorization")) {
    if (query) return AnswerConfigText(Authorization.CStr(), answer);
    return SetAuthorization(s.Value.CStr());
  }
  if (s.NameIs("ProxyAutoDetect")) {
    if (query) return AnswerConfigBool(ProxyAutoDetect, answer);
    return SetProxyAutoDetect(s.ValueIsTrue());
  }
  if (s.NameIs("ProxyAuthScheme")) {
    if (query) return AnswerConfigInt(ProxyAuthScheme, answer);
    return SetProxyAuthScheme(s.ValueAsInt());
  }
  if (s.NameIs("ProxyUser")) {
    if (query) return AnswerConfigText(ProxyUser.CStr(), answer);
    return SetProxyUser(s.Value.CStr());
  }
  if (s.NameIs("ProxyPassword")) {
    // A password is never answered.
    if (query) return AnswerConfigText("", answer);
    return SetProxyPassword(s.Value.CStr());
  }
  if (s.NameIs("SingleLineMode")) {
    if (query) return AnswerConfigInt(SingleLineMode ? 1 : 0, answer);
    SingleLineMode = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("LocalFile")) {
    if (query) return AnswerConfigText(LocalFile.CStr(), answer);
    return SetLocalFile(s.Value.CStr());
  }
  if (s.NameIs("FollowRedirects")) {
    if (query) return AnswerConfigInt(FollowRedirects, answer);
    FollowRedirects = static_cast<uint8_t>(s.ValueAsInt());
    return 0;
  }
  if (s.NameIs("MaxRedirectAttempts")) {
    if (query) return AnswerConfigInt(MaxRedirectAttempts, answer);
    MaxRedirectAttempts = RedirectsRemaining = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("BytesTransferred")) {
    if (query) return AnswerConfigInt64(Parser.Received(), answer);
    return 0;
  }
  if (s.NameIs("KerberosToken")) {
    if (query) return 0;
    SetAuthScheme(kAuthProprietary);
    ByteString value("Negotiate ");
    value.AppendString(s.Value);
    return SetAuthorization(value.CStr());
  }
  if (s.NameIs("Loglevel")) {
    if (query) return AnswerConfigInt(LogLevel, answer);
    return SetLogLevel(s.ValueAsInt());
  }
  if (s.NameIs("KerberosIncludePAC")) {
    if (query) return AnswerConfigBool(KerberosIncludePAC != 0, answer);
    UseInternalKerberos = 1;
    KerberosUseTCP = 1;
    KerberosIncludePAC = s.ValueIsTrue() ? 1 : 0;
    // The client takes the setting now; each authentication applies it again after a reset.
    KerberosEngine* engine = KerberosAuthClient.GetEngine(*this);
    if (!engine) return kResultOutOfMemory;
    if (int rc = engine->SetIncludePAC(KerberosIncludePAC != 0)) return rc;
    return engine->SetUseTCP(true);
  }
  return ProtocolClient::Config(s, answer);
}

}  // namespace tavrel
