#include "oauth/jwt_assertion.h"

#include "core/codec/base64.h"
#include "oauth/jwt_key.h"
#include "oauth/jwt_text.h"
#include "oauth/unix_time.h"
#include "platform/text.h"

namespace tavrel {

const char kJWTAlgorithmText[] = "Invalid JWT signature algorithm.";

namespace {

const char* OrClientId(const JWTAssertionRequest& request, const char* value) {
  return request.serviceProvider == 1 && (!value || !*value) ? request.clientId : value;
}

int AppendPart(ByteString& out, const ByteString& json) {
  return Base64UrlEncode(out, json.CStr(), json.Length());
}

}  // namespace

int BuildJWTAssertion(const JWTAssertionRequest& request, ByteString& out, ByteString& errorText) {
  out.Clear();
  const bool rs256 = plat::lstrcmpiA(request.algorithm ? request.algorithm : "", "RS256") == 0;
  JWTSigningKey key;
  bool keyLoaded = false;
  ByteString json;
  int rc = BeginJSONObject(json);
  if (!rc) rc = AppendJSONStringMember(json, "typ", "JWT");
  if (!rc && rs256) rc = AppendJSONStringMember(json, "alg", "RS256");
  if (!rc && request.serviceProvider == 1) {
    rc = LoadJWTSigningKey(request.storeType, request.store, request.storeLength, key, errorText);
    keyLoaded = rc == 0;
    ByteString x5t;
    if (!rc) rc = JWTThumbprint(key, x5t, errorText);
    if (!rc) rc = AppendJSONStringMember(json, "x5t", x5t.CStr());
  }
  if (!rc) rc = EndJSONObject(json);
  if (!rc) rc = AppendPart(out, json);
  if (!rc) rc = out.AppendByte('.');
  if (rc) return rc;

  const int64_t now = UnixTimeNow();
  rc = BeginJSONObject(json);
  if (!rc) rc = AppendJSONStringMember(json, "iss", OrClientId(request, request.issuer));
  if (!rc) rc = AppendJSONStringMember(json, "scope", request.scope);
  if (!rc) rc = AppendJSONStringMember(json, "aud", request.audience);
  if (!rc) rc = AppendJSONIntMember(json, "iat", now);
  if (!rc) rc = AppendJSONIntMember(json, "exp", now + request.validitySeconds);
  if (!rc) rc = AppendJSONStringMember(json, "sub", OrClientId(request, request.subject));
  if (!rc) rc = EndJSONObject(json);
  if (!rc) rc = AppendPart(out, json);
  if (rc) return rc;

  if (!rs256) {
    errorText.AssignCStr(kJWTAlgorithmText);
    return kResultJWTAlgorithm;
  }
  if (!keyLoaded) {
    rc = LoadJWTSigningKey(request.storeType, request.store, request.storeLength, key, errorText);
    if (rc) return rc;
  }
  ByteString signature;
  if (int code = SignJWTMessage(key, out, signature, errorText)) return code;
  rc = out.AppendByte('.');
  if (!rc) rc = AppendPart(out, signature);
  return rc;
}

}  // namespace tavrel
