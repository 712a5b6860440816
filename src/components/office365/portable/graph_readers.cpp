#include "components/office365/portable/graph_readers.h"

#include <cstring>

#include "core/codec/base64.h"
#include "docs/json/json_parser.h"
#include "platform/text.h"

namespace tavrel {

namespace {

bool Named(const JSONNode* n, const char* name) {
  return std::strcmp(n->name.CStr(), name) == 0;
}

bool IsNull(const JSONNode* n) {
  return n->type == kJSONNull;
}

bool FlagOf(const JSONNode* n) {
  return plat::lstrcmpiA(n->value.CStr(), "true") == 0;
}

// Optional sign and decimal digits; anything else ends the number.
int32_t IntOf(const JSONNode* n) {
  const char* p = n->value.CStr();
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  v = negative ? -v : v;
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(v);
}

int SetMessageText(Office365Message& m, const char* name, const JSONNode* n) {
  return m.SetTextBytes(name, n->value.CStr(), n->value.Length());
}

const char* const kPlainMessageMembers[] = {"id",
                                            "createdDateTime",
                                            "lastModifiedDateTime",
                                            "changeKey",
                                            "receivedDateTime",
                                            "sentDateTime",
                                            "internetMessageId",
                                            "subject",
                                            "bodyPreview",
                                            "importance",
                                            "parentFolderId",
                                            "conversationId",
                                            "conversationIndex",
                                            "webLink",
                                            "inferenceClassification"};
const char* const kMessageFlagMembers[] = {"hasAttachments", "isDeliveryReceiptRequested",
                                           "isReadReceiptRequested", "isRead", "isDraft"};

int ReadMessageMember(const JSONNode* n, int32_t addressFormat, Office365Message& m) {
  for (const char* name : kPlainMessageMembers) {
    if (Named(n, name)) return SetMessageText(m, name, n);
  }
  for (const char* name : kMessageFlagMembers) {
    if (Named(n, name)) return m.SetFlag(name, FlagOf(n));
  }
  if (Named(n, "categories")) {
    TextString joined;
    for (const JSONNode* e = n->FirstChild(); e; e = e->NextSibling()) {
      if (!joined.IsEmpty() && joined.AppendByte(',')) return 200;
      if (joined.Append(e->value.CStr(), e->value.Length())) return 200;
    }
    return m.SetText("categories", joined.CStr());
  }
  if (Named(n, "body")) {
    for (const JSONNode* e = n->FirstChild(); e; e = e->NextSibling()) {
      if (IsNull(e)) continue;
      if (Named(e, "content") || Named(e, "contentType")) {
        if (int r = SetMessageText(m, e->name.CStr(), e)) return r;
      }
    }
    return 0;
  }
  if (Named(n, "sender") || Named(n, "from")) {
    TextString text;
    if (int r = FormatRecipient(n, addressFormat, text)) return r;
    return m.SetText(Named(n, "from") ? "from" : "sender", text.CStr());
  }
  for (const char* name : {"toRecipients", "ccRecipients", "bccRecipients", "replyTo"}) {
    if (!Named(n, name)) continue;
    TextString text;
    if (int r = FormatRecipientList(n, addressFormat, text)) return r;
    return m.SetText(name, text.CStr());
  }
  if (Named(n, "flag")) {
    for (const JSONNode* e = n->FirstChild(); e; e = e->NextSibling()) {
      if (!IsNull(e) && Named(e, "flagStatus")) {
        if (int r = SetMessageText(m, "flagStatus", e)) return r;
      }
    }
    return 0;
  }
  if (Named(n, "internetMessageHeaders")) {
    TextString text;
    for (const JSONNode* h = n->FirstChild(); h; h = h->NextSibling()) {
      for (const JSONNode* e = h->FirstChild(); e; e = e->NextSibling()) {
        if (IsNull(e)) continue;
        int r = 0;
        if (Named(e, "name")) {
          if (!text.IsEmpty()) r = text.Append("\r\n", 2);
          if (!r) r = text.Append(e->value.CStr(), e->value.Length());
          if (!r) r = text.AppendByte(':');
        } else if (Named(e, "value")) {
          r = text.Append(e->value.CStr(), e->value.Length());
        }
        if (r) return r;
      }
    }
    return m.SetText("internetMessageHeaders", text.CStr());
  }
  return 0;
}

}  // namespace

int AppendRawJSON(const JSONNode* node, const GraphInput& input, TextString& out) {
  // A member's text starts at its name; its value at valueStartOffset.
  int32_t start =
      node->valueStartOffset > node->startOffset ? node->valueStartOffset : node->startOffset;
  int32_t end = node->endOffset;
  if (start < 0) start = 0;
  if (end > input.length) end = input.length;
  // The offsets may take in the white space around a value; the raw text is the value alone.
  auto space = [&](int32_t i) {
    const char c = input.data[i];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  while (start < end && space(start)) ++start;
  while (end > start && space(end - 1)) --end;
  if (end <= start) return 0;
  return out.Append(input.data + start, end - start);
}

int FormatRecipient(const JSONNode* node, int32_t addressFormat, TextString& out) {
  const JSONNode* first = node ? node->FirstChild() : nullptr;
  if (!first) return 1;
  const JSONNode* name = nullptr;
  const JSONNode* address = nullptr;
  for (const JSONNode* e = first->FirstChild(); e; e = e->NextSibling()) {
    if (Named(e, "name")) name = e;
    if (Named(e, "address")) address = e;
  }
  const char* a = address ? address->value.CStr() : "";
  if (addressFormat == 0 && name && !name->value.IsEmpty()) {
    int r = out.AppendByte('"');
    if (!r) r = out.Append(name->value.CStr(), name->value.Length());
    if (!r) r = out.Append("\" ", 2);
    if (!r) r = out.AppendCStr(a);
    return r;
  }
  return out.AppendCStr(a);
}

int FormatRecipientList(const JSONNode* node, int32_t addressFormat, TextString& out) {
  for (const JSONNode* e = node ? node->FirstChild() : nullptr; e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    if (!out.IsEmpty()) {
      if (int r = out.AppendByte(',')) return r;
    }
    if (int r = FormatRecipient(e, addressFormat, out)) return r;
  }
  return 0;
}

int ReadMessageFields(const JSONNode* node, int32_t addressFormat, Office365Message& m) {
  if (!node) return 1;
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    if (int r = ReadMessageMember(n, addressFormat, m)) return r;
  }
  m.ClearChanged();
  return 0;
}

int LoadMessageJSON(const char* json, int32_t length, const JSONNode* node, int32_t addressFormat,
                    Office365Message& m) {
  if (int r = m.SetJSON(json, length)) return r;
  if (length <= 0) return 0;
  if (node) return ReadMessageFields(node, addressFormat, m);
  JSONParser parser;
  parser.ResetToDefaults();
  parser.Document().BuildDOM = true;
  parser.Document().StringProcessingOptions = 3;
  parser.CodePage = 65001;
  if (int r = parser.InputText.Assign(json, length)) return r;
  int r = parser.Parse();
  if (!r) r = parser.Document().CheckEndState();
  if (!r) r = parser.SetXPath("/json");
  if (r) return r;
  return ReadMessageFields(parser.Document().Root(), addressFormat, m);
}

int ReadMessage(const JSONNode* node, const GraphInput& input, int32_t addressFormat,
                Office365Message& m) {
  if (!node) return 1;
  TextString raw;
  if (int r = AppendRawJSON(node, input, raw)) return r;
  if (raw.IsEmpty()) return m.SetJSON("", 0);
  return LoadMessageJSON(raw.CStr(), raw.Length(), node, addressFormat, m);
}

int ReadAttachment(const JSONNode* node, const GraphInput& input, int32_t addressFormat,
                   bool nested, AttachmentQueue* queue, const char* parentLabel,
                   Office365Attachment& a) {
  if (!node) return 1;
  a.JSON.Clear();
  if (int r = AppendRawJSON(node, input, a.JSON)) return r;
  struct TextMember {
    const char* name;
    TextString Office365Attachment::*member;
  };
  static const TextMember kTexts[] = {
      {"id", &Office365Attachment::Id},
      {"name", &Office365Attachment::Name},
      {"lastModifiedDateTime", &Office365Attachment::LastModified},
      {"contentType", &Office365Attachment::ContentType},
      {"contentId", &Office365Attachment::ContentId},
      {"contentLocation", &Office365Attachment::ContentLocation},
      {"@odata.type", &Office365Attachment::AttachmentType},
  };
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    int r = 0;
    for (const TextMember& t : kTexts) {
      if (Named(n, t.name)) r = (a.*t.member).Assign(n->value.CStr(), n->value.Length());
    }
    if (Named(n, "isInline")) a.IsInline = FlagOf(n) ? 1 : 0;
    if (Named(n, "size")) a.Size = IntOf(n);
    if (Named(n, "contentBytes")) {
      // Either alphabet: the URL-safe letters are read as their standard twins.
      r = a.DataBytes.Assign(n->value.CStr(), n->value.Length());
      for (int32_t i = 0; !r && i < a.DataBytes.Length(); ++i) {
        if (a.DataBytes[i] == '-') a.DataBytes[i] = '+';
        if (a.DataBytes[i] == '_') a.DataBytes[i] = '/';
      }
      if (!r) r = Base64Decode(a.DataBytes, false, false, true);
    }
    if (!r && Named(n, "item")) {
      auto message = std::unique_ptr<Office365Message>(new (std::nothrow) Office365Message());
      if (!message) return 200;
      r = ReadMessage(n, input, addressFormat, *message);
      if (!r) a.NestedMessage = std::move(message);
      if (!r && nested && queue) {
        const JSONNode* list = nullptr;
        for (const JSONNode* e = n->FirstChild(); e; e = e->NextSibling()) {
          if (Named(e, "attachments")) list = e;
        }
        // In their order, ahead of what the queue held.
        int32_t i = 0;
        for (const JSONNode* e = list ? list->FirstChild() : nullptr; e; e = e->NextSibling()) {
          TextString label;
          r = label.AppendCStr(parentLabel ? parentLabel : "");
          if (!r) r = label.AppendByte('.');
          if (!r) r = label.AppendInt(i + 1);
          if (r) return r;
          queue->nodes.insert(queue->nodes.begin() + i, e);
          queue->labels.insert(queue->labels.begin() + i, std::move(label));
          ++i;
        }
      }
    }
    if (r) return r;
  }
  return 0;
}

namespace {

struct NamedText {
  const char* name;
  TextString* field;
};

// The value text of member n into the field of its name, when it is one of the list.
template <size_t N>
int ReadNamedText(const JSONNode* n, const NamedText (&members)[N]) {
  for (const NamedText& m : members) {
    if (Named(n, m.name)) return m.field->Assign(n->value.CStr(), n->value.Length());
  }
  return 0;
}

}  // namespace

int ReadCategory(const JSONNode* node, Office365Category& c) {
  if (!node) return 1;
  const NamedText members[] = {{"id", &c.Id}, {"displayName", &c.DisplayName}, {"color", &c.Color}};
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    if (int r = ReadNamedText(n, members)) return r;
  }
  return 0;
}

int ReadFolder(const JSONNode* node, Office365Folder& f) {
  if (!node) return 1;
  const NamedText members[] = {
      {"id", &f.Id}, {"displayName", &f.DisplayName}, {"parentFolderId", &f.ParentFolderId}};
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    if (int r = ReadNamedText(n, members)) return r;
    if (Named(n, "childFolderCount")) f.ChildFolderCount = IntOf(n);
    if (Named(n, "unreadItemCount")) f.UnreadItemCount = IntOf(n);
    if (Named(n, "totalItemCount")) f.TotalItemCount = IntOf(n);
    if (Named(n, "childFolders")) {
      TextString names;
      for (const JSONNode* e = n->FirstChild(); e; e = e->NextSibling()) {
        for (const JSONNode* m = e->FirstChild(); m; m = m->NextSibling()) {
          if (!Named(m, "displayName")) continue;
          int r = names.IsEmpty() ? 0 : names.AppendByte(',');
          if (!r) r = names.Append(m->value.CStr(), m->value.Length());
          if (r) return r;
        }
      }
      if (int r = f.ChildFolders.AssignString(names)) return r;
    }
  }
  return 0;
}

int ReadContactFolder(const JSONNode* node, Office365ContactFolder& f) {
  if (!node) return 1;
  const NamedText members[] = {
      {"id", &f.Id}, {"displayName", &f.DisplayName}, {"parentFolderId", &f.ParentFolderId}};
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    if (int r = ReadNamedText(n, members)) return r;
  }
  return 0;
}

namespace {

int AddPhone(Office365Contact& c, int32_t type, const JSONNode* value) {
  if (int r = c.SetPhoneCount(c.Phones.Count() + 1)) return r;
  c.SelectedPhoneIndex = c.Phones.Count() - 1;
  if (int r = c.SetPhoneType(type)) return r;
  TextString number;
  if (int r = number.Assign(value->value.CStr(), value->value.Length())) return r;
  return c.SetPhoneNumber(number.CStr());
}

}  // namespace

int ReadContact(const JSONNode* node, const GraphInput& input, Office365Contact& c) {
  if (!node) return 1;
  TextString raw;
  if (int r = AppendRawJSON(node, input, raw)) return r;
  if (int r = c.SetText("JSON", raw.CStr())) return r;
  static const char* const kTexts[] = {"id",        "parentFolderId", "displayName",  "companyName",
                                       "givenName", "surname",        "personalNotes"};
  for (const JSONNode* n = node->FirstChild(); n; n = n->NextSibling()) {
    if (IsNull(n)) continue;
    int r = 0;
    for (const char* name : kTexts) {
      if (Named(n, name)) r = c.SetTextBytes(name, n->value.CStr(), n->value.Length());
    }
    if (Named(n, "emailAddresses")) {
      for (const JSONNode* e = n->FirstChild(); !r && e; e = e->NextSibling()) {
        if (IsNull(e)) continue;
        const JSONNode* address = nullptr;
        for (const JSONNode* m = e->FirstChild(); m; m = m->NextSibling()) {
          if (Named(m, "address")) address = m;
        }
        if (!address) continue;
        TextString text;
        r = text.Assign(address->value.CStr(), address->value.Length());
        if (!r) r = c.SetEmailCount(c.Emails.Count() + 1);
        c.SelectedEmailIndex = c.Emails.Count() - 1;
        if (!r) r = c.SetEmailAddress(text.CStr());
      }
    }
    const bool business = Named(n, "businessPhones");
    if (business || Named(n, "homePhones")) {
      for (const JSONNode* e = n->FirstChild(); !r && e; e = e->NextSibling()) {
        if (!IsNull(e)) r = AddPhone(c, business ? kPhoneBusiness : kPhoneHome, e);
      }
    }
    if (Named(n, "mobilePhone")) r = AddPhone(c, kPhoneMobile, n);
    if (r) return r;
  }
  c.ClearChanged();
  return 0;
}

}  // namespace tavrel
