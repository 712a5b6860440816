// SMTPClient: the first class of the mailer chain SMTPClient -> MIMEComposer -> HTMLMailer. A
// transfer client that holds one outgoing message (its header fields, recipients and body data,
// built by the portable pieces it derives from) and the settings of the whole chain.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/smtp/portable/message_content.h"
#include "docs/smtp/portable/message_headers.h"
#include "net/protocol_client.h"

namespace tavrel {

constexpr int kResultSMTPBusy = 166;
constexpr const char kTextSMTPBusy[] = "Busy performing current action.";

class SMTPClient : public TransferClient, public MessageHeaders, public MessageContent {
 public:
  SMTPClient();
  ~SMTPClient() override = default;

  // The defaults of the settings; 1 on success, 0 when the line terminator cannot be set.
  int ResetClient();
  // ProtocolClient's reset slot: 0 on success, 1 on failure.
  int Reset() override { return ResetClient() ? 0 : 1; }
  int Config(ConfigSetting& setting, const char** answer) override;
  // 0 interrupts a running action; 4 empties the message fields. Another action while one
  // runs fails with 166.
  virtual int DoAction(int32_t action);

  int32_t MessageCharsetMode() const override { return CharsetMode; }
  // The header block as a display build makes it; its result is the last error code.
  const char* GetMessageHeaders();

  int OnError(int code, const char* description) override;

  uint8_t CurrentAction = 0;
  TextString User;
  TextString Password;
  TextString AuthorizationIdentity;
  int32_t AuthMechanism = 0;
  ShortString Hello;
  int32_t EHLOFirst = -1;
  ShortString ReturnPath;
  TextString Command;
  TextString LastCommand;
  uint8_t KeepQueue = 0;
  uint8_t AllowEmptyTo = 0;
  int32_t StopOnToErrors = 1;
  int32_t StopOnCcErrors = 1;
  int32_t StopOnBCCErrors = 0;
  int32_t SendRSET = 1;
  int32_t SSLStartMode = 3;
  uint64_t MessageSize = 0;
  uint8_t TransferFlag = 0;
  uint8_t WriteToMemory = 0;
};

}  // namespace tavrel
