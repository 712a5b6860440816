// The JWT settings of the OAuth client: the signed assertion and the service-account key.
#include "oauth/client/oauth_client.h"
#include "oauth/jwt_assertion.h"
#include "oauth/service_account_key.h"

namespace tavrel {

int OAuthClient::BuildJWTAssertion(ByteString& out) {
  JWTAssertionRequest request;
  request.issuer = JWTIssuer.CStr();
  request.subject = JWTSubject.CStr();
  request.audience = JWTAudience.CStr();
  request.scope = AuthorizationScope.CStr();
  request.clientId = ClientId.CStr();
  request.algorithm = JWTSignatureAlgorithm.CStr();
  request.serviceProvider = JWTServiceProvider;
  request.validitySeconds = JWTValidityTime;
  request.storeType = JWTCertStoreType;
  request.store = JWTCertStore.CStr();
  request.storeLength = JWTCertStore.Length();
  ByteString errorText;
  int rc = tavrel::BuildJWTAssertion(request, out, errorText);
  if (rc && !errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
  return rc;
}

int OAuthClient::LoadJWTCertificate(JWTSigningKey& key) {
  ByteString errorText;
  int rc = LoadJWTSigningKey(JWTCertStoreType, JWTCertStore.CStr(), JWTCertStore.Length(), key,
                             errorText);
  if (rc && !errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
  return rc;
}

int OAuthClient::SignJWT(const ByteString& message, ByteString& out) {
  JWTSigningKey key;
  if (int rc = LoadJWTCertificate(key)) return rc;
  ByteString errorText;
  int rc = SignJWTMessage(key, message, out, errorText);
  if (rc && !errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
  return rc;
}

int OAuthClient::LoadServiceAccountKey(const char* value) {
  if (int rc = JWTJSONKey.AssignCStr(value ? value : "")) return rc;
  ServiceAccountKey key;
  ByteString errorText;
  if (int rc = ReadServiceAccountKey(value, key, errorText)) {
    if (!errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
    return rc;
  }
  int rc = 0;
  if (key.hasPrivateKey) {
    rc = JWTCertStore.AssignString(key.privateKey);
    JWTCertStorePassword.Clear();
    if (!rc) rc = JWTCertSubject.AssignCStr("*");
    JWTCertStoreType = kStoreTypePEMKey;
  }
  if (!rc && key.hasClientEmail) rc = JWTIssuer.AssignString(key.clientEmail);
  if (!rc && key.hasClientId) rc = ClientId.AssignString(key.clientId);
  if (!rc && key.hasTokenURI) rc = ServerTokenURL.AssignString(key.tokenURI);
  if (!rc && key.hasTokenURI) rc = JWTAudience.AssignString(key.tokenURI);
  if (!rc && key.hasAuthURI) rc = ServerAuthURL.AssignString(key.authURI);
  return rc;
}

}  // namespace tavrel
