// The configuration settings the Office365 core answers, in their order; the rest go to the
// OAuth helper or the HTTP client.
#include <cstring>

#include "components/office365/office365_core.h"
#include "core/config_setting.h"

namespace tavrel {

namespace {

struct IntKey {
  const char* name;
  int32_t Office365Core::*member;
};
struct FlagKey {
  const char* name;
  uint8_t Office365Core::*member;
};
struct TextKey {
  const char* name;
  TextString Office365Core::*member;
};

// A name whose setting is only a query: given a value, it is not this table's.
bool Queries(const ConfigSetting& s, const char* name) {
  return s.IsQuery && s.NameIs(name);
}

bool IndexBelow(const ConfigSetting& s, int32_t count) {
  return s.Index >= 0 && s.Index < count;
}

}  // namespace

int Office365Core::Config(ConfigSetting& s, const char** answer) {
  bool handled = false;
  int r = ConfigCore(s, answer, handled);
  if (handled) return r;
  r = ConfigXPath(s, answer, handled);
  if (handled) return r;
  if (IsOAuthConfigKey(s.Name.CStr())) return OAuth.Config(s, answer);
  if (IsOAuthSSLConfigKey(s.Name.CStr())) {
    ConfigSetting inner;
    if (int e = inner.Name.AssignCStr(s.Name.CStr() + 5)) return CheckOutOfMemory(e);
    if (int e = inner.Value.AssignString(s.Value)) return CheckOutOfMemory(e);
    if (int e = inner.IndexText.AssignString(s.IndexText)) return CheckOutOfMemory(e);
    inner.Index = s.Index;
    inner.IsQuery = s.IsQuery;
    r = OAuth.Config(inner, answer);
    if (r) SetLastErrorText(OAuth.LastErrorText.CStr());
    return r;
  }
  if (s.NameIs("LogLevel") || s.NameIs("MaskSensitiveData") || s.NameIs("MaskSensitive")) {
    if (!s.IsQuery) {
      const char* ignored = nullptr;
      OAuth.Config(s, &ignored);
    }
    return HTTPClient::Config(s, answer);
  }
  static const FlagKey kLateFlags[] = {
      {"IncludeNestedItemAttachments", &Office365Core::IncludeNestedItemAttachments},
      {"RequestNestedItemAttachments", &Office365Core::RequestNestedItemAttachments},
      {"ListItemAttachments", &Office365Core::ListItemAttachments},
  };
  for (const FlagKey& key : kLateFlags) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigBool(this->*key.member != 0, answer);
    this->*key.member = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  r = ConfigItemAttachment(s, answer, handled);
  if (handled) return r;
  if (s.NameIs("OAuthResetData")) {
    if (s.IsQuery) return AnswerConfigBool(OAuthResetData != 0, answer);
    OAuthResetData = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("CodePage") && !s.IsQuery) {
    RequestWriter.CodePage = s.ValueAsInt();
    ResponseReader.CodePage = s.ValueAsInt();
  }
  return HTTPClient::Config(s, answer);
}

int Office365Core::ConfigCore(ConfigSetting& s, const char** answer, bool& handled) {
  handled = true;
  static const IntKey kInts[] = {
      {"AddressFormat", &Office365Core::AddressFormat},
  };
  static const IntKey kSizes[] = {
      {"FolderPageSize", &Office365Core::FolderPageSize},
      {"MessagePageSize", &Office365Core::MessagePageSize},
      {"ContactFoldersPageSize", &Office365Core::ContactFoldersPageSize},
      {"ContactsPageSize", &Office365Core::ContactsPageSize},
  };
  for (const IntKey& key : kInts) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigInt(this->*key.member, answer);
    this->*key.member = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("CloseStreamAfterTransfer")) {
    if (s.IsQuery) return AnswerConfigBool(CloseStreamAfterTransfer != 0, answer);
    CloseStreamAfterTransfer = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  for (const IntKey& key : kSizes) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigInt(this->*key.member, answer);
    this->*key.member = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("Prefer")) {
    if (s.IsQuery) return AnswerConfigText(Prefer.CStr(), answer);
    return CheckOutOfMemory(Prefer.AssignString(s.Value));
  }
  if (s.NameIs("QueryParamCount")) {
    if (s.IsQuery) return AnswerConfigInt(QueryParamNames.Count(), answer);
    const int32_t n = s.ValueAsInt() < 0 ? 0 : s.ValueAsInt();
    int r = QueryParamNames.SetCount(n);
    if (!r) r = QueryParamValues.SetCount(n);
    return CheckOutOfMemory(r);
  }
  if (s.NameIs("QueryParamName") || s.NameIs("QueryParamValue")) {
    StringList& list = s.NameIs("QueryParamName") ? QueryParamNames : QueryParamValues;
    if (!IndexBelow(s, QueryParamNames.Count())) return 0;
    if (s.IsQuery) return AnswerConfigText(list.Item(s.Index), answer);
    return CheckOutOfMemory(list.SetItemCStr(s.Index, s.Value.CStr()));
  }
  if (Queries(s, "TransferredData")) {
    const char* data = nullptr;
    int32_t length = 0;
    GetTransferredData(&data, &length);
    TextString text;
    if (int r = text.Assign(data, data ? length : 0)) return CheckOutOfMemory(r);
    return AnswerConfigText(text.CStr(), answer);
  }
  static const TextKey kTexts[] = {
      {"BaseURL", &Office365Core::BaseURL},
      {"UserId", &Office365Core::UserId},
  };
  for (const TextKey& key : kTexts) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigText((this->*key.member).CStr(), answer);
    return CheckOutOfMemory((this->*key.member).AssignString(s.Value));
  }
  static const IntKey kUploads[] = {
      {"AttachmentSimpleUploadLimit", &Office365Core::AttachmentSimpleUploadLimit},
      {"AttachmentFragmentSize", &Office365Core::AttachmentFragmentSize},
  };
  for (const IntKey& key : kUploads) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigInt(this->*key.member, answer);
    this->*key.member = s.ValueAsInt();
    return 0;
  }
  static const TextKey kLateTexts[] = {
      {"ListContactFoldersMarker", &Office365Core::ListContactFoldersMarker},
      {"MIMEMessage", &Office365Core::MIMEMessage},
  };
  for (const TextKey& key : kLateTexts) {
    if (!s.NameIs(key.name)) continue;
    if (s.IsQuery) return AnswerConfigText((this->*key.member).CStr(), answer);
    return CheckOutOfMemory((this->*key.member).AssignString(s.Value));
  }
  handled = false;
  return 0;
}

int Office365Core::ConfigXPath(ConfigSetting& s, const char** answer, bool& handled) {
  handled = true;
  JSONEventDocument& doc = ResponseReader.Document();
  if (s.NameIs("XPath")) {
    if (s.IsQuery) return AnswerConfigText(doc.CursorPath(), answer);
    const int r = ResponseReader.SetXPath(s.Value.CStr());
    if (r) SetLastErrorText(ResponseReader.LastErrorText.CStr());
    return r;
  }
  if (Queries(s, "XText")) return AnswerConfigText(ResponseReader.GetXText(), answer);
  if (Queries(s, "XChildCount")) return AnswerConfigInt(doc.GetXChildCount(), answer);
  if (Queries(s, "XChildName")) {
    if (!IndexBelow(s, doc.GetXChildCount())) return 0;
    return AnswerConfigText(doc.GetXChildName(s.Index), answer);
  }
  if (s.NameIs("XChildXText")) {
    if (!IndexBelow(s, doc.GetXChildCount())) return 0;
    return AnswerConfigText(doc.GetXChildText(s.Index), answer);
  }
  if (Queries(s, "XElement")) return AnswerConfigText(doc.GetXElement(), answer);
  if (Queries(s, "XParent")) return AnswerConfigText(doc.GetXParentName(), answer);
  if (Queries(s, "XSubTree")) return AnswerConfigText(doc.GetXSubTree(), answer);
  handled = false;
  return 0;
}

int Office365Core::ConfigItemAttachment(ConfigSetting& s, const char** answer, bool& handled) {
  handled = true;
  struct ItemKey {
    const char* name;
    TextString Office365Message::*member;
  };
  static const ItemKey kItems[] = {
      {"ItemAttachmentFrom", &Office365Message::From},
      {"ItemAttachmentCc", &Office365Message::Cc},
      {"ItemAttachmentSentDate", &Office365Message::Sent},
      {"ItemAttachmentSubject", &Office365Message::Subject},
      {"ItemAttachmentTo", &Office365Message::To},
  };
  for (const ItemKey& key : kItems) {
    if (!Queries(s, key.name)) continue;
    if (!IndexBelow(s, Attachments.Count())) return 0;
    const Office365Attachment* a = Attachments.GetOrCreate(s.Index);
    if (!a) return CheckOutOfMemory(200);
    if (std::strcmp(a->AttachmentType.CStr(), kItemAttachmentType) != 0) {
      SetErrorParts("Error: attachment type is ", a->AttachmentType.CStr());
      return kResultUnknownConfig;
    }
    return AnswerConfigText(a->NestedMessage ? (a->NestedMessage.get()->*key.member).CStr() : "",
                            answer);
  }
  if (Queries(s, "AttachmentJSON")) {
    if (!IndexBelow(s, Attachments.Count())) return 0;
    const Office365Attachment* a = Attachments.GetOrCreate(s.Index);
    if (!a) return CheckOutOfMemory(200);
    return AnswerConfigText(a->JSON.CStr(), answer);
  }
  handled = false;
  return 0;
}

}  // namespace tavrel
