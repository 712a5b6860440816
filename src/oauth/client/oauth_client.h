// OAuthClient: the OAuth 2.0 client engine. An HTTPClient that knows the OAuth settings, runs the
// grants against the token endpoint, builds authorization URLs, signs JWT assertions and keeps a
// token cache per set of settings. Secrets never leave it in a log line or an error text.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "docs/json/json_document.h"
#include "net/http/http_client.h"
#include "oauth/authorization_url.h"
#include "oauth/client/oauth_web_server.h"
#include "oauth/jwt_key.h"
#include "oauth/oauth_params.h"
#include "oauth/token_bodies.h"
#include "oauth/token_cache.h"
#include "oauth/token_response.h"

namespace tavrel {

constexpr int kResultNoAccessToken = 801;
constexpr int kResultMACToken = 806;
constexpr int kResultCodeMissing = 809;
constexpr int kResultTokenURLMissing = 810;
constexpr int kResultOAuthFailure = 812;
constexpr int kResultLaunchNotAllowed = 816;
constexpr int kResultBrowserTimeout = 301;

enum OAuthClientProfile : int32_t {
  kProfileApplication = 0,
  kProfileBrowser = 1,
  kProfileDevice = 2,
  kProfileNoBrowser = 3,
  kProfileJWT = 4,
};

// The public services the engine talks to unless told otherwise; tests point them elsewhere.
struct OAuthServiceEndpoints {
  const char* tokenInfoURL;
  const char* discoveryURL;       // the Office 365 discovery service's services list
  const char* discoveryResource;  // its resource identifier
  const char* adminConsentURL;
};
const OAuthServiceEndpoints& DefaultOAuthEndpoints();
void SetOAuthEndpointsForTesting(const OAuthServiceEndpoints* endpoints);

class OAuthClient : public HTTPClient {
 public:
  OAuthClient();
  ~OAuthClient() override;

  bool SetDefaults();
  int Reset() override;
  int Interrupt();
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int Config(ConfigSetting& setting, const char** answer) override;
  int WaitForEvents(uint32_t millis);

  // ---- appended operations
  // The text sent as response_type; empty lets the grant choose.
  virtual const char* ResponseTypeHook() { return ""; }
  virtual int GetAuthorizationURL(ByteString& url);
  virtual int FireLaunchBrowser(ByteString& url, ByteString& command);
  virtual int FireReturnURL(const char* path, const char* query, ByteString& headers,
                            ByteString& body);
  // Masks the secrets of the text by its tag before the Log event.
  int FireLog(int level, const char* message, const char* type) override;

  // ---- accessors
  void SetGrantType(int32_t grant) { GrantType = grant >= 0 && grant <= 4 ? grant : 0; }
  void SetAccessTokenExpiration(const char* text) { tavrel::SetAccessTokenExpiration(Token, text); }
  const char* GetTokenTypeName() const { return TokenTypeName(Token.tokenType); }
  void SetTokenType(const char* name) { tavrel::SetTokenType(Token, name); }
  bool UsesGrantType(int32_t grant) const {
    return GrantType == grant && (ClientProfile == 0 || ClientProfile == 3);
  }
  const char* GetJWTSignatureAlgorithm() const;
  int SetJWTSignatureAlgorithm(const char* name);
  void ClearResultPages();

  // ---- extra parameters (169 for an index outside the list)
  int CheckParamIndex(int32_t index);
  const char* GetParamName(int32_t index);
  const char* GetParamValue(int32_t index);
  int SetParamName(int32_t index, const char* text);
  int SetParamValue(int32_t index, const char* text);
  bool IsOutgoingParam(int32_t index) const { return Params.IsOutgoing(index); }
  int SetParamOutgoing(int32_t index, bool outgoing);
  int SetParamCount(int32_t count) { return Params.SetCount(count); }
  int32_t FindParam(const char* name, bool outgoing) const { return Params.Find(name, outgoing); }
  int AddParam(const char* name, const char* value) { return Params.Add(name, value); }
  int AddDefaultParam(const char* name, const char* value) {
    return Params.AddDefault(name, value);
  }
  const char* GetParam(const char* name) const { return Params.Get(name); }
  const char* GetReceivedParam(const char* name) const { return Params.GetReceived(name); }

  // ---- form variables
  bool HasFormVarGrantType() const;
  const char* GetOffice365Resource() const;
  int SetOffice365Resource(const char* value);
  int AddFormVariable(const char* name, const char* value);

  // ---- grants
  int GetAuthorization(ByteString& out);
  int ObtainToken(ByteString& out);
  int AuthorizationCodeGrant();
  int BrowserProfileGrant();
  int RefuseBrowserProfile();
  int ImplicitGrant();
  int AdminConsentGrant();
  int DeviceGrant();
  int JWTBearerGrant();
  // The browser launch and the wait for the redirect to the local server (or, with a ReturnURL
  // of the host's and no local server, the launch alone).
  int LaunchBrowserAndWait(bool implicit, bool forceServer);

  // ---- the redirect server
  int StartLocalServer();
  int SetLocalReturnURL();
  int StartWebServer();
  // Starts the redirect server unless it listens and gives ReturnURL its address, when the host
  // set none (or set none but the engine's own earlier one); forceServer starts it in any case.
  int PrepareRedirectServer(bool forceServer);
  int BuildResultPage(const char* heading, const char* message, ByteString& out);
  int BuildImageElement(const char* source, ByteString& out);
  // The success and failure pages, built from their texts when they are empty.
  int BuildResultPages();
  // Takes the parameters of a redirect to "/" into the client; success tells whether they
  // carried the code, the token or the consent the grant waits for. A state other than the
  // expected one (when one is expected) stores nothing and sets RedirectError.
  int StoreRedirect(const ByteString& query, const ByteString& expectedState, bool& success);

  // ---- token endpoint requests
  int ParseTokenResponse(const char* url, const ByteString& body, bool reportErrors);
  int RequestToken(bool refresh);
  int PasswordGrant();
  int ClientCredentialsGrant();
  int RequestDeviceCode();
  int PollDeviceToken();
  int ValidateToken();
  int DiscoverService();
  const char* ReadJSONValue(const char* path);

  // ---- JWT
  int BuildJWTAssertion(ByteString& out);
  // The key and certificate of the JWT settings (store type 7: a PEM text).
  int LoadJWTCertificate(JWTSigningKey& key);
  // Appends the RS256 signature of the message with the JWT settings' key.
  int SignJWT(const ByteString& message, ByteString& out);
  int LoadServiceAccountKey(const char* value);

  // ---- token cache
  int BuildCacheKey(ByteString& out) const;
  int FindCachedToken(CachedToken& out) const;
  int StoreCachedToken(const ByteString& key, const char* token, const char* refreshToken,
                       int64_t timestamp, int64_t lifetime);

  // ---- members
  OAuthWebServer WebServer;
  JSONDocument ResponseDocument;
  JSONDocument JWTDocument;
  OAuthTokenFields Token;  // AccessToken, RefreshToken, JWTPayload, type and lifetime

  WipingString AuthorizationCode;
  TextString AuthorizationScope, AuthorizationURL, ClientId, Username;
  WipingString ClientSecret;
  TextString ReturnURL, ServerAuthURL, ServerTokenURL, WebServerHost;
  TextString WebServerResponse, WebServerFailedResponse;
  TextString RedirectError, RedirectErrorDescription;
  WipingString AuthorizationResult;
  TextString ResponseMode, TokenInfoURL;
  WipingString JWTAssertion, JWTCertStore, JWTCertStorePassword;
  TextString JWTCertSubject, JWTIssuer, JWTAudience, JWTSubject;
  TextString JWTSignatureAlgorithm;
  WipingString JWTJSONKey;
  TextString Office365ServiceCapability, Office365ServiceAPIVersion, Office365ServiceEndpoint;
  TextString Microsoft365AdminConsentTenant, Microsoft365AdminConsentError,
      Microsoft365AdminConsentErrorDesc;
  WipingString PKCEVerifier;
  TextString PKCEChallenge, DeviceGrantType;
  TextString ResponseSuccessHeading, ResponseSuccessMessage;
  TextString ResponseFailureHeading, ResponseFailureMessage;
  TextString ResponseHelpURL, ResponseLicenseURL, ResponseProductURL, ResponseCompanyURL,
      ResponseProductImage, ResponseCompanyImage;
  ByteString State;  // the state the last authorization URL carried
  TextString LocalReturnURL;  // the ReturnURL the engine set for its own server

  int32_t ClientProfile = 0;
  int32_t GrantType = 0;
  uint8_t AutoAuthorizationURL = 1, ReUseWebServer = 1, AllowLaunchBrowser = 1;
  int32_t PollingInterval = 5;
  int32_t BrowserResponseTimeout = 0;
  int64_t BrowserDeadline = 0;
  uint8_t InterruptRequested = 0;
  int32_t JWTCertStoreType = 0;
  int32_t JWTValidityTime = 3600;
  int32_t JWTServiceProvider = 0;
  uint8_t IncludeEmptyRedirectURI = 1;
  int32_t AuthMethod = 0;
  int32_t CodeChallengeMethod = 0;
  uint8_t EncodeBearerToken = 1, IncludeClientCredsInBody = 0, AdminConsentGranted = 0;

  OAuthParams Params;
  StringList OAuthFormNames, OAuthFormValues;
  StringList TokenInfoNames, TokenInfoValues;
  TokenCache Cache;

 private:
  TokenBodySettings BodySettings() const;
  int Fail(int code, const char* text);
  // The HTTP exchange of a token-information or discovery request: its code, with the body
  // left in TransferredData; the error text of a failure is kept in savedError.
  int ReadJSONAnswer(int code, const ByteString& savedError);
  int RunGET(const char* url, ByteString& savedError);
  int ApplyTokenFields();
  ByteString urlText_;
  ByteString jsonValue_;
};

}  // namespace tavrel
