// The grants: the choice of GetAuthorization, each grant's steps, the cached ObtainToken and the
// authorization URL.
#include <cstdio>

#include "core/codec/url_coding.h"
#include "oauth/client/oauth_client.h"
#include "oauth/unix_time.h"

namespace tavrel {

namespace {

const char kNoAccessTokenText[] = "The server did not return an access token.";
const char kMACTokenText[] = "Unsupported token type. Only the Bearer token type is allowed.";
const char kCodeMissingText[] =
    "The AuthorizationCode property must be set before calling this method.";
const char kDeviceCodeMissingText[] = "DeviceUserCode must be set before calling this method.";
const char kBrowserProfileText[] =
    "GetAuthorization is not supported when ClientProfile is set to octBrowser.";
const char kNoTenantText[] = "Failed to get tenant";

}  // namespace

int OAuthClient::GetAuthorization(ByteString& out) {
  InterruptRequested = 0;
  AuthorizationResult.Clear();
  int rc = 0;
  if (!Token.refreshToken.IsEmpty()) {
    rc = RequestToken(true);
  } else if (ClientProfile == kProfileBrowser) {
    rc = BrowserProfileGrant();
  } else if (ClientProfile == kProfileDevice) {
    rc = DeviceGrant();
  } else if (ClientProfile == kProfileJWT) {
    rc = JWTBearerGrant();
  } else if (ClientProfile == kProfileApplication || ClientProfile == kProfileNoBrowser) {
    switch (GrantType) {
      case kGrantImplicit:
        rc = ImplicitGrant();
        break;
      case kGrantPassword:
        rc = PasswordGrant();
        break;
      case kGrantClientCredentials:
        rc = ClientCredentialsGrant();
        break;
      case kGrantAdminConsent:
        rc = AdminConsentGrant();
        break;
      default:
        rc = AuthorizationCodeGrant();
        break;
    }
  }
  if (rc) return rc;
  if (Token.accessToken.IsEmpty()) return Fail(kResultNoAccessToken, kNoAccessTokenText);
  if (Token.tokenType == kTokenMAC) return Fail(kResultMACToken, kMACTokenText);
  rc = AuthorizationResult.AssignCStr("Bearer ");
  if (!rc) {
    rc = EncodeBearerToken ? URLEncodeUnreserved(AuthorizationResult, Token.accessToken.CStr())
                           : AuthorizationResult.AppendString(Token.accessToken);
  }
  if (!rc) rc = out.AssignString(AuthorizationResult);
  return rc;
}

int OAuthClient::AuthorizationCodeGrant() {
  if (!Token.accessToken.IsEmpty()) return 0;
  if (AuthorizationCode.IsEmpty()) {
    if (int rc = LaunchBrowserAndWait(false, false)) return rc;
  }
  return RequestToken(false);
}

int OAuthClient::BrowserProfileGrant() {
  if (!Token.accessToken.IsEmpty()) return 0;
  if (AuthorizationCode.IsEmpty()) {
    if (AutoAuthorizationURL) {
      ByteString url;
      if (int rc = GetAuthorizationURL(url)) return rc;
      if (int rc = AuthorizationURL.AssignString(url)) return rc;
    }
    AutoAuthorizationURL = 1;
    return Fail(kResultCodeMissing, kCodeMissingText);
  }
  return RequestToken(false);
}

int OAuthClient::RefuseBrowserProfile() {
  if (!Token.accessToken.IsEmpty()) return 0;
  if (AuthorizationCode.IsEmpty() && AutoAuthorizationURL) {
    ByteString url;
    if (int rc = GetAuthorizationURL(url)) return rc;
    if (int rc = AuthorizationURL.AssignString(url)) return rc;
  }
  AutoAuthorizationURL = 1;
  return Fail(kResultCodeMissing, kBrowserProfileText);
}

int OAuthClient::ImplicitGrant() {
  if (!Token.accessToken.IsEmpty()) return 0;
  return LaunchBrowserAndWait(true, false);
}

int OAuthClient::AdminConsentGrant() {
  // The consent URL carries the redirect URI, so the redirect server is ready before it is built.
  if (AllowLaunchBrowser) {
    if (int rc = PrepareRedirectServer(true)) return rc;
  }
  ByteString url;
  if (int rc = GetAuthorizationURL(url)) return rc;
  if (int rc = AuthorizationURL.AssignString(url)) return rc;
  uint8_t automatic = AutoAuthorizationURL;
  AutoAuthorizationURL = 0;
  int rc = LaunchBrowserAndWait(false, true);
  AutoAuthorizationURL = automatic;
  if (rc) return rc;
  if (Microsoft365AdminConsentTenant.IsEmpty()) return Fail(kResultOAuthFailure, kNoTenantText);
  return 0;
}

int OAuthClient::DeviceGrant() {
  if (!Token.accessToken.IsEmpty()) return 0;
  if (AuthorizationCode.IsEmpty()) {
    ByteString url;
    if (int rc = GetAuthorizationURL(url)) return rc;
    if (int rc = AuthorizationURL.AssignString(url)) return rc;
    return Fail(kResultCodeMissing, kDeviceCodeMissingText);
  }
  return PollDeviceToken();
}

int OAuthClient::JWTBearerGrant() {
  if (!Token.accessToken.IsEmpty()) return 0;
  WipingString assertion;
  if (int rc = BuildJWTAssertion(assertion)) return rc;
  if (int rc = JWTAssertion.AssignString(assertion)) return rc;
  return RequestToken(false);
}

int OAuthClient::GetAuthorizationURL(ByteString& url) {
  urlText_.Clear();
  url.Clear();
  if (ClientId.IsEmpty()) return Fail(kResultClientIdMissing, kClientIdMissingText);
  if (GrantType != kGrantAdminConsent && ClientProfile == kProfileDevice) {
    if (ServerAuthURL.IsEmpty())
      return Fail(kResultServerAuthURLMissing, kServerAuthURLMissingText);
    if (int rc = RequestDeviceCode()) return rc;
    const char* verification = GetReceivedParam("verification_url");
    if (!*verification) verification = GetReceivedParam("verification_uri");
    int rc = urlText_.AssignCStr(verification);
    if (!rc) rc = url.AssignString(urlText_);
    return rc;
  }
  AuthorizationURLRequest request;
  request.clientId = ClientId.CStr();
  request.serverAuthURL = ServerAuthURL.CStr();
  request.returnURL = ReturnURL.CStr();
  request.scope = AuthorizationScope.CStr();
  request.responseMode = ResponseMode.CStr();
  request.responseType = ResponseTypeHook();
  request.adminConsentEndpoint = DefaultOAuthEndpoints().adminConsentURL;
  request.clientProfile = ClientProfile;
  request.grantType = GrantType;
  request.codeChallengeMethod = CodeChallengeMethod;
  request.pkceVerifier = &PKCEVerifier;
  request.pkceChallenge = &PKCEChallenge;
  request.state = &State;
  ByteString errorText;
  int rc = BuildAuthorizationURL(request, Params, urlText_, errorText);
  if (rc) {
    if (!errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
    return rc;
  }
  return url.AssignString(urlText_);
}

// ---- the token cache

int OAuthClient::BuildCacheKey(ByteString& out) const {
  TokenCacheSettings s;
  s.grantType = GrantType;
  s.clientId = ClientId.CStr();
  s.clientSecret = ClientSecret.CStr();
  s.serverAuthURL = ServerAuthURL.CStr();
  s.serverTokenURL = ServerTokenURL.CStr();
  s.scope = AuthorizationScope.CStr();
  s.clientProfile = ClientProfile;
  s.username = Username.CStr();
  s.jwtIssuer = JWTIssuer.CStr();
  s.jwtSubject = JWTSubject.CStr();
  s.jwtAudience = JWTAudience.CStr();
  s.jwtServiceProvider = JWTServiceProvider;
  s.jwtCertStoreType = JWTCertStoreType;
  s.jwtCertSubject = JWTCertSubject.CStr();
  s.jwtCertStore = JWTCertStore.CStr();
  s.jwtCertStoreLength = JWTCertStore.Length();
  return FormatCacheKey(s, out);
}

int OAuthClient::FindCachedToken(CachedToken& out) const {
  WipingString key;
  if (int rc = BuildCacheKey(key)) return rc;
  return Cache.Find(key, out);
}

int OAuthClient::StoreCachedToken(const ByteString& key, const char* token,
                                  const char* refreshToken, int64_t timestamp, int64_t lifetime) {
  return Cache.Store(key, token, refreshToken, timestamp, lifetime);
}

int OAuthClient::ObtainToken(ByteString& out) {
  CachedToken cached;
  if (int rc = FindCachedToken(cached)) return rc;
  const int64_t now = UnixTimeNow();
  if (!cached.token.IsEmpty() && IsTokenFresh(cached.timestamp, cached.lifetime, now)) {
    return out.AssignString(cached.token);
  }
  if (!cached.refreshToken.IsEmpty()) {
    LogInfo("Refreshing OAuth token.", "", "Info");
    if (int rc = Token.refreshToken.AssignString(cached.refreshToken)) return rc;
  } else {
    LogInfo("Getting OAuth token.", "", "Info");
  }
  // The key of the settings the token is asked for: a grant may change the settings it uses.
  WipingString key;
  if (int rc = BuildCacheKey(key)) return rc;
  WipingString result;
  if (int rc = GetAuthorization(result)) return rc;
  const char* token = result.CStr();
  if (result.StartsWith("Bearer ")) token += 7;
  WipingString bare(token);
  const int64_t timestamp = UnixTimeNow();
  const int64_t lifetime = Token.accessTokenExpiration;
  char line[160];
  std::snprintf(line, sizeof(line),
                "OAuth token obtained. (token=******, refresh_token=******, timestamp=%lld, "
                "expire=%lld)",
                static_cast<long long>(timestamp), static_cast<long long>(lifetime));
  LogInfo(line, "", "Info");
  if (int rc = StoreCachedToken(key, bare.CStr(), Token.refreshToken.CStr(), timestamp, lifetime)) {
    return rc;
  }
  return out.AssignString(bare);
}

}  // namespace tavrel
