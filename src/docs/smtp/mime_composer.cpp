#include "docs/smtp/mime_composer.h"

#include "core/codec/iso2022jp.h"
#include "core/file_names.h"

namespace tavrel {

MIMEComposer::MIMEComposer() {
  ResetComposer();
}

int MIMEComposer::ResetComposer(uint8_t useTempFile) {
  Sending = 0;
  ResetComposition(useTempFile);
  return ResetClient();
}

int MIMEComposer::SetMessageText(const char* text) {
  MessageText.Clear();
  return AppendMessageText(text);
}

int MIMEComposer::AppendMessageText(const char* text) {
  if (CharsetMode != 1) return MessageContent::AppendMessageText(text, -1);
  ByteString converted;
  if (int r = ISO2022JPEncode(converted, text ? text : "")) return r;
  return MessageContent::AppendMessageText(converted.Data(), converted.Length());
}

int MIMEComposer::BuildMessage(ByteString& tempFileName, const char* firstPartHeaders) {
  LastErrorText.Clear();
  int32_t mode = CharsetMode;
  const int r = ComposeMessage(*this, *this, mode, static_cast<uint32_t>(CodePage), tempFileName,
                               firstPartHeaders, LastErrorText);
  CharsetMode = mode;
  LastErrorCode = r;
  return r;
}

void MIMEComposer::CleanUpAfterSend(const ByteString& tempFileName) {
  Composed = 0;
  BodyText.Clear();
  TextString error;
  error.AssignString(LastErrorText);
  if (!tempFileName.IsEmpty())
    DeleteFileNamed(tempFileName.CStr(), static_cast<uint32_t>(CodePage));
  MessageFileName.Clear();
  Sending = 0;
  LastErrorText.AssignString(error);
}

int MIMEComposer::DoAction(int32_t action) {
  if (Sending && action != 0) {
    SetLastErrorAndCode(kResultComposerBusy, kTextComposerBusy);
    return kResultComposerBusy;
  }
  if (action == 0) {
    Sending = 0;
    Composed = 0;
    MessageText.Clear();
    return SMTPClient::DoAction(0);
  }
  if (action != 1) return SMTPClient::DoAction(action);
  Sending = 1;
  ByteString tempFileName;
  int r = BuildMessage(tempFileName, nullptr);
  if (!r) r = SMTPClient::DoAction(3);
  CleanUpAfterSend(tempFileName);
  return r;
}

}  // namespace tavrel
