#include "oauth/token_response.h"

#include <cstdio>
#include <cstring>

#include "core/codec/base64.h"
#include "core/text/text_utils.h"
#include "oauth/oauth_masking.h"
#include "platform/text.h"

namespace tavrel {

const char kUnexpectedResponsePrefix[] = "Unexpected response: ";

void SetTokenType(OAuthTokenFields& fields, const char* name) {
  if (!name) return;
  if (plat::lstrcmpiA(name, "Bearer") == 0) fields.tokenType = kTokenBearer;
  if (plat::lstrcmpiA(name, "MAC") == 0) fields.tokenType = kTokenMAC;
}

const char* TokenTypeName(int32_t type) {
  return type == kTokenBearer ? "Bearer" : type == kTokenMAC ? "MAC" : "Unknown";
}

void SetAccessTokenExpiration(OAuthTokenFields& fields, const char* text) {
  if (!text || !*text) return;
  while (IsBlankChar(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 2147483647) value = 2147483647;
  }
  fields.accessTokenExpiration = negative ? 0 : static_cast<int32_t>(value);
}

int PrepareAnswerDocument(JSONDocument& document) {
  if (int rc = document.ResetState()) return rc;
  document.BuildDOM = true;
  document.StringProcessingOptions = 3;
  return 0;
}

int UnexpectedResponseText(const char* body, int32_t length, ByteString& errorText) {
  ByteString text(kUnexpectedResponsePrefix);
  int rc = text.Append(body ? body : "", body ? length : 0);
  if (!rc) rc = MaskFormSecrets(text);
  if (!rc) rc = MaskJSONSecrets(text);
  if (!rc) rc = errorText.AssignString(text);
  return rc;
}

namespace {

// A token of three dot-separated pieces whose middle piece is base64 text: its payload is
// decoded into fields.jwtPayload and parsed into jwt. A JWT writes the payload in base64url
// without padding (RFC 7515 2); the standard alphabet is read as well.
int ReadJWTPayload(const ByteString& token, JSONDocument& jwt, OAuthTokenFields& fields) {
  const char* text = token.CStr();
  const char* first = std::strchr(text, '.');
  if (!first) return 0;
  const char* second = std::strchr(first + 1, '.');
  if (!second || std::strchr(second + 1, '.')) return 0;
  int32_t length = static_cast<int32_t>(second - first - 1);
  if (length < 1) return 0;
  ByteString payload(first + 1, length);
  if (payload.Length() != length) return 200;
  char* p = payload.Data();
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] == '-') p[i] = '+';
    if (p[i] == '_') p[i] = '/';
  }
  if (!IsBase64Text(payload.CStr(), length)) return 0;
  if (length % 4 == 2 && payload.AppendCStr("==")) return 200;
  if (length % 4 == 3 && payload.AppendByte('=')) return 200;
  if (Base64Decode(payload, false, false, false) < 0) return 0;
  if (int rc = fields.jwtPayload.AssignString(payload)) return rc;
  if (int rc = PrepareAnswerDocument(jwt)) return rc;
  return jwt.Parse(fields.jwtPayload.CStr(), fields.jwtPayload.Length());
}

int ReadMembers(JSONDocument& response, OAuthParams& params) {
  // "/[1]" is the root whatever its name: the top-level object.
  if (response.SetXPath("/[1]")) return 0;
  int32_t count = response.GetXChildCount();
  for (int32_t i = 1; i <= count; ++i) {
    char path[32];
    std::snprintf(path, sizeof(path), "/[1]/[%d]", static_cast<int>(i));
    if (response.SetXPath(path)) continue;
    ByteString name(response.GetXElement());
    if (int rc = params.AddReceived(name.CStr(), response.GetXText())) return rc;
  }
  return 0;
}

}  // namespace

int ReadTokenResponse(const char* body, int32_t length, JSONDocument& response, JSONDocument& jwt,
                      OAuthParams& params, OAuthTokenFields& fields, ByteString& errorText) {
  params.Clear();
  ByteString trimmed(body ? body : "", body ? length : 0);
  if (trimmed.Length() != (body ? length : 0)) return 200;
  if (int rc = trimmed.TrimSpace()) return rc;
  if (trimmed.CStr()[0] != '{') {
    int rc = UnexpectedResponseText(body, length, errorText);
    return rc ? rc : kResultTokenEndpointError;
  }
  if (int rc = PrepareAnswerDocument(response)) return rc;
  // An answer cut off or garbled on the way is refused whole: a token read from part of it
  // would be stored and cached as if the server had given it.
  int parsed = response.Parse(trimmed.CStr(), trimmed.Length());
  if (!parsed) parsed = response.CheckEndState();
  if (int rc = parsed) {
    int copied = errorText.AssignString(response.LastErrorText);
    return copied ? copied : rc;
  }
  if (int rc = ReadMembers(response, params)) return rc;
  for (int32_t i = 0; i < params.Count(); ++i) {
    const char* name = params.Name(i);
    const char* value = params.Value(i);
    if (plat::lstrcmpiA(name, "access_token") == 0) {
      if (int rc = fields.accessToken.AssignCStr(value)) return rc;
      if (int rc = ReadJWTPayload(fields.accessToken, jwt, fields)) return rc;
    } else if (plat::lstrcmpiA(name, "refresh_token") == 0) {
      if (int rc = fields.refreshToken.AssignCStr(value)) return rc;
    } else if (plat::lstrcmpiA(name, "token_type") == 0) {
      SetTokenType(fields, value);
    } else if (plat::lstrcmpiA(name, "expires_in") == 0) {
      SetAccessTokenExpiration(fields, value);
    }
  }
  return 0;
}

int TokenErrorResult(const OAuthParams& params, bool withDescription, ByteString& errorText) {
  const char* error = params.GetReceived("error");
  if (!*error) return 0;
  ByteString text("Error: ");
  int rc = text.AppendCStr(error);
  const char* description = params.GetReceived("error_description");
  if (!rc && withDescription && *description) {
    rc = text.AppendCStr(", description: ");
    if (!rc) rc = text.AppendCStr(description);
  }
  if (!rc) rc = errorText.AssignString(text);
  return rc ? rc : kResultTokenEndpointError;
}

}  // namespace tavrel
