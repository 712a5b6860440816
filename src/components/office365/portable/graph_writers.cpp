#include "components/office365/portable/graph_writers.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/encoder_sizes.h"
#include "core/codec_stream.h"
#include "core/file_by_name.h"
#include "core/file_handle.h"

namespace tavrel {

namespace {

constexpr int32_t kString = 2;
constexpr int32_t kNull = 5;

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

// Cuts text at sep into trimmed, non-empty pieces; with quotes, a sep inside double quotes
// does not cut.
int CutList(const char* text, char sep, bool quotes, StringList& out) {
  const char* p = text ? text : "";
  for (;;) {
    const char* start = p;
    bool inQuotes = false;
    while (*p && (*p != sep || inQuotes)) {
      if (quotes && *p == '"') inQuotes = !inQuotes;
      ++p;
    }
    const char* end = p;
    while (start < end && IsSpace(*start)) ++start;
    while (end > start && IsSpace(end[-1])) --end;
    if (end > start) {
      if (int r = out.Append(start, static_cast<int32_t>(end - start))) return r;
    }
    if (!*p) return 0;
    ++p;
  }
}

int WriteOneRecipient(JSONParser& w, const char* entry, int32_t addressFormat) {
  int r = w.StartObject();
  if (!r) r = w.WritePropertyName("emailAddress");
  if (!r) r = w.StartObject();
  if (r) return r;
  const char* quote = addressFormat == 0 ? std::strstr(entry + (*entry ? 1 : 0), "\" ") : nullptr;
  if (quote) {
    TextString name;
    r = name.Assign(entry + 1, static_cast<int32_t>(quote - entry - 1));
    if (!r) r = w.WriteStringIfNotEmpty("name", name.CStr());
    if (!r) r = w.WriteStringIfNotEmpty("address", quote + 2);
  } else {
    r = w.WriteStringIfNotEmpty("address", entry);
  }
  if (!r) r = w.EndObject();
  if (!r) r = w.EndObject();
  return r;
}

int StartArray(JSONParser& w) {
  return w.WriteToken("[", kTokenStartArray);
}
int EndArray(JSONParser& w) {
  return w.WriteToken("]", kTokenEndArray);
}

}  // namespace

int WriteRecipients(JSONParser& w, const char* text, bool isList, int32_t addressFormat) {
  StringList entries;
  if (int r = CutList(text, ',', true, entries)) return r;
  if (!isList) {
    // A single recipient: one object, or null when the text holds none (Graph takes null as
    // "no value", where a property without a value would be malformed JSON).
    if (entries.Count() == 0) return w.WriteValue("null", kNull);
    return WriteOneRecipient(w, entries.Item(0), addressFormat);
  }
  if (int r = StartArray(w)) return r;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    if (int r = WriteOneRecipient(w, entries.Item(i), addressFormat)) return r;
  }
  return EndArray(w);
}

int WriteRecipientsProperty(JSONParser& w, const char* name, const char* text, bool always,
                            bool isList, int32_t addressFormat) {
  if (!always && (!text || !*text)) return 0;
  if (int r = w.WritePropertyName(name)) return r;
  return WriteRecipients(w, text, isList, addressFormat);
}

int WriteInternetMessageHeaders(JSONParser& w, const char* text) {
  StringList items;
  if (int r = CutList(text, ',', false, items)) return r;
  if (int r = StartArray(w)) return r;
  for (int32_t i = 0; i < items.Count(); ++i) {
    StringList pieces;
    if (int r = CutList(items.Item(i), ':', false, pieces)) return r;
    if (pieces.Count() != 2) continue;
    TextString name;
    int r = std::strncmp(pieces.Item(0), "x-", 2) == 0 ? 0 : name.AppendCStr("x-");
    if (!r) r = name.AppendCStr(pieces.Item(0));
    if (!r) r = w.StartObject();
    if (!r) r = w.WriteProperty("name", name.CStr(), kString);
    if (!r) r = w.WriteProperty("value", pieces.Item(1), kString);
    if (!r) r = w.EndObject();
    if (r) return r;
  }
  return EndArray(w);
}

int WriteHeadersProperty(JSONParser& w, const char* name, const char* text) {
  if (!text || !*text) return 0;
  if (int r = w.WritePropertyName(name)) return r;
  return WriteInternetMessageHeaders(w, text);
}

int AppendContentBytes(TextString& out, const void* data, int32_t length) {
  return Base64Encode(out, data, length, false, 0, false);
}

int ReadOutgoingContent(Office365Attachment& a, const GraphWriterSettings& s, ByteString& content,
                        TextString& errorText) {
  if (a.DataLength() > 0) return content.Assign(a.Data(), a.DataLength());
  if (a.HostStream) {
    char block[4096];
    for (;;) {
      const int32_t n = a.HostStream->Read(block, sizeof block);
      if (n < 0) {
        int r = errorText.AssignCStr(EncoderErrorText(kCodecReadFailed));
        return r ? r : kCodecReadFailed;
      }
      if (n == 0) break;
      if (int r = content.Append(block, n)) return r;
    }
    if (s.closeStreamAfterTransfer) a.HostStream->Close();
    return 0;
  }
  if (!PathExistsW(a.FileName.CStr(), s.codePage)) {
    errorText.Clear();
    int r = errorText.AppendCStr("File \"");
    if (!r) r = errorText.AppendString(a.FileName);
    if (!r) r = errorText.AppendCStr("\" does not exist.");
    return r ? r : kResultMissingFile;
  }
  FileHandle file;
  if (int r = file.OpenForRead(a.FileName.CStr(), 0, s.codePage)) return r;
  const int64_t size = file.Size();
  if (size < 0 || size > 0x7FFFFFF0) return 200;
  if (int r = content.SetLength(static_cast<int32_t>(size))) return r;
  if (size > 0) {
    if (int r = file.ReadExact(content.Data(), static_cast<uint32_t>(size))) return r;
  }
  if (int r = a.SetContentTypeFromName(a.FileName.CStr())) return r;
  a.Size = static_cast<int32_t>(size);
  if (a.Name.IsEmpty()) {
    const int32_t slash = a.FileName.ReverseFindChar('\\', a.FileName.Length() - 1);
    if (int r = a.Name.AssignCStr(a.FileName.CStr() + slash + 1)) return r;
  }
  return 0;
}

namespace {

int WriteOutgoingAttachment(JSONParser& w, Office365Attachment& a, const GraphWriterSettings& s,
                            TextString& errorText) {
  if (a.ContentType.IsEmpty()) {
    int r = a.Name.IsEmpty() ? a.ContentType.AssignCStr("text/plain")
                             : a.SetContentTypeFromName(a.Name.CStr());
    if (r) return r;
  }
  ByteString content;
  if (int r = ReadOutgoingContent(a, s, content, errorText)) return r;
  TextString encoded;
  if (int r = AppendContentBytes(encoded, content.CStr(), content.Length())) return r;
  int r = w.StartObject();
  if (!r) r = w.WriteProperty("@odata.type", kFileAttachmentType, kString);
  if (!r) r = w.WriteStringIfNotEmpty("name", a.Name.CStr());
  if (!r) r = w.WriteStringIfNotEmpty("contentType", a.ContentTypeText());
  if (!r) r = w.WriteBoolProperty("isInline", a.IsInline != 0);
  if (!r) r = w.WriteProperty("contentBytes", encoded.CStr(), kString);
  if (!r) r = w.WriteStringIfNotEmpty("contentId", a.ContentId.CStr());
  if (!r && a.Size != 0) r = w.WriteIntProperty("size", a.Size);
  if (!r) r = w.WriteStringIfNotEmpty("lastModifiedDateTime", a.LastModified.CStr());
  if (!r) r = w.EndObject();
  return r;
}

}  // namespace

int BuildMessageJSON(JSONParser& w, const ComposedMessage& m,
                     RecordList<Office365Attachment>& outgoing, bool withoutBody, bool withoutTo,
                     const GraphWriterSettings& s, ByteString& out, TextString& errorText) {
  out.Clear();
  if (int r = w.Reset()) return r;
  const int32_t fmt = s.addressFormat;
  int r = w.StartObject();
  if (!r) r = w.WriteStringIfNotEmpty("subject", m.subject);
  if (!r) r = w.WriteStringIfNotEmpty("importance", m.importance);
  if (!r) r = w.WriteBoolProperty("isDeliveryReceiptRequested", m.deliveryReceipt);
  if (!r) r = w.WriteBoolProperty("isReadReceiptRequested", m.readReceipt);
  if (!r && !withoutBody && *m.body && *m.bodyContentType) {
    r = w.WritePropertyName("body");
    if (!r) r = w.StartObject();
    if (!r) r = w.WriteProperty("content", m.body, kString);
    if (!r) r = w.WriteProperty("contentType", m.bodyContentType, kString);
    if (!r) r = w.EndObject();
  }
  if (!r) r = WriteRecipientsProperty(w, "from", m.from, false, false, fmt);
  if (!r && !withoutTo) r = WriteRecipientsProperty(w, "toRecipients", m.to, false, true, fmt);
  if (!r) r = WriteRecipientsProperty(w, "ccRecipients", m.cc, false, true, fmt);
  if (!r) r = WriteRecipientsProperty(w, "bccRecipients", m.bcc, false, true, fmt);
  if (!r) r = WriteRecipientsProperty(w, "replyTo", m.replyTo, false, true, fmt);
  if (!r) r = WriteHeadersProperty(w, "internetMessageHeaders", m.headers);
  if (!r && outgoing.Count() > 0) {
    r = w.WritePropertyName("attachments");
    if (!r) r = StartArray(w);
    for (int32_t i = 0; !r && i < outgoing.Count(); ++i) {
      Office365Attachment* a = outgoing.GetOrCreate(i);
      r = a ? WriteOutgoingAttachment(w, *a, s, errorText) : 200;
    }
    if (!r) r = EndArray(w);
  }
  if (!r) r = w.EndObject();
  if (!r) r = w.TakeOutput(false, out);
  return r;
}

int BuildUpdateMessageJSON(JSONParser& w, RecordList<Office365Message>& messages, const char* id,
                           int32_t addressFormat, ByteString& out) {
  out.Clear();
  Office365Message* m = nullptr;
  for (int32_t i = 0; i < messages.Count() && !m; ++i) {
    Office365Message* candidate = messages.GetAt(i);
    if (candidate && std::strcmp(candidate->Id.CStr(), id ? id : "") == 0) m = candidate;
  }
  if (!m) return 0;
  if (int r = w.Reset()) return r;
  int r = w.StartObject();
  for (const char* name : kMessageFlagNames) {
    if (!r) r = w.WriteFieldBool(*m, name, *m->FlagField(name) != 0);
  }
  static const char* const kFirst[] = {
      "bodyPreview", "conversationId", "conversationIndex",      "createdDateTime",
      "id",          "importance",     "inferenceClassification"};
  static const char* const kLater[] = {"internetMessageId",
                                       "lastModifiedDateTime",
                                       "parentFolderId",
                                       "receivedDateTime",
                                       "sentDateTime",
                                       "subject",
                                       "webLink"};
  for (const char* name : kFirst) {
    if (!r) r = w.WriteFieldString(*m, name, m->TextField(name)->CStr());
  }
  if (!r && m->IsFieldChanged("internetMessageHeaders")) {
    const char* raw = m->Headers.IsEmpty() ? "[]" : m->Headers.CStr();
    r = w.WriteProperty("internetMessageHeaders", raw, 9);
  }
  for (const char* name : kLater) {
    if (!r) r = w.WriteFieldString(*m, name, m->TextField(name)->CStr());
  }
  if (!r && m->IsFieldChanged("categories")) {
    StringList names;
    r = CutList(m->Categories.CStr(), ',', false, names);
    if (!r) r = w.WritePropertyName("categories");
    if (!r) r = StartArray(w);
    for (int32_t i = 0; !r && i < names.Count(); ++i) r = w.WriteValue(names.Item(i), kString);
    if (!r) r = EndArray(w);
  }
  if (!r && m->IsFieldChanged("flagStatus")) {
    r = w.WritePropertyName("flag");
    if (!r) r = w.StartObject();
    if (!r) r = w.WriteStringIfNotEmpty("flagStatus", m->FlagStatus.CStr());
    if (!r) r = w.EndObject();
  }
  if (!r && (m->IsFieldChanged("content") || m->IsFieldChanged("contentType"))) {
    r = w.WritePropertyName("body");
    if (!r) r = w.StartObject();
    if (!r) r = w.WriteStringIfNotEmpty("content", m->BodyContent.CStr());
    if (!r) r = w.WriteStringIfNotEmpty("contentType", m->BodyContentType.CStr());
    if (!r) r = w.EndObject();
  }
  struct Recipients {
    const char* name;
    bool isList;
  };
  static const Recipients kRecipients[] = {{"bccRecipients", true}, {"ccRecipients", true},
                                           {"from", false},         {"replyTo", true},
                                           {"sender", false},       {"toRecipients", true}};
  for (const Recipients& k : kRecipients) {
    if (!r && m->IsFieldChanged(k.name)) {
      r = WriteRecipientsProperty(w, k.name, m->TextField(k.name)->CStr(), true, k.isList,
                                  addressFormat);
    }
  }
  m->ClearChanged();
  if (!r) r = w.EndObject();
  if (!r) r = w.TakeOutput(false, out);
  return r;
}

int BuildContactJSON(JSONParser& w, const Office365Contact& c, ByteString& out) {
  out.Clear();
  if (c.IsFieldChanged("JSON")) return out.AssignString(c.JSON);
  if (int r = w.Reset()) return r;
  int r = w.StartObject();
  static const char* const kTexts[] = {"parentFolderId", "companyName", "displayName",
                                       "givenName",      "surname",     "personalNotes"};
  for (const char* name : kTexts) {
    if (!r) r = w.WriteFieldString(c, name, c.TextField(name)->CStr());
  }
  if (!r && c.IsFieldChanged("emailAddress")) {
    r = w.WritePropertyName("emailAddresses");
    if (!r) r = StartArray(w);
    for (int32_t i = 0; !r && i < c.Emails.Count(); ++i) {
      const char* a = c.Emails.Item(i);
      if (!*a) continue;
      r = w.StartObject();
      if (!r) r = w.WriteProperty("address", a, kString);
      if (!r) r = w.WriteProperty("name", a, kString);
      if (!r) r = w.EndObject();
    }
    if (!r) r = EndArray(w);
  }
  if (!r && c.IsFieldChanged("phoneNumber")) {
    const Office365ContactPhone* mobile = nullptr;
    for (int32_t i = 0; i < c.Phones.Count() && !mobile; ++i) {
      const Office365ContactPhone* p = c.Phones.GetAt(i);
      if (p && p->Type == kPhoneMobile) mobile = p;
    }
    if (mobile) r = w.WriteStringIfNotEmpty("mobilePhone", mobile->Number.CStr());
    for (int32_t type : {kPhoneBusiness, kPhoneHome}) {
      if (!r) r = w.WritePropertyName(type == kPhoneBusiness ? "businessPhones" : "homePhones");
      if (!r) r = StartArray(w);
      for (int32_t i = 0; !r && i < c.Phones.Count(); ++i) {
        const Office365ContactPhone* p = c.Phones.GetAt(i);
        if (p && p->Type == type && !p->Number.IsEmpty())
          r = w.WriteValue(p->Number.CStr(), kString);
      }
      if (!r) r = EndArray(w);
    }
  }
  if (!r) r = w.EndObject();
  if (!r) r = w.TakeOutput(false, out);
  return r;
}

}  // namespace tavrel
