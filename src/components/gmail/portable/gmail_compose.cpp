#include "components/gmail/portable/gmail_compose.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/text/string_list_split.h"
#include "docs/mime/header_words.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr char kWordCharset[] = "utf8";
constexpr int32_t kWordChunk = 65536;

bool HasHighByte(const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(text[i]) >= 0x80) return true;
  }
  return false;
}

// A header field name: printable ASCII without ":".
bool IsFieldName(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  return true;
}

// One address of an address field: a display name with a high byte becomes encoded words
// (its quotes dropped), the "<...>" follows as written.
int AppendAddress(ByteString& out, const char* text, int32_t length, ByteString& words) {
  while (length > 0 && (*text == ' ' || *text == '\t')) ++text, --length;
  const char* angle = static_cast<const char*>(std::memchr(text, '<', length));
  const int32_t nameLength = angle ? static_cast<int32_t>(angle - text) : 0;
  if (!angle || !HasHighByte(text, nameLength)) return out.Append(text, length);
  int32_t start = 0, end = nameLength;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (end - start >= 2 && text[start] == '"' && text[end - 1] == '"') ++start, --end;
  words.Clear();
  if (int rc = EncodeWordsChunked(words, text + start, end - start, kWordCharset, kWordChunk))
    return rc;
  if (int rc = out.AppendString(words)) return rc;
  if (int rc = out.AppendCStr(" ")) return rc;
  return out.Append(angle, length - nameLength);
}

// Addresses are split at commas outside double quotes.
int AppendAddresses(ByteString& out, const ByteString& value, ByteString& words) {
  const char* text = value.CStr();
  const int32_t n = value.Length();
  int32_t start = 0;
  bool quoted = false;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && text[i] == '"') quoted = !quoted;
    if (i < n && (quoted || text[i] != ',')) continue;
    if (start > 0) {
      if (int rc = out.AppendCStr(",")) return rc;
    }
    if (int rc = AppendAddress(out, text + start, i - start, words)) return rc;
    start = i + 1;
  }
  return 0;
}

}  // namespace

int GmailAppendHeaderLine(ByteString& out, const char* name, const char* value, bool addresses,
                          ByteString& words) {
  if (!value || !*value) return 0;
  ByteString v(value);
  NeutraliseLineBreaks(v);
  int rc = out.AppendCStr(name);
  if (!rc) rc = out.AppendCStr(": ");
  if (rc) return rc;
  if (!HasHighByte(v.CStr(), v.Length())) {
    rc = out.AppendString(v);
  } else if (addresses) {
    rc = AppendAddresses(out, v, words);
  } else {
    words.Clear();
    rc = EncodeWordsChunked(words, v.CStr(), v.Length(), kWordCharset, kWordChunk);
    if (!rc) rc = out.AppendString(words);
  }
  return rc ? rc : out.AppendCStr("\r\n");
}

int GmailBuildRawMessage(EngineBase& engine, MIMECodec& codec, JSONParser& writer,
                         ByteString& headerWords, const GmailComposition& m, bool draft,
                         ByteString& body) {
  writer.Reset();
  ByteString message;
  if (m.mimeMessage && *m.mimeMessage) {
    if (int rc = message.AssignCStr(m.mimeMessage)) return rc;
  } else {
    StringList files;
    if (int rc = SplitStringTrimmed(m.attachments, ";", &files)) return rc;
    codec.ResetKeepCounter();
    if (int rc = codec.SetPartCount(0)) return rc;
    struct Field {
      const char* name;
      const char* value;
      bool addresses;
    };
    const Field fields[] = {{"Subject", m.subject, false},
                            {"From", m.from, true},
                            {"To", m.to, true},
                            {"Cc", m.cc, true},
                            {"Bcc", m.bcc, true},
                            {"Reply-To", m.replyTo, true}};
    for (const Field& f : fields) {
      if (int rc = GmailAppendHeaderLine(message, f.name, f.value, f.addresses, headerWords))
        return rc;
    }
    StringList items;
    if (int rc = SplitStringTrimmed(m.otherHeaders, ",", &items)) return rc;
    for (int32_t i = 0; i < items.Count(); ++i) {
      StringList pair;
      if (int rc = SplitStringTrimmed(items.Item(i), ":", &pair)) return rc;
      if (pair.Count() != 2 || !IsFieldName(pair.Item(0))) continue;
      if (HasHighByte(pair.Item(1), pair.ItemLength(1))) {
        if (int rc = GmailAppendHeaderLine(message, pair.Item(0), pair.Item(1), false, headerWords))
          return rc;
        continue;
      }
      ByteString value(pair.Item(1));
      NeutraliseLineBreaks(value);
      int rc = message.AppendCStr(pair.Item(0));
      if (!rc) rc = message.AppendCStr(": ");
      if (!rc) rc = message.AppendString(value);
      if (!rc) rc = message.AppendCStr("\r\n");
      if (rc) return rc;
    }
    if (int rc = codec.SetPartCount(1 + files.Count())) return rc;
    const bool html = plat::lstrcmpiA(m.bodyContentType, "html") == 0;
    // The texts are UTF-8 (as the header words say): a body beyond ASCII names it.
    const bool utf8 = HasHighByte(m.body, static_cast<int32_t>(std::strlen(m.body)));
    TextString type(html ? "text/html" : "text/plain");
    if (utf8) type.AppendCStr("; charset=utf-8");
    int rc = codec.SetPartContentType(0, type.CStr());
    if (!rc) rc = codec.SetPartEncoding(0, 1);
    if (!rc) rc = codec.SetPartDecodedString(0, m.body, static_cast<int32_t>(std::strlen(m.body)));
    for (int32_t i = 0; !rc && i < files.Count(); ++i) {
      rc = codec.SetPartFile(i + 1, files.Item(i));
      if (rc) break;
      const char* name = codec.GetPartFilename(i + 1);
      if (name && *name) {
        TextString id("<");
        id.AppendCStr(name);
        id.AppendCStr(">");
        rc = codec.SetPartContentId(i + 1, id.CStr());
      }
    }
    if (!rc) rc = codec.DoAction(kMIMEEncodeText);
    if (rc) {
      engine.SetLastErrorAndCode(rc, codec.LastErrorText.CStr());
      return rc;
    }
    const char* text = nullptr;
    int32_t length = 0;
    rc = message.AppendString(codec.MessageHeaders);
    if (!rc) rc = message.AppendCStr("\r\n\r\n");
    if (!rc) rc = codec.GetMessageText(&text, &length);
    if (!rc && text) rc = message.Append(text, length);
    if (rc) return rc;
  }
  ByteString encoded;
  if (int rc = Base64UrlEncode(encoded, message.CStr(), message.Length())) return rc;
  int rc = writer.StartObject();
  if (!rc) rc = writer.WriteStringIfNotEmpty("raw", encoded.CStr());
  if (!rc) rc = writer.EndObject();
  ByteString json;
  if (!rc) rc = writer.TakeOutput(false, json);
  if (rc) return rc;
  if (!draft) return body.AppendString(json);
  rc = body.AppendCStr("{ \"message\": ");
  if (!rc) rc = body.AppendString(json);
  return rc ? rc : body.AppendCStr(" }");
}

}  // namespace tavrel
