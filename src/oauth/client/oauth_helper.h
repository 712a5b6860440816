// OAuthHelper: the OAuth client that a mail engine holds. It keeps the values behind the mail
// component's OAuth* properties (OAuthSettings), turns them into the "Bearer " value of a mail
// request (Authorize), answers the OAuth*-prefixed configuration settings, and passes its
// error, TLS and log messages to the owning engine with the prefix "[OAuth] ". It has no event
// sink of its own: an interactive authorization opens the system browser itself.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "oauth/client/oauth_client.h"

namespace tavrel {

constexpr int kResultAccessTokenExpired = 701;

class OAuthHelper;

class OAuthSettings {
 public:
  OAuthSettings() { Reset(); }

  int Reset();
  // The authorization URL of the current settings (empty without an owner, for the device
  // profile, or when the URL cannot be built; the reason stays on the helper).
  const char* GetWebAuthURL();

  const char* GetAccessToken() const { return AccessToken.CStr(); }
  int SetAccessToken(const char* t) { return AccessToken.AssignCStr(t); }
  const char* GetAuthorizationCode() const { return AuthorizationCode.CStr(); }
  int SetAuthorizationCode(const char* t) { return AuthorizationCode.AssignCStr(t); }
  const char* GetAuthorizationScope() const { return AuthorizationScope.CStr(); }
  int SetAuthorizationScope(const char* t) { return AuthorizationScope.AssignCStr(t); }
  const char* GetClientId() const { return ClientId.CStr(); }
  int SetClientId(const char* t) { return ClientId.AssignCStr(t); }
  const char* GetClientSecret() const { return ClientSecret.CStr(); }
  int SetClientSecret(const char* t) { return ClientSecret.AssignCStr(t); }
  const char* GetRefreshToken() const { return RefreshToken.CStr(); }
  int SetRefreshToken(const char* t) { return RefreshToken.AssignCStr(t); }
  const char* GetReturnURL() const { return ReturnURL.CStr(); }
  int SetReturnURL(const char* t) { return ReturnURL.AssignCStr(t); }
  const char* GetServerAuthURL() const { return ServerAuthURL.CStr(); }
  int SetServerAuthURL(const char* t) { return ServerAuthURL.AssignCStr(t); }
  const char* GetServerTokenURL() const { return ServerTokenURL.CStr(); }
  int SetServerTokenURL(const char* t) { return ServerTokenURL.AssignCStr(t); }
  int32_t GetClientProfile() const { return ClientProfile; }
  int SetClientProfile(int32_t v) { return ClientProfile = v, 0; }
  int32_t GetGrantType() const { return GrantType; }
  int SetGrantType(int32_t v) { return GrantType = v, 0; }
  uint32_t GetRequestRefreshToken() const { return RequestRefreshToken; }
  int SetRequestRefreshToken(uint32_t v) { return RequestRefreshToken = v, 0; }
  int SetOfflineAccessStyle(int32_t v) { return OfflineAccessStyle = v, 0; }

  OAuthHelper* Owner = nullptr;
  WipingString AccessToken, AuthorizationCode;
  TextString AuthorizationScope, ClientId;
  WipingString ClientSecret;
  int32_t ClientProfile = 0;
  int32_t GrantType = 0;  // stored unchecked
  WipingString RefreshToken;
  TextString ReturnURL, ServerAuthURL, ServerTokenURL, WebAuthURL;
  uint32_t RequestRefreshToken = 1;
  int32_t OfflineAccessStyle = 2;
};

class OAuthHelper : public OAuthClient {
 public:
  OAuthHelper() = default;
  ~OAuthHelper() override = default;

  // Binds the helper to its engine and applies the client defaults; the defaults' answer.
  bool Attach(HTTPClient* owner);
  int ResetState();
  int ResetEndpoints(const char* authorizationURL, const char* tokenURL, const char* scopes);
  bool HasClientId() const { return !Settings.ClientId.IsEmpty(); }
  // Mode 1 may open the browser; mode 0 (before a mail request) never does, and a grant that
  // would need it ends with 701.
  int Authorize(int32_t mode);
  // Asks for offline access as OfflineAccessStyle says (while RequestRefreshToken is on).
  int AddOfflineAccess();

  int Config(ConfigSetting& setting, const char** answer) override;
  int OnError(int code, const char* description) override;
  int OnSSLStatus(const char* message) override;
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override;
  int FireLog(int level, const char* message, const char* type) override;

  HTTPClient* Owner = nullptr;
  OAuthSettings Settings;
  uint32_t AutomaticRefresh = 0;
  TextString MessageText;
  WipingString AuthorizationValue;

 private:
  int CopySettingsIn();
  int ConfigParam(ConfigSetting& setting, const char** answer);
};

// The OAuth* settings the helper's Config answers (34 names, without regard to case).
bool IsOAuthConfigKey(const char* setting);
// The TLS settings of the helper's connection, passed on without their "OAuth" (26 names).
bool IsOAuthSSLConfigKey(const char* setting);

}  // namespace tavrel
