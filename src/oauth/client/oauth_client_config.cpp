// The configuration keys of the OAuth client; names it does not know go to the HTTP client.
#include "core/config_setting.h"
#include "oauth/client/oauth_client.h"

namespace tavrel {

namespace {

enum class Answer { kTrueFalse, kOneZero };

struct FlagKey {
  const char* name;
  uint8_t OAuthClient::*field;
  Answer answer;
};

constexpr FlagKey kFlagKeys[] = {
    {"ReUseWebServer", &OAuthClient::ReUseWebServer, Answer::kOneZero},
    {"IncludeEmptyRedirectURI", &OAuthClient::IncludeEmptyRedirectURI, Answer::kTrueFalse},
    {"EncodeBearerToken", &OAuthClient::EncodeBearerToken, Answer::kTrueFalse},
    {"IncludeClientCredsInBody", &OAuthClient::IncludeClientCredsInBody, Answer::kTrueFalse},
};

struct IntKey {
  const char* name;
  int32_t OAuthClient::*field;
};

constexpr IntKey kIntKeys[] = {
    {"PollingInterval", &OAuthClient::PollingInterval},
    {"BrowserResponseTimeout", &OAuthClient::BrowserResponseTimeout},
    {"JWTCertStoreType", &OAuthClient::JWTCertStoreType},
    {"JWTValidityTime", &OAuthClient::JWTValidityTime},
    {"JWTServiceProvider", &OAuthClient::JWTServiceProvider},
    {"AuthMethod", &OAuthClient::AuthMethod},
    {"CodeChallengeMethod", &OAuthClient::CodeChallengeMethod},
    {"PKCEChallengeEncoding", &OAuthClient::CodeChallengeMethod},
};

// Texts read and written as they are; `clears` names what a set also empties.
enum class Clears { kNothing, kSuccessPage, kFailurePage, kBothPages };

struct TextKey {
  const char* name;
  ByteString& (*field)(OAuthClient&);
  Clears clears;
};

template <auto Member>
ByteString& Field(OAuthClient& client) {
  return client.*Member;
}

const TextKey kTextKeys[] = {
    {"WebServerHost", &Field<&OAuthClient::WebServerHost>, Clears::kNothing},
    {"WebServerResponse", &Field<&OAuthClient::WebServerResponse>, Clears::kNothing},
    {"WebServerFailedResponse", &Field<&OAuthClient::WebServerFailedResponse>, Clears::kNothing},
    {"TokenInfoURL", &Field<&OAuthClient::TokenInfoURL>, Clears::kNothing},
    {"JWTCertStore", &Field<&OAuthClient::JWTCertStore>, Clears::kNothing},
    {"JWTCertStorePassword", &Field<&OAuthClient::JWTCertStorePassword>, Clears::kNothing},
    {"JWTCertSubject", &Field<&OAuthClient::JWTCertSubject>, Clears::kNothing},
    {"JWTIssuer", &Field<&OAuthClient::JWTIssuer>, Clears::kNothing},
    {"JWTAudience", &Field<&OAuthClient::JWTAudience>, Clears::kNothing},
    {"JWTSubject", &Field<&OAuthClient::JWTSubject>, Clears::kNothing},
    {"Office365ServiceCapability", &Field<&OAuthClient::Office365ServiceCapability>,
     Clears::kNothing},
    {"Office365ServiceAPIVersion", &Field<&OAuthClient::Office365ServiceAPIVersion>,
     Clears::kNothing},
    {"DeviceGrantType", &Field<&OAuthClient::DeviceGrantType>, Clears::kNothing},
    {"Username", &Field<&OAuthClient::Username>, Clears::kNothing},
    {"PasswordGrantUsername", &Field<&OAuthClient::Username>, Clears::kNothing},
    {"PKCEVerifier", &Field<&OAuthClient::PKCEVerifier>, Clears::kNothing},
    {"ResponseMode", &Field<&OAuthClient::ResponseMode>, Clears::kNothing},
    {"ResponseSuccessHeading", &Field<&OAuthClient::ResponseSuccessHeading>, Clears::kSuccessPage},
    {"ResponseSuccessMessage", &Field<&OAuthClient::ResponseSuccessMessage>, Clears::kSuccessPage},
    {"ResponseFailureHeading", &Field<&OAuthClient::ResponseFailureHeading>, Clears::kFailurePage},
    {"ResponseFailureMessage", &Field<&OAuthClient::ResponseFailureMessage>, Clears::kFailurePage},
    {"ResponseHelpURL", &Field<&OAuthClient::ResponseHelpURL>, Clears::kBothPages},
    {"ResponseLicenseURL", &Field<&OAuthClient::ResponseLicenseURL>, Clears::kBothPages},
    {"ResponseCompanyURL", &Field<&OAuthClient::ResponseCompanyURL>, Clears::kBothPages},
    {"ResponseProductURL", &Field<&OAuthClient::ResponseProductURL>, Clears::kBothPages},
    {"ResponseProductImage", &Field<&OAuthClient::ResponseProductImage>, Clears::kBothPages},
    {"ResponseCompanyImage", &Field<&OAuthClient::ResponseCompanyImage>, Clears::kBothPages},
};

// Read-only texts whose set passes on to the HTTP client like an unknown name.
const TextKey kPassOnReadOnlyKeys[] = {
    {"Microsoft365AdminConsentTenant", &Field<&OAuthClient::Microsoft365AdminConsentTenant>,
     Clears::kNothing},
    {"Microsoft365AdminConsentError", &Field<&OAuthClient::Microsoft365AdminConsentError>,
     Clears::kNothing},
    {"Microsoft365AdminConsentErrorDesc", &Field<&OAuthClient::Microsoft365AdminConsentErrorDesc>,
     Clears::kNothing},
};

}  // namespace

int OAuthClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  for (const FlagKey& key : kFlagKeys) {
    if (!s.NameIs(key.name)) continue;
    uint8_t& field = this->*key.field;
    if (query) {
      return key.answer == Answer::kTrueFalse ? AnswerConfigBool(field != 0, answer)
                                              : AnswerConfigInt(field ? 1 : 0, answer);
    }
    field = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  for (const IntKey& key : kIntKeys) {
    if (!s.NameIs(key.name)) continue;
    if (query) return AnswerConfigInt(this->*key.field, answer);
    this->*key.field = s.ValueAsInt();
    return 0;
  }
  for (const TextKey& key : kTextKeys) {
    if (!s.NameIs(key.name)) continue;
    if (query) return AnswerConfigText(key.field(*this).CStr(), answer);
    if (key.clears == Clears::kSuccessPage) WebServerResponse.Clear();
    if (key.clears == Clears::kFailurePage) WebServerFailedResponse.Clear();
    if (key.clears == Clears::kBothPages) ClearResultPages();
    return key.field(*this).AssignString(s.Value);
  }
  for (const TextKey& key : kPassOnReadOnlyKeys) {
    if (s.NameIs(key.name) && query) return AnswerConfigText(key.field(*this).CStr(), answer);
  }
  if (s.NameIs("AuthorizationURL")) {
    if (query) return AnswerConfigText(AuthorizationURL.CStr(), answer);
    AutoAuthorizationURL = s.Value.IsEmpty() ? 1 : 0;
    return AuthorizationURL.AssignString(s.Value);
  }
  if (s.NameIs("AuthorizationTokenType")) {
    if (query) return AnswerConfigText(GetTokenTypeName(), answer);
    SetTokenType(s.Value.CStr());
    return 0;
  }
  if (s.NameIs("WebServerActive")) {
    if (query) return AnswerConfigBool(WebServer.IsListening(), answer);
    return s.ValueIsTrue() ? StartWebServer() : WebServer.Stop();
  }
  if (s.NameIs("ValidateToken")) {
    int rc = ValidateToken();
    return query ? (rc ? rc : AnswerConfigText("", answer)) : rc;
  }
  if (s.NameIs("TokenInfoFieldCount")) {
    return query ? AnswerConfigInt(TokenInfoNames.Count(), answer) : 0;
  }
  if (s.NameIs("TokenInfoFieldName") || s.NameIs("TokenInfoFieldValue")) {
    if (!query) return 0;
    const StringList& list = s.NameIs("TokenInfoFieldName") ? TokenInfoNames : TokenInfoValues;
    bool inRange = s.Index >= 0 && s.Index < list.Count();
    return AnswerConfigText(inRange ? list.Item(s.Index) : "", answer);
  }
  if (s.NameIs("JWTSignatureAlgorithm")) {
    if (query) return AnswerConfigText(GetJWTSignatureAlgorithm(), answer);
    return SetJWTSignatureAlgorithm(s.Value.CStr());
  }
  if (s.NameIs("JWTJSONKey")) {
    if (query) return AnswerConfigText(JWTJSONKey.CStr(), answer);
    return LoadServiceAccountKey(s.Value.CStr());
  }
  if (s.NameIs("JWTPayload")) {
    return query ? AnswerConfigText(Token.jwtPayload.CStr(), answer) : 0;
  }
  if (s.NameIs("JWTXPath")) {
    if (query) return AnswerConfigText(JWTDocument.CursorPath(), answer);
    int rc = JWTDocument.SetXPath(s.Value.CStr());
    if (rc) SetLastErrorText(JWTDocument.LastErrorText.CStr());
    return rc;
  }
  if (s.NameIs("JWTXText") || s.NameIs("JWTXChildCount") || s.NameIs("JWTXElement") ||
      s.NameIs("JWTXParent") || s.NameIs("JWTXSubTree")) {
    if (!query) return 0;
    if (s.NameIs("JWTXChildCount")) return AnswerConfigInt(JWTDocument.GetXChildCount(), answer);
    if (s.NameIs("JWTXText")) return AnswerConfigText(JWTDocument.GetXText(), answer);
    if (s.NameIs("JWTXElement")) return AnswerConfigText(JWTDocument.GetXElement(), answer);
    if (s.NameIs("JWTXParent")) return AnswerConfigText(JWTDocument.GetXParentName(), answer);
    return AnswerConfigText(JWTDocument.GetXSubTree(), answer);
  }
  if (s.NameIs("JWTXChildName") || s.NameIs("JWTXChildXText")) {
    if (!query || s.Index < 0 || s.Index >= JWTDocument.GetXChildCount()) return 0;
    if (s.NameIs("JWTXChildName")) {
      return AnswerConfigText(JWTDocument.GetXChildName(s.Index), answer);
    }
    return AnswerConfigText(JWTDocument.GetXChildText(s.Index), answer);
  }
  if (s.NameIs("FormVarCount")) {
    if (query) return AnswerConfigInt(OAuthFormNames.Count(), answer);
    int32_t count = s.ValueAsInt();
    if (count < 0) count = 0;
    int rc = OAuthFormNames.SetCount(count);
    if (!rc) rc = OAuthFormValues.SetCount(count);
    return rc;
  }
  if (s.NameIs("FormVarName") || s.NameIs("FormVarValue")) {
    StringList& list = s.NameIs("FormVarName") ? OAuthFormNames : OAuthFormValues;
    bool inRange = s.Index >= 0 && s.Index < list.Count();
    if (query) return AnswerConfigText(inRange ? list.Item(s.Index) : "", answer);
    return inRange ? list.SetItemCStr(s.Index, s.Value.CStr()) : 0;
  }
  if (s.NameIs("Office365Resource")) {
    if (query) return AnswerConfigText(GetOffice365Resource(), answer);
    return SetOffice365Resource(s.Value.CStr());
  }
  if (s.NameIs("Office365ServiceEndpoint")) {
    return query ? AnswerConfigText(Office365ServiceEndpoint.CStr(), answer) : 0;
  }
  if (s.NameIs("DeviceUserCode") && query) {
    return AnswerConfigText(GetReceivedParam("user_code"), answer);
  }
  if (s.NameIs("AccessTokenExp") && query) {
    return AnswerConfigInt(Token.accessTokenExpiration, answer);
  }
  return HTTPClient::Config(s, answer);
}

}  // namespace tavrel
