// The URL to which the user's browser is sent: the authorization endpoint with the client's
// parameters, its PKCE challenge, a state and the host's extra parameters, or the admin-consent
// URL. The device profile's verification URL needs a request and is the client's own.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "oauth/oauth_params.h"

namespace tavrel {

constexpr int kResultServerAuthURLMissing = 802;
constexpr int kResultClientIdMissing = 803;
extern const char kClientIdMissingText[];       // "The ClientId property must be set ..."
extern const char kServerAuthURLMissingText[];  // "The ServerAuthURL property must be set ..."
extern const char kAdminConsentEndpoint[];      // the common tenant's admin-consent endpoint

enum OAuthGrant : int32_t {
  kGrantAuthorizationCode = 0,
  kGrantImplicit = 1,
  kGrantPassword = 2,
  kGrantClientCredentials = 3,
  kGrantAdminConsent = 4,
};

// The settings the URL is built from, and the PKCE and state texts it updates.
struct AuthorizationURLRequest {
  const char* clientId = "";
  const char* serverAuthURL = "";
  const char* returnURL = "";
  const char* scope = "";
  const char* responseMode = "";
  const char* responseType = "";  // the response-type hook's text; empty lets the grant choose
  const char* adminConsentEndpoint = kAdminConsentEndpoint;
  int32_t clientProfile = 0;
  int32_t grantType = 0;
  int32_t codeChallengeMethod = 0;
  ByteString* pkceVerifier = nullptr;
  ByteString* pkceChallenge = nullptr;
  ByteString* state = nullptr;  // the state the URL carries, kept for the redirect check
};

// Builds the URL into url: 0, 802 or 803 with its text in errorText, 200, or the random
// source's code. The engine's default parameters join params as outgoing entries.
int BuildAuthorizationURL(const AuthorizationURLRequest& request, OAuthParams& params,
                          ByteString& url, ByteString& errorText);

}  // namespace tavrel
