#include "net/protocol_client.h"

#include "core/config_setting.h"

namespace tavrel {

ProtocolClient::ProtocolClient() = default;

ProtocolClient::~ProtocolClient() {
  InterruptRequest = 1;
  TransferFile.Close();
}

int ProtocolClient::FailWith(int code, const char* text) {
  if (code != 0) {
    ConnectStatusText.AssignCStr(text ? text : "");
    ConnectStatusCode = code;
  }
  SetLastErrorText(text ? text : "");
  return code;
}

int ProtocolClient::ReportConnected(int code) {
  ConnectStatusCode = code;
  ConnectStatusText.AssignString(LastErrorText);
  return TCPConnection::ReportConnected(code);
}

int ProtocolClient::ReportDisconnected(int code) {
  DisconnectStatusCode = code;
  TransferFile.Close();
  return TCPConnection::ReportDisconnected(code);
}

int ProtocolClient::OnDataIn(const char* data, uint32_t n, int endOfUnit) {
  if (Reply.Append(data, n) != 0) OnError(200, "Out of memory in DataIn [QNTMsg].");
  if (endOfUnit) {
    ReplyPending = 0;
    if (StopReadingAfterReply) SetAcceptData(false);
  }
  return 0;
}

int ProtocolClient::ConnectAndWait() {
  if (ConnectionTimeout <= 0) return TCPClient::ConnectAndWait();
  const uint32_t timeout = GetTimeout();
  SetTimeout(static_cast<uint32_t>(ConnectionTimeout), true);
  const int result = TCPClient::ConnectAndWait();
  SetTimeout(timeout, true);
  // What follows the connect runs by the Timeout, counted from here.
  if (result == 0) ArmTimeout();
  return result;
}

int ProtocolClient::WaitForReply() {
  InterruptRequest = 0;
  Reply.Clear();
  ReplyPending = 1;
  SetAcceptData(true);
  int passes = 0;
  for (;;) {
    if (PumpEvents() == 0) return kResultInterrupted;
    if (++passes > 1000) {
      passes = 0;
      if (!InReceive) {
        InReceive = 1;
        OnReceive(kReceiveNotification);
        InReceive = 0;
      }
    }
    if (!ReplyPending) {
      if (!AbsoluteTimeout) ArmTimeout();
      return 0;
    }
    const int check = CheckReply();
    if (check != 0) return check;
    if (!IsConnectionReady()) return kResultInterrupted;
  }
}

int ProtocolClient::SendBuffer(const void* data, uint32_t n) {
  TransferInProgress = 0;
  if (TimeoutMillis != 0) {
    const int result = SendBytes(data, n, true, false);
    if (result == 0 && !StopReadingAfterReply) SetAcceptData(true);
    return result;
  }
  return SendData(data, n);
}

int ProtocolClient::SendCommand(const char* command, const char* argument) {
  TextString line;
  line.AppendCStr(command ? command : "");
  line.AppendCStr(argument ? argument : "");
  if (line.AppendCStr("\r\n") != 0) return kResultOutOfMemory;
  return SendBytes(line.Data(), static_cast<uint32_t>(line.Length()), true, false);
}

int ProtocolClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("UseExtendedDST")) {
    if (query) return AnswerConfigInt(UseExtendedDST, answer);
    UseExtendedDST = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("CloseStreamAfterTransfer")) {
    if (query) return AnswerConfigBool(CloseStreamAfterTransfer, answer);
    CloseStreamAfterTransfer = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("ConnectionTimeout")) {
    if (query) return AnswerConfigInt(ConnectionTimeout, answer);
    ConnectionTimeout = s.ValueAsInt();
    return 0;
  }
  if (s.NameIs("TransferText")) {
    if (query) return AnswerConfigText(TransferText.CStr(), answer);
    return 0;
  }
  if (s.NameIs("ALPNExtension")) {
    if (query) return AnswerConfigText(ALPNExtension.CStr(), answer);
    return ALPNExtension.AssignString(s.Value);
  }
  if (s.NameIs("MaskSensitiveData") || s.NameIs("MaskSensitive")) {
    if (query) return AnswerConfigInt(MaskSensitiveData, answer);
    MaskSensitiveData = s.ValueIsTrue() ? 1 : 0;
    return 0;
  }
  if (s.NameIs("UseNTLMV2")) {
    if (query) return AnswerConfigInt(Auth.NTLM.UseNTLMV2(), answer);
    Auth.NTLM.SetUseNTLMV2(s.ValueAsInt());
    return 0;
  }
  return TCPClient::Config(s, answer);
}

}  // namespace tavrel
