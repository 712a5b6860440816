#include "components/gmail/gmail_component.h"
#include "components/shared/method_params.h"

namespace tavrel {

namespace {

// The Gmail engine passes on no connection, header, cookie, redirect, status or start and end
// of transfer events: their ids stay 0.
const HTTPEventIds kGmailHTTPEvents = {
    0,
    0,
    0,
    0,
    kGmailError,
    0,
    kGmailLog,
    0,
    0,
    kGmailSSLServerAuthentication,
    kGmailSSLStatus,
    0,
    0,
    kGmailTransfer,
};

enum GmailMethod : int32_t {
  kAddLabels = 2,
  kImportMessage,
  kAuthorize,
  kConfig,
  kGetProfile,
  kCreateContact,
  kCreateDraft,
  kTrashMessage,
  kDeleteContact,
  kDeleteDraft,
  kDeleteMessages,
  kGetContact,
  kGetContactField,
  kInterrupt,
  kListContactGroups,
  kListContacts,
  kListDrafts,
  kListMessages,
  kRemoveLabels,
  kReset,
  kUntrashMessage,
  kRetrieveAttachment,
  kRetrieveMessageDetails,
  kRetrieveMessage,
  kRetrieveMessageInfo,
  kRetrieveMessageRaw,
  kSearch,
  kSendCustomRequest,
  kSendDraft,
  kSendMail,
  kSetContactField,
  kUpdateContact,
};

// index, text parameters (bit i: parameter i), text output
const MethodInfo kMethods[] = {
    {kAddLabels, 3u, -1},
    {kImportMessage, 0u, -1},
    {kAuthorize, 0u, -1},
    {kGetProfile, 0u, -1},
    {kCreateContact, 7u, -1},
    {kCreateDraft, 0u, -1},
    {kTrashMessage, 1u, -1},
    {kDeleteContact, 1u, -1},
    {kDeleteDraft, 1u, -1},
    {kDeleteMessages, 1u, -1},
    {kGetContact, 1u, -1},
    {kGetContactField, 2u, 2},
    {kInterrupt, 0u, -1},
    {kListContactGroups, 0u, -1},
    {kListContacts, 0u, -1},
    {kListDrafts, 1u, -1},
    {kListMessages, 3u, -1},
    {kRemoveLabels, 3u, -1},
    {kReset, 0u, -1},
    {kUntrashMessage, 1u, -1},
    {kRetrieveAttachment, 3u, -1},
    {kRetrieveMessageDetails, 1u, -1},
    {kRetrieveMessage, 1u, -1},
    {kRetrieveMessageInfo, 1u, -1},
    {kRetrieveMessageRaw, 1u, -1},
    {kSearch, 1u, -1},
    {kSendCustomRequest, 7u, -1},
    {kSendDraft, 1u, -1},
    {kSendMail, 0u, -1},
    {kSetContactField, 6u, -1},
    {kUpdateContact, 0u, -1},
};

const ComponentTables& Tables() {
  static const ComponentTables tables = {kConfig,
                                         kGmailError,
                                         0,  // no event has a writable text
                                         GmailPropertyTable(),
                                         kGmailPropertyCount,
                                         kMethods,
                                         sizeof kMethods / sizeof kMethods[0]};
  return tables;
}

}  // namespace

GmailComponent::GmailComponent(HostCallback callback, void* context, uint32_t flags)
    : Component(client_, Tables(), callback, context, flags),
      HTTPEventRelay<GmailCoreSink>(kGmailHTTPEvents) {
  client_.Sink = static_cast<GmailCoreSink*>(this);
  acceptServerCert_.SetTarget(&acceptTarget_);
  sslCert_.SetTarget(&clientCertTarget_);
  client_.SetVersionTag(kComponentVersionTag);
  client_.SetDefaults();
  SetDefaults();
}

GmailComponent::~GmailComponent() {
  client_.Sink = nullptr;
}

// The defaults of the property table, through the setters the host's Set reaches.
int GmailComponent::SetDefaults() {
  static constexpr PropertyDefault kDefaults[] = {
      {3, 1, nullptr},  {28, 0, nullptr},  {29, 0, nullptr},
      {30, 0, ""},      {31, 0, ""},       {32, 0, nullptr},
      {33, 0, ""},      {84, 0, nullptr},  {85, 0, nullptr},
      {86, 0, ""},      {87, 80, nullptr}, {88, 0, ""},
      {89, 0, nullptr}, {90, 0, ""},       {kGmailSSLProviderIndex, 0, nullptr},
  };
  int result = ApplyDefaults(kDefaults, sizeof kDefaults / sizeof kDefaults[0]);
  for (CertificateGroup* group : {&acceptServerCert_, &sslCert_}) {
    int rc = group->SetDefaults();
    if (rc && !result) result = rc;
  }
  client_.LastErrorText.Clear();
  client_.LastErrorCode = 0;
  return result;
}

// ---- events

int GmailComponent::ContactGroupList(const char** id, const char** name) {
  EventArg args[] = {EventArg::Text(id), EventArg::Text(name)};
  return Deliver(kGmailContactGroupList, "ContactGroupList", args, 2);
}

int GmailComponent::ContactList(const char** id, const char** displayName, const char** email) {
  EventArg args[] = {EventArg::Text(id), EventArg::Text(displayName), EventArg::Text(email)};
  return Deliver(kGmailContactList, "ContactList", args, 3);
}

int GmailComponent::MessageHeader(const char** name, const char** value) {
  EventArg args[] = {EventArg::Text(name), EventArg::Text(value)};
  return Deliver(kGmailMessageHeader, "MessageHeader", args, 2);
}

int GmailComponent::MessageInfo(const char** id, const char** threadId, const char** historyId,
                                const char** internalDate, const char** subject,
                                const char** labels, const char** from, const char** to,
                                const char** cc, const char** bcc, const char** snippet,
                                int32_t* size) {
  EventArg args[] = {
      EventArg::Text(id),           EventArg::Text(threadId), EventArg::Text(historyId),
      EventArg::Text(internalDate), EventArg::Text(subject),  EventArg::Text(labels),
      EventArg::Text(from),         EventArg::Text(to),       EventArg::Text(cc),
      EventArg::Text(bcc),          EventArg::Text(snippet),  EventArg::Int(size)};
  return Deliver(kGmailMessageInfo, "MessageInfo", args, 12);
}

// The content may be binary (an attachment read at ResponseType 0): the narrow form carries
// its byte count in the length of parameter 5.
int GmailComponent::MessagePart(const char** partId, const char** attachmentId,
                                const char** filename, const char** contentType, int32_t* size,
                                const char** content, int32_t* contentLength) {
  EventArg args[] = {EventArg::Text(partId),   EventArg::Text(attachmentId),
                     EventArg::Text(filename), EventArg::Text(contentType),
                     EventArg::Int(size),      EventArg::CountedText(content, contentLength)};
  return Deliver(kGmailMessagePart, "MessagePart", args, 6);
}

void GmailComponent::RaiseErrorEvent(int32_t code, const char* description) {
  client_.OnError(code, description);
}

// ---- methods

int GmailComponent::Authorize() {
  OAuthHelper& helper = client_.OAuthEngine;
  if (int rc = helper.Authorize(1)) {
    client_.SetLastErrorAndCode(rc, helper.LastErrorText.CStr());
    return rc;
  }
  return client_.HTTPClient::SetAuthorization(helper.AuthorizationValue.CStr());
}

int GmailComponent::RunMethod(int32_t method, int32_t count, void* params[], int32_t[]) {
  GmailCore& c = client_;
  c.LastErrorText.Clear();
  auto text = [&](int32_t i) { return TextParam(params, count, i); };
  switch (method) {
    case kAddLabels:
      return c.AddLabels(text(0), text(1));
    case kImportMessage:
      return c.ImportMessage();
    case kAuthorize:
      return Authorize();
    case kGetProfile:
      return c.GetProfile();
    case kCreateContact:
      return c.CreateContact(text(0), text(1), text(2));
    case kCreateDraft:
      return c.CreateDraft();
    case kTrashMessage:
      return c.TrashMessage(text(0));
    case kDeleteContact:
      return c.DeleteContact(text(0));
    case kDeleteDraft:
      return c.DeleteDraft(text(0));
    case kDeleteMessages:
      return c.DeleteMessages(text(0));
    case kGetContact:
      return c.GetContact(text(0));
    case kGetContactField: {
      const char* value = nullptr;
      int rc = c.GetContactField(IntParam(params, count, 0), text(1), &value);
      if (rc == 0 && count > 2) params[2] = const_cast<char*>(value ? value : kEmptyText);
      return rc;
    }
    case kInterrupt:
      return c.Interrupt();
    case kListContactGroups:
      return c.ListContactGroups();
    case kListContacts:
      return c.ListContacts();
    case kListDrafts:
      return c.ListDrafts(text(0));
    case kListMessages:
      return c.ListMessages(kGmailListMessages, text(0), text(1));
    case kRemoveLabels:
      return c.RemoveLabels(text(0), text(1));
    case kReset:
      return c.Reset();
    case kUntrashMessage:
      return c.UntrashMessage(text(0));
    case kRetrieveAttachment:
      return c.RetrieveAttachment(text(0), text(1));
    case kRetrieveMessageDetails:
      return c.RetrieveMessageDetails(text(0));
    case kRetrieveMessage:
      return c.RetrieveMessage(text(0));
    case kRetrieveMessageInfo:
      return c.RetrieveMessageInfo(text(0));
    case kRetrieveMessageRaw:
      return c.RetrieveMessageRaw(text(0));
    case kSearch:
      return c.Search(text(0));
    case kSendCustomRequest:
      return c.SendCustomRequest(text(0), text(1), text(2));
    case kSendDraft:
      return c.SendDraft(text(0));
    case kSendMail:
      return c.SendMail();
    case kSetContactField:
      return c.SetContactField(IntParam(params, count, 0), text(1), text(2),
                               IntParam(params, count, 3));
    case kUpdateContact:
      return c.UpdateContact(IntParam(params, count, 0));
    default:
      return 0;
  }
}

}  // namespace tavrel
