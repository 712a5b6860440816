#include "docs/smtp/html_mailer.h"

#include "core/codec/base64.h"
#include "core/config_setting.h"
#include "core/file_names.h"
#include "docs/smtp/portable/html_body.h"
#include "net/http/portable/header_list.h"

namespace tavrel {

HTMLMailer::HTMLMailer() {
  ResetMailer();
}

int HTMLMailer::ResetMailer() {
  const int ok = ResetComposer(0);
  Busy = 0;
  SkipEmptyPlaintextPart = 0;
  ResetImport();
  AlternativeCodec.Reset();
  RelatedCodec.Reset();
  return ok;
}

int HTMLMailer::SetMessageHTML(const char* text) {
  if (int r = HTMLSource.AssignCStr(text ? text : "")) return r;
  return ImportHTML(HTMLSource.CStr(), CharsetMode);
}

int HTMLMailer::BuildBody(ByteString& tempFileName, bool multipart) {
  LastErrorCode = 0;
  LastErrorText.Clear();
  HTMLBodyParts parts{*this,
                      *this,
                      *this,
                      *this,
                      AlternativeCodec,
                      RelatedCodec,
                      CharsetMode,
                      static_cast<uint32_t>(CodePage),
                      SkipEmptyPlaintextPart,
                      LastErrorText};
  const int r = BuildHTMLBody(parts, tempFileName, multipart);
  LastErrorCode = r;
  return r;
}

namespace {

// "base64" in any case and with blanks around it.
bool IsBase64Encoding(const char* value) {
  while (*value == ' ' || *value == '\t') ++value;
  const char* word = "base64";
  for (; *word; ++word, ++value) {
    char c = *value;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  while (*value == ' ' || *value == '\t') ++value;
  return *value == 0;
}

}  // namespace

int HTMLMailer::BuildRawMessage() {
  const int32_t savedMode = CharsetMode;
  LastErrorCode = 0;
  LastErrorText.Clear();
  int r = 0;
  if (HTMLText.IsEmpty() && AttachmentCount() == 0 && ImageCount() == 0 && LinkedFileCount() == 0) {
    HeaderList lines;
    r = lines.ParseText(SavedHeaderLines.CStr(), SavedHeaderLines.Length());
    const char* encoding = r ? nullptr : lines.Get("Content-Transfer-Encoding");
    if (!r) r = OtherHeaders.AssignString(SavedHeaderLines);
    if (!r && encoding && IsBase64Encoding(encoding)) {
      ByteString body;
      r = Base64Encode(body, PlainText.Data(), PlainText.Length(), true, 64, false);
      if (!r) r = MessageContent::SetMessageText(body.Data(), body.Length());
    } else if (!r) {
      r = MessageContent::SetMessageText(PlainText.Data(), PlainText.Length());
    }
  } else {
    const uint8_t useTempFile = UseTempFile;
    UseTempFile = 0;
    ByteString tempFileName;
    r = BuildBody(tempFileName, true);
    UseTempFile = useTempFile;
  }
  CharsetMode = savedMode;
  AlternativeCodec.DoAction(kMIMEClear);
  RelatedCodec.DoAction(kMIMEClear);
  Composed = 0;
  LastErrorCode = r;
  return r;
}

int HTMLMailer::DoAction(int32_t action) {
  if (action == 0) {
    Busy = 0;
    return MIMEComposer::DoAction(0);
  }
  if (action != 1) return MIMEComposer::DoAction(action);
  if (Busy || Sending) {
    SetLastErrorAndCode(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  Busy = 1;
  const int32_t savedMode = CharsetMode;
  ByteString tempFileName;
  int r = 0;
  if (!HTMLText.IsEmpty() || AttachmentCount() > 0) {
    r = BuildBody(tempFileName, true);
  } else {
    // Images without HTML are not sent.
    r = MessageContent::SetMessageText(PlainText.Data(), PlainText.Length());
    if (!r) r = OtherHeaders.AssignString(SavedHeaderLines);
  }
  if (!r) r = SMTPClient::DoAction(3);
  TextString error;
  error.AssignString(LastErrorText);
  if (!tempFileName.IsEmpty())
    DeleteFileNamed(tempFileName.CStr(), static_cast<uint32_t>(CodePage));
  MessageFileName.Clear();
  CharsetMode = savedMode;
  Busy = 0;
  AlternativeCodec.DoAction(kMIMEClear);
  RelatedCodec.DoAction(kMIMEClear);
  MIMEComposer::DoAction(0);
  LastErrorText.AssignString(error);
  LastErrorCode = r;
  return r;
}

int HTMLMailer::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  struct Flag {
    const char* name;
    uint8_t* field;
  };
  const Flag flags[] = {{"RemoveStyleContent", &RemoveStyleContent},
                        {"SkipEmptyPlaintextPart", &SkipEmptyPlaintextPart},
                        {"UseTempFile", &UseTempFile}};
  for (const Flag& flag : flags) {
    if (!s.NameIs(flag.name)) continue;
    if (query) return AnswerConfigBool(*flag.field != 0, answer);
    *flag.field = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("ConvertImgData2CID")) {
    if (query) return AnswerConfigBool(ConvertImgData2CID != 0, answer);
    ConvertImgData2CID = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("ExcludeTags")) {
    if (!query) return SetExcludeTags(s.Value.CStr());
    if (int r = GetExcludeTags(ExcludeTagsAnswer)) return r;
    return AnswerConfigText(ExcludeTagsAnswer.CStr(), answer);
  }
  return MIMEComposer::Config(s, answer);
}

}  // namespace tavrel
