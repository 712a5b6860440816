// SMTPClient: the first class of the mailer chain SMTPClient -> MIMEComposer -> HTMLMailer. A
// transfer client that holds one outgoing message (its header fields, recipients and body data,
// built by the portable pieces it derives from) and the settings of the whole chain.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "core/text/byte_string.h"
#include "docs/smtp/portable/message_content.h"
#include "docs/smtp/portable/message_headers.h"
#include "docs/smtp/portable/smtp_reply.h"
#include "net/protocol_client.h"

namespace tavrel {

constexpr int kResultSMTPBusy = 166;
constexpr const char kTextSMTPBusy[] = "Busy performing current action.";
constexpr int kResultSMTPProtocol = 161;
constexpr int kResultSMTPConnect = 162;
constexpr int kResultNoSender = 164;
constexpr int kResultNoRecipient = 165;
constexpr int kResultSMTPFile = 302;
constexpr int kResultCommandInjection = 202;
constexpr const char kTextNoSender[] = "Please specify a sender (From).";
constexpr const char kTextNoRecipient[] = "Please specify a recipient (To).";
constexpr const char kTextConnectionClosed[] = "Connection closed by the server.";

// Where SendMessage writes the transaction instead of sending it (a queue file, or memory).
class SMTPWriter {
 public:
  virtual int Write(const void* data, uint32_t n) = 0;

 protected:
  ~SMTPWriter() = default;
};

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
  int OnConnected(int code, const char* description) override;
  int OnDisconnected(int code, const char* description) override;
  int OnConnectionStatus(const char* event, int code, const char* description) override;
  int OnSSLStatus(const char* message) override;
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override;
  // Reply lines go through the reply reader: a line too long or holding a NUL is refused.
  int OnDataIn(const char* data, uint32_t n, int endOfUnit) override;
  int OnTransferProgress(uint64_t count, int flag) override;

  // The events the mailer adds (smtp_client_events.cpp).
  int FireExpand(const char* address);
  int FireProtocolTrail(int32_t direction, const char* text);
  int FireStartTransfer(int32_t direction);
  int FireTransfer(int32_t direction, int64_t bytesSent, int32_t percent, char* data,
                   int32_t length);
  int FireEndTransfer(int32_t direction);

  // The slots of the connection: connect and authenticate (action 1), disconnect (action 2).
  using ProtocolClient::Connect;
  int Connect() override { return SMTPClient::DoAction(1); }
  int Disconnect() override { return SMTPClient::DoAction(2); }
  int Interrupt() { return SMTPClient::DoAction(0); }

  // ---- the protocol (smtp_client_commands.cpp)
  // Sends one command (none: only reads a reply, as for the greeting) and reads its reply; with
  // a writer the line goes there instead. 0 for a final reply of 2xx or 3xx, else 161.
  int SendCommand(const char* command, const char* argument, SMTPWriter* writer, bool maskAll);
  int SendCommandLine(const char* command, const char* argument, const char* terminator);
  int SendRawLine(const void* bytes, uint32_t length, bool waitForReply);
  // EHLO, and HELO when EHLO is off or refused.
  int SayHello();
  // Opens the connection, reads the greeting and says hello, with TLS as SSLStartMode asks.
  int ConnectAndGreet();
  // The AUTH exchange of AuthMechanism (smtp_client_auth.cpp).
  int Authenticate();
  static int CramMD5Response(ByteString& out, const char* user, const char* password,
                             const char* challenge, int32_t length);
  // 202 with its text when the field holds a CR, LF or NUL byte; nothing is sent then.
  int CheckCommandText(const char* field, const char* text, int32_t length);

  // ---- submission (smtp_client_send.cpp)
  int SendMessage(const char* verb, SMTPWriter* writer);
  int SendRecipients(SMTPWriter* writer);
  // After DATA: the header block, the body and the file, the final line and its reply.
  int SendMessageData(SMTPWriter* writer);
  int SendDataFile(const char* fileName, SMTPWriter* writer);
  int SendDataStream(const void* bytes, uint32_t length, SMTPWriter* writer);
  int FlushPendingData();

  // ---- the queue folder (smtp_client_queue.cpp)
  int QueueMessage(const char* folder, const char** result);
  int ProcessQueue(const char* folder);
  int SendQueuedFile(const char* path);

  // The connection members as the host sets and reads them.
  int SetUser(const char* value) { return User.AssignCStr(value ? value : ""); }
  const char* GetUser() const { return User.CStr(); }
  int SetPassword(const char* value) { return Password.AssignCStr(value ? value : ""); }
  const char* GetPassword() const { return Password.CStr(); }
  int SetAuthMechanism(int32_t value) {
    AuthMechanism = value;
    return 0;
  }
  int32_t GetAuthMechanism() const { return AuthMechanism; }
  int SetCommand(const char* value) { return Command.AssignCStr(value ? value : ""); }
  const char* GetCommand() const { return Command.CStr(); }
  int SetSSLStartMode(int32_t value) {
    SSLStartMode = value;
    return 0;
  }
  int32_t GetSSLStartMode() const { return SSLStartMode; }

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
  uint64_t MessageFileSize = 0;
  uint8_t TransferFlag = 0;
  uint8_t WriteToMemory = 0;
  TextString QueueResult;
  // Set while a composer queues: the send action writes into this folder instead.
  TextString QueueFolder;
  uint8_t QueueInsteadOfSend = 0;
  // The last reply line read, and why the reader refused one.
  SMTPReplyReader ReplyReader;
  SMTPReplyReader::State RefusedReply = SMTPReplyReader::State::kLine;
  // The action that opened the connection for a send closes it after success.
  uint8_t ConnectedBySend = 0;
  // The command being sent is one whose text the trail masks.
  uint8_t SecretCommand = 0;
  // Message data handed over and not yet written to the connection.
  TextString PendingData;

 private:
  int RunConnect();
  int RunDisconnect();
  int RunSend(int32_t action, const char* verb);
  int RunExpandOrVerify(int32_t action);
  int EnsureConnected();
  // The sender, ReturnPath and every recipient are checked before anything goes out.
  int CheckEnvelope();
  int WaitForReplyLine();
  int FailProtocol(const char* text);
  // Closes the connection after the failure result; its code and text stay the last error.
  int CloseAfterFailure(int result);
};

}  // namespace tavrel
