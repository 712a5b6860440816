// The 27 Gmail and People operations: their URLs, bodies and methods, the authorization before
// each, and what each does with its answer.
#include <cstring>

#include "components/gmail/gmail_core.h"
#include "components/gmail/portable/gmail_bodies.h"
#include "components/gmail/portable/gmail_service.h"
#include "core/codec/url_coding.h"
#include "core/text/string_list_split.h"
#include "core/text/text_utils.h"
#include "net/http/portable/url_resolve.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr char kEmptySearchKey[] = "Error: The search key cannot be null.";
constexpr char kIndexOutOfRange[] = "Error: The index is out of range.";
constexpr char kNoContactArguments[] = "Error: All of the parameters cannot be null.";

const char* Text(const void* argument) {
  return argument ? static_cast<const char*>(argument) : "";
}

// An identifier in a path or query, percent-encoded; ordinary ids come out unchanged.
int AppendId(ByteString& url, const char* id) {
  return URLEncodeUnreserved(url, id ? id : "");
}

// A resourceName keeps its "people/" (or "contactGroups/") prefix as a path step.
int AppendResourceName(ByteString& url, const char* name) {
  const char* slash = name ? std::strchr(name, '/') : nullptr;
  if (!slash) return AppendId(url, name);
  if (int rc = url.Append(name, slash + 1 - name)) return rc;
  return AppendId(url, slash + 1);
}

bool IsDraftId(const char* id) {
  return id && id[0] == 'r';
}

// The helper's token goes only to the Google APIs over https.
bool IsGoogleAPIURL(const char* url) {
  URLParts parts;
  URLEncoding encoding;
  if (ResolveURL(url, static_cast<int32_t>(std::strlen(url)), false, encoding, parts) != 0)
    return false;
  if (plat::lstrcmpiA(parts.scheme.CStr(), "https") != 0) return false;
  const char* host = parts.host.CStr();
  if (plat::lstrcmpiA(host, kGmailAPIHost) == 0 || plat::lstrcmpiA(host, kPeopleAPIHost) == 0)
    return true;
  constexpr char kSuffix[] = ".googleapis.com";
  const std::size_t n = std::strlen(host), k = sizeof kSuffix - 1;
  return n > k && plat::lstrcmpiA(host + n - k, kSuffix) == 0;
}

}  // namespace

int GmailCore::BuildURL(int32_t code, const char* id, const char* secondId, const char* query) {
  id = id ? id : "";
  secondId = secondId ? secondId : "";
  query = query ? query : "";
  TextString url(kGmailAPIBase);
  if (int rc = LastId.AssignCStr(id)) return rc;
  int rc = 0;
  switch (code) {
    case kGmailListMessages:
    case kGmailListDrafts:
    case kGmailSearch:
      if (code != kGmailListDrafts && *secondId) {
        ListingThread = 1;
        rc = url.AppendCStr("/me/threads/");
        if (!rc) rc = AppendId(url, secondId);
        if (!rc) rc = url.AppendCStr("?format=");
        if (!rc) rc = url.AppendCStr(GmailFormatName(ResponseType));
        break;
      }
      rc = url.AppendCStr(code == kGmailListDrafts ? "/me/drafts?maxResults="
                                                   : "/me/messages?maxResults=");
      if (!rc) rc = url.AppendString(MessagePageSize);
      if (!rc)
        rc =
            url.AppendCStr(IncludeSpamTrash ? "&includeSpamTrash=true" : "&includeSpamTrash=false");
      if (!rc && *query) {
        rc = url.AppendCStr("&q=");
        if (!rc) rc = URLEncodeUnreserved(url, query);
      }
      if (!rc && !ListMessagesMarker.IsEmpty()) {
        rc = url.AppendCStr("&pageToken=");
        if (!rc) rc = AppendId(url, ListMessagesMarker.CStr());
      } else if (!rc) {
        Messages.Clear();
      }
      break;
    case kGmailRetrieveMessage:
    case kGmailRetrieveMessageInfo:
    case kGmailRetrieveMessageDetails:
      rc = url.AppendCStr(IsDraftId(id) ? "/me/drafts/" : "/me/messages/");
      if (!rc) rc = AppendId(url, id);
      if (!rc) rc = url.AppendCStr("?format=");
      if (!rc) rc = url.AppendCStr(GmailFormatName(ResponseType));
      break;
    case kGmailRetrieveAttachment:
      rc = url.AppendCStr("/me/messages/");
      if (!rc) rc = AppendId(url, id);
      if (!rc) rc = url.AppendCStr("/attachments/");
      if (!rc) rc = AppendId(url, secondId);
      break;
    case kGmailRetrieveMessageRaw:
      rc = url.AppendCStr("/me/messages/");
      if (!rc) rc = AppendId(url, id);
      if (!rc) rc = url.AppendCStr("?format=RAW");
      break;
    case kGmailGetProfile:
      rc = url.AppendCStr("/me/profile");
      break;
    case kGmailTrashMessage:
    case kGmailUntrashMessage:
    case kGmailAddLabels:
    case kGmailRemoveLabels: {
      rc = url.AppendCStr("/me/messages/");
      if (!rc) rc = AppendId(url, id);
      const char* tail = code == kGmailTrashMessage     ? "/trash"
                         : code == kGmailUntrashMessage ? "/untrash"
                                                        : "/modify";
      if (!rc) rc = url.AppendCStr(tail);
      break;
    }
    case kGmailDeleteMessages:
      rc = url.AppendCStr("/me/messages/batchDelete");
      break;
    case kGmailSendDraft:
      rc = url.AppendCStr("/me/drafts/send");
      break;
    case kGmailCreateDraft:
      rc = url.AppendCStr("/me/drafts");
      break;
    case kGmailDeleteDraft:
      rc = url.AppendCStr("/me/drafts/");
      if (!rc) rc = AppendId(url, id);
      break;
    case kGmailSendMail:
      rc = url.AppendCStr("/me/messages/send");
      break;
    case kGmailImportMessage:
      rc = url.AppendCStr("/me/messages/import");
      break;
    case kGmailListLabels:
      rc = url.AppendCStr("/me/labels");
      break;
    case kGmailListContactGroups:
    case kGmailListContacts: {
      const bool groups = code == kGmailListContactGroups;
      TextString& marker = groups ? ListContactGroupsMarker : ListContactsMarker;
      const int32_t listed = groups ? ContactGroups.Count() : Contacts.Count();
      rc = url.AssignCStr(kPeopleAPIBase);
      if (!rc)
        rc = url.AppendCStr(groups ? "/contactGroups?pageSize="
                                   : "/people/me/connections?pageSize=");
      if (!rc) rc = url.AppendString(groups ? ContactGroupsPageSize : ContactsPageSize);
      // A token without the earlier pages it continues starts afresh.
      if (!marker.IsEmpty() && listed == 0) marker.Clear();
      if (!rc && !marker.IsEmpty()) {
        rc = url.AppendCStr("&pageToken=");
        if (!rc) rc = AppendId(url, marker.CStr());
      } else if (groups) {
        ContactGroups.Clear();
      } else {
        Contacts.Clear();
      }
      if (!rc && !groups) {
        rc = url.AppendCStr("&personFields=");
        if (!rc) rc = url.AppendCStr(kGmailPersonFields);
      }
      break;
    }
    case kGmailDeleteContact:
    case kGmailGetContact:
    case kGmailCreateContact:
    case kGmailUpdateContact:
      rc = url.AssignCStr(kPeopleAPIBase);
      if (!rc && code == kGmailCreateContact) {
        rc = url.AppendCStr("/people:createContact?personFields=");
        if (!rc) rc = url.AppendCStr(kGmailPersonFields);
        break;
      }
      if (!rc) rc = url.AppendCStr("/");
      if (!rc) rc = AppendResourceName(url, id);
      if (!rc && code == kGmailDeleteContact) rc = url.AppendCStr(":deleteContact");
      if (!rc && code == kGmailGetContact) {
        rc = url.AppendCStr("?personFields=");
        if (!rc) rc = url.AppendCStr(kGmailPersonFields);
      }
      if (!rc && code == kGmailUpdateContact) {
        rc = GmailBuildUpdateFieldList(ContactBody, UpdateFieldList);
        if (!rc) rc = url.AppendCStr(":updateContact?updatePersonFields=");
        if (!rc) rc = url.AppendString(UpdateFieldList);
      }
      break;
    default:
      break;
  }
  if (rc) return rc;
  return SetURL(url.CStr(), false);
}

int GmailCore::AuthorizeRequest(bool helperAllowed) {
  UsedHelperToken = false;
  if (!Authorization.IsEmpty()) return HTTPClient::SetAuthorization(Authorization.CStr());
  if (!helperAllowed) return HTTPClient::SetAuthorization("");
  if (!OAuthEngine.HasClientId() || !OAuthEngine.AutomaticRefresh) return 0;
  if (int rc = OAuthEngine.Authorize(0)) {
    SetLastErrorAndCode(rc, OAuthEngine.LastErrorText.CStr());
    return rc;
  }
  UsedHelperToken = true;
  return HTTPClient::SetAuthorization(OAuthEngine.AuthorizationValue.CStr());
}

int GmailCore::SendRequest(int action, const ByteString* body, bool helperAllowed) {
  if (int rc = AuthorizeRequest(helperAllowed)) return rc;
  // The HTTP client keeps the last body it was given: a request without one must not resend it.
  int rc = body ? PostData.AssignString(*body) : PostData.Clear();
  if (rc) return rc;
  rc = DoAction(action);
  if (rc == 0 || StatusCode != 401 || !UsedHelperToken) return rc;
  // The service refused a token the helper thought fresh: it is no longer, and the refresh
  // runs once before the one repeat.
  ByteString key;
  CachedToken cached;
  if (OAuthEngine.BuildCacheKey(key) == 0 && OAuthEngine.FindCachedToken(cached) == 0 &&
      !cached.token.IsEmpty()) {
    OAuthEngine.StoreCachedToken(key, cached.token.CStr(), cached.refreshToken.CStr(), 0, 0);
  }
  OAuthEngine.Settings.AccessToken.Clear();
  OAuthEngine.Token.accessToken.Clear();
  if (int auth = AuthorizeRequest(helperAllowed)) return auth;
  rc = body ? PostData.AssignString(*body) : PostData.Clear();
  return rc ? rc : DoAction(action);
}

int GmailCore::RequireXPath(const char* path) {
  int rc = ResponseParser.SetXPath(path);
  if (rc) SetLastErrorAndCode(rc, ResponseParser.LastErrorText.CStr());
  return rc;
}

int GmailCore::DoOperation(int32_t code, const void* argument, const void* secondArgument) {
  if (code < 0 || code > kGmailUpdateContact) return 0;
  const char* first = Text(argument);
  ByteString body;
  const ByteString* sent = nullptr;
  int action = kGet;
  switch (code) {
    case kGmailTrashMessage:
    case kGmailUntrashMessage:
      action = kPost;
      break;
    case kGmailDeleteMessages:
      if (int rc = GmailBuildBatchDeleteJson(*this, body, first)) return rc;
      action = kPost, sent = &body;
      break;
    case kGmailSendDraft: {
      SentMessageID.Clear();
      RequestWriter.Reset();
      int rc = RequestWriter.StartObject();
      if (!rc) rc = RequestWriter.WriteProperty("id", first, 2);
      if (!rc) rc = RequestWriter.EndObject();
      if (!rc) rc = RequestWriter.TakeOutput(true, body);
      if (rc) return rc;
      action = kPost, sent = &body;
      break;
    }
    case kGmailCreateDraft:
    case kGmailSendMail:
    case kGmailImportMessage:
      if (code != kGmailCreateDraft) SentMessageID.Clear();
      if (int rc = BuildRawMessage(body, code == kGmailCreateDraft)) return rc;
      action = kPost, sent = &body;
      break;
    case kGmailDeleteDraft:
    case kGmailDeleteContact:
      action = kDelete;
      break;
    case kGmailAddLabels:
    case kGmailRemoveLabels:
      if (int rc = GmailBuildModifyLabelsJson(*this, body, Text(secondArgument),
                                              code == kGmailAddLabels, Labels)) {
        return rc;
      }
      action = kPost, sent = &body;
      break;
    case kGmailCreateContact:
      if (int rc = RequestWriter.TakeOutput(true, body)) return rc;
      action = kPost, sent = &body;
      break;
    case kGmailUpdateContact:
      if (int rc = body.AssignString(ContactBody)) return rc;
      action = kPatch, sent = &body;
      break;
    case kGmailSendCustomRequest:
      if (int rc = body.AssignCStr(Text(secondArgument))) return rc;
      action = kPost;
      if (!body.IsEmpty()) sent = &body;
      break;
    default:
      break;
  }
  int rc = 0;
  if (code == kGmailSendCustomRequest || code == kGmailUpdateContact) {
    rc = CustomVerb.AssignCStr(code == kGmailUpdateContact ? "PATCH" : first);
    if (!rc) {
      const bool helperAllowed = code != kGmailSendCustomRequest || IsGoogleAPIURL(URL.CStr());
      rc = SendRequest(action, sent, helperAllowed);
    }
    // Later operations use their own methods, whatever this request gave.
    CustomVerb.Clear();
  } else {
    rc = SendRequest(action, sent, true);
  }
  if (rc) return rc;

  switch (code) {
    case kGmailListMessages:
    case kGmailListDrafts:
    case kGmailSearch:
      return ListingSteps(code);
    case kGmailRetrieveMessage:
    case kGmailRetrieveMessageInfo:
    case kGmailRetrieveMessageDetails:
      return RetrievalSteps(first);
    case kGmailRetrieveAttachment: {
      JSONParser own;
      const char* data = nullptr;
      int32_t length = 0;
      GetTransferredData(&data, &length);
      if (int r = GmailParseJSON(own, data, length, 3)) {
        SetLastErrorAndCode(r, own.LastErrorText.CStr());
        return r;
      }
      return Reader().ParseAttachment(own.Document().Root(), AttachmentData);
    }
    case kGmailRetrieveMessageRaw: {
      if (int r = ParseResponse()) return r;
      if (int r = RequireXPath("/json")) return r;
      GmailMessageInfo record;
      if (int r = ParseMessage(ResponseParser.Document().Root(), record)) return r;
      if (int r = Messages.Append(record)) return r;
      return FireMessageInfo(record);
    }
    case kGmailGetProfile: {
      if (int r = ParseResponse()) return r;
      TotalMessageCount =
          StrToInt(GmailMemberText(ResponseParser.Document().Root(), "messagesTotal"));
      return 0;
    }
    case kGmailTrashMessage:
    case kGmailDeleteDraft:
      return RemoveMessageById(first);
    case kGmailDeleteMessages: {
      StringList ids;
      if (int r = SplitStringTrimmed(first, ";", &ids)) return r;
      for (int32_t i = 0; i < ids.Count(); ++i) {
        for (int32_t j = Messages.Count() - 1; j >= 0; --j) {
          const GmailMessageInfo* m = Messages.Peek(j);
          if (m && std::strcmp(m->id.CStr(), ids.Item(i)) == 0) Messages.RemoveAt(j);
        }
      }
      return 0;
    }
    case kGmailSendDraft:
    case kGmailSendMail:
    case kGmailImportMessage:
      return SendSteps();
    case kGmailCreateDraft: {
      if (int r = ParseResponse()) return r;
      if (int r = RequireXPath("/json")) return r;
      const JSONNode* root = ResponseParser.Document().Root();
      GmailMessageInfo record;
      if (int r = ParseMessage(GmailMember(root, "message"), record)) return r;
      if (int r = record.id.AssignCStr(GmailMemberText(root, "id"))) return r;
      return Messages.InsertCopy(0, record);
    }
    case kGmailListLabels: {
      if (int r = ParseResponse()) return r;
      if (int r = RequireXPath("/json/labels")) return r;
      const JSONNode* labels = GmailMember(ResponseParser.Document().Root(), "labels");
      for (const JSONNode* e = labels ? labels->FirstChild() : nullptr; e; e = e->NextSibling()) {
        GmailMessageHeader label;
        if (int r = Reader().ParseLabel(e, label)) return r;
        if (int r = Labels.Append(label)) return r;
      }
      return 0;
    }
    case kGmailListContactGroups:
      return AppendGroupsFromAnswer();
    case kGmailListContacts:
      return AppendContactsFromAnswer();
    case kGmailGetContact:
    case kGmailCreateContact:
      return ContactAnswer(code, nullptr);
    case kGmailUpdateContact:
      return ContactAnswer(code, static_cast<GmailContact*>(const_cast<void*>(argument)));
    default:
      return 0;
  }
}

int GmailCore::ListingSteps(int32_t code) {
  if (int rc = ParseResponse()) return rc;
  const JSONNode* root = ResponseParser.Document().Root();
  if (int rc = ListMessagesMarker.AssignCStr(GmailMemberText(root, "nextPageToken"))) return rc;
  const JSONNode* entries = GmailMember(root, code == kGmailListDrafts ? "drafts" : "messages");
  if (!entries || entries->type == kJSONNull) {
    ListingThread = 0;
    return 0;
  }
  GmailReader reader = Reader();
  for (const JSONNode* e = entries->FirstChild(); e; e = e->NextSibling()) {
    GmailMessageInfo record;
    if (code == kGmailListDrafts) {
      if (int rc = reader.ParseMessage(GmailMember(e, "message"), record)) return rc;
      const JSONNode* draftId = GmailMember(e, "id");
      if (draftId && draftId->type != kJSONNull) {
        if (int rc = record.id.AssignCStr(draftId->value.CStr())) return rc;
      }
    } else if (int rc = reader.ParseMessage(e, record)) {
      return rc;
    }
    if (ListingThread && GmailParsesParts(ResponseType)) {
      if (int rc = reader.ParseParts(e)) return rc;
      if (int rc = record.parts.CopyFrom(CurrentParts)) return rc;
    }
    if (int rc = Messages.Append(record)) return rc;
    FireMessageInfo(record);
  }
  ListingThread = 0;
  return 0;
}

int GmailCore::RetrievalSteps(const char* id) {
  if (int rc = ParseResponse()) return rc;
  const bool draft = IsDraftId(id);
  if (int rc = RequireXPath(draft ? "/json/message" : "/json")) return rc;
  const JSONNode* root = ResponseParser.Document().Root();
  const JSONNode* message = draft ? GmailMember(root, "message") : root;
  GmailMessageInfo record;
  GmailReader reader = Reader();
  if (int rc = reader.ParseMessage(message, record)) return rc;
  if (draft) {
    if (int rc = record.id.AssignCStr(id)) return rc;
  }
  if (GmailParsesParts(ResponseType)) {
    if (int rc = reader.ParseParts(message)) return rc;
    if (int rc = record.parts.CopyFrom(CurrentParts)) return rc;
  }
  if (RefreshingList) {
    Messages.RemoveAt(RefreshIndex);
    if (int rc = Messages.InsertCopy(RefreshIndex, record)) return rc;
  } else {
    RemoveMessageById(record.id.CStr());
    if (int rc = Messages.InsertCopy(0, record)) return rc;
  }
  return FireMessageInfo(record);
}

int GmailCore::SendSteps() {
  if (int rc = ParseResponse()) return rc;
  if (int rc = RequireXPath("/json")) return rc;
  GmailMessageInfo scratch;
  if (int rc = ParseMessage(ResponseParser.Document().Root(), scratch)) return rc;
  return SentMessageID.AssignString(scratch.id);
}

int GmailCore::AppendGroupsFromAnswer() {
  if (int rc = ParseResponse()) return rc;
  const JSONNode* root = ResponseParser.Document().Root();
  if (int rc = ListContactGroupsMarker.AssignCStr(GmailMemberText(root, "nextPageToken")))
    return rc;
  const JSONNode* groups = GmailMember(root, "contactGroups");
  GmailReader reader = Reader();
  for (const JSONNode* e = groups ? groups->FirstChild() : nullptr; e; e = e->NextSibling()) {
    GmailContactGroup group;
    if (int rc = reader.ParseContactGroup(e, group)) return rc;
    if (int rc = ContactGroups.Append(group)) return rc;
    FireContactGroupList(group.resourceName.CStr(), group.name.CStr());
  }
  return 0;
}

int GmailCore::AppendContactsFromAnswer() {
  if (int rc = ParseResponse()) return rc;
  const JSONNode* root = ResponseParser.Document().Root();
  if (int rc = ListContactsMarker.AssignCStr(GmailMemberText(root, "nextPageToken"))) return rc;
  const JSONNode* people = GmailMember(root, "connections");
  for (const JSONNode* e = people ? people->FirstChild() : nullptr; e; e = e->NextSibling()) {
    GmailContact contact;
    if (int rc = ParsePerson(e, contact)) return rc;
    if (int rc = Contacts.Append(contact)) return rc;
    const GmailContactEmail* email = contact.emails.Peek(0);
    FireContactList(contact.resourceName.CStr(), contact.displayName.CStr(),
                    email ? email->address.CStr() : "");
  }
  return 0;
}

int GmailCore::ContactAnswer(int32_t code, GmailContact* updated) {
  if (int rc = ParseResponse()) return rc;
  if (int rc = RequireXPath("/json")) return rc;
  GmailContact contact;
  if (int rc = ParsePerson(ResponseParser.Document().Root(), contact)) return rc;
  if (code == kGmailCreateContact) return Contacts.Append(contact);
  if (code == kGmailGetContact) {
    RemoveContactByResourceName(contact.resourceName.CStr());
    return Contacts.InsertCopy(0, contact);
  }
  for (int32_t i = Contacts.Count() - 1; i >= 0; --i) {
    if (updated && Contacts.Peek(i) == updated) {
      GmailContact* copy = contact.Clone();
      if (!copy) return kResultOutOfMemory;
      return Contacts.Store(i, copy);
    }
  }
  return Contacts.InsertCopy(0, contact);
}

// ---- the method layer's compositions

int GmailCore::SendMail() {
  if (int rc = PrepareRequestNoId(kGmailSendMail)) return rc;
  return RunOperation(kGmailSendMail);
}

int GmailCore::ListMessages(int32_t code, const char* query, const char* threadId) {
  threadId = threadId ? threadId : "";
  int rc = 0;
  if (ResolveLabelNames && Labels.Count() == 0) {
    rc = PrepareRequestNoId(kGmailListLabels);
    if (!rc) rc = RunOperation(kGmailListLabels);
  }
  if (!rc) {
    RefreshingList = 1;
    rc = BuildURL(code, "", threadId, query);
    // Only this page's entries are fetched: a continued listing keeps the earlier ones as read.
    const int32_t first = Messages.Count();
    if (!rc) rc = RunOperation(code);
    if (!rc && GmailFetchesListedMessages(ResponseType) && !*threadId) {
      for (int32_t i = first; !rc && i < Messages.Count(); ++i) {
        RefreshIndex = i;
        const GmailMessageInfo* m = Messages.Peek(i);
        TextString id(m ? m->id.CStr() : "");
        rc = PrepareRequestWithId(kGmailRetrieveMessageInfo, id.CStr());
        if (!rc) rc = RunOperationWithId(kGmailRetrieveMessageInfo, id.CStr());
      }
      RefreshIndex = 0;
    }
  }
  RefreshingList = ListingThread = 0;
  return rc;
}

int GmailCore::Search(const char* key) {
  if (!key || !*key) {
    SetLastErrorAndCode(kResultGmailBadArgument, kEmptySearchKey);
    return kResultGmailBadArgument;
  }
  return ListMessages(kGmailSearch, key, "");
}

int GmailCore::UpdateContact(int32_t index) {
  GmailContact* contact = index >= 0 && index < Contacts.Count() ? Contacts.GetAt(index) : nullptr;
  if (!contact) {
    SetLastErrorAndCode(kResultGmailBadArgument, kIndexOutOfRange);
    return kResultGmailBadArgument;
  }
  if (int rc = GmailBuildContactJson(RequestWriter, *contact, ContactBody)) return rc;
  TextString name(contact->resourceName);
  if (int rc = PrepareRequestWithId(kGmailUpdateContact, name.CStr())) return rc;
  return RunOperationWithId(kGmailUpdateContact, contact);
}

int GmailCore::CreateContact(const char* givenName, const char* familyName, const char* email) {
  if ((!givenName || !*givenName) && (!familyName || !*familyName) && (!email || !*email)) {
    SetLastErrorAndCode(kResultGmailBadArgument, kNoContactArguments);
    return kResultGmailBadArgument;
  }
  ByteString body;
  if (int rc = GmailBuildNewContactJson(RequestWriter, givenName, familyName, email, body))
    return rc;
  // Operation 25 sends what the writer holds.
  RequestWriter.Reset();
  if (int rc = RequestWriter.WriteRaw(body.CStr())) return rc;
  if (int rc = PrepareRequestNoId(kGmailCreateContact)) return rc;
  return RunOperation(kGmailCreateContact);
}

}  // namespace tavrel
