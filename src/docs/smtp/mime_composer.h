// MIMEComposer: the middle class of the mailer chain, an SMTPClient that carries file, data and
// stream attachments and composes them with its MIME codec into a "multipart/mixed" message.
#pragma once

#include <cstdint>

#include "docs/smtp/portable/message_composition.h"
#include "docs/smtp/smtp_client.h"

namespace tavrel {

class MIMEComposer : public SMTPClient, public MessageComposition {
 public:
  MIMEComposer();

  // Sending, composed and OverrideFilename off, UseTempFile on, the codec and the client reset.
  int ResetComposer(uint8_t useTempFile = 1);
  int Reset() override { return ResetComposer() ? 0 : 1; }
  int Config(ConfigSetting& setting, const char** answer) override;
  // 0 stops a send and forgets the composed message; 1 composes and sends, cleaning up on every
  // path; another action while sending fails with 166; the rest are the client's.
  int DoAction(int32_t action) override;

  // Composes the message as the send action 1 does (also an HTMLMailer's body) and queues it
  // (SMTPClient::QueueMessage) instead of sending it; the same clean-up follows.
  int Queue(const char* folder, const char** result);

  // Composes the message once (see ComposeMessage); the temporary file's name goes to
  // tempFileName.
  virtual int BuildMessage(ByteString& tempFileName, const char* firstPartHeaders);

  // With CharsetMode 1 the text is converted to ISO-2022-JP first, then stored with the
  // line-start dot rule when AddExtraDot is on.
  int SetMessageText(const char* text);
  int AppendMessageText(const char* text);
  int SetBodyText(const char* text) { return MessageComposition::SetBodyText(text, CharsetMode); }

  void SetAttachmentError(int code, const char* text) override { SetLastErrorAndCode(code, text); }
  void ClearAttachmentError() override {
    LastErrorCode = 0;
    LastErrorText.Clear();
  }

  uint8_t Sending = 0;

 protected:
  // After a send, whatever its result: the composed state, body text, temporary file and
  // message file go; the error text stays.
  void CleanUpAfterSend(const ByteString& tempFileName);
};

}  // namespace tavrel
