// The form bodies of the token endpoint requests: name=value pairs joined by '&', values
// percent-encoded (URLEncodeUnreserved), the host's form variables at the end.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

extern const char kClientAssertionType[];  // "urn:ietf:params:oauth:client-assertion-type:..."
extern const char kJWTBearerGrantType[];   // "urn:ietf:params:oauth:grant-type:jwt-bearer"

struct TokenBodySettings {
  const char* clientId = "";
  const char* clientSecret = "";
  const char* username = "";
  const char* authorizationCode = "";
  const char* refreshToken = "";
  const char* returnURL = "";
  const char* scope = "";
  const char* pkceVerifier = "";
  const char* jwtAssertion = "";
  const char* deviceGrantType = "";
  int32_t grantType = 0;
  int32_t authMethod = 0;
  int32_t jwtServiceProvider = 0;
  int32_t codeChallengeMethod = 0;
  bool includeEmptyRedirectURI = true;
  bool includeClientCredsInBody = false;
  const StringList* formNames = nullptr;
  const StringList* formValues = nullptr;
};

// Whether a form variable is named exactly "grant_type".
bool HasFormVarGrantType(const TokenBodySettings& s);

// The JWT profile: the assertion as a grant (provider 0) or as a client assertion (1).
int BuildJWTProfileBody(const TokenBodySettings& s, ByteString& body);
// The code exchange or the refresh. clientAssertion, when not null, is a JWT that authenticates
// the client in place of a secret.
int BuildTokenBody(const TokenBodySettings& s, bool refresh, const char* clientAssertion,
                   ByteString& body);
int BuildPasswordBody(const TokenBodySettings& s, ByteString& body);
int BuildClientCredentialsBody(const TokenBodySettings& s, ByteString& body);
int BuildDeviceCodeBody(const TokenBodySettings& s, ByteString& body);
int BuildDevicePollBody(const TokenBodySettings& s, ByteString& body);

}  // namespace tavrel
