#include "components/gmail/portable/gmail_reader.h"

#include <cstring>

#include "components/gmail/portable/gmail_service.h"
#include "core/codec/base64.h"
#include "core/text/text_utils.h"
#include "platform/text.h"

namespace tavrel {

namespace {

int AssignValue(ByteString& out, const JSONNode* node) {
  return out.Assign(node->value.CStr(), node->value.Length());
}

bool NameIs(const JSONNode* node, const char* name) {
  return GmailNameIs(node, name);
}
bool IsNull(const JSONNode* node) {
  return GmailIsNull(node);
}
const char* MemberText(const JSONNode* object, const char* name) {
  return GmailMemberText(object, name);
}

}  // namespace

bool GmailNameIs(const JSONNode* node, const char* name) {
  const int32_t length = static_cast<int32_t>(std::strlen(name));
  return node->name.Length() == length && std::memcmp(node->name.CStr(), name, length) == 0;
}

const JSONNode* GmailMember(const JSONNode* object, const char* name) {
  if (!object) return nullptr;
  for (const JSONNode* c = object->FirstChild(); c; c = c->NextSibling()) {
    if (GmailNameIs(c, name)) return c;
  }
  return nullptr;
}

const char* GmailMemberText(const JSONNode* object, const char* name) {
  const JSONNode* member = GmailMember(object, name);
  return member && !GmailIsNull(member) ? member->value.CStr() : kEmptyText;
}

int GmailParseJSON(JSONParser& parser, const char* data, int32_t length, int32_t options) {
  parser.ResetToDefaults();
  parser.CodePage = 65001;  // the services' texts
  parser.EscapeForwardSlashes = false;
  parser.Document().EscapeForwardSlashes = false;
  parser.Document().BuildDOM = true;
  parser.Document().StringProcessingOptions = options;
  if (int rc = parser.InputText.Assign(data, length)) return rc;
  int rc = parser.Parse();
  if (!rc) rc = parser.Document().CheckEndState();
  if (!rc && !parser.Document().Root()) rc = kJSONErrorInvalidMarkup;
  if (rc && parser.LastErrorText.IsEmpty()) {
    parser.SetLastErrorText(parser.Document().LastErrorText.IsEmpty()
                                ? "Invalid JSON."
                                : parser.Document().LastErrorText.CStr());
  }
  return rc;
}

int GmailDecodeBase64Any(ByteString& text) {
  char* bytes = reinterpret_cast<char*>(text.Bytes());
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (bytes[i] == '-') bytes[i] = '+';
    if (bytes[i] == '_') bytes[i] = '/';
  }
  return Base64Decode(text, false, false, true);
}

int GmailReader::ParseLabels(const JSONNode* array, GmailMessageInfo& record) {
  TextString joined;
  bool first = true;
  for (const JSONNode* item = array->FirstChild(); item; item = item->NextSibling()) {
    if (IsNull(item)) continue;
    const char* text = item->value.CStr();
    if (ResolveLabelNames && Labels) {
      for (int32_t i = 0; i < Labels->Count(); ++i) {
        const GmailMessageHeader* label = Labels->Peek(i);
        if (label && plat::lstrcmpiA(label->name.CStr(), text) == 0) {
          text = label->value.CStr();
          break;
        }
      }
    }
    if (!first) {
      if (int rc = joined.AppendCStr(",")) return rc;
    }
    first = false;
    if (int rc = joined.AppendCStr(text)) return rc;
  }
  return record.labels.AssignString(joined);
}

int GmailReader::ParseHeaders(const JSONNode* payload, GmailMessageInfo& record) {
  if (!CurrentHeaders) return 0;
  CurrentHeaders->Clear();
  const JSONNode* headers = GmailMember(payload, "headers");
  if (headers && !IsNull(headers)) {
    for (const JSONNode* h = headers->FirstChild(); h; h = h->NextSibling()) {
      if (IsNull(h)) continue;
      GmailMessageHeader header;
      const JSONNode* name = h->FirstChild();
      const JSONNode* value = name ? name->NextSibling() : nullptr;
      if (name && !IsNull(name)) {
        if (int rc = AssignValue(header.name, name)) return rc;
      }
      if (value && !IsNull(value)) {
        if (int rc = AssignValue(header.value, value)) return rc;
      }
      const char* n = header.name.CStr();
      TextString* field = nullptr;
      if (std::strcmp(n, "Delivered-To") == 0 || std::strcmp(n, "To") == 0) {
        field = &record.to;
      } else if (std::strcmp(n, "From") == 0) {
        field = &record.from;
      } else if (std::strcmp(n, "Subject") == 0) {
        field = &record.subject;
      }
      if (field) {
        if (int rc = field->AssignString(header.value)) return rc;
      }
      if (int rc = CurrentHeaders->Append(header)) return rc;
      if (Host) Host->OnMessageHeader(header.name.CStr(), header.value.CStr());
    }
  }
  return record.headers.CopyFrom(*CurrentHeaders);
}

int GmailReader::ParseMessage(const JSONNode* node, GmailMessageInfo& record) {
  if (!node) return 1;
  if (RawBuffer) RawBuffer->Clear();
  for (const JSONNode* m = node->FirstChild(); m; m = m->NextSibling()) {
    if (IsNull(m)) continue;
    int rc = 0;
    if (NameIs(m, "id")) {
      rc = AssignValue(record.id, m);
    } else if (NameIs(m, "threadId")) {
      rc = AssignValue(record.threadId, m);
    } else if (NameIs(m, "historyId")) {
      rc = AssignValue(record.historyId, m);
    } else if (NameIs(m, "internalDate")) {
      rc = AssignValue(record.internalDate, m);
    } else if (NameIs(m, "snippet")) {
      rc = AssignValue(record.snippet, m);
    } else if (NameIs(m, "sizeEstimate")) {
      record.size = StrToInt(m->value.CStr());
    } else if (NameIs(m, "labelIds")) {
      rc = ParseLabels(m, record);
    } else if (NameIs(m, "payload")) {
      if (GmailParsesHeaders(ResponseType)) rc = ParseHeaders(m, record);
    } else if (NameIs(m, "raw") && RawBuffer && MessageRaw) {
      rc = AssignValue(*RawBuffer, m);
      if (!rc) rc = GmailDecodeBase64Any(*RawBuffer);
      if (!rc) rc = MessageRaw->AssignString(*RawBuffer);
    }
    if (rc) return rc;
  }
  return 0;
}

int GmailReader::DecodePartData(const JSONNode* data, ByteString& out) const {
  if (int rc = AssignValue(out, data)) return rc;
  return AutoDecodeParts ? Base64Decode(out, true, false, true) : 0;
}

int GmailReader::ParseMessagePart(const JSONNode* node, GmailMessagePart& part,
                                  const char* messageId) {
  if (!node) return 1;
  for (const JSONNode* m = node->FirstChild(); m; m = m->NextSibling()) {
    if (IsNull(m)) continue;
    int rc = 0;
    if (NameIs(m, "partId")) {
      rc = AssignValue(part.partId, m);
    } else if (NameIs(m, "filename")) {
      rc = AssignValue(part.filename, m);
    } else if (NameIs(m, "mimeType")) {
      rc = AssignValue(part.contentType, m);
    } else if (NameIs(m, "body")) {
      part.size = StrToInt(MemberText(m, "size"));
      const JSONNode* attachment = GmailMember(m, "attachmentId");
      const JSONNode* data = GmailMember(m, "data");
      if (attachment && !IsNull(attachment)) {
        rc = AssignValue(part.attachmentId, attachment);
        if (!rc && GmailDownloadsAttachments(ResponseType) && Host) {
          // A failed download fails the parse: the part never holds another part's bytes.
          part.content.Clear();
          rc = Host->FetchAttachment(messageId, part.attachmentId.CStr(), part.content);
        }
      } else if (data && !IsNull(data)) {
        rc = DecodePartData(data, part.content);
      }
    }
    if (rc) return rc;
  }
  return 0;
}

int GmailReader::ParsePartsDepth(const JSONNode* parts, const char* messageId, int32_t depth) {
  if (!parts) return 1;
  if (!CurrentParts || depth > kJSONMaxDepth) return 0;
  for (const JSONNode* element = parts->FirstChild(); element; element = element->NextSibling()) {
    if (IsNull(element)) continue;
    GmailMessagePart part;
    if (int rc = ParseMessagePart(element, part, messageId)) return rc;
    if (int rc = CurrentParts->Append(part)) return rc;
    if (Host) Host->OnMessagePart(part);
    const JSONNode* children = GmailMember(element, "parts");
    if (children && children->FirstChild()) {
      if (int rc = ParsePartsDepth(children, messageId, depth + 1)) return rc;
    }
  }
  return 0;
}

int GmailReader::ParseMessageParts(const JSONNode* parts, const char* messageId) {
  return ParsePartsDepth(parts, messageId, 0);
}

int GmailReader::ParseSinglePart(const JSONNode* message) {
  if (!message) return 1;
  const JSONNode* payload = GmailMember(message, "payload");
  if (!payload || IsNull(payload) || !CurrentParts) return 0;
  GmailMessagePart part;
  int rc = part.filename.AssignCStr(MemberText(payload, "filename"));
  if (!rc) rc = part.contentType.AssignCStr(MemberText(payload, "mimeType"));
  if (!rc) rc = part.partId.AssignCStr(MemberText(payload, "partId"));
  if (rc) return rc;
  const JSONNode* body = GmailMember(payload, "body");
  if (body && !IsNull(body)) {
    part.size = StrToInt(MemberText(body, "size"));
    const JSONNode* data = GmailMember(body, "data");
    if (data && !IsNull(data)) {
      if (int r = DecodePartData(data, part.content)) return r;
    }
  }
  return CurrentParts->Append(part);
}

int GmailReader::ParseParts(const JSONNode* message) {
  if (!message) return 1;
  if (CurrentParts) CurrentParts->Clear();
  const JSONNode* payload = GmailMember(message, "payload");
  if (!payload || IsNull(payload)) return 0;
  const JSONNode* parts = GmailMember(payload, "parts");
  if (parts && !IsNull(parts)) return ParseMessageParts(parts, MemberText(message, "id"));
  return ParseSinglePart(message);
}

int GmailReader::ParseAttachment(const JSONNode* root, ByteString& data) {
  if (!root) return 1;
  data.Clear();
  const JSONNode* member = GmailMember(root, "data");
  if (!member || IsNull(member)) return 0;
  return DecodePartData(member, data);
}

int GmailReader::ParseLabel(const JSONNode* node, GmailMessageHeader& label) {
  if (!node) return 1;
  int rc = label.name.AssignCStr(MemberText(node, "id"));
  return rc ? rc : label.value.AssignCStr(MemberText(node, "name"));
}

int GmailReader::ParseContactGroup(const JSONNode* node, GmailContactGroup& group) {
  if (!node) return 1;
  int rc = group.resourceName.AssignCStr(MemberText(node, "resourceName"));
  return rc ? rc : group.name.AssignCStr(MemberText(node, "name"));
}

}  // namespace tavrel
