// The Gmail engine's method layer: the argument checks of each method (before any request) and
// the operations it runs; the current message and the binary results.
#include "components/gmail/gmail_core.h"

namespace tavrel {

namespace {

constexpr char kNoMessageID[] = "Error: The message ID cannot be null.";
constexpr char kNoDraftOperations[] = "Error: This method does not support draft operations.";
constexpr char kNoDraftID[] = "Error: The draft ID cannot be null.";
constexpr char kNoMessageId[] = "Error: The message id cannot be null.";
constexpr char kNoAttachmentId[] = "Error: The attachment id cannot be null.";
constexpr char kNoHTTPMethod[] = "Error: http method cannot be null.";
constexpr char kNoURL[] = "Error: url cannot be null.";
constexpr char kNoContactId[] = "Error: The contact id cannot be null.";

bool IsEmptyText(const char* text) {
  return !text || !*text;
}

}  // namespace

int GmailCore::RequireId(const char* id, const char* text) {
  if (!IsEmptyText(id)) return 0;
  SetLastErrorAndCode(kResultGmailBadArgument, text);
  return kResultGmailBadArgument;
}

int GmailCore::ListLabels() {
  if (int rc = PrepareRequestNoId(kGmailListLabels)) return rc;
  return RunOperation(kGmailListLabels);
}

// Label changes name labels that only their ids reach: they are listed while none are known.
int GmailCore::LabelsFirst() {
  return Labels.Count() == 0 ? ListLabels() : 0;
}

int GmailCore::AddLabels(const char* messageId, const char* labels) {
  if (int rc = LabelsFirst()) return rc;
  if (int rc = PrepareRequestWithId(kGmailAddLabels, messageId)) return rc;
  return DoOperation(kGmailAddLabels, messageId, labels);
}

int GmailCore::RemoveLabels(const char* messageId, const char* labels) {
  if (int rc = LabelsFirst()) return rc;
  if (int rc = PrepareRequestWithId(kGmailRemoveLabels, messageId)) return rc;
  return DoOperation(kGmailRemoveLabels, messageId, labels);
}

int GmailCore::ImportMessage() {
  if (int rc = PrepareRequestNoId(kGmailImportMessage)) return rc;
  return RunOperation(kGmailImportMessage);
}

int GmailCore::CreateDraft() {
  if (int rc = PrepareRequestNoId(kGmailCreateDraft)) return rc;
  return RunOperation(kGmailCreateDraft);
}

int GmailCore::GetProfile() {
  if (int rc = PrepareRequestNoId(kGmailGetProfile)) return rc;
  return RunOperation(kGmailGetProfile);
}

int GmailCore::TrashMessage(const char* id) {
  if (int rc = RequireId(id, kNoMessageID)) return rc;
  if (id[0] == 'r') {
    SetLastErrorAndCode(kResultGmailBadArgument, kNoDraftOperations);
    return kResultGmailBadArgument;
  }
  if (int rc = PrepareRequestWithId(kGmailTrashMessage, id)) return rc;
  return RunOperationWithId(kGmailTrashMessage, id);
}

int GmailCore::UntrashMessage(const char* id) {
  if (int rc = RequireId(id, kNoMessageID)) return rc;
  if (int rc = PrepareRequestWithId(kGmailUntrashMessage, id)) return rc;
  return RunOperationWithId(kGmailUntrashMessage, id);
}

int GmailCore::DeleteMessages(const char* ids) {
  if (int rc = RequireId(ids, kNoMessageID)) return rc;
  if (int rc = PrepareRequestNoId(kGmailDeleteMessages)) return rc;
  return RunOperationWithId(kGmailDeleteMessages, ids);
}

int GmailCore::SendDraft(const char* draftId) {
  if (int rc = RequireId(draftId, kNoMessageID)) return rc;
  if (int rc = PrepareRequestNoId(kGmailSendDraft)) return rc;
  return RunOperationWithId(kGmailSendDraft, draftId);
}

int GmailCore::DeleteDraft(const char* draftId) {
  if (int rc = RequireId(draftId, kNoDraftID)) return rc;
  if (int rc = PrepareRequestWithId(kGmailDeleteDraft, draftId)) return rc;
  return RunOperationWithId(kGmailDeleteDraft, draftId);
}

int GmailCore::RetrieveMessage(const char* id) {
  if (int rc = RequireId(id, kNoMessageId)) return rc;
  if (int rc = PrepareRequestWithId(kGmailRetrieveMessage, id)) return rc;
  return RunOperationWithId(kGmailRetrieveMessage, id);
}

int GmailCore::RetrieveMessageInfo(const char* id) {
  if (int rc = RequireId(id, kNoMessageId)) return rc;
  if (ResolveLabelNames) {
    if (int rc = LabelsFirst()) return rc;
  }
  if (int rc = PrepareRequestWithId(kGmailRetrieveMessageInfo, id)) return rc;
  return RunOperationWithId(kGmailRetrieveMessageInfo, id);
}

int GmailCore::RetrieveMessageDetails(const char* id) {
  if (int rc = RequireId(id, kNoMessageId)) return rc;
  if (int rc = PrepareRequestWithId(kGmailRetrieveMessageDetails, id)) return rc;
  return RunOperationWithId(kGmailRetrieveMessageDetails, id);
}

int GmailCore::RetrieveMessageRaw(const char* id) {
  if (int rc = RequireId(id, kNoMessageId)) return rc;
  if (int rc = PrepareRequestWithId(kGmailRetrieveMessageRaw, id)) return rc;
  return RunOperation(kGmailRetrieveMessageRaw);
}

int GmailCore::RetrieveAttachment(const char* messageId, const char* attachmentId) {
  if (int rc = RequireId(messageId, kNoMessageId)) return rc;
  if (int rc = RequireId(attachmentId, kNoAttachmentId)) return rc;
  if (int rc = PrepareRequest(kGmailRetrieveAttachment, messageId, attachmentId)) return rc;
  return RunOperation(kGmailRetrieveAttachment);
}

// The URL is the host's, taken as given: not a redirect to follow.
int GmailCore::SendCustomRequest(const char* method, const char* url, const char* body) {
  if (int rc = RequireId(method, kNoHTTPMethod)) return rc;
  if (int rc = RequireId(url, kNoURL)) return rc;
  if (int rc = SetURL(url, false)) return rc;
  return DoOperation(kGmailSendCustomRequest, method, body ? body : "");
}

int GmailCore::ListContactGroups() {
  if (int rc = PrepareRequestNoId(kGmailListContactGroups)) return rc;
  return RunOperation(kGmailListContactGroups);
}

int GmailCore::ListContacts() {
  if (int rc = PrepareRequestNoId(kGmailListContacts)) return rc;
  return RunOperation(kGmailListContacts);
}

int GmailCore::GetContact(const char* resourceName) {
  if (int rc = PrepareRequestWithId(kGmailGetContact, resourceName)) return rc;
  return RunOperation(kGmailGetContact);
}

int GmailCore::DeleteContact(const char* resourceName) {
  if (int rc = RequireId(resourceName, kNoContactId)) return rc;
  if (int rc = PrepareRequestWithId(kGmailDeleteContact, resourceName)) return rc;
  return RunOperationWithId(kGmailDeleteContact, resourceName);
}

int GmailCore::SelectMessage(int32_t i) {
  MessageIndex = i;
  CurrentHeaders.Clear();
  CurrentParts.Clear();
  const GmailMessageInfo* message = CheckMessageIndex(i) == 0 ? Messages.Peek(i) : nullptr;
  if (!message) return 0;
  if (int rc = CurrentParts.CopyFrom(message->parts)) return rc;
  return CurrentHeaders.CopyFrom(message->headers);
}

void GmailCore::GetAttachmentData(const char** data, int32_t* length) const {
  if (data) *data = AttachmentData.CStr();
  if (length) *length = AttachmentData.Length();
}

void GmailCore::GetMessageRaw(const char** data, int32_t* length) const {
  if (data) *data = MessageRaw.CStr();
  if (length) *length = MessageRaw.Length();
}

}  // namespace tavrel
