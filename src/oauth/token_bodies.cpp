#include "oauth/token_bodies.h"

#include <cstring>

#include "core/codec/url_coding.h"

namespace tavrel {

const char kClientAssertionType[] = "urn:ietf:params:oauth:client-assertion-type:jwt-bearer";
const char kJWTBearerGrantType[] = "urn:ietf:params:oauth:grant-type:jwt-bearer";

namespace {

bool IsEmpty(const char* text) {
  return !text || !*text;
}

// Appends the separator (unless null), the name and the encoded value.
int AppendPair(ByteString& body, const char* separatorAndName, const char* value) {
  int rc = body.AppendCStr(separatorAndName);
  if (!rc) rc = body.AppendByte('=');
  if (!rc) rc = URLEncodeUnreserved(body, value ? value : "");
  return rc;
}

// Each form variable as "&name=value"; with onlyBetween, the first one of an empty body goes
// without the '&'.
int AppendFormVariables(const TokenBodySettings& s, ByteString& body, bool onlyBetween) {
  if (!s.formNames || !s.formValues) return 0;
  for (int32_t i = 0; i < s.formNames->Count(); ++i) {
    int rc = !onlyBetween || !body.IsEmpty() ? body.AppendByte('&') : 0;
    if (!rc) rc = AppendPair(body, s.formNames->Item(i), s.formValues->Item(i));
    if (rc) return rc;
  }
  return 0;
}

int AppendGrantType(const TokenBodySettings& s, ByteString& body, const char* grant) {
  if (HasFormVarGrantType(s)) return 0;
  return AppendPair(body, "&grant_type", grant);
}

}  // namespace

bool HasFormVarGrantType(const TokenBodySettings& s) {
  if (!s.formNames) return false;
  for (int32_t i = 0; i < s.formNames->Count(); ++i) {
    if (std::strcmp(s.formNames->Item(i), "grant_type") == 0) return true;
  }
  return false;
}

int BuildJWTProfileBody(const TokenBodySettings& s, ByteString& body) {
  body.Clear();
  int rc = 0;
  if (s.jwtServiceProvider == 1) {
    rc = AppendPair(body, "scope", s.scope);
    if (!rc) rc = AppendPair(body, "&client_id", s.clientId);
    if (!rc) rc = AppendPair(body, "&client_assertion_type", kClientAssertionType);
    if (!rc) rc = AppendPair(body, "&client_assertion", s.jwtAssertion);
    if (!rc) rc = AppendGrantType(s, body, "client_credentials");
  } else if (s.jwtServiceProvider == 0) {
    rc = AppendPair(body, "assertion", s.jwtAssertion);
    if (!rc) rc = AppendGrantType(s, body, kJWTBearerGrantType);
  }
  if (!rc) rc = AppendFormVariables(s, body, false);
  return rc;
}

int BuildTokenBody(const TokenBodySettings& s, bool refresh, const char* clientAssertion,
                   ByteString& body) {
  body.Clear();
  int rc = 0;
  if (refresh) {
    rc = AppendPair(body, "refresh_token", s.refreshToken);
  } else {
    rc = AppendPair(body, "code", s.authorizationCode);
    if (!rc && (!IsEmpty(s.returnURL) || s.includeEmptyRedirectURI)) {
      rc = AppendPair(body, "&redirect_uri", s.returnURL);
    }
  }
  if (!rc && s.authMethod != 1) {
    rc = AppendPair(body, "&client_id", s.clientId);
    if (!rc && !IsEmpty(s.clientSecret)) {
      rc = AppendPair(body, "&client_secret", s.clientSecret);
    } else if (!rc && clientAssertion) {
      rc = AppendPair(body, "&client_assertion_type", kClientAssertionType);
      if (!rc) rc = AppendPair(body, "&client_assertion", clientAssertion);
    }
  }
  if (!rc && !refresh && s.grantType == 0 && s.codeChallengeMethod != 0) {
    rc = AppendPair(body, "&code_verifier", s.pkceVerifier);
  }
  if (!rc) rc = AppendGrantType(s, body, refresh ? "refresh_token" : "authorization_code");
  if (!rc) rc = AppendFormVariables(s, body, false);
  return rc;
}

int BuildPasswordBody(const TokenBodySettings& s, ByteString& body) {
  body.Clear();
  int rc = 0;
  if (!IsEmpty(s.username)) {
    rc = AppendPair(body, "client_id", s.clientId);
    if (!rc) rc = AppendPair(body, "&username", s.username);
  } else {
    rc = AppendPair(body, "username", s.clientId);
  }
  if (!rc) rc = AppendPair(body, "&password", s.clientSecret);
  if (!rc && !IsEmpty(s.scope)) rc = AppendPair(body, "&scope", s.scope);
  if (!rc && !HasFormVarGrantType(s)) rc = body.AppendCStr("&grant_type=password");
  if (!rc) rc = AppendFormVariables(s, body, false);
  return rc;
}

int BuildClientCredentialsBody(const TokenBodySettings& s, ByteString& body) {
  body.Clear();
  int rc = HasFormVarGrantType(s) ? 0 : body.AppendCStr("grant_type=client_credentials");
  if (!rc && !IsEmpty(s.scope)) {
    rc = AppendPair(body, body.IsEmpty() ? "scope" : "&scope", s.scope);
  }
  if (!rc) rc = AppendFormVariables(s, body, true);
  if (!rc && s.includeClientCredsInBody) {
    rc = AppendPair(body, "&client_id", s.clientId);
    if (!rc && !IsEmpty(s.clientSecret)) rc = AppendPair(body, "&client_secret", s.clientSecret);
  }
  return rc;
}

int BuildDeviceCodeBody(const TokenBodySettings& s, ByteString& body) {
  body.Clear();
  int rc = AppendPair(body, "client_id", s.clientId);
  if (!rc && !IsEmpty(s.scope)) rc = AppendPair(body, "&scope", s.scope);
  return rc;
}

int BuildDevicePollBody(const TokenBodySettings& s, ByteString& body) {
  body.Clear();
  int rc = AppendPair(body, "code", s.authorizationCode);
  if (!rc) rc = AppendPair(body, "&client_id", s.clientId);
  if (!rc && !IsEmpty(s.clientSecret)) rc = AppendPair(body, "&client_secret", s.clientSecret);
  if (!rc) rc = body.AppendCStr("&grant_type=");
  if (!rc) rc = body.AppendCStr(s.deviceGrantType ? s.deviceGrantType : "");
  return rc;
}

}  // namespace tavrel
