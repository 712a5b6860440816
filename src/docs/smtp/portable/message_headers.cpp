#include "docs/smtp/portable/message_headers.h"

#include <atomic>
#include <cstring>

#include "core/codec/date_time.h"
#include "core/codec/encoder.h"
#include "crypto/random_source.h"
#include "docs/mime/header_words.h"
#include "docs/smtp/portable/list_items.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace tavrel {

const char kTextOtherHeadersStart[] = "OtherHeaders must start with a header line.";
const char kTextInvalidCharset[] = "Invalid charset name.";

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsPrintableHeaderText(const char* value, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(value[i]);
    if (!((b >= 32 && b <= 126) || b == '\r' || b == '\n' || b == '\t')) return false;
  }
  return true;
}

// The value as it may stand in a header line: NUL bytes become spaces, every CR or LF that is
// not a fold becomes a space, and a fold whose continuation line would be blank is dropped
// (many readers take a blank line for the end of the block).
int CleanHeaderText(const char* value, int32_t length, ByteString& out) {
  ByteString text;
  if (int r = text.Assign(value, length)) return r;
  char* p = text.Data();
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] == 0) p[i] = ' ';
  }
  NeutraliseLineBreaks(text);
  out.Clear();
  const int32_t n = text.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '\r') {
      int32_t j = i + 2;
      while (j < n && IsBlank(p[j])) ++j;
      if (j == n || p[j] == '\r') {
        ++i;  // the LF of an empty fold goes with its CR; the blanks stay
        continue;
      }
    }
    if (int r = out.AppendByte(static_cast<uint8_t>(p[i]))) return r;
  }
  return 0;
}

// A field name: one or more printable bytes other than the colon.
bool IsFieldName(const char* name, int32_t length) {
  if (length <= 0) return false;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(name[i]);
    if (b < 33 || b > 126 || b == ':') return false;
  }
  return true;
}

const char* Choice(int32_t value, const char* one, const char* two, const char* three) {
  return value == 1 ? one : value == 2 ? two : value == 3 ? three : "";
}

std::atomic<uint32_t> messageIdCounter{0};

}  // namespace

bool IsValidCharsetName(const char* name) {
  for (const char* p = name ? name : ""; *p; ++p) {
    const uint8_t b = static_cast<uint8_t>(*p);
    if (b <= 32 || b >= 127 || std::strchr("()<>@,;:\\\"/[]?=", b)) return false;
  }
  return true;
}

void MessageHeaders::ResetMessageHeaders() {
  ClearMessageFields();
  OtherHeaders.Clear();
  Charset.Clear();
  MaxHeaderLength = 72;
  MessageIdAlgorithm.AssignCStr("SHA1");
  AddBCcHeader = false;
  Recipients.Reset();
  Recipients.LineLimit = MaxHeaderLength;
  Recipients.CharsetMode = static_cast<uint8_t>(MessageCharsetMode());
}

void MessageHeaders::ClearMessageFields() {
  for (TextString* field : {&From, &SendTo, &Cc, &BCc, &ReplyTo, &Subject, &OtherHeaders,
                            &ReadReceiptTo, &DeliveryNotificationTo}) {
    field->Clear();
  }
  headerBlock_.Clear();
  headerList_.Clear();
  Date.AssignCStr("*");
  MessageId.AssignCStr("*");
  Priority = Importance = Sensitivity = 0;
  Recipients.RemoveAllRows();
}

int MessageHeaders::EncodeFrom(const char* value) {
  return EncodeAddressHeader(From, value, MaxHeaderLength, MessageCharsetMode(), "");
}

int MessageHeaders::EncodeReplyTo(const char* value) {
  return EncodeAddressHeader(ReplyTo, value, MaxHeaderLength, MessageCharsetMode(), "");
}

int MessageHeaders::EncodeSubject(const char* value) {
  return EncodeTextHeader(Subject, value, MaxHeaderLength, MessageCharsetMode(), "");
}

const char* MessageHeaders::GetToHeader() {
  Recipients.FormatKind(RecipientList::kRecipientTo, SendTo);
  return SendTo.CStr();
}

const char* MessageHeaders::GetCcHeader() {
  Recipients.FormatKind(RecipientList::kRecipientCc, Cc);
  return Cc.CStr();
}

const char* MessageHeaders::GetBccHeader() {
  Recipients.FormatKind(RecipientList::kRecipientBcc, BCc);
  return BCc.CStr();
}

int MessageHeaders::SetDate(const char* value) {
  return EncodeHeaderWords(Date, value, MaxHeaderLength, "");
}

const char* MessageHeaders::GetDate() const {
  if (Date.Length() >= 2 && Date.CharAt(0) == '*') return Date.CStr() + 1;
  return Date.CStr();
}

int MessageHeaders::SetCharset(const char* value) {
  if (!IsValidCharsetName(value)) return kResultBadHeaderSetting;
  return Charset.AssignCStr(value);
}

void MessageHeaders::SetMaxHeaderLength(uint16_t limit) {
  MaxHeaderLength = limit;
  Recipients.LineLimit = limit;
}

const char* MessageHeaders::HeaderName(int32_t pair) const {
  return pair < 0 || pair >= HeaderCount() ? "" : headerList_.Item(pair * 2);
}

const char* MessageHeaders::HeaderValue(int32_t pair) const {
  return pair < 0 || pair >= HeaderCount() ? "" : headerList_.Item(pair * 2 + 1);
}

namespace {

// The headers whose values are address lists: their quoted strings are display names.
bool IsAddressHeaderName(const char* name) {
  static const char* const kNames[] = {"From",
                                       "Sender",
                                       "Reply-To",
                                       "To",
                                       "Cc",
                                       "Bcc",
                                       "Resent-From",
                                       "Resent-Sender",
                                       "Resent-To",
                                       "Resent-Cc",
                                       "Resent-Bcc",
                                       "Disposition-Notification-To",
                                       "Return-Receipt-To"};
  for (const char* known : kNames)
    if (plat::lstrcmpiA(name, known) == 0) return true;
  return false;
}

}  // namespace

int MessageHeaders::AddHeader(const char* name, const char* value, int32_t length) {
  if (!value) return 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(value));
  if (length == 0) return 0;
  ByteString cleanName;
  ByteString cleanValue;
  int r = CleanHeaderText(name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0,
                          cleanName);
  if (!r) r = CleanHeaderText(value, length, cleanValue);
  if (r) return r;
  if (!Charset.IsEmpty() && !IsPrintableHeaderText(cleanValue.Data(), cleanValue.Length())) {
    ByteString encoded;
    r = EncodeHeaderValueByWords(encoded, cleanValue.Data(), cleanValue.Length(), Charset.CStr(),
                                 IsAddressHeaderName(cleanName.CStr()));
    if (!r) r = CleanHeaderText(encoded.Data(), encoded.Length(), cleanValue);
    if (r) return r;
  }
  const int32_t before = headerList_.Count();
  r = headerList_.Append(cleanName.Data(), cleanName.Length());
  if (!r) r = headerList_.Append(cleanValue.Data(), cleanValue.Length());
  if (r) headerList_.SetCount(before);
  return r;
}

int MessageHeaders::AddHeaderField(const char* name, const ByteString& field) {
  return AddHeader(name, field.Data(), field.Length());
}

int MessageHeaders::FlushOtherHeader(ByteString& name, ByteString& value, bool& pending) {
  if (!pending) return 0;
  pending = false;
  return AddHeader(name.CStr(), value.Data(), value.Length());
}

int MessageHeaders::AddOtherHeaders() {
  if (OtherHeaders.IsEmpty()) return 0;
  int32_t end = OtherHeaders.Length();
  while (end > 0 && (OtherHeaders.CharAt(end - 1) == '\r' || OtherHeaders.CharAt(end - 1) == '\n'))
    --end;
  if (end < OtherHeaders.Length()) {
    if (int r = OtherHeaders.SetLength(end)) return r;
    if (int r = OtherHeaders.AppendCStr("\r\n")) return r;
  }
  ByteString name;
  ByteString value;
  bool pending = false;
  const char* text = OtherHeaders.Data();
  const int32_t n = OtherHeaders.Length();
  int32_t i = 0;
  while (i < n) {
    int32_t lineEnd = i;
    while (lineEnd < n && text[lineEnd] != '\n') ++lineEnd;
    int32_t next = lineEnd + 1;
    if (lineEnd > i && text[lineEnd - 1] == '\r') --lineEnd;
    const char* line = text + i;
    const int32_t length = lineEnd - i;
    i = next;
    if (length == 0) continue;
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    const int32_t nameLength = colon ? static_cast<int32_t>(colon - line) : 0;
    if (!IsBlank(line[0]) && colon && IsFieldName(line, nameLength)) {
      if (int r = FlushOtherHeader(name, value, pending)) return r;
      int32_t start = nameLength + 1;
      if (start < length && line[start] == ' ') ++start;
      int r = name.Assign(line, nameLength);
      if (!r) r = value.Assign(line + start, length - start);
      if (r) return r;
      pending = true;
      continue;
    }
    // A continuation, or a line that names no header: a fold of the previous value.
    if (!pending) return kResultBadHeaderSetting;
    int r = value.AppendCStr(IsBlank(line[0]) ? "\r\n" : "\r\n ");
    if (!r) r = value.Append(line, length);
    if (r) return r;
  }
  return FlushOtherHeader(name, value, pending);
}

int MessageHeaders::AppendDomainOfFrom(ByteString& out) const {
  const int32_t at = From.FindChar('@', 0);
  if (at < 0) return 0;
  int32_t end = at + 1;
  while (end < From.Length()) {
    const uint8_t b = From.Bytes()[end];
    if (b <= 32 || b >= 127 || b == '>') break;
    ++end;
  }
  return out.Append(From.Data() + at, end - at);
}

int MessageHeaders::MessageIdDigest(ByteString& hex) {
  // The object, the tick count, a process-wide counter and random bytes: two ids of one
  // process never share an input, and ids of two processes are not guessable from each other.
  struct {
    const void* object;
    uint32_t tick;
    uint32_t counter;
    uint8_t random[8];
  } input{this, plat::GetTickCount(), messageIdCounter.fetch_add(1) + 1, {}};
  FillRandom(input.random, 0, sizeof input.random);  // on failure the rest still differs
  Encoder encoder;
  const char* algorithm = MessageIdAlgorithm.CStr();
  encoder.Format = plat::lstrcmpiA(algorithm, "md5") == 0      ? 6
                   : plat::lstrcmpiA(algorithm, "sha256") == 0 ? 15
                                                               : 7;
  encoder.EncodeHash = 1;
  encoder.UpperCaseHex = 0;
  if (int r = encoder.DecodedData.Assign(&input, sizeof input)) return r;
  if (int r = encoder.Run(kEncoderEncode)) return r;
  const char* data = nullptr;
  int32_t length = 0;
  if (int r = encoder.GetEncodedData(&data, &length)) return r;
  return hex.Assign(data, length);
}

int MessageHeaders::GenerateMessageId(ByteString& value) {
  value.Clear();
  if (MessageId.IsEmpty()) return 0;
  if (MessageId.CharAt(0) == '*') {
    ByteString digest;
    if (int r = MessageIdDigest(digest)) return r;
    int r = MessageId.AssignCStr("*<");
    if (!r) r = MessageId.AppendString(digest);
    if (!r) r = AppendDomainOfFrom(MessageId);
    if (!r) r = MessageId.AppendByte('>');
    if (!r) r = value.AssignCStr(MessageId.CStr() + 1);
    return r;
  }
  const bool hasAt = MessageId.FindChar('@', 0) >= 0;
  if (hasAt && MessageId.StartsWith("<") && MessageId.FindChar('>', 0) >= 0)
    return value.AssignString(MessageId);
  int r = MessageId.StartsWith("<") ? 0 : value.AssignCStr("<");
  if (!r) r = value.AppendString(MessageId);
  if (!r && hasAt) {
    if (!value.EndsWith(">")) r = value.AppendByte('>');
  } else if (!r) {
    r = AppendDomainOfFrom(value);
    if (!r) r = value.AppendByte('>');
  }
  if (!r) r = MessageId.AssignString(value);
  return r;
}

const char* MessageHeaders::GetMessageIdText() const {
  if (MessageId.Length() > 1 && MessageId.CharAt(0) == '*') return MessageId.CStr() + 1;
  return MessageId.CStr();
}

void MessageHeaders::ResetAutomaticDate() {
  if (Date.StartsWith("*")) Date.AssignCStr("*");
}

int MessageHeaders::BuildMessageHeaders(bool forSending) {
  headerBlock_.Clear();
  headerList_.Clear();
  int r = 0;
  if (OtherHeaders.Length() >= 2 && OtherHeaders.StartsWith("\r\n")) {
    r = AddOtherHeaders();
  } else {
    ByteString to;
    ByteString cc;
    ByteString bcc;
    ByteString id;
    r = EncodeRecipientsHeader(Recipients, RecipientList::kRecipientTo, to);
    if (!r) r = EncodeRecipientsHeader(Recipients, RecipientList::kRecipientCc, cc);
    if (!r) r = AddHeaderField("To", to);
    if (!r) r = AddHeaderField("From", From);
    if (!r) r = AddHeaderField("Subject", Subject);
    if (!r) r = AddHeaderField("Reply-To", ReplyTo);
    if (!r && !Date.IsEmpty()) r = AddHeader("Date", FormatRFC1123Date(Date), -1);
    if (!r && !MessageId.IsEmpty()) {
      if (forSending) {
        r = GenerateMessageId(id);
      } else if (MessageId.Equals(TextString("*"))) {
        // A display build of an automatic id still shows a valid one, made as for sending;
        // the field stays automatic, so each raw message gets its own.
        r = GenerateMessageId(id);
        MessageId.AssignCStr("*");
      } else {
        r = id.AssignCStr(GetMessageIdText());
      }
      if (!r) r = AddHeaderField("Message-Id", id);
    }
    if (!r) r = AddHeaderField("Cc", cc);
    if (!r && AddBCcHeader) {
      r = EncodeRecipientsHeader(Recipients, RecipientList::kRecipientBcc, bcc);
      if (!r) r = AddHeaderField("Bcc", bcc);
    }
    if (!r) r = AddHeaderField("Disposition-Notification-To", ReadReceiptTo);
    if (!r) r = AddHeaderField("Return-Receipt-To", DeliveryNotificationTo);
    if (!r) r = AddHeader("Priority", Choice(Priority, "Normal", "Urgent", "Non-Urgent"), -1);
    if (!r) r = AddHeader("Importance", Choice(Importance, "High", "Normal", "Low"), -1);
    if (!r)
      r = AddHeader("Sensitivity",
                    Choice(Sensitivity, "Personal", "Private", "Company-Confidential"), -1);
    if (!r) r = AddOtherHeaders();
    if (!r) {
      bool hasContentType = false;
      ListItems items(headerList_);
      const char* text;
      int32_t length;
      for (int32_t i = 0; items.Next(text, length) && !hasContentType; ++i)
        hasContentType = i % 2 == 0 && std::strcmp(text, "Content-Type") == 0;
      if (!hasContentType && MessageCharsetMode() == 1) {
        r = AddHeader("Content-Type", "text/plain; charset=iso-2022-jp", -1);
      } else if (!hasContentType && !Charset.IsEmpty()) {
        ByteString type("text/plain; charset=\"");
        r = type.AppendString(Charset);
        if (!r) r = type.AppendByte('"');
        if (!r) r = AddHeaderField("Content-Type", type);
      }
    }
  }
  ListItems items(headerList_);
  const char* text;
  int32_t length;
  for (int32_t i = 0; !r && items.Next(text, length); ++i) {
    r = headerBlock_.Append(text, length);
    if (!r) r = headerBlock_.AppendCStr(i % 2 == 0 ? ": " : "\r\n");
  }
  if (!r) r = headerBlock_.AppendCStr("\r\n");
  return r;
}

}  // namespace tavrel
