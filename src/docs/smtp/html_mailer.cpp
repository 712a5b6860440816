#include "docs/smtp/html_mailer.h"

#include "core/config_setting.h"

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

int HTMLMailer::DoAction(int32_t action) {
  if (action == 1) {
    if (Busy || Sending) {
      SetLastErrorAndCode(kResultComposerBusy, kTextComposerBusy);
      return kResultComposerBusy;
    }
    SetLastErrorAndCode(kResultNotImplemented, kTextNotImplemented);
    return kResultNotImplemented;
  }
  if (action == 0) Busy = 0;
  return MIMEComposer::DoAction(action);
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
