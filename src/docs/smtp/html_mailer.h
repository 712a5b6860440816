// HTMLMailer: the last class of the mailer chain, a MIMEComposer that also carries an HTML body.
// Setting the HTML runs the import (see HTMLImport): with ParseHTML on it embeds every local
// file the HTML names, so untrusted HTML goes in with ParseHTML off.
#pragma once

#include <cstdint>

#include "docs/mime/mime_codec.h"
#include "docs/smtp/mime_composer.h"
#include "docs/smtp/portable/html_import.h"

namespace tavrel {

class HTMLMailer : public MIMEComposer, public HTMLImport {
 public:
  HTMLMailer();

  // The composer's reset (UseTempFile off), the import's settings, both codecs; returns 1.
  int ResetMailer();
  int Reset() override { return ResetMailer() ? 0 : 1; }
  int Config(ConfigSetting& setting, const char** answer) override;
  // 0 stops a send; 1 builds the body and sends it, cleaning up on every path; the others are
  // the composer's.
  int DoAction(int32_t action) override;
  // The body of the current message into the message text, never into a temporary file; images
  // are embedded even without HTML. The header block then comes from GetMessageHeaders.
  int BuildRawMessage();
  virtual int BuildBody(ByteString& tempFileName, bool multipart);

  // Stores the source and imports it; the result is the import's.
  int SetMessageHTML(const char* text);

  int FireImportError(int code, const char* text) override { return OnError(code, text); }
  void SetImageError(int code, const char* text) override { SetLastErrorAndCode(code, text); }

  uint8_t Busy = 0;
  uint8_t SkipEmptyPlaintextPart = 0;
  TextString HTMLSource;
  MIMECodec AlternativeCodec;
  MIMECodec RelatedCodec;
  TextString ExcludeTagsAnswer;
};

}  // namespace tavrel
