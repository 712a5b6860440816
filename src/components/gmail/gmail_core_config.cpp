// The configuration settings of the Gmail engine. The OAuth* settings belong to its OAuth
// helper (the TLS ones of the helper's own connection without their prefix); the log settings
// reach the helper as well as the HTTP client, so both mask and log alike.
#include <cstring>

#include "components/gmail/gmail_core.h"
#include "core/config_setting.h"

namespace tavrel {

namespace {

constexpr int32_t kOAuthPrefixLength = 5;  // "OAuth"

// The setting under another name, with its value, index and query flag.
int RenamedSetting(const ConfigSetting& s, const char* name, ConfigSetting& out) {
  if (int rc = out.Name.AssignCStr(name)) return rc;
  if (int rc = out.Value.AssignString(s.Value)) return rc;
  if (int rc = out.IndexText.AssignString(s.IndexText)) return rc;
  out.Index = s.Index;
  out.IsQuery = s.IsQuery;
  return 0;
}

}  // namespace

int GmailCore::ConfigOAuth(ConfigSetting& s, const char** answer) {
  if (IsOAuthConfigKey(s.Name.CStr())) return OAuthEngine.Config(s, answer);
  ConfigSetting plain;
  if (int rc = RenamedSetting(s, s.Name.CStr() + kOAuthPrefixLength, plain)) return rc;
  return OAuthEngine.Config(plain, answer);
}

int GmailCore::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  TextString* texts[] = {&MessagePageSize, &ContactGroupsPageSize, &ContactsPageSize};
  const char* textKeys[] = {"MessagePageSize", "ContactGroupsPageSize", "ContactsPageSize"};
  for (int i = 0; i < 3; ++i) {
    if (!s.NameIs(textKeys[i])) continue;
    return query ? AnswerConfigText(texts[i]->CStr(), answer) : texts[i]->AssignString(s.Value);
  }
  if (s.NameIs("IncludeSpamTrash") || s.NameIs("ResolveLabelNames")) {
    uint32_t& flag = s.NameIs("IncludeSpamTrash") ? IncludeSpamTrash : ResolveLabelNames;
    if (query) return AnswerConfigText(flag ? "1" : "0", answer);
    flag = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("ResponseType")) {
    if (query) return AnswerConfigInt(ResponseType, answer);
    ResponseType = s.ValueAsInt();
    return 0;
  }
  TextString* stored[] = {&ListContactGroupsMarker, &MIMEMessage, &MessageReplyTo};
  const char* storedKeys[] = {"ListContactGroupsMarker", "MIMEMessage", "MessageReplyTo"};
  for (int i = 0; i < 3; ++i) {
    if (!s.NameIs(storedKeys[i])) continue;
    return query ? AnswerConfigText(stored[i]->CStr(), answer) : stored[i]->AssignString(s.Value);
  }
  if (s.NameIs("XPath")) {
    if (query) return AnswerConfigText(ResponseParser.Document().CursorPath(), answer);
    int rc = ResponseParser.SetXPath(s.Value.CStr());
    if (rc) SetLastErrorAndCode(rc, ResponseParser.LastErrorText.CStr());
    return rc;
  }
  if (s.NameIs("XText") && query) return AnswerConfigText(ResponseParser.GetXText(), answer);
  if (IsOAuthConfigKey(s.Name.CStr()) || IsOAuthSSLConfigKey(s.Name.CStr())) {
    return ConfigOAuth(s, answer);
  }
  if (s.NameIs("LogLevel") || s.NameIs("MaskSensitiveData") || s.NameIs("MaskSensitive")) {
    if (!query) {
      const char* ignored = nullptr;
      if (int rc = OAuthEngine.Config(s, &ignored)) return rc;
    }
    return HTTPClient::Config(s, answer);
  }
  if (s.NameIs("SentMessageID") && query) return AnswerConfigText(SentMessageID.CStr(), answer);
  if (s.NameIs("OAuthResetData")) {
    if (query) return AnswerConfigBool(OAuthResetData != 0, answer);
    OAuthResetData = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  return HTTPClient::Config(s, answer);
}

}  // namespace tavrel
