// The settings the composer answers; the rest go to SMTPClient::Config.
#include "core/config_setting.h"
#include "docs/smtp/mime_composer.h"

namespace tavrel {

int MIMEComposer::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("TempFilePath")) {
    if (query) return AnswerConfigText(TempFilePath.CStr(), answer);
    return TempFilePath.AssignString(s.Value);
  }
  if (s.NameIs("OverrideFilename")) {
    if (query) return AnswerConfigText(OverrideFilename ? "TRUE" : "FALSE", answer);
    OverrideFilename = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("MessageTextEncoding")) {
    if (query) return AnswerConfigInt(MessageTextEncoding, answer);
    MessageTextEncoding = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("AttachmentType")) {
    if (query) {
      if (int r = CheckAttachmentIndex(s.Index)) return r;
      return AnswerConfigText(GetAttachmentType(s.Index), answer);
    }
    return SetAttachmentType(s.Index, s.Value.CStr());
  }
  if (s.NameIs("AttachmentText")) {
    if (query) {
      if (int r = CheckAttachmentIndex(s.Index)) return r;
      return AnswerConfigText(GetAttachmentData(s.Index), answer);
    }
    if (s.Index != AttachmentCount()) {
      if (int r = CheckAttachmentIndex(s.Index)) return r;
    }
    return SetAttachmentText(s.Index, s.Value.CStr());
  }
  return SMTPClient::Config(s, answer);
}

}  // namespace tavrel
