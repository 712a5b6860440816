#include "components/gmail/portable/gmail_bodies.h"

#include <cstring>

#include "components/gmail/portable/gmail_reader.h"
#include "core/text/string_list_split.h"
#include "docs/json/json_escape.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr char kDraftsInBatchDelete[] =
    "Error: Batch delete operations is not supported in drafts. Use DeleteDraft method instead.";

// The People fields an update may name. A member counts only when it is one of them: "names"
// in "nicknames" is no field of its own.
constexpr const char* kUpdatableFields[] = {
    "addresses",     "biographies",  "birthdays",    "calendarUrls", "clientData", "emailAddresses",
    "events",        "externalIds",  "genders",      "imClients",    "interests",  "locales",
    "locations",     "memberships",  "miscKeywords", "names",        "nicknames",  "occupations",
    "organizations", "phoneNumbers", "relations",    "sipAddresses", "urls",       "userDefined"};

int AppendQuoted(ByteString& body, const char* text) {
  if (int rc = body.AppendCStr("\"")) return rc;
  if (int rc =
          JSONEscapeString(body, text, static_cast<int32_t>(std::strlen(text)), 65001, false)) {
    return rc;
  }
  return body.AppendCStr("\"");
}

// {"<name>": [\n "a",\n "b"\n]\n} around the items that each() gives.
template <class Item>
int AppendIdArray(ByteString& body, const char* member, const StringList& items, Item item) {
  ByteString out;
  int rc = out.AppendCStr("{\n\"");
  if (!rc) rc = out.AppendCStr(member);
  if (!rc) rc = out.AppendCStr("\": [\n");
  for (int32_t i = 0; !rc && i < items.Count(); ++i) {
    const char* id = nullptr;
    rc = item(items.Item(i), &id);
    if (!rc) rc = AppendQuoted(out, id);
    if (!rc && i + 1 < items.Count()) rc = out.AppendCStr(",\n");
  }
  if (!rc) rc = out.AppendCStr("\n]\n}");
  return rc ? rc : body.AppendString(out);
}

int StartArray(JSONParser& w) {
  return w.WriteToken("[", kTokenStartArray);
}
int EndArray(JSONParser& w) {
  return w.WriteToken("]", kTokenEndArray);
}

// The first "names" element of the contact's raw JSON, written with the given and family names
// replaced: the service replaces the whole field, so the members the host did not change
// (middle name, prefixes, phonetic names) must go back as they were.
int WriteNamesFromRaw(JSONParser& w, const GmailContact& c, bool* written) {
  *written = false;
  if (c.rawJSON.IsEmpty()) return 0;
  JSONParser raw;
  if (GmailParseJSON(raw, c.rawJSON.CStr(), c.rawJSON.Length(), 0) != 0) return 0;
  const ByteString& text = raw.InputText;
  const JSONNode* names = raw.Document().Root()->FirstChild();
  while (names && !(names->name.Length() == 5 && std::memcmp(names->name.CStr(), "names", 5) == 0))
    names = names->NextSibling();
  const JSONNode* first = names ? names->FirstChild() : nullptr;
  if (!first || first->type != kJSONObject) return 0;
  int rc = StartArray(w);
  if (!rc) rc = w.StartObject();
  for (const JSONNode* m = first->FirstChild(); !rc && m; m = m->NextSibling()) {
    if (std::strcmp(m->name.CStr(), "givenName") == 0 ||
        std::strcmp(m->name.CStr(), "familyName") == 0) {
      continue;
    }
    const int32_t start = m->valueStartOffset;
    const int32_t end = m->endOffset;
    if (start < 0 || start > end || end > text.Length()) continue;
    // The name comes as the raw parser kept it: quotes stripped, escapes as written.
    TextString name(m->name.CStr(), m->name.Length());
    TextString value(text.CStr() + start, end - start);
    rc = w.WritePropertyName(name.CStr());
    if (!rc) rc = w.WriteRaw(value.CStr());
  }
  if (!rc) rc = w.WriteProperty("givenName", c.givenName.CStr(), 2);
  if (!rc) rc = w.WriteProperty("familyName", c.familyName.CStr(), 2);
  if (!rc) rc = w.EndObject();
  if (!rc) rc = EndArray(w);
  if (!rc) *written = true;
  return rc;
}

int WriteNames(JSONParser& w, const GmailContact& c) {
  bool written = false;
  if (int rc = WriteNamesFromRaw(w, c, &written)) return rc;
  if (written) return 0;
  int rc = StartArray(w);
  if (!rc) rc = w.StartObject();
  if (!rc) rc = w.WriteProperty("givenName", c.givenName.CStr(), 2);
  if (!rc) rc = w.WriteProperty("familyName", c.familyName.CStr(), 2);
  if (!rc) rc = w.EndObject();
  return rc ? rc : EndArray(w);
}

int WriteEmails(JSONParser& w, GmailContact& c) {
  int rc = StartArray(w);
  for (int32_t i = 0; !rc && i < c.emails.Count(); ++i) {
    c.emailIndex = i;
    const GmailContactEmail* e = c.emails.Peek(i);
    if (!e || e->address.IsEmpty()) continue;
    const char* type =
        !e->customType.IsEmpty() ? e->customType.CStr() : GmailEmailTypeName(e->type);
    rc = w.StartObject();
    if (!rc) rc = w.WriteStringIfNotEmpty("value", e->address.CStr());
    if (!rc) rc = w.WriteStringIfNotEmpty("displayName", e->displayName.CStr());
    if (!rc) rc = w.WriteStringIfNotEmpty("type", type);
    if (!rc) rc = w.EndObject();
  }
  return rc ? rc : EndArray(w);
}

int WritePhones(JSONParser& w, GmailContact& c) {
  int rc = StartArray(w);
  for (int32_t i = 0; !rc && i < c.phones.Count(); ++i) {
    c.phoneIndex = i;
    const GmailContactPhone* p = c.phones.Peek(i);
    if (!p || p->number.IsEmpty()) continue;
    const char* type =
        !p->customType.IsEmpty() ? p->customType.CStr() : GmailPhoneTypeName(p->type);
    rc = w.StartObject();
    if (!rc) rc = w.WriteStringIfNotEmpty("value", p->number.CStr());
    if (!rc) rc = w.WriteStringIfNotEmpty("type", type);
    if (!rc) rc = w.EndObject();
  }
  return rc ? rc : EndArray(w);
}

int WriteMemberships(JSONParser& w, GmailContact& c) {
  int rc = StartArray(w);
  for (int32_t i = 0; !rc && i < c.memberships.Count(); ++i) {
    c.membershipIndex = i;
    const char* name = c.memberships.Item(i);
    if (!*name) continue;
    rc = w.StartObject();
    if (!rc) rc = w.WritePropertyName("contactGroupMembership");
    if (!rc) rc = w.StartObject();
    if (!rc) rc = w.WriteStringIfNotEmpty("contactGroupResourceName", name);
    if (!rc) rc = w.EndObject();
    if (!rc) rc = w.EndObject();
  }
  return rc ? rc : EndArray(w);
}

}  // namespace

int GmailBuildBatchDeleteJson(EngineBase& engine, ByteString& body, const char* idList) {
  StringList ids;
  if (int rc = SplitStringTrimmed(idList ? idList : "", ";", &ids)) return rc;
  return AppendIdArray(body, "ids", ids, [&](const char* id, const char** out) {
    if (id[0] == 'r') {
      engine.SetLastErrorAndCode(kResultGmailBadArgument, kDraftsInBatchDelete);
      return kResultGmailBadArgument;
    }
    *out = id;
    return 0;
  });
}

int GmailBuildModifyLabelsJson(EngineBase& engine, ByteString& body, const char* labelList,
                               bool add, const GmailMessageHeaderList& labels) {
  StringList names;
  if (int rc = SplitStringTrimmed(labelList ? labelList : "", ";", &names)) return rc;
  return AppendIdArray(body, add ? "addLabelIds" : "removeLabelIds", names,
                       [&](const char* name, const char** out) {
                         for (int32_t i = 0; i < labels.Count(); ++i) {
                           const GmailMessageHeader* label = labels.Peek(i);
                           if (label && plat::lstrcmpiA(label->value.CStr(), name) == 0) {
                             *out = label->name.CStr();
                             return 0;
                           }
                         }
                         TextString text("Error: The label '");
                         text.AppendCStr(name);
                         text.AppendCStr("' does not exist.");
                         engine.SetLastErrorAndCode(kResultGmailBadArgument, text.CStr());
                         return kResultGmailBadArgument;
                       });
}

int GmailBuildContactJson(JSONParser& w, GmailContact& c, ByteString& body) {
  if (c.IsChanged("JSON")) return body.AssignString(c.rawJSON);
  w.Reset();
  int rc = w.StartObject();
  if (!rc) rc = w.WriteStringIfNotEmpty("etag", c.etag.CStr());
  if (!rc && c.IsChanged("names")) {
    rc = w.WritePropertyName("names");
    if (!rc) rc = WriteNames(w, c);
  }
  if (!rc && c.IsChanged("emailAddresses")) {
    rc = w.WritePropertyName("emailAddresses");
    if (!rc) rc = WriteEmails(w, c);
  }
  if (!rc && c.IsChanged("phoneNumbers")) {
    rc = w.WritePropertyName("phoneNumbers");
    if (!rc) rc = WritePhones(w, c);
  }
  if (!rc && c.IsChanged("memberships")) {
    rc = w.WritePropertyName("memberships");
    if (!rc) rc = WriteMemberships(w, c);
  }
  if (!rc && c.IsChanged("biographies")) {
    rc = w.WritePropertyName("biographies");
    if (!rc) rc = StartArray(w);
    if (!rc) rc = w.StartObject();
    if (!rc) rc = w.WriteStringIfNotEmpty("value", c.biography.CStr());
    if (!rc) rc = w.EndObject();
    if (!rc) rc = EndArray(w);
  }
  if (!rc) rc = w.EndObject();
  return rc ? rc : w.TakeOutput(false, body);
}

int GmailBuildUpdateFieldList(const ByteString& body, ByteString& fields) {
  JSONParser parser;
  TextString result;
  if (GmailParseJSON(parser, body.CStr(), body.Length(), 3) == 0) {
    for (const JSONNode* m = parser.Document().Root()->FirstChild(); m; m = m->NextSibling()) {
      if (m->type == kJSONNull || m->name.IsEmpty()) continue;
      for (const char* field : kUpdatableFields) {
        if (std::strcmp(field, m->name.CStr()) != 0 ||
            static_cast<int32_t>(std::strlen(field)) != m->name.Length()) {
          continue;
        }
        if (!result.IsEmpty()) {
          if (int rc = result.AppendCStr(",")) return rc;
        }
        if (int rc = result.AppendCStr(field)) return rc;
        break;
      }
    }
  }
  return fields.AssignString(result);
}

int GmailBuildNewContactJson(JSONParser& w, const char* givenName, const char* familyName,
                             const char* email, ByteString& body) {
  w.Reset();
  int rc = w.StartObject();
  if (!rc) rc = w.WritePropertyName("names");
  if (!rc) rc = StartArray(w);
  if (!rc) rc = w.StartObject();
  if (!rc) rc = w.WriteStringIfNotEmpty("givenName", givenName);
  if (!rc) rc = w.WriteStringIfNotEmpty("familyName", familyName);
  if (!rc) rc = w.EndObject();
  if (!rc) rc = EndArray(w);
  if (!rc && email && *email) {
    rc = w.WritePropertyName("emailAddresses");
    if (!rc) rc = StartArray(w);
    if (!rc) rc = w.StartObject();
    if (!rc) rc = w.WriteProperty("value", email, 2);
    if (!rc) rc = w.WriteProperty("type", "home", 2);
    if (!rc) rc = w.EndObject();
    if (!rc) rc = EndArray(w);
  }
  if (!rc) rc = w.EndObject();
  return rc ? rc : w.TakeOutput(false, body);
}

}  // namespace tavrel
