#include "oauth/authorization_url.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/url_coding.h"
#include "crypto/random_source.h"
#include "oauth/pkce.h"

namespace tavrel {

const char kClientIdMissingText[] = "The ClientId property must be set before calling this method.";
const char kServerAuthURLMissingText[] =
    "The ServerAuthURL property must be set before calling this method.";
const char kAdminConsentEndpoint[] = "https://login.microsoftonline.com/common/adminconsent?";

namespace {

bool IsEmpty(const char* text) {
  return !text || !*text;
}

bool UsesGrant(const AuthorizationURLRequest& request, int32_t grant) {
  return request.grantType == grant && (request.clientProfile == 0 || request.clientProfile == 3);
}

// A state the host did not give: 32 random bytes, base64url; the host's own state wins.
int AddDefaultState(const AuthorizationURLRequest& request, OAuthParams& params) {
  int32_t at = params.Find("state", true);
  if (at < 0) {
    WipingString seed;
    ByteString state;
    if (int rc = GetRandomBytes(32, seed)) return rc;
    if (int rc = Base64UrlEncode(state, seed.CStr(), 32)) return rc;
    if (int rc = params.AddDefault("state", state.CStr())) return rc;
    at = params.Find("state", true);
  }
  return request.state && at >= 0 ? request.state->AssignCStr(params.Value(at)) : 0;
}

int AddPKCE(const AuthorizationURLRequest& request, OAuthParams& params) {
  if (!request.pkceVerifier || !request.pkceChallenge) return 0;
  // While a challenge of ours is still in the list, the verifier that matches it stays.
  if (params.Find("code_challenge", true) >= 0 && !request.pkceVerifier->IsEmpty()) return 0;
  const char* challenge =
      MakePKCEChallenge(request.codeChallengeMethod, *request.pkceVerifier, *request.pkceChallenge);
  if (int rc = params.AddDefault("code_challenge", challenge)) return rc;
  if (request.codeChallengeMethod == kPKCES256 && *challenge) {
    return params.AddDefault("code_challenge_method", "S256");
  }
  return 0;
}

int AddEndpointDefaults(const AuthorizationURLRequest& request, OAuthParams& params) {
  const char* responseType = request.responseType;
  if (IsEmpty(responseType)) responseType = UsesGrant(request, kGrantImplicit) ? "token" : "code";
  int rc = params.AddDefault("client_id", request.clientId);
  if (!rc) rc = params.AddDefault("response_type", responseType);
  if (!rc) rc = params.AddDefault("redirect_uri", request.returnURL);
  if (!rc) rc = params.AddDefault("scope", request.scope);
  if (!rc) rc = params.AddDefault("response_mode", request.responseMode);
  if (!rc && request.grantType == kGrantAuthorizationCode && request.codeChallengeMethod != 0) {
    rc = AddPKCE(request, params);
  }
  return rc;
}

int AppendOutgoing(const OAuthParams& params, ByteString& url) {
  for (int32_t i = 0; i < params.Count(); ++i) {
    if (!params.IsOutgoing(i)) continue;
    int rc = URLEncodeUnreserved(url, params.Name(i));
    if (!rc) rc = url.AppendByte('=');
    if (!rc) rc = URLEncodeUnreserved(url, params.Value(i));
    if (!rc) rc = url.AppendByte('&');
    if (rc) return rc;
  }
  return url.SetLength(url.Length() - 1);
}

}  // namespace

int BuildAuthorizationURL(const AuthorizationURLRequest& request, OAuthParams& params,
                          ByteString& url, ByteString& errorText) {
  url.Clear();
  if (IsEmpty(request.clientId)) {
    errorText.AssignCStr(kClientIdMissingText);
    return kResultClientIdMissing;
  }
  int rc = 0;
  if (request.grantType == kGrantAdminConsent) {
    rc = url.AssignCStr(request.adminConsentEndpoint);
    if (!rc) rc = params.AddDefault("client_id", request.clientId);
    if (!rc) rc = params.AddDefault("redirect_uri", request.returnURL);
  } else {
    if (IsEmpty(request.serverAuthURL)) {
      errorText.AssignCStr(kServerAuthURLMissingText);
      return kResultServerAuthURLMissing;
    }
    rc = url.AssignCStr(request.serverAuthURL);
    if (!rc) rc = url.AppendByte(std::strchr(request.serverAuthURL, '?') ? '&' : '?');
    if (!rc) rc = AddEndpointDefaults(request, params);
  }
  bool redirects = request.grantType == kGrantAuthorizationCode ||
                   request.grantType == kGrantImplicit || request.grantType == kGrantAdminConsent;
  if (!rc && redirects) rc = AddDefaultState(request, params);
  if (!rc) rc = AppendOutgoing(params, url);
  if (rc) url.Clear();
  return rc;
}

}  // namespace tavrel
