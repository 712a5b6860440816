// Submitting one message: the envelope (sender, recipients, DATA), the header block, the body
// in pieces with their progress, the message file with the dot rule, and the final line.
#include <algorithm>
#include <cstring>

#include "docs/smtp/portable/dot_stuffer.h"
#include "docs/smtp/smtp_client.h"

namespace tavrel {

namespace {

constexpr int32_t kTextPiece = 8192;
constexpr uint32_t kFileBlock = 16384;
constexpr int32_t kDataWrite = 65536;

bool HasToRow(const RecipientList& list) {
  for (int32_t i = 0; i < list.RowCount(); ++i)
    if (list.GetKind(i) == RecipientList::kRecipientTo) return true;
  return false;
}

int32_t TextLength(const char* text) {
  return static_cast<int32_t>(std::strlen(text));
}

}  // namespace

int SMTPClient::SendDataStream(const void* bytes, uint32_t length, SMTPWriter* writer) {
  if (length == 0) return 0;
  if (writer) return writer->Write(bytes, length);
  // The data goes out in large writes, the final line with the last of them: small writes
  // after a first one would wait for the server's delayed acknowledgement (Nagle).
  if (PendingData.Append(bytes, length) != 0) return kResultOutOfMemory;
  return PendingData.Length() >= kDataWrite ? FlushPendingData() : 0;
}

int SMTPClient::FlushPendingData() {
  if (PendingData.IsEmpty()) return 0;
  const int result =
      SendBytes(PendingData.Data(), static_cast<uint32_t>(PendingData.Length()), false, false);
  PendingData.ClearKeepCapacity(kDataWrite * 2);
  return result;
}

int SMTPClient::OnTransferProgress(uint64_t count, int flag) {
  (void)flag;
  if (count == 0 || !TransferFlag) return 0;
  const uint64_t total =
      static_cast<uint64_t>(BodyPreamble.Length()) + MessageText.Length() + count;
  const uint64_t size = MessageSize ? MessageSize : 1;
  FireTransfer(0, static_cast<int64_t>(total), static_cast<int32_t>(total * 100 / size), nullptr,
               0);
  return 0;
}

int SMTPClient::SendDataFile(const char* fileName, SMTPWriter* writer) {
  FileHandle file;
  if (file.OpenForRead(fileName, 0, 0) != 0) {
    SetLastErrorAndCode(kResultSMTPFile, "Can't open file for reading.");
    return kResultSMTPFile;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    SetLastErrorAndCode(kResultSMTPFile, "Can't open file for reading.");
    return kResultSMTPFile;
  }
  ByteString block, stuffed;
  if (block.SetLength(static_cast<int32_t>(kFileBlock)) != 0) return kResultOutOfMemory;
  DotStuffer stuffer;
  TransferInProgress = 1;
  uint64_t sent = 0;
  int result = 0;
  while (sent < static_cast<uint64_t>(size)) {
    const uint32_t want =
        static_cast<uint32_t>(std::min<uint64_t>(kFileBlock, static_cast<uint64_t>(size) - sent));
    uint32_t got = 0;
    result = file.ReadSome(block.Data(), want, &got);
    if (!result && got == 0) result = kFileShortRead;
    if (result) {
      SetLastErrorAndCode(kResultSMTPFile, "Can't read the message file.");
      result = kResultSMTPFile;
      break;
    }
    // One send per block: the stuffed bytes are gathered first.
    stuffed.ClearKeepCapacity(static_cast<int32_t>(kFileBlock) * 2);
    result = stuffer.Stuff(block.Data(), got, [&](const char* p, size_t k) {
      return stuffed.Append(p, static_cast<int64_t>(k)) != 0 ? kResultOutOfMemory : 0;
    });
    if (!result)
      result = SendDataStream(stuffed.Data(), static_cast<uint32_t>(stuffed.Length()), writer);
    if (result) break;
    sent += got;
    if (!writer) OnTransferProgress(sent, 0);
  }
  TransferInProgress = 0;
  file.Close();
  return result;
}

int SMTPClient::SendRecipients(SMTPWriter* writer) {
  for (int32_t i = 0; i < Recipients.RowCount(); ++i) {
    const char* address = Recipients.GetAddress(i);
    if (!*address) continue;
    TextString line("RCPT TO:<");
    line.AppendCStr(address);
    line.AppendByte('>');
    const char* options = Recipients.GetExtra(i);
    if (*options) {
      line.AppendByte(' ');
      line.AppendCStr(options);
    }
    const int result = SendCommand(line.CStr(), nullptr, writer, false);
    if (result == 0) continue;
    if (result != kResultSMTPProtocol) return result;
    const int32_t kind = Recipients.GetKind(i);
    const bool stop = kind == RecipientList::kRecipientTo    ? StopOnToErrors != 0
                      : kind == RecipientList::kRecipientCc  ? StopOnCcErrors != 0
                      : kind == RecipientList::kRecipientBcc ? StopOnBCCErrors != 0
                                                             : true;
    if (stop) return result;
    FireErrorEvent(kResultSMTPProtocol, LastErrorText.CStr());
  }
  return 0;
}

int SMTPClient::CheckEnvelope() {
  if (int r = CheckCommandText("From", From.CStr(), From.Length())) return r;
  if (int r = CheckCommandText("ReturnPath", ReturnPath.CStr(), ReturnPath.Length())) return r;
  for (int32_t i = 0; i < Recipients.RowCount(); ++i) {
    const char* address = Recipients.GetAddress(i);
    const char* options = Recipients.GetExtra(i);
    if (int r = CheckCommandText("A recipient", address, TextLength(address))) return r;
    if (int r = CheckCommandText("A recipient", options, TextLength(options))) return r;
  }
  return 0;
}

int SMTPClient::SendMessage(const char* verb, SMTPWriter* writer) {
  TransferFlag = 0;
  LastErrorCode = 0;
  LastErrorText.Clear();
  if (From.IsEmpty()) {
    SetLastErrorAndCode(kResultNoSender, kTextNoSender);
    return kResultNoSender;
  }
  if (!HasToRow(Recipients) && !AllowEmptyTo) {
    SetLastErrorAndCode(kResultNoRecipient, kTextNoRecipient);
    return kResultNoRecipient;
  }
  if (int r = CheckEnvelope()) return r;
  // The message file is opened before the envelope: once DATA is accepted, the server takes
  // every later line as data, and no RSET would reach it.
  MessageFileSize = 0;
  if (!MessageFileName.IsEmpty()) {
    FileHandle sizeProbe;
    const int64_t size =
        sizeProbe.OpenForRead(MessageFileName.CStr(), 0, 0) == 0 ? sizeProbe.Size() : -1;
    if (size < 0) {
      SetLastErrorAndCode(kResultSMTPFile, "Can't open file for reading.");
      return kResultSMTPFile;
    }
    MessageFileSize = static_cast<uint64_t>(size);
  }
  // The header block too is made before anything goes out, for the same reason.
  int result = BuildMessageHeaders(true);
  ResetAutomaticDate();
  if (result) return result;
  if (!writer && SendRSET) result = SendCommand("RSET", nullptr, nullptr, false);
  if (result) return result;

  // The sender: From without one leading "<" and one trailing ">"; a text that starts with 0x07
  // goes as it is, otherwise the address in angle brackets (or ReturnPath).
  TextString sender;
  {
    const char* text = From.CStr();
    int32_t length = From.Length();
    if (length > 0 && text[0] == '<') ++text, --length;
    if (length > 0 && text[length - 1] == '>') --length;
    sender.AppendCStr(verb);
    sender.AppendCStr(" FROM:");
    if (length > 0 && text[0] == 0x07) {
      sender.Append(text + 1, length - 1);
    } else {
      const TextString rest(text, length);
      const int32_t open = rest.Find("<", 0);
      int32_t start = 0, end = length;
      if (open >= 0) {
        start = open + 1;
        const int32_t close = rest.Find(">", start);
        end = close >= 0 ? close : length;
      }
      sender.AppendByte('<');
      if (!ReturnPath.IsEmpty()) {
        sender.AppendString(ReturnPath);
      } else {
        sender.Append(rest.Data() + start, end - start);
      }
      sender.AppendByte('>');
    }
  }
  result = SendCommand(sender.CStr(), nullptr, writer, false);
  if (!result) result = SendRecipients(writer);
  if (!result) result = SendCommand("DATA", nullptr, writer, false);
  if (result) return result;
  PendingData.Clear();
  result = SendMessageData(writer);
  TransferFlag = 0;
  PendingData.Clear();
  if (result && !writer && IsConnectionReady()) {
    // The server takes whatever follows as data: this session cannot carry another command.
    CloseAfterFailure(result);
  }
  return result;
}

int SMTPClient::SendMessageData(SMTPWriter* writer) {
  int result = 0;

  const TextString& headers = HeaderBlock();
  result = SendDataStream(headers.Data(), static_cast<uint32_t>(headers.Length()), writer);
  if (result) return result;

  MessageSize = MessageFileSize;
  TransferFlag = 1;
  const int32_t textLength = MessageText.Length();
  if (textLength > 0) {
    if (!writer) FireStartTransfer(0);
    result =
        SendDataStream(BodyPreamble.Data(), static_cast<uint32_t>(BodyPreamble.Length()), writer);
    MessageSize += static_cast<uint64_t>(BodyPreamble.Length()) + static_cast<uint64_t>(textLength);
    if (MessageSize == 0) MessageSize = 1;
    for (int32_t sent = 0; !result && sent < textLength;) {
      const int32_t n = std::min(kTextPiece, textLength - sent);
      char* piece = MessageText.Data() + sent;
      result = SendDataStream(piece, static_cast<uint32_t>(n), writer);
      sent += n;
      if (!result && !writer) {
        const uint64_t done = static_cast<uint64_t>(BodyPreamble.Length()) + sent;
        FireTransfer(0, static_cast<int64_t>(done), static_cast<int32_t>(done * 100 / MessageSize),
                     piece, n);
      }
    }
    if (!writer) FireEndTransfer(0);
  }
  if (MessageSize == 0) MessageSize = 1;
  if (!result && !MessageFileName.IsEmpty()) {
    if (!writer) FireStartTransfer(0);
    result = SendDataFile(MessageFileName.CStr(), writer);
    if (!writer) FireEndTransfer(0);
  }
  TransferFlag = 0;
  if (!result) result = SendDataStream("\r\n", 2, writer);
  if (!result) result = SendCommand(".", nullptr, writer, false);
  return result;
}

}  // namespace tavrel
