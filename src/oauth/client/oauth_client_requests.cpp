// The requests to the OAuth server that need no browser: the token requests of every grant,
// the device authorization and polling, token information and the Office 365 discovery.
#include <cstdio>
#include <cstring>

#include "core/codec/url_coding.h"
#include "core/text/text_utils.h"
#include "oauth/client/oauth_client.h"
#include "oauth/unix_time.h"
#include "platform/text.h"

namespace tavrel {

namespace {

const char kTokenURLMissingText[] =
    "The ServerTokenURL property must be set before calling this method.";
const char kNoCodeText[] = "No AuthorizationCode specified.";
const char kNoDeviceCodeText[] =
    "No AuthorizationCode specified. Call GetAuthorizationURL first to populate "
    "AuthorizationCode automatically.";
const char kDeviceClientIdMissingText[] =
    "The ClientId property must be set before calling this method";
const char kNoServiceText[] =
    "An Office 365 service matching the specified capability and API version could not be found.";

// User and Password go back to empty texts when the request is over, whatever its result.
class BasicCredentials {
 public:
  BasicCredentials(HTTPClient& client, const char* user, const char* password) : client_(client) {
    client_.SetAuthScheme(kAuthBasic);
    client_.SetPassword(password);
    client_.SetUser(user);
  }
  ~BasicCredentials() {
    client_.SetUser("");
    client_.SetPassword("");
  }
  BasicCredentials(const BasicCredentials&) = delete;
  BasicCredentials& operator=(const BasicCredentials&) = delete;

 private:
  HTTPClient& client_;
};

}  // namespace

int OAuthClient::ParseTokenResponse(const char* url, const ByteString& body, bool reportErrors) {
  if (int rc = PostData.AssignString(body)) return rc;
  if (int rc = ContentType.AssignCStr("application/x-www-form-urlencoded")) return rc;
  if (int rc = SetURL(url, false)) return rc;
  const int code = DoAction(kPost);
  ByteString savedError;
  if (code) savedError.AssignString(LastErrorText);
  if (code && TransferredData.IsEmpty()) return Fail(code, savedError.CStr());
  ByteString errorText;
  int rc = ReadTokenResponse(TransferredData.CStr(), TransferredData.Length(), ResponseDocument,
                             JWTDocument, Params, Token, errorText);
  if (rc) {
    if (!errorText.IsEmpty()) SetLastErrorText(errorText.CStr());
    return rc;
  }
  if (!reportErrors) return 0;
  if (code) return Fail(code, savedError.CStr());
  rc = TokenErrorResult(Params, GrantType == kGrantAdminConsent, errorText);
  if (rc == kResultTokenEndpointError) SetLastErrorText(errorText.CStr());
  return rc;
}

int OAuthClient::RequestToken(bool refresh) {
  if (ClientProfile != kProfileJWT) {
    if (ClientId.IsEmpty()) return Fail(kResultClientIdMissing, kClientIdMissingText);
    if (!refresh && AuthorizationCode.IsEmpty()) return Fail(kResultCodeMissing, kNoCodeText);
  }
  if (ServerTokenURL.IsEmpty()) return Fail(kResultTokenURLMissing, kTokenURLMissingText);
  // The Office 365 resource joins the form variables, which end every body.
  if (!Office365ServiceCapability.IsEmpty() && !Office365ServiceAPIVersion.IsEmpty() &&
      !*GetOffice365Resource()) {
    if (int rc = SetOffice365Resource(DefaultOAuthEndpoints().discoveryResource)) return rc;
  }
  WipingString body;
  int rc = 0;
  if (ClientProfile == kProfileJWT) {
    rc = BuildJWTProfileBody(BodySettings(), body);
  } else {
    WipingString assertion;
    bool withAssertion = false;
    if (AuthMethod != 1 && ClientSecret.IsEmpty() && JWTServiceProvider == 1 &&
        !JWTCertStore.IsEmpty() && BuildJWTAssertion(assertion) == 0) {
      withAssertion = true;
      rc = JWTAssertion.AssignString(assertion);
    }
    if (!rc) {
      rc =
          BuildTokenBody(BodySettings(), refresh, withAssertion ? assertion.CStr() : nullptr, body);
    }
  }
  if (rc) return rc;
  if (ClientProfile != kProfileJWT && AuthMethod == 1) {
    BasicCredentials basic(*this, ClientId.CStr(), ClientSecret.CStr());
    rc = ParseTokenResponse(ServerTokenURL.CStr(), body, true);
  } else {
    rc = ParseTokenResponse(ServerTokenURL.CStr(), body, true);
  }
  if (rc) return rc;
  if (!refresh && !Token.accessToken.IsEmpty() && !Office365ServiceCapability.IsEmpty() &&
      !Office365ServiceAPIVersion.IsEmpty()) {
    return DiscoverService();
  }
  return 0;
}

int OAuthClient::PasswordGrant() {
  WipingString body;
  if (int rc = BuildPasswordBody(BodySettings(), body)) return rc;
  BasicCredentials basic(*this, Username.IsEmpty() ? ClientId.CStr() : Username.CStr(),
                         ClientSecret.CStr());
  return ParseTokenResponse(ServerTokenURL.CStr(), body, true);
}

int OAuthClient::ClientCredentialsGrant() {
  WipingString body;
  if (int rc = BuildClientCredentialsBody(BodySettings(), body)) return rc;
  if (IncludeClientCredsInBody) return ParseTokenResponse(ServerTokenURL.CStr(), body, true);
  BasicCredentials basic(*this, ClientId.CStr(), ClientSecret.CStr());
  return ParseTokenResponse(ServerTokenURL.CStr(), body, true);
}

int OAuthClient::RequestDeviceCode() {
  if (ClientId.IsEmpty()) return Fail(kResultClientIdMissing, kDeviceClientIdMissingText);
  if (ServerAuthURL.IsEmpty()) return Fail(kResultServerAuthURLMissing, kServerAuthURLMissingText);
  WipingString body;
  if (int rc = BuildDeviceCodeBody(BodySettings(), body)) return rc;
  if (int rc = ParseTokenResponse(ServerAuthURL.CStr(), body, true)) return rc;
  if (int rc = AuthorizationCode.AssignCStr(GetReceivedParam("device_code"))) return rc;
  SetAccessTokenExpiration(GetReceivedParam("expires_in"));
  const char* interval = GetReceivedParam("interval");
  if (*interval) PollingInterval = StrToInt(interval);
  return 0;
}

int OAuthClient::PollDeviceToken() {
  if (ClientId.IsEmpty()) return Fail(kResultClientIdMissing, kClientIdMissingText);
  if (ServerTokenURL.IsEmpty()) return Fail(kResultTokenURLMissing, kTokenURLMissingText);
  if (AuthorizationCode.IsEmpty()) return Fail(kResultCodeMissing, kNoDeviceCodeText);
  WipingString body;
  if (int rc = BuildDevicePollBody(BodySettings(), body)) return rc;
  ByteString status("authorization_pending");
  while (!InterruptRequested && Token.accessTokenExpiration > 0 && Token.accessToken.IsEmpty()) {
    if (status.EqualsNoCase("slow_down")) {
      // RFC 8628, section 3.5: five seconds more between polls from now on.
      PollingInterval += 5;
    } else if (!status.EqualsNoCase("authorization_pending")) {
      break;
    }
    const int64_t deadline = UnixTimeNow() + PollingInterval;
    while (!InterruptRequested && UnixTimeNow() < deadline) {
      if (!WaitForEvents(10)) return 1;
    }
    // Each poll uses up at least a second of the code's lifetime, so that a server that
    // asks for no interval cannot keep the loop going without end.
    Token.accessTokenExpiration -= PollingInterval > 0 ? PollingInterval : 1;
    if (int rc = ParseTokenResponse(ServerTokenURL.CStr(), body, false)) return rc;
    if (int rc = status.AssignCStr(GetReceivedParam("error"))) return rc;
  }
  if (!status.IsEmpty()) {
    ByteString text("Error: ");
    text.AppendString(status);
    return Fail(kResultTokenEndpointError, text.CStr());
  }
  return 0;
}

// Step 3 of the token-information and discovery requests: the answer must be a JSON object,
// which is then parsed into ResponseDocument.
int OAuthClient::ReadJSONAnswer(int code, const ByteString& savedError) {
  if (code && TransferredData.IsEmpty()) return Fail(code, savedError.CStr());
  ByteString trimmed(TransferredData.CStr(), TransferredData.Length());
  if (int rc = trimmed.TrimSpace()) return rc;
  if (trimmed.CStr()[0] != '{') {
    ByteString text;
    int rc = UnexpectedResponseText(TransferredData.CStr(), TransferredData.Length(), text);
    return rc ? rc : Fail(kResultTokenEndpointError, text.CStr());
  }
  if (int rc = PrepareAnswerDocument(ResponseDocument)) return rc;
  ResponseDocument.Parse(trimmed.CStr(), trimmed.Length());
  return 0;
}

int OAuthClient::RunGET(const char* url, ByteString& savedError) {
  int code = SetURL(url, false);
  if (!code) code = DoAction(kGet);
  if (code) savedError.AssignString(LastErrorText);
  return code;
}

int OAuthClient::ValidateToken() {
  if (int rc = TokenInfoNames.SetCount(0)) return rc;
  if (int rc = TokenInfoValues.SetCount(0)) return rc;
  // The token goes percent-encoded, so that no byte of it changes the query.
  WipingString url(TokenInfoURL.CStr());
  int rc = url.AppendCStr("?access_token=");
  if (!rc) rc = URLEncodeUnreserved(url, Token.accessToken.CStr());
  if (rc) return rc;
  PostData.Clear();
  ByteString savedError;
  const int code = RunGET(url.CStr(), savedError);
  if (int answer = ReadJSONAnswer(code, savedError)) return answer;
  ByteString errorMember;
  bool hasError = false;
  if (ResponseDocument.SetXPath("/[1]") == 0) {
    const int32_t count = ResponseDocument.GetXChildCount();
    for (int32_t i = 1; i <= count; ++i) {
      char path[32];
      std::snprintf(path, sizeof(path), "/[1]/[%d]", static_cast<int>(i));
      if (ResponseDocument.SetXPath(path)) continue;
      ByteString name(ResponseDocument.GetXElement());
      name.ToLower();
      const char* value = ResponseDocument.GetXText();
      rc = TokenInfoNames.Append(name.CStr(), name.Length());
      if (!rc) rc = TokenInfoValues.AppendCStr(value);
      if (rc) return rc;
      if (name.EqualsNoCase("error")) {
        hasError = true;
        errorMember.AssignCStr(value);
      }
    }
  }
  if (!code) return 0;
  return Fail(code, hasError ? errorMember.CStr() : savedError.CStr());
}

const char* OAuthClient::ReadJSONValue(const char* path) {
  if (!ResponseDocument.TrySetXPath(path)) return "";
  jsonValue_.AssignCStr(ResponseDocument.GetXText());
  ResponseDocument.TrySetXPath("..");
  return jsonValue_.CStr();
}

int OAuthClient::DiscoverService() {
  WipingString value("Bearer ");
  if (int rc = URLEncodeUnreserved(value, Token.accessToken.CStr())) return rc;
  WipingString remembered(Authorization.CStr());
  uint8_t rememberedScheme = AuthScheme;
  ByteString savedError;
  int code = DoAction(kResetRequest);
  if (!code) code = SetAuthorization(value.CStr());
  if (!code)
    code = RunGET(DefaultOAuthEndpoints().discoveryURL, savedError);
  else
    savedError.AssignString(LastErrorText);
  Authorization.AssignString(remembered);
  AuthScheme = rememberedScheme;
  if (int answer = ReadJSONAnswer(code, savedError)) return answer;
  WipingString resource;
  bool found = false;
  if (ResponseDocument.HasXPath("/json/value") && ResponseDocument.SetXPath("/json/value") == 0) {
    const int32_t count = ResponseDocument.GetXChildCount();
    for (int32_t i = 1; i <= count && !found; ++i) {
      char path[48];
      std::snprintf(path, sizeof(path), "/json/value/[%d]", static_cast<int>(i));
      if (ResponseDocument.SetXPath(path)) continue;
      ByteString capability(ReadJSONValue("capability"));
      ByteString version(ReadJSONValue("serviceApiVersion"));
      if (capability.EqualsNoCase(Office365ServiceCapability.CStr()) &&
          version.EqualsNoCase(Office365ServiceAPIVersion.CStr())) {
        Office365ServiceEndpoint.AssignCStr(ReadJSONValue("serviceEndpointUri"));
        resource.AssignCStr(ReadJSONValue("serviceResourceId"));
        found = true;
      }
    }
  }
  if (code) return Fail(code, savedError.CStr());
  if (!found) return Fail(kResultOAuthFailure, kNoServiceText);
  if (int rc = SetOffice365Resource(resource.CStr())) return rc;
  return RequestToken(true);
}

}  // namespace tavrel
