// The Graph operation engine: the authorization step, the verb and body of each operation, the
// request, and the answer read into the record lists, markers and events.
#include <cstring>
#include <memory>
#include <vector>

#include "components/office365/office365_core.h"
#include "core/codec/base64.h"

namespace tavrel {

namespace {

constexpr int32_t kString = 2;
enum Placement { kFront, kReplace, kEnd };

bool UsesPrefer(int32_t op) {
  return op == kListMessages || op == kListFolderMessages || op == kRetrieveMessage ||
         op == kSearchMessages || op == kRetrieveMessageRaw;
}

const char* TextArg(intptr_t a) {
  const char* t = reinterpret_cast<const char*>(a);
  return t ? t : "";
}

}  // namespace

GraphInput Office365Core::Input() const {
  return {ResponseReader.InputText.CStr(), ResponseReader.InputText.Length()};
}

ComposedMessage Office365Core::Composed() const {
  ComposedMessage m;
  m.subject = ComposeSubject.CStr();
  m.importance = ComposeImportance.CStr();
  m.deliveryReceipt = DeliveryReceipt != 0;
  m.readReceipt = ReadReceipt != 0;
  m.body = ComposeBody.CStr();
  m.bodyContentType = ComposeBodyContentType.CStr();
  m.from = ComposeFrom.CStr();
  m.to = ComposeTo.CStr();
  m.cc = ComposeCc.CStr();
  m.bcc = ComposeBcc.CStr();
  m.replyTo = ComposeReplyTo.CStr();
  m.headers = ComposeHeaders.CStr();
  return m;
}

GraphWriterSettings Office365Core::WriterSettings() const {
  GraphWriterSettings s;
  s.addressFormat = AddressFormat;
  s.closeStreamAfterTransfer = CloseStreamAfterTransfer != 0;
  s.codePage = static_cast<uint32_t>(CodePage);
  return s;
}

int Office365Core::Authorize() {
  if (!OAuth.HasClientId() || !OAuth.AutomaticRefresh || !CoreAuthorization.IsEmpty()) return 0;
  if (int r = OAuth.Authorize(0)) {
    SetLastErrorText(OAuth.LastErrorText.CStr());
    return r;
  }
  // The core's own member stays empty, so the helper is asked again (from its cache) next time.
  if (int r = HTTPClient::SetAuthorization(OAuth.AuthorizationValue.CStr())) return r;
  BearerFromHelper = true;
  return 0;
}

int Office365Core::RenewRefusedToken() {
  // The service refused the token the helper gave: its cached token goes (the refresh token
  // stays), and a new one is asked for without a browser.
  CachedToken cached;
  ByteString key;
  int r = OAuth.FindCachedToken(cached);
  if (!r) r = OAuth.BuildCacheKey(key);
  if (!r) r = OAuth.StoreCachedToken(key, "", cached.refreshToken.CStr(), 0, 0);
  if (!r) r = OAuth.Settings.AccessToken.Clear();
  if (r) return CheckOutOfMemory(r);
  BearerFromHelper = false;
  HTTPClient::SetAuthorization("");
  return Authorize();
}

int Office365Core::Send(int action) {
  BearerFromHelper = BearerFromHelper && !Authorization.IsEmpty();
  int r = DoAction(action);
  if (r == 151 && StatusCode == 401 && BearerFromHelper) {
    if (int e = RenewRefusedToken()) return e;
    r = DoAction(action);
  }
  return r;
}

int Office365Core::SendWithVerb(int action, const char* verb) {
  if (int r = CustomVerb.AssignCStr(verb)) return CheckOutOfMemory(r);
  const int r = Send(action);
  CustomVerb.Clear();
  return r;
}

int Office365Core::SetBody(const ByteString& body) {
  return PostData.AssignString(body);
}

int Office365Core::ParseResponse() {
  ResponseReader.Reset();
  ResponseReader.Document().BuildDOM = true;
  ResponseReader.Document().StringProcessingOptions = 3;
  const char* data = nullptr;
  int32_t length = 0;
  GetTransferredData(&data, &length);
  const char* nul = data ? static_cast<const char*>(std::memchr(data, 0, length)) : nullptr;
  if (nul) length = static_cast<int32_t>(nul - data);
  if (int r = ResponseReader.InputText.Assign(data ? data : "", data ? length : 0)) {
    return CheckOutOfMemory(r);
  }
  int r = ResponseReader.Parse();
  // A body cut short must fail here, before a partial page could end a listing as complete.
  if (!r) r = ResponseReader.Document().CheckEndState();
  if (r) {
    if (!ResponseReader.LastErrorText.IsEmpty()) {
      SetLastErrorText(ResponseReader.LastErrorText.CStr());
    } else {
      SetLastErrorText(ResponseReader.Document().LastErrorText.CStr());
    }
  }
  return r;
}

int Office365Core::SelectNode(const char* path, const JSONNode*& node) {
  node = nullptr;
  if (int r = ResponseReader.SetXPath(path)) {
    SetLastErrorText(ResponseReader.LastErrorText.CStr());
    return r;
  }
  node = ResponseReader.Document().Cursor();
  return node ? 0 : 1;
}

const char* Office365Core::MemberText(const char* name) {
  const JSONNode* root = ResponseReader.Document().Root();
  for (const JSONNode* n = root ? root->FirstChild() : nullptr; n; n = n->NextSibling()) {
    if (std::strcmp(n->name.CStr(), name) == 0 && n->type == kJSONString) return n->value.CStr();
  }
  return "";
}

// Read one: the answer's object into a fresh record; with replace, the listed record of the same
// id goes first; the copy goes to the front, or to the end.
template <class T, class Read>
int Office365Core::ReadOne(RecordList<T>& list, bool replace, bool atEnd, Read read) {
  const JSONNode* node = nullptr;
  int r = ParseResponse();
  if (!r) r = SelectNode("/json", node);
  if (r) return r;
  T record;
  if ((r = read(node, record)) != 0) return r;
  if (replace) RemoveRecordById(list, record.Id.CStr());
  return CheckOutOfMemory(list.InsertCopy(atEnd ? list.Count() : 0, &record));
}

int Office365Core::ReadOneMessage(int placement) {
  return ReadOne(Messages, placement == kReplace, placement == kEnd,
                 [&](const JSONNode* n, Office365Message& m) {
                   return ReadMessage(n, Input(), AddressFormat, m);
                 });
}

// A page is read whole before anything changes: a failure leaves list and markers as they were,
// so the same call repeated neither skips nor duplicates records.
template <class T, class Read, class Fire>
int Office365Core::ReadPage(RecordList<T>& list, TextString* marker, bool change, Read read,
                            Fire fire) {
  const JSONNode* array = nullptr;
  int r = ParseResponse();
  if (!r) r = SelectNode("/json/value", array);
  if (r) return r;
  RecordList<T> page;
  for (const JSONNode* n = array->FirstChild(); n; n = n->NextSibling()) {
    T record;
    if ((r = read(n, record)) != 0) return r;
    if ((r = page.Add(&record)) != 0) return CheckOutOfMemory(r);
  }
  TextString next, delta;
  if ((r = next.AssignCStr(MemberText("@odata.nextLink"))) != 0) return CheckOutOfMemory(r);
  if (change && (r = delta.AssignCStr(MemberText("@odata.deltaLink"))) != 0) {
    return CheckOutOfMemory(r);
  }
  for (int32_t i = 0; i < page.Count(); ++i) {
    if ((r = list.Add(page.GetAt(i))) != 0) return CheckOutOfMemory(r);
    if (!change) fire(*page.GetAt(i));
  }
  if (marker) marker->TakeString(next);
  if (change) NextChangeMarker.TakeString(delta);
  return 0;
}

int Office365Core::ReplyFamily(int32_t op, const char* comment, const char* to) {
  TextString text;
  ByteString message;
  int r = 0;
  if (!*comment) {
    if (!ComposeBody.IsEmpty()) r = text.AssignString(ComposeBody);
    TextString error;
    if (!r) {
      r = BuildMessageJSON(RequestWriter, Composed(), OutgoingAttachments, true, op == kForward,
                           WriterSettings(), message, error);
    }
    if (r) {
      if (!error.IsEmpty()) SetLastErrorText(error.CStr());
      return CheckOutOfMemory(r);
    }
  } else if ((r = text.AssignCStr(comment)) != 0) {
    return CheckOutOfMemory(r);
  }
  RequestWriter.Reset();
  r = RequestWriter.StartObject();
  if (!r && (op != kForward || !text.IsEmpty())) {
    r = RequestWriter.WriteProperty("comment", text.CStr(), kString);
  }
  if (!r && op == kForward) {
    r = WriteRecipientsProperty(RequestWriter, "toRecipients", to, false, true, AddressFormat);
  }
  if (!r && !message.IsEmpty()) r = RequestWriter.WriteProperty("message", message.CStr(), 9);
  if (!r) r = RequestWriter.EndObject();
  ByteString body;
  if (!r) r = RequestWriter.TakeOutput(false, body);
  if (!r) r = SetBody(body);
  if (r) return CheckOutOfMemory(r);
  return Send(kPost);
}

int Office365Core::UpdateContact(Office365Contact* given) {
  ByteString body;
  if (given) {
    if (int r = BuildContactJSON(RequestWriter, *given, body)) return CheckOutOfMemory(r);
  }
  if (int r = SetBody(body)) return CheckOutOfMemory(r);
  if (int r = SendWithVerb(kPatch, "PATCH")) return r;
  const JSONNode* node = nullptr;
  int r = ParseResponse();
  if (!r) r = SelectNode("/json", node);
  if (r) return r;
  Office365Contact fresh;
  if ((r = ReadContact(node, Input(), fresh)) != 0) return r;
  for (int32_t i = Contacts.Count() - 1; i >= 0; --i) {
    if (given && Contacts.GetAt(i) == given) {
      Contacts.RemoveAt(i);
      return Contacts.InsertCopy(i, &fresh);
    }
  }
  return Contacts.InsertCopy(0, &fresh);
}

int Office365Core::SendMimeMail(const char* mime) {
  ByteString body;
  int r = Base64Encode(body, mime, static_cast<int32_t>(std::strlen(mime)), true, 64, false);
  if (!r) r = SetBody(body);
  if (!r) r = ContentType.AssignCStr("text/plain");
  if (!r) r = Send(kPost);
  ContentType.AssignCStr("application/json");
  return r;
}

int Office365Core::SendMail(int32_t saveToSentItems) {
  if (!MIMEMessage.IsEmpty()) {
    if (int r = BuildURL(kSendMimeMail)) return r;
    return DoOperation(kSendMimeMail, reinterpret_cast<intptr_t>(MIMEMessage.CStr()));
  }
  if (int r = BuildURL(kSendMail)) return r;
  return DoOperation(kSendMail, reinterpret_cast<intptr_t>(&saveToSentItems));
}

int Office365Core::DoOperation(int32_t op, intptr_t a1, intptr_t a2) {
  BearerFromHelper = false;
  if (int r = Authorize()) return r;
  if (op > kGraphLastOperation || op < 0) return 0;
  PostData.Clear();
  if (UsesPrefer(op) && !Prefer.IsEmpty()) {
    OtherHeaders.Clear();
    int r = OtherHeaders.AppendCStr("Prefer:");
    if (!r) r = OtherHeaders.AppendString(Prefer);
    if (r) return CheckOutOfMemory(r);
  }
  if ((op == kListMessageChanges || op == kListFolderChanges) && a1) {
    const int32_t size = *reinterpret_cast<const int32_t*>(a1);
    if (size > 0) {
      OtherHeaders.Clear();
      int r = OtherHeaders.AppendCStr("Prefer: odata.maxpagesize=");
      if (!r) r = OtherHeaders.AppendInt(size);
      if (r) return CheckOutOfMemory(r);
    }
  }
  auto readMessage = [&](const JSONNode* n, Office365Message& m) {
    return ReadMessage(n, Input(), AddressFormat, m);
  };
  auto fireMessage = [&](const Office365Message& m) { MessageList(m); };
  auto fireFolder = [&](const Office365Folder& f) { FolderList(f); };
  auto fireContactFolder = [&](const Office365ContactFolder& f) { ContactFolderList(f); };
  auto fireContact = [&](const Office365Contact& c) { ContactList(c); };
  auto readContact = [&](const JSONNode* n, Office365Contact& c) {
    return ReadContact(n, Input(), c);
  };
  // A JSON body of properties given as (name, text) pairs.
  auto simpleBody = [&](std::initializer_list<std::pair<const char*, const char*>> members) {
    RequestWriter.Reset();
    int r = RequestWriter.StartObject();
    for (const auto& [name, text] : members) {
      if (!r) r = RequestWriter.WriteProperty(name, text, kString);
    }
    if (!r) r = RequestWriter.EndObject();
    ByteString body;
    if (!r) r = RequestWriter.TakeOutput(false, body);
    if (!r) r = SetBody(body);
    return CheckOutOfMemory(r);
  };
  auto composedBody = [&](ByteString& body) {
    TextString error;
    const int r = BuildMessageJSON(RequestWriter, Composed(), OutgoingAttachments, false, false,
                                   WriterSettings(), body, error);
    if (r && !error.IsEmpty()) SetLastErrorText(error.CStr());
    return CheckOutOfMemory(r);
  };

  int r = 0;
  switch (op) {
    case kListMessages:
    case kListFolderMessages:
    case kSearchMessages:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(Messages, &ListMessagesMarker, false, readMessage, fireMessage);
    case kListMessageChanges:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(Messages, &ChangeMarker, true, readMessage, fireMessage);
    case kCreateDraft: {
      ByteString body;
      if ((r = composedBody(body)) != 0 || (r = SetBody(body)) != 0) return r;
      if ((r = Send(kPost)) != 0) return r;
      return ReadOneMessage(kFront);
    }
    case kCreateForwardDraft:
    case kCreateReplyDraft:
    case kCreateReplyAllDraft:
    case kCopyMessage:
    case kMoveMessage:
      if (op == kCopyMessage || op == kMoveMessage) {
        if ((r = simpleBody({{"destinationId", TextArg(a1)}})) != 0) return r;
      }
      if ((r = Send(kPost)) != 0) return r;
      return ReadOneMessage(kFront);
    case kRetrieveMessage:
      if ((r = Send(kGet)) != 0) return r;
      return ReadOneMessage(kReplace);
    case kUpdateMessage: {
      ByteString body;
      r = BuildUpdateMessageJSON(RequestWriter, Messages, TextArg(a1), AddressFormat, body);
      if (r || (r = SetBody(body)) != 0) return CheckOutOfMemory(r);
      if ((r = SendWithVerb(kPost, "PATCH")) != 0) return r;
      return ReadOneMessage(kReplace);
    }
    case kDeleteMessage:
    case kDeleteCategory:
    case kDeleteFolder:
    case kDeleteContact:
    case kDeleteAttachment:
      return Send(kDelete);
    case kSendDraft:
      return Send(kPost);
    case kListCategories: {
      if ((r = Send(kGet)) != 0) return r;
      Categories.Clear();
      return ReadPage(Categories, nullptr, false, ReadCategory,
                      [&](const Office365Category& c) { CategoryList(c); });
    }
    case kCreateCategory:
      if ((r = simpleBody({{"displayName", TextArg(a1)}, {"color", TextArg(a2)}})) != 0) return r;
      if ((r = Send(kPost)) != 0) return r;
      return ReadOne(Categories, true, false, ReadCategory);
    case kGetCategory:
      if ((r = Send(kGet)) != 0) return r;
      return ReadOne(Categories, true, false, ReadCategory);
    case kUpdateCategory:
      if ((r = simpleBody({{"color", TextArg(a1)}})) != 0) return r;
      if ((r = SendWithVerb(kPost, "PATCH")) != 0) return r;
      return ReadOne(Categories, true, false, ReadCategory);
    case kListFolders:
    case kListChildFolders:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(Folders, &ListFoldersMarker, false, ReadFolder, fireFolder);
    case kListFolderChanges:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(Folders, &ChangeMarker, true, ReadFolder, fireFolder);
    case kCreateFolder:
    case kCreateChildFolder:
      if ((r = simpleBody({{"displayName", TextArg(a1)}})) != 0) return r;
      if ((r = Send(kPost)) != 0) return r;
      return ReadOne(Folders, false, false, ReadFolder);
    case kGetFolder:
      if ((r = Send(kGet)) != 0) return r;
      return ReadOne(Folders, true, false, ReadFolder);
    case kRenameFolder:
      if ((r = simpleBody({{"displayName", TextArg(a1)}})) != 0) return r;
      if ((r = SendWithVerb(kPost, "PATCH")) != 0) return r;
      return ReadOne(Folders, true, false, ReadFolder);
    case kCopyFolder:
    case kMoveFolder:
      if ((r = simpleBody({{"destinationId", TextArg(a1)}})) != 0) return r;
      return Send(kPost);
    case kSendMail: {
      ByteString message;
      if ((r = composedBody(message)) != 0) return r;
      const bool save = a1 && *reinterpret_cast<const int32_t*>(a1) != 0;
      RequestWriter.Reset();
      r = RequestWriter.StartObject();
      if (!r) r = RequestWriter.WriteProperty("message", message.CStr(), 9);
      if (!r) r = RequestWriter.WriteBoolProperty("saveToSentItems", save);
      if (!r) r = RequestWriter.EndObject();
      ByteString body;
      if (!r) r = RequestWriter.TakeOutput(false, body);
      if (!r) r = SetBody(body);
      if (r) return CheckOutOfMemory(r);
      return Send(kPost);
    }
    case kForward:
    case kReply:
    case kReplyAll:
      return ReplyFamily(op, TextArg(a1), TextArg(a2));
    case kCustomRequest:
      if (*TextArg(a2) && (r = PostData.AssignCStr(TextArg(a2))) != 0) return CheckOutOfMemory(r);
      if ((r = SendWithVerb(kPost, TextArg(a1))) != 0) return r;
      return ParseResponse();
    case kRetrieveMessageRaw: {
      if ((r = Send(kGet)) != 0) return r;
      const char* data = nullptr;
      int32_t length = 0;
      GetTransferredData(&data, &length);
      // The whole body with its length: a NUL inside a message does not end it.
      return CheckOutOfMemory(RawMessage.Assign(data ? data : "", data ? length : 0));
    }
    case kSendMimeMail:
      return SendMimeMail(TextArg(a1));
    case kListContactFolders:
    case kListChildContactFolders:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(ContactFolders, &ListContactFoldersMarker, false, ReadContactFolder,
                      fireContactFolder);
    case kListContacts:
    case kListFolderContacts:
      if ((r = Send(kGet)) != 0) return r;
      return ReadPage(Contacts, &ListContactsMarker, false, readContact, fireContact);
    case kGetContact:
      if ((r = Send(kGet)) != 0) return r;
      return ReadOne(Contacts, true, true, readContact);
    case kCreateContact:
      if ((r = SetBody(RequestWriter.Output())) != 0) return CheckOutOfMemory(r);
      if ((r = Send(kPost)) != 0) return r;
      return ReadOne(Contacts, false, true, readContact);
    case kUpdateContact:
      return UpdateContact(reinterpret_cast<Office365Contact*>(a1));
    default:
      return AttachmentOperation(op, a1, a2);
  }
}

}  // namespace tavrel
