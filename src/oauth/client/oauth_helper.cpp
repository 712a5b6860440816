#include "oauth/client/oauth_helper.h"

#include <cstring>
#include <initializer_list>

#include "oauth/oauth_masking.h"
#include "oauth/token_cache.h"
#include "oauth/unix_time.h"

namespace tavrel {

namespace {

constexpr char kTokenExpiredText[] = "Access token is not set or expired.";
constexpr char kPrefix[] = "[OAuth] ";
constexpr int32_t kMaxScopeBytes = 1023;

}  // namespace

int OAuthSettings::Reset() {
  ClientProfile = 0;
  GrantType = 0;
  for (ByteString* text : std::initializer_list<ByteString*>{
           &AccessToken, &AuthorizationCode, &AuthorizationScope, &ClientId, &ClientSecret,
           &RefreshToken, &ReturnURL, &ServerAuthURL, &ServerTokenURL, &WebAuthURL}) {
    text->Clear();
  }
  RequestRefreshToken = 1;
  OfflineAccessStyle = 2;
  return 0;
}

const char* OAuthSettings::GetWebAuthURL() {
  if (!Owner || ClientProfile == kProfileDevice) return kEmptyText;
  OAuthHelper& h = *Owner;
  h.AddOfflineAccess();
  int rc = h.ClientId.AssignString(ClientId);
  if (!rc) rc = h.ServerAuthURL.AssignString(ServerAuthURL);
  h.ClientProfile = ClientProfile;
  h.SetGrantType(GrantType);
  if (!rc) rc = h.ReturnURL.AssignString(ReturnURL);
  if (!rc) rc = h.AuthorizationScope.AssignString(AuthorizationScope);
  ByteString url;
  if (!rc) rc = h.GetAuthorizationURL(url);
  if (rc || WebAuthURL.AssignString(url) != 0) WebAuthURL.Clear();
  return WebAuthURL.CStr();
}

bool OAuthHelper::Attach(HTTPClient* owner) {
  Owner = owner;
  AutomaticRefresh = 1;
  Settings.Owner = this;
  return SetDefaults();
}

int OAuthHelper::ResetState() {
  AutomaticRefresh = 1;
  MessageText.Clear();
  AuthorizationValue.Clear();
  if (int rc = Settings.Reset()) return rc;
  if (int rc = OAuthClient::Reset()) return rc;
  CodeChallengeMethod = 2;  // S256 unless a host turns it off
  return 0;
}

int OAuthHelper::ResetEndpoints(const char* authorizationURL, const char* tokenURL,
                                const char* scopes) {
  if (int rc = ResetState()) return rc;
  if (int rc = Settings.ServerAuthURL.AssignCStr(authorizationURL)) return rc;
  if (int rc = Settings.ServerTokenURL.AssignCStr(tokenURL)) return rc;
  return Settings.AuthorizationScope.AssignCStr(scopes);
}

int OAuthHelper::AddOfflineAccess() {
  if (!Settings.RequestRefreshToken) return 0;
  switch (Settings.OfflineAccessStyle) {
    case 0:
      return AddParam("token_access_type", "offline");
    case 1:
      return AddParam("access_type", "offline");
    case 2: {
      TextString& scope = Settings.AuthorizationScope;
      if (std::strstr(scope.CStr(), "offline_access")) return 0;
      TextString widened;
      if (int rc = widened.AssignCStr("offline_access ")) return rc;
      if (int rc = widened.AppendString(scope)) return rc;
      if (widened.Length() > kMaxScopeBytes) widened.SetLength(kMaxScopeBytes);
      return scope.AssignString(widened);
    }
    default:
      return 0;
  }
}

// The settings go into the client in a fixed order. An access token that the cache holds for
// these settings but no longer counts as fresh is left out, so that the refresh or the grant
// runs instead of handing the stale token back.
int OAuthHelper::CopySettingsIn() {
  int rc = AuthorizationScope.AssignString(Settings.AuthorizationScope);
  if (!rc) rc = ClientId.AssignString(Settings.ClientId);
  if (!rc) rc = ClientSecret.AssignString(Settings.ClientSecret);
  ClientProfile = Settings.ClientProfile;
  SetGrantType(Settings.GrantType);
  if (!rc) rc = Token.refreshToken.AssignString(Settings.RefreshToken);
  if (!rc) rc = ReturnURL.AssignString(Settings.ReturnURL);
  if (!rc) rc = ServerAuthURL.AssignString(Settings.ServerAuthURL);
  if (!rc) rc = ServerTokenURL.AssignString(Settings.ServerTokenURL);
  if (!rc) rc = AuthorizationCode.AssignString(Settings.AuthorizationCode);
  if (rc) return rc;
  CachedToken cached;
  if (int found = FindCachedToken(cached)) return found;
  const bool stale = !cached.token.IsEmpty() &&
                     std::strcmp(cached.token.CStr(), Settings.AccessToken.CStr()) == 0 &&
                     !IsTokenFresh(cached.timestamp, cached.lifetime, UnixTimeNow());
  if (stale) {
    Token.accessToken.Clear();
    return 0;
  }
  return Token.accessToken.AssignString(Settings.AccessToken);
}

int OAuthHelper::Authorize(int32_t mode) {
  if (int rc = AddOfflineAccess()) return rc;
  AllowLaunchBrowser = mode != 0 ? 1 : 0;
  if (int rc = CopySettingsIn()) return rc;
  WipingString token;
  int rc = ObtainToken(token);
  if (rc) {
    if (mode == 0 && rc == kResultLaunchNotAllowed) {
      SetLastErrorText(kTokenExpiredText);
      return kResultAccessTokenExpired;
    }
    return rc;
  }
  if (token.StartsWith("Bearer ")) {
    rc = AuthorizationValue.AssignString(token);
  } else {
    rc = AuthorizationValue.AssignCStr("Bearer ");
    if (!rc) rc = AuthorizationValue.AppendString(token);
  }
  if (!rc) rc = Settings.AuthorizationCode.AssignString(AuthorizationCode);
  if (!rc) rc = Settings.AccessToken.AssignString(Token.accessToken);
  if (!rc) rc = Settings.RefreshToken.AssignString(Token.refreshToken);
  return rc;
}

// ---- messages to the owner

int OAuthHelper::OnError(int code, const char* description) {
  if (!Owner) return 0;
  MessageText.AssignCStr(kPrefix);
  MessageText.AppendInt(code);
  MessageText.AppendCStr(description ? description : "");
  return Owner->OnError(code, MessageText.CStr());
}

int OAuthHelper::OnSSLStatus(const char* message) {
  if (!Owner) return 0;
  MessageText.AssignCStr(kPrefix);
  MessageText.AppendCStr(message ? message : "");
  return Owner->OnSSLStatus(MessageText.CStr());
}

int OAuthHelper::OnSSLServerAuthentication(const void* certificate, int32_t length,
                                           const char* subject, const char* issuer,
                                           const char* status, int* accept) {
  if (!Owner) return 0;
  return Owner->OnSSLServerAuthentication(certificate, length, subject, issuer, status, accept);
}

int OAuthHelper::FireLog(int level, const char* message, const char* type) {
  if (!Owner) return 0;
  WipingString masked(message ? message : "");
  if (MaskLogText(masked, type ? type : "")) return 0;  // never pass on what was not masked
  MessageText.AssignCStr(kPrefix);
  MessageText.AppendString(masked);
  return Owner->FireLog(level, MessageText.CStr(), type);
}

}  // namespace tavrel
