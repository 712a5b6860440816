#include "components/office365/office365_core.h"

#include "components/office365/office365_core_sink.h"
#include "core/events/event_fire.h"

namespace tavrel {

Office365Core::Office365Core() = default;
Office365Core::~Office365Core() = default;

int Office365Core::SetDefaults() {
  if (HTTPClient::Reset() != 0) return 0;
  if (!RequestWriter.ResetToDefaults() || !ResponseReader.ResetToDefaults()) return 0;
  if (!OAuth.Attach(this)) return 0;
  if (OAuth.ResetEndpoints(kMicrosoftAuthorizeURL, kMicrosoftTokenURL, kOffice365Scopes)) return 0;
  OAuthResetData = 1;
  CloseStreamAfterTransfer = 1;
  DeliveryReceipt = 0;
  ReadReceipt = 0;
  IncludeNestedItemAttachments = 0;
  RequestNestedItemAttachments = 0;
  ListItemAttachments = 1;
  AddressFormat = 0;
  FolderPageSize = 100;
  MessagePageSize = 100;
  AttachmentSimpleUploadLimit = 2097152;
  AttachmentFragmentSize = 2097152;
  ContactFoldersPageSize = 100;
  ContactsPageSize = 100;
  if (ContentType.AssignCStr("application/json")) return 0;
  RequestWriter.CodePage = 65001;
  ResponseReader.CodePage = 65001;
  return 1;
}

int Office365Core::Reset() {
  DeliveryReceipt = 0;
  ReadReceipt = 0;
  TextString* emptied[] = {&ListMessagesMarker,
                           &ListFoldersMarker,
                           &ListContactFoldersMarker,
                           &ListContactsMarker,
                           &ChangeMarker,
                           &NextChangeMarker,
                           &MessageSelect,
                           &ComposeBcc,
                           &ComposeBody,
                           &ComposeBodyContentType,
                           &ComposeCc,
                           &ComposeFrom,
                           &RawMessage,
                           &ComposeImportance,
                           &ComposeReplyTo,
                           &ComposeSubject,
                           &ComposeTo,
                           &Prefer};
  int r = CoreAuthorization.Clear();
  for (TextString* text : emptied) {
    if (!r) r = text->Clear();
  }
  if (!r) r = OutgoingAttachments.Clear();
  if (!r) r = Attachments.Clear();
  if (!r) r = Categories.Clear();
  if (!r) r = Folders.Clear();
  if (!r) r = Messages.Clear();
  if (!r) r = ContactFolders.Clear();
  if (!r) r = Contacts.Clear();
  if (!r) r = RequestWriter.Reset();
  if (!r) r = ResponseReader.Reset();
  if (r) return r;
  QueryParamNames.Clear();
  QueryParamValues.Clear();
  if (OAuthResetData) {
    if (int e =
            OAuth.ResetEndpoints(kMicrosoftAuthorizeURL, kMicrosoftTokenURL, kOffice365Scopes)) {
      return e;
    }
  }
  return HTTPClient::Reset();
}

int Office365Core::SetAuthorization(const char* text) {
  if (int r = CoreAuthorization.AssignCStr(text ? text : "")) return r;
  return HTTPClient::SetAuthorization(text ? text : "");
}

TextString* Office365Core::MarkerOf(GraphMarker marker) {
  switch (marker) {
    case GraphMarker::kListMessages:
      return &ListMessagesMarker;
    case GraphMarker::kListFolders:
      return &ListFoldersMarker;
    case GraphMarker::kChange:
      return &ChangeMarker;
    case GraphMarker::kListContacts:
      return &ListContactsMarker;
    case GraphMarker::kListContactFolders:
      return &ListContactFoldersMarker;
    default:
      return nullptr;
  }
}

int Office365Core::BuildURL(int32_t operation, const char* id, const char* text2,
                            const char* text3) {
  GraphURLSettings settings;
  settings.baseURL = BaseURL.CStr();
  settings.userId = UserId.CStr();
  settings.messagePageSize = MessagePageSize;
  settings.folderPageSize = FolderPageSize;
  settings.contactFoldersPageSize = ContactFoldersPageSize;
  settings.contactsPageSize = ContactsPageSize;
  settings.listItemAttachments = ListItemAttachments != 0;
  settings.requestNestedItemAttachments = RequestNestedItemAttachments != 0;
  settings.queryNames = &QueryParamNames;
  settings.queryValues = &QueryParamValues;
  GraphPaging paging;
  paging.listMessages = &ListMessagesMarker;
  paging.listFolders = &ListFoldersMarker;
  paging.change = &ChangeMarker;
  paging.listContacts = &ListContactsMarker;
  paging.listContactFolders = &ListContactFoldersMarker;
  paging.messageCount = Messages.Count();
  paging.folderCount = Folders.Count();
  paging.contactFolderCount = ContactFolders.Count();
  paging.contactCount = Contacts.Count();

  GraphURLPlan plan;
  int r = BuildGraphURL(operation, id, text2, text3, settings, paging, plan);
  if (r == kResultGraphRefused) {
    SetLastErrorText(kTextForeignPagingLink);
    return r;
  }
  if (r) return CheckOutOfMemory(r);
  if ((r = SetURL(plan.url.CStr(), false)) != 0) return r;
  if (TextString* marker = MarkerOf(plan.emptyMarker)) marker->Clear();
  switch (plan.emptyList) {
    case GraphList::kMessages:
      return Messages.Clear();
    case GraphList::kFolders:
      return Folders.Clear();
    case GraphList::kContactFolders:
      return ContactFolders.Clear();
    case GraphList::kContacts:
      return Contacts.Clear();
    default:
      return 0;
  }
}

// ---- record events

int Office365Core::AttachmentList(const Office365Attachment& a) {
  const char* id = a.Id.CStr();
  const char* name = a.Name.CStr();
  // An item attachment reports its nested message's body as its content.
  const char* type = a.ContentTypeText();
  const char* location = a.ContentLocation.CStr();
  EventBytes bytes(a.Data(), a.DataLength());
  const char* contentId = a.ContentId.CStr();
  const char* modified = a.LastModified.CStr();
  int32_t isInline = a.IsInline;
  int32_t size = a.Size;
  return FireEvent<Office365CoreSink>(*this, "AttachmentList", [&](Office365CoreSink& s) {
    return s.AttachmentList(&id, &name, &type, &location, bytes.DataRef(), bytes.LengthRef(),
                            &contentId, &modified, &isInline, &size);
  });
}

int Office365Core::CategoryList(const Office365Category& c) {
  const char* id = c.Id.CStr();
  const char* name = c.DisplayName.CStr();
  const char* color = c.Color.CStr();
  return FireEvent<Office365CoreSink>(*this, "CategoryList", [&](Office365CoreSink& s) {
    return s.CategoryList(&id, &name, &color);
  });
}

int Office365Core::ContactFolderList(const Office365ContactFolder& f) {
  const char* id = f.Id.CStr();
  const char* name = f.DisplayName.CStr();
  const char* parent = f.ParentFolderId.CStr();
  return FireEvent<Office365CoreSink>(*this, "ContactFolderList", [&](Office365CoreSink& s) {
    return s.ContactFolderList(&id, &name, &parent);
  });
}

int Office365Core::ContactList(const Office365Contact& c) {
  const char* id = c.Id.CStr();
  const char* parent = c.ParentFolderId.CStr();
  const char* name = c.DisplayName.CStr();
  const char* email = c.SelectedEmail() ? c.SelectedEmail() : "";
  return FireEvent<Office365CoreSink>(*this, "ContactList", [&](Office365CoreSink& s) {
    return s.ContactList(&id, &parent, &name, &email);
  });
}

int Office365Core::FolderList(const Office365Folder& f) {
  const char* id = f.Id.CStr();
  const char* name = f.DisplayName.CStr();
  const char* parent = f.ParentFolderId.CStr();
  int32_t children = f.ChildFolderCount;
  int32_t unread = f.UnreadItemCount;
  int32_t total = f.TotalItemCount;
  return FireEvent<Office365CoreSink>(*this, "FolderList", [&](Office365CoreSink& s) {
    return s.FolderList(&id, &name, &parent, &children, &unread, &total);
  });
}

int Office365Core::MessageList(const Office365Message& m) {
  const char* id = m.Id.CStr();
  const char* subject = m.Subject.CStr();
  const char* sender = m.Sender.CStr();
  const char* received = m.Received.CStr();
  const char* sent = m.Sent.CStr();
  int32_t hasAttachments = m.HasAttachments;
  const char* type = m.BodyContentType.CStr();
  const char* content = m.BodyContent.CStr();
  const char* preview = m.BodyPreview.CStr();
  return FireEvent<Office365CoreSink>(*this, "MessageList", [&](Office365CoreSink& s) {
    return s.MessageList(&id, &subject, &sender, &received, &sent, &hasAttachments, &type, &content,
                         &preview);
  });
}

}  // namespace tavrel
