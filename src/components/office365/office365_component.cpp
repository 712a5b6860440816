#include "components/office365/office365_component.h"
#include "components/shared/method_params.h"

#include <cstdlib>
#include <cstring>

namespace tavrel {

namespace {

const HTTPEventIds kOffice365HTTPEvents = {
    0,
    0,
    0,
    0,
    kO365Error,
    0,
    kO365Log,
    0,
    0,
    kO365SSLServerAuthentication,
    kO365SSLStatus,
    0,
    0,
    kO365Transfer,
};

enum Office365Method : int32_t {
  kDoAddAttachment = 2,
  kDoAddItemAttachment,
  kDoAuthorize,
  kDoConfig,
  kCopyMessageMethod,
  kCopyFolderMethod,
  kCreateCategoryMethod,
  kCreateContactMethod,
  kCreateDraftMethod,
  kCreateFolderMethod,
  kDeleteMessageMethod,
  kDeleteAttachmentMethod,
  kDeleteCategoryMethod,
  kDeleteContactMethod,
  kDeleteFolderMethod,
  kForwardMethod,
  kGetCategoryMethod,
  kGetContactMethod,
  kDoGetContactField,
  kGetFolderMethod,
  kDoInterrupt,
  kListAttachmentsMethod,
  kListCategoriesMethod,
  kDoListChanges,
  kListContactFoldersMethod,
  kListContactsMethod,
  kListFoldersMethod,
  kListMessagesMethod,
  kMoveFolderMethod,
  kMoveMessageMethod,
  kRenameFolderMethod,
  kReplyMethod,
  kReplyAllMethod,
  kDoReset,
  kRetrieveAttachmentMethod,
  kRetrieveMessageMethod,
  kRetrieveMessageRawMethod,
  kDoSearch,
  kDoSendCustomRequest,
  kSendDraftMethod,
  kSendMailMethod,
  kDoSetAttachmentStream,
  kDoSetContactField,
  kUpdateMessageMethod,
  kUpdateCategoryMethod,
  kUpdateContactMethod,
};

// Bits of the text parameters of each method (index, texts, answer slot).
const MethodInfo kMethods[] = {
    {kDoAddAttachment, 7u, -1},
    {kDoAddItemAttachment, 7u, -1},
    {kDoAuthorize, 0u, -1},
    {kCopyMessageMethod, 3u, -1},
    {kCopyFolderMethod, 3u, -1},
    {kCreateCategoryMethod, 3u, -1},
    {kCreateContactMethod, 15u, -1},
    {kCreateDraftMethod, 2u, -1},
    {kCreateFolderMethod, 3u, -1},
    {kDeleteMessageMethod, 1u, -1},
    {kDeleteAttachmentMethod, 3u, -1},
    {kDeleteCategoryMethod, 1u, -1},
    {kDeleteContactMethod, 1u, -1},
    {kDeleteFolderMethod, 1u, -1},
    {kForwardMethod, 7u, -1},
    {kGetCategoryMethod, 1u, -1},
    {kGetContactMethod, 1u, -1},
    {kDoGetContactField, 2u, 2},
    {kGetFolderMethod, 1u, -1},
    {kDoInterrupt, 0u, -1},
    {kListAttachmentsMethod, 1u, -1},
    {kListCategoriesMethod, 0u, -1},
    {kDoListChanges, 1u, -1},
    {kListContactFoldersMethod, 1u, -1},
    {kListContactsMethod, 1u, -1},
    {kListFoldersMethod, 1u, -1},
    {kListMessagesMethod, 3u, -1},
    {kMoveFolderMethod, 3u, -1},
    {kMoveMessageMethod, 3u, -1},
    {kRenameFolderMethod, 3u, -1},
    {kReplyMethod, 3u, -1},
    {kReplyAllMethod, 3u, -1},
    {kDoReset, 0u, -1},
    {kRetrieveAttachmentMethod, 3u, -1},
    {kRetrieveMessageMethod, 1u, -1},
    {kRetrieveMessageRawMethod, 1u, -1},
    {kDoSearch, 1u, -1},
    {kDoSendCustomRequest, 7u, -1},
    {kSendDraftMethod, 1u, -1},
    {kSendMailMethod, 0u, -1},
    {kDoSetAttachmentStream, 0u, -1},
    {kDoSetContactField, 6u, -1},
    {kUpdateMessageMethod, 1u, -1},
    {kUpdateCategoryMethod, 3u, -1},
    {kUpdateContactMethod, 0u, -1},
};

// The writable event texts the component keeps (none of its events writes a text back).
constexpr int32_t kEventSlots = 2;

const ComponentTables& Tables() {
  static const ComponentTables tables = {kDoConfig,
                                         kO365Error,
                                         kEventSlots,
                                         Office365PropertyTable(),
                                         kO365PropertyCount,
                                         kMethods,
                                         sizeof kMethods / sizeof kMethods[0]};
  return tables;
}

intptr_t Arg(const char* text) {
  return reinterpret_cast<intptr_t>(text);
}
bool Empty(const char* text) {
  return !text || !*text;
}

constexpr const char kNoMessageId[] = "Error: The message id cannot be null.";
constexpr const char kNoDestMessageId[] = "Error: The dest message id cannot be null.";
constexpr const char kNoFolderId[] = "Error: The folder id cannot be null.";
constexpr const char kNoCategoryId[] = "Error: The category id cannot be null.";
constexpr const char kNoColor[] = "Error: The color cannot be null.";
constexpr const char kNoAttachmentId[] = "Error: The attachment id cannot be null.";
constexpr const char kIndexOutOfRange[] = "Error: The index is out of range.";
constexpr int kResultCheckFailed = 1301;
constexpr int kResultEntryOutOfRange = 1302;

}  // namespace

// Integer and boolean entries answer 0 outside their lists, with no error.
bool Office365Component::IsIndexErrorReported(int32_t index) {
  const PropertyInfo* property = FindProperty(index);
  return !property || property->kind == PropertyKind::kText ||
         property->kind == PropertyKind::kBytes;
}

Office365Component::Office365Component(HostCallback callback, void* context, uint32_t flags)
    : Component(core_, Tables(), callback, context, flags),
      HTTPEventRelay<Office365CoreSink>(kOffice365HTTPEvents) {
  indexRules.checkIndexDecodes = false;
  core_.Sink = static_cast<Office365CoreSink*>(this);
  acceptServerCert_.SetTarget(&acceptTarget_);
  sslCert_.SetTarget(&clientCertTarget_);
  core_.SetDefaults();
  SetBaseDefaults();
}

Office365Component::~Office365Component() {
  core_.Sink = nullptr;
  // The attachments may point at the host streams: drop those links before the tables go.
  core_.Attachments.Clear();
  core_.OutgoingAttachments.Clear();
  methodStreams_.Free();
  attachmentStreams_.Free();
  composedStreams_.Free();
  ownStreams_.DeleteAll();
}

// The defaults of the base classes' settings, through the setters the host's Set reaches.
int Office365Component::SetBaseDefaults() {
  struct Default {
    int32_t index;
    int32_t number;
    const char* text;
  };
  static constexpr Default kDefaults[] = {
      {41, 0, nullptr},  {42, 0, nullptr},  {43, 0, ""},      {44, 0, ""},
      {45, 0, nullptr},  {46, 0, ""},       {81, 0, nullptr}, {117, 0, nullptr},
      {135, 0, nullptr}, {136, 0, nullptr}, {137, 0, ""},     {138, 80, nullptr},
      {139, 0, ""},      {140, 0, nullptr}, {141, 0, ""},     {197, 0, nullptr},
  };
  int result = 0;
  for (const Default& d : kDefaults) {
    PropertyValue v;
    v.number = d.number;
    v.data = d.text;
    int rc = WriteProperty(d.index, 0, v);
    if (rc && !result) result = rc;
  }
  for (CertificateGroup* group : {&acceptServerCert_, &sslCert_}) {
    int rc = group->SetDefaults();
    if (rc && !result) result = rc;
  }
  core_.LastErrorText.Clear();
  core_.LastErrorCode = 0;
  return result;
}

// ---- events

int Office365Component::AttachmentList(const char** id, const char** name, const char** contentType,
                                       const char** contentLocation, const char** contentBytes,
                                       int32_t* contentLength, const char** contentId,
                                       const char** lastModified, int32_t* isInline,
                                       int32_t* size) {
  EventArg args[] = {EventArg::Text(id),
                     EventArg::Text(name),
                     EventArg::Text(contentType),
                     EventArg::Text(contentLocation),
                     EventArg::Bytes(contentBytes, contentLength),
                     EventArg::Text(contentId),
                     EventArg::Text(lastModified),
                     EventArg::Int(isInline),
                     EventArg::Int(size)};
  return Deliver(kO365AttachmentList, "AttachmentList", args, 9);
}

int Office365Component::CategoryList(const char** id, const char** displayName,
                                     const char** color) {
  EventArg args[] = {EventArg::Text(id), EventArg::Text(displayName), EventArg::Text(color)};
  return Deliver(kO365CategoryList, "CategoryList", args, 3);
}

int Office365Component::ContactFolderList(const char** id, const char** displayName,
                                          const char** parentFolderId) {
  EventArg args[] = {EventArg::Text(id), EventArg::Text(displayName),
                     EventArg::Text(parentFolderId)};
  return Deliver(kO365ContactFolderList, "ContactFolderList", args, 3);
}

int Office365Component::ContactList(const char** id, const char** parentFolderId,
                                    const char** displayName, const char** email) {
  EventArg args[] = {EventArg::Text(id), EventArg::Text(parentFolderId),
                     EventArg::Text(displayName), EventArg::Text(email)};
  return Deliver(kO365ContactList, "ContactList", args, 4);
}

int Office365Component::FolderList(const char** id, const char** displayName,
                                   const char** parentFolderId, int32_t* childFolderCount,
                                   int32_t* unreadItemCount, int32_t* totalItemCount) {
  EventArg args[] = {EventArg::Text(id),
                     EventArg::Text(displayName),
                     EventArg::Text(parentFolderId),
                     EventArg::Int(childFolderCount),
                     EventArg::Int(unreadItemCount),
                     EventArg::Int(totalItemCount)};
  return Deliver(kO365FolderList, "FolderList", args, 6);
}

int Office365Component::MessageList(const char** id, const char** subject, const char** sender,
                                    const char** received, const char** sent,
                                    int32_t* hasAttachments, const char** bodyContentType,
                                    const char** bodyContent, const char** bodyPreview) {
  EventArg args[] = {EventArg::Text(id),
                     EventArg::Text(subject),
                     EventArg::Text(sender),
                     EventArg::Text(received),
                     EventArg::Text(sent),
                     EventArg::Int(hasAttachments),
                     EventArg::Text(bodyContentType),
                     EventArg::Text(bodyContent),
                     EventArg::Text(bodyPreview)};
  return Deliver(kO365MessageList, "MessageList", args, 9);
}

void Office365Component::RaiseErrorEvent(int32_t code, const char* description) {
  core_.OnError(code, description);
}

// ---- methods

int Office365Component::Fail(const char* text) {
  core_.SetLastErrorText(text);
  return kResultCheckFailed;
}

int Office365Component::Authorize() {
  if (int rc = core_.OAuth.Authorize(1)) {
    core_.SetLastErrorText(core_.OAuth.LastErrorText.CStr());
    return rc;
  }
  return core_.HTTPClient::SetAuthorization(core_.OAuth.AuthorizationValue.CStr());
}

int Office365Component::CreateContact(const char* given, const char* surname, const char* email,
                                      const char* folder) {
  JSONParser& w = core_.RequestWriter;
  w.Reset();
  int r = w.StartObject();
  if (!r) r = w.WriteStringIfNotEmpty("givenName", given);
  if (!r) r = w.WriteStringIfNotEmpty("surname", surname);
  if (!r && !Empty(email)) {
    r = w.WritePropertyName("emailAddresses");
    if (!r) r = w.WriteToken("[", kTokenStartArray);
    if (!r) r = w.StartObject();
    if (!r) r = w.WriteProperty("address", email, 2);
    if (!r) r = w.WriteProperty("name", email, 2);
    if (!r) r = w.EndObject();
    if (!r) r = w.WriteToken("]", kTokenEndArray);
  }
  if (!r) r = w.EndObject();
  if (r) return r;
  if ((r = core_.BuildURL(kCreateContact, folder)) != 0) return r;
  return core_.DoOperation(kCreateContact);
}

int Office365Component::SendCustomRequest(const char* verb, const char* url, const char* body) {
  TextString full;
  int r = 0;
  if (std::strncmp(url, "https", 5) == 0) {
    r = full.AssignCStr(url);
  } else {
    r = full.AssignCStr(core_.BaseURL.IsEmpty() ? kGraphRoot : core_.BaseURL.CStr());
    if (!r && url[0] != '/') r = full.AppendCStr("/");
    if (!r) r = full.AppendCStr(url);
  }
  if (r) return r;
  if ((r = core_.SetURL(full.CStr(), false)) != 0) return r;
  return core_.DoOperation(kCustomRequest, Arg(verb), Arg(body));
}

int Office365Component::GetContactField(int32_t index, const char* path, void* params[],
                                        int32_t count) {
  if (index < 0 || index >= core_.Contacts.Count()) return Fail(kIndexOutOfRange);
  Office365Contact* contact = core_.Contacts.GetOrCreate(index);
  if (!contact) return kResultOutOfMemory;
  JSONParser parser;
  parser.ResetToDefaults();
  parser.Document().BuildDOM = true;
  parser.Document().StringProcessingOptions = 3;
  int r = parser.InputText.AssignString(contact->JSON);
  if (!r) r = parser.Parse();
  if (!r) r = parser.SetXPath(path);
  if (r) {
    if (!parser.LastErrorText.IsEmpty()) core_.SetLastErrorText(parser.LastErrorText.CStr());
    return r;
  }
  const char* subtree = parser.Document().GetXSubTree();
  TextString& out = core_.ContactFieldText;
  if ((r = out.Assign(subtree ? subtree : "", parser.Document().RawTextLength())) != 0) return r;
  const size_t pathLength = std::strlen(path);
  if (pathLength == 0 || path[pathLength - 1] != ']') {
    const char* colon = std::strchr(out.CStr(), ':');
    if (colon) {
      TextString rest;
      if ((r = rest.AssignCStr(colon + 1)) != 0 || (r = out.AssignString(rest)) != 0) return r;
    }
  }
  if (count > 2) params[2] = const_cast<char*>(out.CStr());
  return 0;
}

int Office365Component::SetContactField(int32_t index, const char* path, const char* value,
                                        int32_t type) {
  if (index < 0 || index >= core_.Contacts.Count()) return Fail(kIndexOutOfRange);
  Office365Contact* contact = core_.Contacts.GetOrCreate(index);
  if (!contact) return kResultOutOfMemory;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return Fail("Error: Invalid JSON path.");
  JSONParser parser;
  parser.ResetToDefaults();
  parser.Document().BuildDOM = true;
  int r = parser.InputText.AssignString(contact->JSON);
  if (!r) r = parser.Parse();
  TextString parent;
  if (!r) r = parent.Assign(path, static_cast<int32_t>(slash - path));
  const char* last = slash + 1;
  auto fail = [&](int code) {
    if (!parser.LastErrorText.IsEmpty()) core_.SetLastErrorText(parser.LastErrorText.CStr());
    return code;
  };
  if (r || (r = parser.SetXPath(parent.CStr())) != 0) return fail(r);
  JSONEventDocument& doc = parser.Document();
  const char* parentText = doc.GetXText();
  const bool isNull = parentText && std::strcmp(parentText, "null") == 0;
  if (last[0] != '[') {
    if (isNull && (r = parser.SetValue("{}", 0)) != 0) return fail(r);
    if (!doc.HasXPath(path)) {
      if ((r = parser.SetXPath(parent.CStr())) != 0) return fail(r);
      if ((r = parser.InsertProperty(last, "", 5, 3)) != 0) return fail(r);
    }
  } else {
    if (isNull && (r = parser.SetValue("[]", 1)) != 0) return fail(r);
    if ((r = parser.SetXPath(parent.CStr())) != 0) return fail(r);
    const int32_t n = static_cast<int32_t>(std::strtol(last + 1, nullptr, 10));
    if (n == doc.GetXChildCount() + 1 && (r = parser.InsertValue("", 5, 3)) != 0) return fail(r);
  }
  if ((r = parser.SetXPath(path)) != 0 || (r = parser.SetValue(value, type)) != 0) return fail(r);
  if ((r = parser.WriteDocument()) != 0) return fail(r);
  ByteString edited;
  if ((r = parser.TakeOutput(false, edited)) != 0) return r;
  return contact->SetText("JSON", edited.CStr());
}

int Office365Component::RunMethod(int32_t method, int32_t count, void* params[], int32_t[]) {
  Office365Core& c = core_;
  c.LastErrorText.Clear();
  auto t = [&](int32_t i) { return TextParam(params, count, i); };
  auto n = [&](int32_t i) { return IntParam(params, count, i); };
  // Builds the URL of op with id, then runs op with the operation's arguments.
  auto run = [&](int32_t op, const char* id, intptr_t a1 = 0, intptr_t a2 = 0,
                 const char* text2 = "", const char* text3 = "") {
    if (int r = c.BuildURL(op, id, text2, text3)) return r;
    return c.DoOperation(op, a1, a2);
  };
  const char* select = c.MessageSelect.CStr();
  switch (method) {
    case kDoAddAttachment:
      return c.AddAttachment(t(0), t(1), t(2));
    case kDoAddItemAttachment:
      return c.AddItemAttachment(t(0), t(1), t(2));
    case kDoAuthorize:
      return Authorize();
    case kCopyMessageMethod:
    case kMoveMessageMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      if (Empty(t(1))) return Fail(kNoDestMessageId);
      return run(method == kCopyMessageMethod ? kCopyMessage : kMoveMessage, t(0), Arg(t(1)));
    case kCopyFolderMethod: {
      if (Empty(t(0))) return Fail(kNoFolderId);
      const char* destination = t(1);
      if (Empty(destination)) {
        c.LogAtLevel(1, "Dest Folder ID is null, use 'msgfolderroot' instead.", "Info");
        destination = "msgfolderroot";
      }
      return run(kCopyFolder, t(0), Arg(destination));
    }
    case kCreateCategoryMethod:
      if (Empty(t(0))) return Fail("Error: The display name cannot be null.");
      if (Empty(t(1))) return Fail(kNoColor);
      return run(kCreateCategory, "", Arg(t(0)), Arg(t(1)));
    case kCreateContactMethod:
      if (Empty(t(0)) && Empty(t(1)) && Empty(t(2)))
        return Fail("Error: All of the parameters cannot be null.");
      return CreateContact(t(0), t(1), t(2), t(3));
    case kCreateDraftMethod: {
      const int32_t type = n(0);
      if (type != 0 && Empty(t(1))) return Fail(kNoMessageId);
      switch (type) {
        case 0:
          return run(kCreateDraft, "");
        case 1:
          return run(kCreateReplyDraft, t(1));
        case 2:
          return run(kCreateReplyAllDraft, t(1));
        case 3:
          return run(kCreateForwardDraft, t(1));
        default:
          return Fail("Error: The draft type is not valid.");
      }
    }
    case kCreateFolderMethod:
      if (Empty(t(0))) return Fail("Error: The folder name cannot be null.");
      return run(Empty(t(1)) ? kCreateFolder : kCreateChildFolder, t(1), Arg(t(0)));
    case kDeleteMessageMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kDeleteMessage, t(0), Arg(t(0)));
    case kDeleteAttachmentMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      if (Empty(t(1))) return Fail(kNoAttachmentId);
      return run(kDeleteAttachment, t(0), Arg(t(1)), 0, t(1));
    case kDeleteCategoryMethod:
      if (Empty(t(0))) return Fail(kNoCategoryId);
      return run(kDeleteCategory, t(0), Arg(t(0)));
    case kDeleteContactMethod:
      if (Empty(t(0))) return Fail("Error: The contact id cannot be null.");
      return run(kDeleteContact, t(0), Arg(t(0)));
    case kDeleteFolderMethod:
      if (Empty(t(0))) return Fail(kNoFolderId);
      return run(kDeleteFolder, t(0), Arg(t(0)));
    case kForwardMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      if (Empty(t(2))) return Fail("Error: The toRecipients cannot be null.");
      return run(kForward, t(0), Arg(t(1)), Arg(t(2)));
    case kGetCategoryMethod:
      if (Empty(t(0))) return Fail(kNoCategoryId);
      return run(kGetCategory, t(0));
    case kGetContactMethod:
      return run(kGetContact, t(0));
    case kDoGetContactField:
      return GetContactField(n(0), t(1), params, count);
    case kGetFolderMethod:
      if (Empty(t(0))) return Fail(kNoFolderId);
      return run(kGetFolder, t(0));
    case kDoInterrupt:
      return c.DoAction(0);
    case kListAttachmentsMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kListAttachments, t(0), 0, 0, select);
    case kListCategoriesMethod:
      return run(kListCategories, "");
    case kDoListChanges: {
      const int32_t op = Empty(t(0)) ? kListFolderChanges : kListMessageChanges;
      int32_t pageSize = n(1);
      return run(op, t(0), reinterpret_cast<intptr_t>(&pageSize), 0, select);
    }
    case kListContactFoldersMethod:
      return run(Empty(t(0)) ? kListContactFolders : kListChildContactFolders, t(0));
    case kListContactsMethod:
      return run(Empty(t(0)) ? kListContacts : kListFolderContacts, t(0));
    case kListFoldersMethod:
      return run(Empty(t(0)) ? kListFolders : kListChildFolders, t(0));
    case kListMessagesMethod:
      return run(Empty(t(0)) ? kListMessages : kListFolderMessages, t(0), 0, 0, select, t(1));
    case kMoveFolderMethod:
      if (Empty(t(0))) return Fail(kNoFolderId);
      if (Empty(t(1))) return Fail("Error: The name cannot be null.");
      return run(kMoveFolder, t(0), Arg(t(1)));
    case kRenameFolderMethod:
      if (Empty(t(0))) return Fail(kNoFolderId);
      if (Empty(t(1))) return Fail("Error: The new folder name cannot be null.");
      return run(kRenameFolder, t(0), Arg(t(1)));
    case kReplyMethod:
    case kReplyAllMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(method == kReplyMethod ? kReply : kReplyAll, t(0), Arg(t(1)));
    case kDoReset:
      return c.Reset();
    case kRetrieveAttachmentMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      if (Empty(t(1))) return Fail(kNoAttachmentId);
      return run(kRetrieveAttachment, t(0), 0, 0, t(1));
    case kRetrieveMessageMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kRetrieveMessage, t(0), 0, 0, select);
    case kRetrieveMessageRawMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kRetrieveMessageRaw, t(0));
    case kDoSearch:
      if (Empty(t(0))) return Fail("Error: The search key cannot be null.");
      return run(kSearchMessages, "", 0, 0, t(0), select);
    case kDoSendCustomRequest:
      if (Empty(t(0))) return Fail("Error: http method cannot be null.");
      if (Empty(t(1))) return Fail("Error: url cannot be null.");
      return SendCustomRequest(t(0), t(1), t(2));
    case kSendDraftMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kSendDraft, t(0));
    case kSendMailMethod:
      return c.SendMail(n(0));
    case kDoSetAttachmentStream: {
      const int32_t entry = n(0);
      if (entry < 0 || entry >= c.OutgoingAttachments.Count()) return kResultEntryOutOfRange;
      Office365Attachment* a = c.OutgoingAttachments.GetOrCreate(entry);
      if (!a) return kResultOutOfMemory;
      const intptr_t value = count > 1 ? reinterpret_cast<intptr_t>(params[1]) : 0;
      return SetInputStream(*a, methodStreams_, entry, value, kDoSetAttachmentStream);
    }
    case kDoSetContactField:
      return SetContactField(n(0), t(1), t(2), n(3));
    case kUpdateMessageMethod:
      if (Empty(t(0))) return Fail(kNoMessageId);
      return run(kUpdateMessage, t(0), Arg(t(0)));
    case kUpdateCategoryMethod:
      if (Empty(t(0))) return Fail(kNoCategoryId);
      if (Empty(t(1))) return Fail(kNoColor);
      return run(kUpdateCategory, t(0), Arg(t(1)));
    case kUpdateContactMethod: {
      const int32_t entry = n(0);
      if (entry < 0 || entry >= c.Contacts.Count()) return Fail(kIndexOutOfRange);
      Office365Contact* contact = c.Contacts.GetOrCreate(entry);
      if (!contact) return kResultOutOfMemory;
      return run(kUpdateContact, contact->Id.CStr(), reinterpret_cast<intptr_t>(contact), 0,
                 contact->ParentFolderId.CStr());
    }
    default:
      return 0;
  }
}

}  // namespace tavrel
