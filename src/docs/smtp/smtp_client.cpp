#include "docs/smtp/smtp_client.h"

#include "core/events/event_fire.h"
#include "docs/smtp/smtp_client_sink.h"

namespace tavrel {

SMTPClient::SMTPClient() {
  Recipients.Reset();
  ResetClient();
}

int SMTPClient::ResetClient() {
  if (ResetSSLState()) return 0;
  SSLStartMode = 3;
  MaskSensitiveData = 1;
  CurrentAction = 0;
  TransferFlag = 0;
  AllowEmptyTo = 0;
  if (SetEOL("\r\n", 2)) return 0;
  SetLineMode(true);
  SetRemotePort(25);
  SetTimeout(60, true);
  EHLOFirst = -1;
  KeepQueue = 0;
  AuthMechanism = 0;
  // The message fields of the chain and their settings: priority marks, date and id automatic,
  // the digest, the line limit and the recipient list's limit and mode.
  ResetMessageHeaders();
  AddExtraDot = 1;
  StopOnBCCErrors = 0;
  StopOnCcErrors = 1;
  StopOnToErrors = 1;
  SendRSET = 1;
  MessageSize = 0;
  WriteToMemory = 0;
  return 1;
}

const char* SMTPClient::GetMessageHeaders() {
  LastErrorCode = BuildMessageHeaders(false);
  if (LastErrorCode == kResultBadHeaderSetting) SetLastErrorText(kTextOtherHeadersStart);
  return HeaderBlock().CStr();
}

int SMTPClient::DoAction(int32_t action) {
  if (CurrentAction && action != 0) {
    SetLastErrorAndCode(kResultSMTPBusy, kTextSMTPBusy);
    return kResultSMTPBusy;
  }
  ArmTimeout();
  InterruptRequest = 0;
  int result = 0;
  switch (action) {
    case 0:
      CurrentAction = 0;
      RequestInterrupt();
      break;
    case 4:
      ClearMessageFields();
      ClearMessageContent();
      ReturnPath.Clear();
      break;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      // The connection, submission and queue actions are not in this build.
      result = kResultNotImplemented;
      SetLastErrorAndCode(result, kTextNotImplemented);
      break;
    default:
      break;
  }
  if (action != 0) CurrentAction = 0;
  if (result == kResultInterrupted) SetLastErrorText(kTextInterrupted);
  return result;
}

int SMTPClient::OnError(int code, const char* description) {
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<SMTPClientSink>(*this, "Error",
                                   [&](SMTPClientSink& s) { return s.Error(&c, &d); });
}

}  // namespace tavrel
