// The Gmail engine's answers: the response parse, the message and person readers over the
// engine's lists, the attachment fetch of a message being read, and the raw-message body.
#include "components/gmail/gmail_core.h"
#include "components/gmail/portable/gmail_compose.h"

namespace tavrel {

GmailReader GmailCore::Reader() {
  GmailReader r;
  r.ResponseType = ResponseType;
  r.ResolveLabelNames = ResolveLabelNames != 0;
  r.AutoDecodeParts = AutoDecodeParts != 0;
  r.Labels = &Labels;
  r.CurrentHeaders = &CurrentHeaders;
  r.CurrentParts = &CurrentParts;
  r.RawBuffer = &RawBuffer;
  r.MessageRaw = &MessageRaw;
  r.Host = this;
  return r;
}

int GmailCore::ParseResponse() {
  const char* data = nullptr;
  int32_t length = 0;
  GetTransferredData(&data, &length);
  int rc = GmailParseJSON(ResponseParser, data, length, 3);
  if (rc) SetLastErrorAndCode(rc, ResponseParser.LastErrorText.CStr());
  return rc;
}

int GmailCore::ParseMessage(const JSONNode* node, GmailMessageInfo& record) {
  return Reader().ParseMessage(node, record);
}

int GmailCore::ParsePerson(const JSONNode* node, GmailContact& contact) {
  return Reader().ParsePerson(node, ResponseParser.InputText, contact);
}

int GmailCore::FetchAttachment(const char* messageId, const char* attachmentId, ByteString& data) {
  if (int rc = PrepareRequest(kGmailRetrieveAttachment, messageId, attachmentId)) return rc;
  if (int rc = RunOperation(kGmailRetrieveAttachment)) return rc;
  return data.AssignString(AttachmentData);
}

int GmailCore::BuildRawMessage(ByteString& body, bool draft) {
  GmailComposition m;
  m.subject = MessageSubject.CStr();
  m.from = MessageFrom.CStr();
  m.to = MessageTo.CStr();
  m.cc = MessageCc.CStr();
  m.bcc = MessageBcc.CStr();
  m.replyTo = MessageReplyTo.CStr();
  m.otherHeaders = MessageOtherHeaders.CStr();
  m.body = MessageBody.CStr();
  m.bodyContentType = MessageBodyContentType.CStr();
  m.attachments = MessageAttachments.CStr();
  m.mimeMessage = MIMEMessage.CStr();
  return GmailBuildRawMessage(*this, Codec, RequestWriter, HeaderWordBuffer, m, draft, body);
}

}  // namespace tavrel
