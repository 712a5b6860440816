// The OAuth client object: defaults, reset, interrupt, the accessors, the extra parameters, the
// form variables and the events.
#include "oauth/client/oauth_client.h"

#include <cstring>
#include <initializer_list>

#include "core/events/event_fire.h"
#include "oauth/client/oauth_client_sink.h"
#include "oauth/oauth_masking.h"
#include "platform/text.h"

namespace tavrel {

namespace {

const OAuthServiceEndpoints kPublicEndpoints = {
    "https://www.googleapis.com/oauth2/v1/tokeninfo",
    "https://api.office.com/discovery/v2.0/me/services",
    "https://api.office.com/discovery/",
    kAdminConsentEndpoint,
};

const OAuthServiceEndpoints* g_endpoints = nullptr;

const char kDeviceGrantType[] = "http://oauth.net/grant_type/device/1.0";

}  // namespace

const OAuthServiceEndpoints& DefaultOAuthEndpoints() {
  return g_endpoints ? *g_endpoints : kPublicEndpoints;
}

void SetOAuthEndpointsForTesting(const OAuthServiceEndpoints* endpoints) {
  g_endpoints = endpoints;
}

OAuthClient::OAuthClient() {
  WebServer.Owner = this;
}

OAuthClient::~OAuthClient() = default;

bool OAuthClient::SetDefaults() {
  if (HTTPClient::Reset() || ResponseDocument.ResetState() || JWTDocument.ResetState()) {
    return false;
  }
  WebServer.Reset();
  WebServer.Owner = this;
  Token.accessToken.Clear();
  Token.refreshToken.Clear();
  Token.jwtPayload.Clear();
  Token.tokenType = kTokenBearer;
  Token.accessTokenExpiration = 1000;
  for (TextString* text : {&AuthorizationScope,
                           &AuthorizationURL,
                           &ClientId,
                           &Username,
                           &ReturnURL,
                           &LocalReturnURL,
                           &ServerAuthURL,
                           &ServerTokenURL,
                           &WebServerResponse,
                           &WebServerFailedResponse,
                           &RedirectError,
                           &RedirectErrorDescription,
                           &ResponseMode,
                           &JWTCertSubject,
                           &JWTIssuer,
                           &JWTAudience,
                           &JWTSubject,
                           &Office365ServiceCapability,
                           &Office365ServiceAPIVersion,
                           &Office365ServiceEndpoint,
                           &Microsoft365AdminConsentTenant,
                           &Microsoft365AdminConsentError,
                           &Microsoft365AdminConsentErrorDesc,
                           &PKCEChallenge,
                           &ResponseHelpURL,
                           &ResponseLicenseURL,
                           &ResponseProductURL,
                           &ResponseCompanyURL,
                           &ResponseProductImage,
                           &ResponseCompanyImage}) {
    text->Clear();
  }
  for (WipingString* secret :
       {&AuthorizationCode, &ClientSecret, &AuthorizationResult, &JWTAssertion, &JWTCertStore,
        &JWTCertStorePassword, &JWTJSONKey, &PKCEVerifier}) {
    secret->Clear();
  }
  State.Clear();
  if (WebServerHost.AssignCStr("localhost") ||
      TokenInfoURL.AssignCStr(DefaultOAuthEndpoints().tokenInfoURL) ||
      JWTSignatureAlgorithm.AssignCStr("RS256") || DeviceGrantType.AssignCStr(kDeviceGrantType) ||
      ResponseSuccessHeading.AssignCStr("Authorization Successful") ||
      ResponseSuccessMessage.AssignCStr(
          "Access to your account was successfully authorized. You may now close this window.") ||
      ResponseFailureHeading.AssignCStr("Authorization Failed") ||
      ResponseFailureMessage.AssignCStr(
          "Access to your account could not be authorized. Please check your user and "
          "connection details and try again.")) {
    return false;
  }
  ClientProfile = GrantType = 0;
  AutoAuthorizationURL = ReUseWebServer = AllowLaunchBrowser = 1;
  PollingInterval = 5;
  BrowserResponseTimeout = 0;
  BrowserDeadline = 0;
  InterruptRequested = 0;
  JWTCertStoreType = 0;
  JWTValidityTime = 3600;
  JWTServiceProvider = 0;
  IncludeEmptyRedirectURI = 1;
  AuthMethod = 0;
  CodeChallengeMethod = 0;
  EncodeBearerToken = 1;
  IncludeClientCredsInBody = AdminConsentGranted = 0;
  Params.Clear();
  OAuthFormNames.SetCount(0);
  OAuthFormValues.SetCount(0);
  TokenInfoNames.SetCount(0);
  TokenInfoValues.SetCount(0);
  Cache.Clear();
  FollowRedirects = 1;
  MaxTransferredData = 0;
  return true;
}

int OAuthClient::Reset() {
  if (int rc = SetTimeout(60, true)) return rc;
  Token.accessToken.Clear();
  AuthorizationCode.Clear();
  AuthorizationScope.Clear();
  AuthorizationURL.Clear();
  AutoAuthorizationURL = 1;
  if (int rc = Params.SetCount(0)) return rc;
  Token.refreshToken.Clear();
  ReturnURL.Clear();
  LocalReturnURL.Clear();
  ServerAuthURL.Clear();
  ServerTokenURL.Clear();
  InterruptRequested = 0;
  PostData.Clear();
  OtherHeaders.Clear();
  if (int rc = DoAction(kResetRequest)) return rc;
  BrowserResponseTimeout = 0;
  BrowserDeadline = 0;
  if (int rc = TokenInfoNames.SetCount(0)) return rc;
  if (int rc = TokenInfoValues.SetCount(0)) return rc;
  JWTAssertion.Clear();
  JWTCertStoreType = 0;
  for (ByteString* text : std::initializer_list<ByteString*>{
           &JWTCertStore, &JWTCertStorePassword, &JWTCertSubject, &JWTIssuer, &JWTAudience,
           &JWTSubject, &Token.jwtPayload}) {
    text->Clear();
  }
  if (int rc = JWTSignatureAlgorithm.AssignCStr("RS256")) return rc;
  JWTValidityTime = 3600;
  if (int rc = OAuthFormNames.SetCount(0)) return rc;
  if (int rc = OAuthFormValues.SetCount(0)) return rc;
  Office365ServiceCapability.Clear();
  Office365ServiceAPIVersion.Clear();
  Office365ServiceEndpoint.Clear();
  ResponseMode.Clear();
  CodeChallengeMethod = 0;
  PKCEVerifier.Clear();
  State.Clear();
  return Cache.Clear();
}

int OAuthClient::Interrupt() {
  InterruptRequested = 1;
  return DoAction(kStop);
}

int OAuthClient::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Until the redirect server owns a socket, every message is about the client's own.
  return HTTPClient::OnWindowMessage(message, wParam, lParam);
}

int OAuthClient::WaitForEvents(uint32_t millis) {
  return WaitEvents(millis, Window);
}

int OAuthClient::Fail(int code, const char* text) {
  SetLastErrorText(text);
  return code;
}

const char* OAuthClient::GetJWTSignatureAlgorithm() const {
  return JWTSignatureAlgorithm.EqualsNoCase("RS256") ? "RSA-SHA256" : JWTSignatureAlgorithm.CStr();
}

int OAuthClient::SetJWTSignatureAlgorithm(const char* name) {
  if (name && plat::lstrcmpiA(name, "RSA-SHA256") == 0) name = "RS256";
  return JWTSignatureAlgorithm.AssignCStr(name ? name : "");
}

void OAuthClient::ClearResultPages() {
  WebServerResponse.Clear();
  WebServerFailedResponse.Clear();
}

// ---- extra parameters

int OAuthClient::CheckParamIndex(int32_t index) {
  if (Params.ValidIndex(index)) {
    LastErrorText.Clear();
    return 0;
  }
  return Fail(kResultParamIndex, kParamIndexText);
}

const char* OAuthClient::GetParamName(int32_t index) {
  return CheckParamIndex(index) ? "" : Params.Name(index);
}

const char* OAuthClient::GetParamValue(int32_t index) {
  return CheckParamIndex(index) ? "" : Params.Value(index);
}

int OAuthClient::SetParamName(int32_t index, const char* text) {
  if (int rc = CheckParamIndex(index)) return rc;
  return Params.SetName(index, text);
}

int OAuthClient::SetParamValue(int32_t index, const char* text) {
  if (int rc = CheckParamIndex(index)) return rc;
  return Params.SetValue(index, text);
}

int OAuthClient::SetParamOutgoing(int32_t index, bool outgoing) {
  if (int rc = CheckParamIndex(index)) return rc;
  return Params.SetOutgoing(index, outgoing);
}

// ---- form variables

bool OAuthClient::HasFormVarGrantType() const {
  return tavrel::HasFormVarGrantType(BodySettings());
}

const char* OAuthClient::GetOffice365Resource() const {
  for (int32_t i = 0; i < OAuthFormNames.Count(); ++i) {
    if (std::strcmp(OAuthFormNames.Item(i), "resource") == 0) return OAuthFormValues.Item(i);
  }
  return "";
}

int OAuthClient::SetOffice365Resource(const char* value) {
  for (int32_t i = 0; i < OAuthFormNames.Count(); ++i) {
    if (std::strcmp(OAuthFormNames.Item(i), "resource") == 0) {
      return OAuthFormValues.SetItemCStr(i, value ? value : "");
    }
  }
  return AddFormVariable("resource", value);
}

int OAuthClient::AddFormVariable(const char* name, const char* value) {
  int rc = OAuthFormNames.AppendCStr(name ? name : "");
  if (!rc) rc = OAuthFormValues.AppendCStr(value ? value : "");
  return rc;
}

TokenBodySettings OAuthClient::BodySettings() const {
  TokenBodySettings s;
  s.clientId = ClientId.CStr();
  s.clientSecret = ClientSecret.CStr();
  s.username = Username.CStr();
  s.authorizationCode = AuthorizationCode.CStr();
  s.refreshToken = Token.refreshToken.CStr();
  s.returnURL = ReturnURL.CStr();
  s.scope = AuthorizationScope.CStr();
  s.pkceVerifier = PKCEVerifier.CStr();
  s.jwtAssertion = JWTAssertion.CStr();
  s.deviceGrantType = DeviceGrantType.CStr();
  s.grantType = GrantType;
  s.authMethod = AuthMethod;
  s.jwtServiceProvider = JWTServiceProvider;
  s.codeChallengeMethod = CodeChallengeMethod;
  s.includeEmptyRedirectURI = IncludeEmptyRedirectURI != 0;
  s.includeClientCredsInBody = IncludeClientCredsInBody != 0;
  s.formNames = &OAuthFormNames;
  s.formValues = &OAuthFormValues;
  return s;
}

// ---- events

int OAuthClient::FireLaunchBrowser(ByteString& url, ByteString& command) {
  const char* u = url.CStr();
  const char* c = command.CStr();
  FireEvent<OAuthClientSink>(*this, "LaunchBrowser",
                             [&](OAuthClientSink& s) { return s.LaunchBrowser(&u, &c); });
  // The handler may have pointed the texts at its own; copy them before anything else moves.
  ByteString newURL(u ? u : ""), newCommand(c ? c : "");
  int rc = url.AssignString(newURL);
  if (!rc) rc = command.AssignString(newCommand);
  return rc;
}

int OAuthClient::FireReturnURL(const char* path, const char* query, ByteString& headers,
                               ByteString& body) {
  const char* p = EventTextArg(path);
  const char* q = EventTextArg(query);
  const char* h = headers.CStr();
  const char* b = body.CStr();
  FireEvent<OAuthClientSink>(*this, "ReturnURL",
                             [&](OAuthClientSink& s) { return s.ReturnURL(&p, &q, &h, &b); });
  ByteString newHeaders(h ? h : ""), newBody(b ? b : "");
  int rc = headers.AssignString(newHeaders);
  if (!rc) rc = body.AssignString(newBody);
  return rc;
}

int OAuthClient::FireLog(int level, const char* message, const char* type) {
  ByteString masked(message ? message : "");
  if (MaskLogText(masked, type ? type : "")) return 0;  // never log what could not be masked
  return HTTPClient::FireLog(level, masked.CStr(), type);
}

}  // namespace tavrel
