// The Gmail engine's construction state, reset, Authorization value, record removals and the
// events of its own.
#include "components/gmail/gmail_core.h"

#include <cstring>
#include <initializer_list>

#include "components/gmail/gmail_core_sink.h"
#include "components/gmail/portable/gmail_service.h"
#include "core/events/event_fire.h"

namespace tavrel {

int GmailCore::ResetOAuthEndpoints() {
  if (int rc = OAuthEngine.ResetEndpoints(kGoogleAuthorizationURL, kGoogleTokenURL,
                                          kGmailDefaultScopes)) {
    return rc;
  }
  return OAuthEngine.Settings.SetOfflineAccessStyle(1);
}

int GmailCore::SetDefaults() {
  if (HTTPClient::Reset() != 0) return 0;
  ResponseParser.ResetToDefaults();
  RequestWriter.ResetToDefaults();
  // The services read and write UTF-8; "/" needs no escape in their bodies.
  RequestWriter.CodePage = 65001;
  RequestWriter.EscapeForwardSlashes = false;
  Codec.Reset();
  if (!OAuthEngine.Attach(this)) return 0;
  if (ResetOAuthEndpoints() != 0) return 0;
  for (TextString* size : {&MessagePageSize, &ContactGroupsPageSize, &ContactsPageSize}) {
    if (size->AssignCStr("100") != 0) return 0;
  }
  IncludeSpamTrash = ResolveLabelNames = RefreshingList = ListingThread = 0;
  ResponseType = 0;
  AutoDecodeParts = OAuthResetData = 1;
  for (ByteString* text : std::initializer_list<ByteString*>{
           &ListMessagesMarker, &ListContactsMarker, &ListContactGroupsMarker, &AttachmentData,
           &RawBuffer, &LastId, &MessageRaw, &SentMessageID, &MessageSubject, &MessageFrom,
           &MessageTo, &MessageCc, &MessageBcc, &MessageBody, &MessageBodyContentType,
           &MessageAttachments, &MessageOtherHeaders, &MessageReplyTo}) {
    text->Clear();
  }
  TotalMessageCount = MessageIndex = RefreshIndex = 0;
  return ContentType.AssignCStr("application/json") == 0 ? 1 : 0;
}

int GmailCore::Reset() {
  RefreshingList = ListingThread = 0;
  RefreshIndex = TotalMessageCount = 0;
  for (ByteString* text : std::initializer_list<ByteString*>{
           &AttachmentData, &Authorization, &RawBuffer, &LastId, &MessageRaw, &MessageSubject,
           &MessageFrom, &MessageTo, &MessageCc, &MessageBcc, &MessageBody, &MessageBodyContentType,
           &MessageAttachments, &MessageOtherHeaders, &ListMessagesMarker, &SentMessageID,
           &ListContactGroupsMarker, &ListContactsMarker}) {
    if (int rc = text->Clear()) return rc;
  }
  CurrentParts.Clear();
  Messages.Clear();
  CurrentHeaders.Clear();
  Labels.Clear();
  ContactGroups.Clear();
  Contacts.Clear();
  ResponseParser.Reset();
  RequestWriter.Reset();
  Codec.ResetKeepCounter();
  if (OAuthResetData) {
    if (int rc = ResetOAuthEndpoints()) return rc;
  }
  if (int rc = HTTPClient::Reset()) return rc;
  return 0;
}

int GmailCore::SetAuthorization(const char* text) {
  if (int rc = Authorization.AssignCStr(text ? text : "")) return rc;
  return HTTPClient::SetAuthorization(text);
}

int GmailCore::RemoveMessageById(const char* id) {
  for (int32_t i = 0; i < Messages.Count(); ++i) {
    const GmailMessageInfo* m = Messages.Peek(i);
    if (m && std::strcmp(m->id.CStr(), id ? id : "") == 0) return Messages.RemoveAt(i);
  }
  return 0;
}

int GmailCore::RemoveContactByResourceName(const char* resourceName) {
  for (int32_t i = 0; i < Contacts.Count(); ++i) {
    const GmailContact* c = Contacts.Peek(i);
    if (c && std::strcmp(c->resourceName.CStr(), resourceName ? resourceName : "") == 0) {
      return Contacts.RemoveAt(i);
    }
  }
  return 0;
}

// ---- events

int GmailCore::FireMessageHeader(const char* name, const char* value) {
  TextString n(EventTextArg(name)), v(EventTextArg(value));
  const char* np = n.CStr();
  const char* vp = v.CStr();
  return FireEvent<GmailCoreSink>(*this, "MessageHeader",
                                  [&](GmailCoreSink& s) { return s.MessageHeader(&np, &vp); });
}

int GmailCore::FireMessageInfo(const GmailMessageInfo& m) {
  const TextString* fields[] = {&m.id,      &m.threadId, &m.historyId, &m.internalDate,
                                &m.subject, &m.labels,   &m.from,      &m.to,
                                &m.cc,      &m.bcc,      &m.snippet};
  TextString copies[11];
  const char* texts[11];
  for (int i = 0; i < 11; ++i) {
    copies[i].AssignString(*fields[i]);
    texts[i] = copies[i].CStr();
  }
  int32_t size = m.size;
  return FireEvent<GmailCoreSink>(*this, "MessageInfo", [&](GmailCoreSink& s) {
    return s.MessageInfo(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5],
                         &texts[6], &texts[7], &texts[8], &texts[9], &texts[10], &size);
  });
}

int GmailCore::FireMessagePart(const GmailMessagePart& part) {
  TextString partId(part.partId), attachmentId(part.attachmentId), filename(part.filename),
      contentType(part.contentType);
  ByteString content(part.content);
  const char* texts[] = {partId.CStr(), attachmentId.CStr(), filename.CStr(), contentType.CStr(),
                         content.CStr()};
  int32_t size = part.size;
  int32_t length = content.Length();
  return FireEvent<GmailCoreSink>(*this, "MessagePart", [&](GmailCoreSink& s) {
    return s.MessagePart(&texts[0], &texts[1], &texts[2], &texts[3], &size, &texts[4], &length);
  });
}

int GmailCore::FireContactGroupList(const char* id, const char* name) {
  TextString i(EventTextArg(id)), n(EventTextArg(name));
  const char* ip = i.CStr();
  const char* np = n.CStr();
  return FireEvent<GmailCoreSink>(*this, "ContactGroupList",
                                  [&](GmailCoreSink& s) { return s.ContactGroupList(&ip, &np); });
}

int GmailCore::FireContactList(const char* id, const char* displayName, const char* email) {
  TextString i(EventTextArg(id)), d(EventTextArg(displayName)), e(EventTextArg(email));
  const char* ip = i.CStr();
  const char* dp = d.CStr();
  const char* ep = e.CStr();
  return FireEvent<GmailCoreSink>(*this, "ContactList",
                                  [&](GmailCoreSink& s) { return s.ContactList(&ip, &dp, &ep); });
}

}  // namespace tavrel
