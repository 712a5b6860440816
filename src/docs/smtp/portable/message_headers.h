// MessageHeaders: the envelope and header fields of one outgoing message (sender, recipients,
// subject, date, message id, notification addresses, priority, extra header lines) and the
// builder of its RFC 5322 header block. The mail client derives from it and supplies the
// engine's charset mode.
//
// Every value goes into the block without a line break of its own (only folds: CR LF and a
// blank), so no field can add a header line or end the block early.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "docs/smtp/portable/recipient_list.h"

namespace tavrel {

constexpr int kResultBadHeaderSetting = 202;
extern const char kTextOtherHeadersStart[];  // "OtherHeaders must start with a header line."
extern const char kTextInvalidCharset[];

// 1 when every byte of the name is a MIME token character (no control, space, quote, "?",
// ";" or other special); an empty name switches word encoding off and is accepted.
bool IsValidCharsetName(const char* name);

class MessageHeaders {
 public:
  MessageHeaders() { ResetMessageHeaders(); }
  virtual ~MessageHeaders() = default;
  MessageHeaders(const MessageHeaders&) = delete;
  MessageHeaders& operator=(const MessageHeaders&) = delete;

  // The initial value of every field; the recipient list takes MaxHeaderLength and the mode.
  void ResetMessageHeaders();
  // What the reset action empties: the fields, the block and every recipient row.
  void ClearMessageFields();

  // The engine's charset mode (1: Japanese, Shift_JIS text sent as ISO-2022-JP).
  virtual int32_t MessageCharsetMode() const { return 0; }

  int EncodeFrom(const char* value);
  int EncodeReplyTo(const char* value);
  int EncodeSubject(const char* value);
  // The To, Cc and Bcc lists as text (not encoded), rebuilt from the rows.
  const char* GetToHeader();
  const char* GetCcHeader();
  const char* GetBccHeader();
  int SetDate(const char* value);
  const char* GetDate() const;
  // 202 and the old value kept for a name IsValidCharsetName refuses.
  int SetCharset(const char* value);
  // Copies MaxHeaderLength into the recipient list as its line limit.
  void SetMaxHeaderLength(uint16_t limit);

  int BuildMessageHeaders(bool forSending);
  // After a block built for sending: an automatic date goes back to "*", so the next message
  // gets a fresh one.
  void ResetAutomaticDate();
  const TextString& HeaderBlock() const { return headerBlock_; }
  int32_t HeaderCount() const { return headerList_.Count() / 2; }
  const char* HeaderName(int32_t pair) const;
  const char* HeaderValue(int32_t pair) const;

  int AddHeader(const char* name, const char* value, int32_t length);
  int AddHeaderField(const char* name, const ByteString& field);
  int AddOtherHeaders();

  // The header value of MessageId (empty when it is empty); an automatic id gets a fresh digest.
  int GenerateMessageId(ByteString& value);
  const char* GetMessageIdText() const;

  TextString From;
  TextString SendTo;
  TextString Cc;
  TextString BCc;
  TextString ReplyTo;
  TextString Subject;
  TextString Date;
  TextString MessageId;
  TextString ReadReceiptTo;
  TextString DeliveryNotificationTo;
  int32_t Priority = 0;
  int32_t Importance = 0;
  int32_t Sensitivity = 0;
  TextString OtherHeaders;
  TextString Charset;
  uint16_t MaxHeaderLength = 72;
  TextString MessageIdAlgorithm;
  bool AddBCcHeader = false;
  RecipientList Recipients;

 private:
  // One header line of the extra lines, or a fold of the previous one.
  int FlushOtherHeader(ByteString& name, ByteString& value, bool& pending);
  int AppendDomainOfFrom(ByteString& out) const;
  // The lower-case hex digest (MessageIdAlgorithm) of an input no other call shares.
  int MessageIdDigest(ByteString& hex);

  StringList headerList_;
  TextString headerBlock_;
};

}  // namespace tavrel
