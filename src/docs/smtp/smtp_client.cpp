#include "docs/smtp/smtp_client.h"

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

int SMTPClient::EnsureConnected() {
  if (IsConnectionReady()) return 0;
  const int result = RunConnect();
  if (result == 0) ConnectedBySend = 1;
  return result;
}

int SMTPClient::RunConnect() {
  if (IsConnectionReady()) return 0;
  FireProtocolTrail(2, "Connecting to mail server.");
  int result = ConnectAndGreet();
  if (result) return result;
  const bool user = !User.IsEmpty(), password = !Password.IsEmpty();
  const bool emptyAllowed =
      AuthMechanism == 2 || AuthMechanism == 4 || AuthMechanism == 6 || AuthMechanism == 7;
  if ((user && password) || (emptyAllowed && (user || password))) result = Authenticate();
  if (result) {
    // An unauthenticated session is not left for a later send to use.
    CloseAfterFailure(result);
  }
  return result;
}

int SMTPClient::CloseAfterFailure(int result) {
  const int32_t code = LastErrorCode ? LastErrorCode : result;
  TextString kept(LastErrorText);
  if (Connected || ConnectPending) SetConnected(false, 0);
  SetLastErrorAndCode(code, kept.CStr());
  return result;
}

int SMTPClient::RunDisconnect() {
  int result = 0;
  if (Connected || ConnectPending) {
    if (IsConnectionReady()) {
      result = SendCommand("QUIT", nullptr, nullptr, false);
      if (result == kResultInterrupted) {
        result = 0;
      } else if (result) {
        FireProtocolTrail(2, "Forcing disconnection from mail server.");
      }
    }
    if (result) {
      CloseAfterFailure(result);
    } else {
      SetConnected(false, 0);
    }
  }
  FlushEvents();
  return result;
}

int SMTPClient::RunSend(int32_t action, const char* verb) {
  if (QueueInsteadOfSend) return QueueMessage(QueueFolder.CStr(), nullptr);
  // Nothing goes on the wire for a message whose envelope would smuggle a command.
  if (int r = CheckEnvelope()) return r;
  ConnectedBySend = 0;
  if (int r = EnsureConnected()) return r;
  const bool opened = ConnectedBySend != 0;
  CurrentAction = static_cast<uint8_t>(action);
  int result = SendMessage(verb, nullptr);
  if (!result && opened) {
    CurrentAction = 0;
    result = RunDisconnect();
  }
  return result;
}

int SMTPClient::RunExpandOrVerify(int32_t action) {
  ByteString argument;
  if (EncodeRecipientsHeader(Recipients, RecipientList::kRecipientTo, argument) != 0)
    return kResultOutOfMemory;
  if (int r = CheckCommandText("To", argument.CStr(), argument.Length())) return r;
  // The connect's own replies are no expansion.
  CurrentAction = 1;
  if (int r = EnsureConnected()) return r;
  CurrentAction = static_cast<uint8_t>(action);
  const int result = SendCommand(action == 5 ? "EXPN" : "VRFY", argument.CStr(), nullptr, false);
  if (result == 0 && action == 6) {
    // The address is the reply's text as the server gave it, not parsed.
    const char* address = Reply.Length() > 4 ? Reply.CStr() + 4 : "";
    Recipients.AddRow("", address, "", RecipientList::kRecipientTo);
  }
  return result;
}

int SMTPClient::DoAction(int32_t action) {
  if (CurrentAction && action != 0) {
    SetLastErrorAndCode(kResultSMTPBusy, kTextSMTPBusy);
    return kResultSMTPBusy;
  }
  ArmTimeout();
  InterruptRequest = 0;
  Interrupted = 0;
  int result = 0;
  // Every action that talks to the server counts as running, so that another one waits.
  if (action != 0 && action != 4 && action >= 1 && action <= 10)
    CurrentAction = static_cast<uint8_t>(action);
  switch (action) {
    case 0:
      CurrentAction = 0;
      RequestInterrupt();
      return 0;
    case 1:
      result = RunConnect();
      break;
    case 2:
      result = RunDisconnect();
      break;
    case 3:
      result = RunSend(action, "MAIL");
      break;
    case 7:
      result = RunSend(action, "SAML");
      break;
    case 8:
      result = RunSend(action, "SOML");
      break;
    case 9:
      result = RunSend(action, "SEND");
      break;
    case 4:
      ClearMessageFields();
      ClearMessageContent();
      ReturnPath.Clear();
      break;
    case 5:
    case 6:
      result = RunExpandOrVerify(action);
      break;
    case 10:
      if ((result = CheckCommandText("Command", Command.CStr(), Command.Length())) != 0) break;
      if ((result = EnsureConnected()) != 0) break;
      CurrentAction = static_cast<uint8_t>(action);
      result = SendCommand(Command.CStr(), nullptr, nullptr, false);
      break;
    default:
      break;
  }
  CurrentAction = 0;
  // A wait that ran out of time or lost its connection keeps its own text.
  if (result == kResultInterrupted && Interrupted) SetLastErrorText(kTextInterrupted);
  return result;
}

}  // namespace tavrel
