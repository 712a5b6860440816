// The SMTP conversation: command lines and their replies, the greeting, EHLO or HELO, and the
// connect with implicit TLS or STARTTLS.
#include <cstring>

#include "docs/smtp/smtp_client.h"
#include "platform/socket_api.h"

namespace tavrel {

namespace {

// The trail shows the secrets of these commands as "******".
const char* const kMaskedCommands[] = {"AUTH PLAIN ", "AUTH NTLM ", "AUTH GSSAPI ",
                                       "AUTH XOAUTH2 "};
constexpr char kMask[] = "******";
constexpr char kProtocolError[] = "SMTP protocol error. ";

}  // namespace

int SMTPClient::FailProtocol(const char* text) {
  TextString message;
  message.AppendCStr(kProtocolError);
  message.AppendCStr(text);
  message.AppendCStr(".");
  SetLastErrorAndCode(kResultSMTPProtocol, message.CStr());
  return kResultSMTPProtocol;
}

int SMTPClient::CheckCommandText(const char* field, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != '\r' && text[i] != '\n' && text[i] != '\0') continue;
    // It would end the command line and start one of its own.
    TextString message;
    message.AppendCStr("The message was not sent: ");
    message.AppendCStr(field);
    message.AppendCStr(" holds a CR, LF or NUL byte.");
    SetLastErrorAndCode(kResultCommandInjection, message.CStr());
    return kResultCommandInjection;
  }
  return 0;
}

int SMTPClient::OnDataIn(const char* data, uint32_t n, int endOfUnit) {
  const SMTPReplyReader::State state = ReplyReader.Add(data, n, endOfUnit != 0);
  if (!endOfUnit) return 0;
  RefusedReply = state;
  Reply.Clear();
  if (state == SMTPReplyReader::State::kLine && Reply.AssignString(ReplyReader.Line()) != 0)
    RefusedReply = SMTPReplyReader::State::kTooLong;
  ReplyPending = 0;
  if (StopReadingAfterReply) SetAcceptData(false);
  return 0;
}

int SMTPClient::WaitForReplyLine() {
  const int result = WaitForReply();
  if (result == kResultInterrupted) {
    // A wait that ran out of time keeps "Timeout."; only an interrupt says "Interrupted.".
    if (Interrupted) {
      SetLastErrorText(kTextInterrupted);
    } else if (!IsConnectionReady()) {
      SetLastErrorText(kTextConnectionClosed);
    }
    LastErrorCode = result;
  }
  return result;
}

int SMTPClient::SendCommandLine(const char* command, const char* argument, const char* terminator) {
  ReplyPending = 1;
  Reply.Clear();
  SetAcceptData(false);
  if (command) {
    TextString line;
    line.AppendCStr(command);
    if (argument && *argument) {
      line.AppendByte(' ');
      line.AppendCStr(argument);
    }
    if (line.AppendCStr(terminator ? terminator : "") != 0) return kResultOutOfMemory;
    // A line the trail masks is masked in the connection's trace and recording too.
    TraceSecretLine = SecretCommand;
    int result = 0;
    if (!PendingData.IsEmpty()) {
      // The last of the message data goes with the final line, in one write.
      result = PendingData.AppendString(line) != 0 ? kResultOutOfMemory : FlushPendingData();
    } else {
      result = SendBytes(line.Data(), static_cast<uint32_t>(line.Length()), false, false);
    }
    TraceSecretLine = 0;
    line.Clear();
    if (result != 0) {
      ReplyPending = 0;
      SetAcceptData(true);
      return result;
    }
  }
  return WaitForReplyLine();
}

int SMTPClient::SendRawLine(const void* bytes, uint32_t length, bool waitForReply) {
  ReplyPending = 1;
  Reply.Clear();
  SetAcceptData(false);
  const int result = SendBytes(bytes, length, false, false);
  if (result != 0 || !waitForReply) {
    ReplyPending = 0;
    SetAcceptData(true);
    return result;
  }
  return WaitForReplyLine();
}

int SMTPClient::SendCommand(const char* command, const char* argument, SMTPWriter* writer,
                            bool maskAll) {
  if (InterruptRequest) return kResultInterrupted;
  LastErrorCode = 0;
  LastErrorText.Clear();
  const bool hasArgument = argument && *argument;
  if (command) {
    LastCommand.AssignCStr(command);
    if (hasArgument) {
      LastCommand.AppendByte(' ');
      LastCommand.AppendCStr(argument);
    }
    SecretCommand = maskAll ? 1 : 0;
    if (maskAll) {
      LastCommand.AssignCStr(kMask);
    } else {
      for (const char* prefix : kMaskedCommands) {
        if (!LastCommand.StartsWith(prefix)) continue;
        LastCommand.AssignCStr(prefix);
        LastCommand.AppendCStr(kMask);
        SecretCommand = 1;
        break;
      }
    }
    FireProtocolTrail(0, LastCommand.CStr());
    // A handler of the trail may have interrupted the action: the command does not go out.
    if (InterruptRequest) {
      InterruptRequest = 0;
      Interrupted = 1;
      SetLastErrorAndCode(kResultInterrupted, kTextInterrupted);
      return kResultInterrupted;
    }
  }
  if (writer) {
    if (WriteToMemory || !command) return 0;
    int result = writer->Write(command, static_cast<uint32_t>(std::strlen(command)));
    if (!result && hasArgument) result = writer->Write(" ", 1);
    if (!result && hasArgument)
      result = writer->Write(argument, static_cast<uint32_t>(std::strlen(argument)));
    if (!result) result = writer->Write("\r\n", 2);
    return result;
  }
  if (!command) SecretCommand = 0;
  if (command || Reply.IsEmpty()) {
    const int result = SendCommandLine(command, argument, "\r\n");
    SecretCommand = 0;
    if (result) return result;
  }
  const bool expanding = CurrentAction == 5;
  for (;;) {
    if (RefusedReply == SMTPReplyReader::State::kTooLong)
      return FailProtocol("Reply line too long");
    if (RefusedReply == SMTPReplyReader::State::kBadByte)
      return FailProtocol("Reply line holds a NUL byte");
    FireProtocolTrail(1, Reply.CStr());
    SMTPReplyLine line;
    if (!ParseSMTPReplyLine(Reply.CStr(), static_cast<size_t>(Reply.Length()), &line))
      return FailProtocol(Reply.CStr());
    if (!line.continued && Reply.CharAt(0) != '1') {
      if (Reply.CharAt(0) != '2' && Reply.CharAt(0) != '3') return FailProtocol(Reply.CStr());
      if (expanding)
        FireExpand(TextString(line.text, static_cast<int32_t>(line.textLength)).CStr());
      return 0;
    }
    if (expanding && line.continued)
      FireExpand(TextString(line.text, static_cast<int32_t>(line.textLength)).CStr());
    if (int result = WaitForReplyLine()) return result;
  }
}

int SMTPClient::SayHello() {
  int result = kResultSMTPProtocol;
  if (EHLOFirst) result = SendCommand("EHLO", Hello.CStr(), nullptr, false);
  // A server that does not know EHLO answers it with an error reply; a lost connection or a
  // timeout is not worth a HELO.
  if (!EHLOFirst || result == kResultSMTPProtocol)
    result = SendCommand("HELO", Hello.CStr(), nullptr, false);
  return result;
}

int SMTPClient::ConnectAndGreet() {
  if (Hello.IsEmpty()) {
    char name[100] = {};
    if (plat::GetHostName(name, 99) == 0) Hello.AssignCStr(name);
  }
  if (int result = CheckCommandText("Hello", Hello.CStr(), Hello.Length())) return result;
  bool startTLS = false;
  switch (SSLStartMode) {
    case 0:
      startTLS = RemotePort == 25 || RemotePort == 587;
      if (!startTLS) SetSSLActive(true);
      break;
    case 1:
      SetSSLActive(true);
      break;
    case 2:
      startTLS = true;
      break;
    case 3:
      SetSSLActive(false);
      break;
    default:
      break;
  }
  if (startTLS) SetSSLActive(false);
  Reply.Clear();
  ReplyReader.Clear();
  int result = ConnectAndWait();
  if (!result) result = SendCommand(nullptr, nullptr, nullptr, false);
  if (!result) result = SayHello();
  if (!result && startTLS) {
    result = SendCommand("STARTTLS", nullptr, nullptr, false);
    // Only a positive completion starts the handshake; a 3xx is no such answer.
    if (!result && Reply.CharAt(0) != '2') result = FailProtocol(Reply.CStr());
    // Bytes the server sent after its answer and before the handshake would be read as
    // replies inside TLS: whoever put them there is not the server we check.
    const bool partialLine =
        ReplyReader.state() == SMTPReplyReader::State::kPartial && ReplyReader.Line().Length() != 0;
    if (!result && (Buffer.Length() != 0 || partialLine))
      result = FailProtocol("Data received before the TLS handshake");
    if (!result) {
      SetAcceptData(true);
      result = StartSSLExplicit();
    }
    if (!result) result = SayHello();
  }
  if (result) {
    // A connection that failed half-way (TLS refused, the greeting lost) is never used later
    // for a send in the clear.
    CloseAfterFailure(result);
  }
  return result;
}

}  // namespace tavrel
