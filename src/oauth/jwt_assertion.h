// The signed JWT of the JWT profile and of client assertions: header (typ, alg, x5t), claims
// (iss, scope, aud, iat, exp, sub) and the RS256 signature, each part base64url.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultJWTAlgorithm = 814;
extern const char kJWTAlgorithmText[];  // "Invalid JWT signature algorithm."

struct JWTAssertionRequest {
  const char* issuer = "";
  const char* subject = "";
  const char* audience = "";
  const char* scope = "";
  const char* clientId = "";  // iss and sub of a client assertion when those are empty
  const char* algorithm = "RS256";
  int32_t serviceProvider = 0;  // 0 authorization grant, 1 client assertion (with x5t)
  int32_t validitySeconds = 3600;
  int32_t storeType = 0;
  const char* store = "";
  int32_t storeLength = 0;
};

// Writes the JWT into out: 0, 814, or the key loading and signature codes with errorText.
int BuildJWTAssertion(const JWTAssertionRequest& request, ByteString& out, ByteString& errorText);

}  // namespace tavrel
