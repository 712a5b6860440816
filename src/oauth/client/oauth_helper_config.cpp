// The OAuth* configuration settings of a mail component, answered by its OAuth helper. Most
// are the client's own settings under the prefix; the rest are the helper's or the redirect
// server's. Booleans read as 0 or 1.
#include <cstring>

#include "core/config_setting.h"
#include "oauth/client/oauth_helper.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr const char* kOAuthKeys[] = {
    "OAuthAccessTokenExpiration",
    "OAuthAuthorizationTokenType",
    "OAuthAutomaticRefresh",
    "OAuthBrowserResponseTimeout",
    "OAuthIncludeEmptyRedirectURI",
    "OAuthJWTPayload",
    "OAuthJWTXPath",
    "OAuthJWTXText",
    "OAuthJWTXChildCount",
    "OAuthJWTXChildName",
    "OAuthJWTXChildXText",
    "OAuthJWTXElement",
    "OAuthJWTXParent",
    "OAuthJWTXSubTree",
    "OAuthParamCount",
    "OAuthParamName",
    "OAuthParamValue",
    "OAuthPasswordGrantUsername",
    "OAuthPKCEChallengeEncoding",
    "OAuthReUseWebServer",
    "OAuthUsePKCE",
    "OAuthWebServerFailedResponse",
    "OAuthWebServerHost",
    "OAuthWebServerPort",
    "OAuthWebServerResponse",
    "OAuthWebServerCertStore",
    "OAuthWebServerCertStorePassword",
    "OAuthWebServerCertStoreType",
    "OAuthWebServerCertSubject",
    "OAuthWebServerSSLEnabled",
    "OAuthWebServerActive",
    "OAuthSSLProvider",
    "OAuthTransferredRequest",
    "OAuthTimeout",
};

constexpr const char* kOAuthSSLKeys[] = {
    "OAuthCACertFilePaths",
    "OAuthLogSSLPackets",
    "OAuthReuseSSLSession",
    "OAuthSSLCACerts",
    "OAuthSSLCheckCRL",
    "OAuthSSLCheckOCSP",
    "OAuthSSLCipherStrength",
    "OAuthSSLEnabledCipherSuites",
    "OAuthSSLEnabledProtocols",
    "OAuthSSLEnableRenegotiation",
    "OAuthSSLIncludeCertChain",
    "OAuthSSLKeyLogFile",
    "OAuthSSLNegotiatedCipher",
    "OAuthSSLNegotiatedCipherStrength",
    "OAuthSSLNegotiatedCipherSuite",
    "OAuthSSLNegotiatedKeyExchange",
    "OAuthSSLNegotiatedKeyExchangeStrength",
    "OAuthSSLNegotiatedVersion",
    "OAuthSSLSecurityFlags",
    "OAuthSSLServerCACerts",
    "OAuthTLS12SignatureAlgorithms",
    "OAuthTLS12SupportedGroups",
    "OAuthTLS13KeyShareGroups",
    "OAuthTLS13SignatureAlgorithms",
    "OAuthTLS13SupportedGroups",
    "OAuthPKCEVerifier",
};

constexpr int32_t kPrefixLength = 5;  // "OAuth"

// The name of a configuration text: up to "=", "[" or "(".
bool NameInList(const char* setting, const char* const* keys, size_t count) {
  if (!setting) return false;
  const size_t length = std::strcspn(setting, "=[(");
  const TextString name(setting, static_cast<int32_t>(length));
  for (size_t i = 0; i < count; ++i)
    if (plat::lstrcmpiA(keys[i], name.CStr()) == 0) return true;
  return false;
}

}  // namespace

bool IsOAuthConfigKey(const char* setting) {
  return NameInList(setting, kOAuthKeys, sizeof kOAuthKeys / sizeof kOAuthKeys[0]);
}

bool IsOAuthSSLConfigKey(const char* setting) {
  return NameInList(setting, kOAuthSSLKeys, sizeof kOAuthSSLKeys / sizeof kOAuthSSLKeys[0]);
}

int OAuthHelper::ConfigParam(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("OAuthParamCount")) {
    return query ? AnswerConfigInt(Params.Count(), answer) : SetParamCount(s.ValueAsInt());
  }
  // An index at or beyond the count answers nothing; a negative one meets the index check.
  if (s.Index >= Params.Count()) return 0;
  const bool name = s.NameIs("OAuthParamName");
  if (query) {
    const char* text = name ? GetParamName(s.Index) : GetParamValue(s.Index);
    return text ? AnswerConfigText(text, answer) : LastErrorCode;
  }
  return name ? SetParamName(s.Index, s.Value.CStr()) : SetParamValue(s.Index, s.Value.CStr());
}

int OAuthHelper::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (!IsOAuthConfigKey(s.Name.CStr())) return OAuthClient::Config(s, answer);
  if (s.NameIs("OAuthAccessTokenExpiration")) {
    if (query) return AnswerConfigInt(Token.accessTokenExpiration, answer);
    return OAuthClient::Config(s, answer);
  }
  if (s.NameIs("OAuthAutomaticRefresh")) {
    if (query) return AnswerConfigInt(AutomaticRefresh ? 1 : 0, answer);
    AutomaticRefresh = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("OAuthIncludeEmptyRedirectURI") || s.NameIs("OAuthReUseWebServer")) {
    uint8_t& flag = s.NameIs("OAuthReUseWebServer") ? ReUseWebServer : IncludeEmptyRedirectURI;
    if (query) return AnswerConfigInt(flag ? 1 : 0, answer);
    flag = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("OAuthParamCount") || s.NameIs("OAuthParamName") || s.NameIs("OAuthParamValue"))
    return ConfigParam(s, answer);
  if (s.NameIs("OAuthUsePKCE")) {
    if (query) return AnswerConfigInt(CodeChallengeMethod != 0 ? 1 : 0, answer);
    CodeChallengeMethod = s.ValueIsTrue() ? 2 : 0;
    return 0;
  }
  if (s.NameIs("OAuthWebServerPort")) {
    if (query) return AnswerConfigInt(WebServer.GetLocalPort(), answer);
    return WebServer.SetLocalPort(s.ValueAsInt());
  }
  if (s.NameIs("OAuthWebServerCertStore")) {
    if (query) return AnswerConfigText(WebServer.CertStore.CStr(), answer);
    return WebServer.CertStore.AssignString(s.Value);
  }
  if (s.NameIs("OAuthWebServerCertStorePassword")) {
    if (query) return AnswerConfigText(WebServer.CertStorePassword.CStr(), answer);
    return WebServer.CertStorePassword.AssignString(s.Value);
  }
  if (s.NameIs("OAuthWebServerCertStoreType")) {
    if (query) return AnswerConfigInt(WebServer.CertStoreType, answer);
    return WebServer.SetCertStoreType(s.ValueAsInt());
  }
  if (s.NameIs("OAuthWebServerCertSubject")) {
    if (query) return AnswerConfigText(WebServer.CertSubject.CStr(), answer);
    return WebServer.CertSubject.AssignString(s.Value);
  }
  if (s.NameIs("OAuthWebServerSSLEnabled")) {
    if (query) return AnswerConfigInt(WebServer.TLSStartMode != kTLSNone ? 1 : 0, answer);
    return WebServer.SetSSLEnabled(s.ValueIsTrue());
  }
  if (s.NameIs("OAuthWebServerActive")) {
    if (query) return AnswerConfigInt(WebServer.IsListening() ? 1 : 0, answer);
    return s.ValueIsTrue() ? StartWebServer() : WebServer.Stop();
  }
  if (s.NameIs("OAuthSSLProvider")) {
    if (query) return AnswerConfigInt(SSLProviderValue, answer);
    return SetSSLProvider(s.ValueAsInt());
  }
  if (s.NameIs("OAuthTimeout")) {
    if (query) return AnswerConfigInt(static_cast<int32_t>(GetTimeout()), answer);
    return SetTimeout(s.ValueAsUInt(), true);
  }
  // The rest are the client's own settings under the prefix.
  ConfigSetting plain;
  if (int rc = plain.Name.AssignCStr(s.Name.CStr() + kPrefixLength)) return rc;
  if (int rc = plain.Value.AssignString(s.Value)) return rc;
  if (int rc = plain.IndexText.AssignString(s.IndexText)) return rc;
  plain.Index = s.Index;
  plain.IsQuery = s.IsQuery;
  return OAuthClient::Config(plain, answer);
}

}  // namespace tavrel
