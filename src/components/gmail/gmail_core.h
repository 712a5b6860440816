// GmailCore: the engine of the Gmail component, an HTTP client that works on a Gmail mailbox
// and on People contacts. It keeps the settings that shape the requests, the page tokens of
// the listings, the message being composed, the records the answers fill, a JSON parser for
// answers and one for request bodies, a MIME codec for composing, and an OAuth helper that
// obtains the access token. Its events go to a GmailCoreSink.
#pragma once

#include <cstdint>

#include "components/gmail/portable/gmail_bodies.h"
#include "components/gmail/portable/gmail_reader.h"
#include "components/gmail/portable/gmail_records.h"
#include "docs/json/json_parser.h"
#include "docs/mime/mime_codec.h"
#include "net/http/http_client.h"
#include "oauth/client/oauth_helper.h"

namespace tavrel {

// The numbered operations, as BuildURL and DoOperation take them.
enum GmailOperation : int32_t {
  kGmailListMessages = 0,
  kGmailListDrafts = 1,
  kGmailRetrieveMessage = 2,
  kGmailRetrieveMessageInfo = 3,
  kGmailRetrieveMessageDetails = 4,
  kGmailRetrieveAttachment = 5,
  kGmailRetrieveMessageRaw = 6,
  kGmailSearch = 7,
  kGmailGetProfile = 8,
  kGmailSendCustomRequest = 9,
  kGmailTrashMessage = 10,
  kGmailDeleteMessages = 11,
  kGmailUntrashMessage = 12,
  kGmailSendDraft = 13,
  kGmailCreateDraft = 14,
  kGmailDeleteDraft = 15,
  kGmailSendMail = 16,
  kGmailImportMessage = 17,
  kGmailAddLabels = 18,
  kGmailRemoveLabels = 19,
  kGmailListLabels = 20,
  kGmailListContactGroups = 21,
  kGmailListContacts = 22,
  kGmailDeleteContact = 23,
  kGmailGetContact = 24,
  kGmailCreateContact = 25,
  kGmailUpdateContact = 26,
};

// The person fields every person request asks for.
constexpr char kGmailPersonFields[] =
    "addresses,ageRanges,biographies,birthdays,calendarUrls,clientData,coverPhotos,"
    "emailAddresses,events,externalIds,genders,imClients,interests,locales,locations,"
    "memberships,metadata,miscKeywords,names,nicknames,occupations,organizations,phoneNumbers,"
    "photos,relations,sipAddresses,skills,urls,userDefined";

class GmailCore : public HTTPClient, private GmailReaderHost {
 public:
  GmailCore() = default;
  ~GmailCore() override = default;

  // The state of a new engine; 1, or 0 when the HTTP client's reset or the OAuth helper's
  // attachment fails (the steps before have taken effect).
  int SetDefaults();
  // Empties the working state (lists, page tokens, the composed message, Authorization, the
  // HTTP client) and keeps the settings; 0 or the first error.
  int Reset() override;
  int Config(ConfigSetting& setting, const char** answer) override;
  // The host's Authorization value, kept and given to the HTTP client.
  int SetAuthorization(const char* text);

  // ---- operations (gmail_core_operations.cpp): BuildURL then DoOperation of the same code
  int BuildURL(int32_t code, const char* id, const char* secondId, const char* query);
  int PrepareRequest(int32_t code, const char* id, const char* secondId) {
    return BuildURL(code, id, secondId, "");
  }
  int PrepareRequestWithId(int32_t code, const char* id) { return BuildURL(code, id, "", ""); }
  int PrepareRequestNoId(int32_t code) { return BuildURL(code, "", "", ""); }
  // The arguments by code: 2-4, 10-13, 15 the id or id list; 9 the method, then the body;
  // 18 and 19 the message id, then the label names; 26 the contact record (a GmailContact*).
  int DoOperation(int32_t code, const void* argument, const void* secondArgument);
  int RunOperation(int32_t code) { return DoOperation(code, nullptr, nullptr); }
  int RunOperationWithId(int32_t code, const void* argument) {
    return DoOperation(code, argument, nullptr);
  }
  int SendMail();
  // A listing of code 0, 1 or 7, with each listed message fetched unless ResponseType is 4 or a
  // thread is listed.
  int ListMessages(int32_t code, const char* query, const char* threadId);
  int Search(const char* key);
  int UpdateContact(int32_t index);
  int CreateContact(const char* givenName, const char* familyName, const char* email);

  // ---- answers (gmail_core_parse.cpp)
  int ParseResponse();
  int ParseMessage(const JSONNode* node, GmailMessageInfo& record);
  int ParsePerson(const JSONNode* node, GmailContact& contact);
  int BuildRawMessage(ByteString& body, bool draft);

  // ---- contact fields by path (gmail_core_contact_fields.cpp)
  int GetContactField(int32_t index, const char* path, const char** result);
  int SetContactField(int32_t index, const char* path, const char* value, int32_t type);

  // ---- the method layer (gmail_core_methods.cpp): each checks its arguments before any
  // request (1301 with its text) and runs its operations
  int AddLabels(const char* messageId, const char* labels);
  int RemoveLabels(const char* messageId, const char* labels);
  int ImportMessage();
  int CreateDraft();
  int GetProfile();
  int TrashMessage(const char* id);
  int UntrashMessage(const char* id);
  int DeleteMessages(const char* ids);
  int SendDraft(const char* draftId);
  int DeleteDraft(const char* draftId);
  int RetrieveMessage(const char* id);
  int RetrieveMessageInfo(const char* id);
  int RetrieveMessageDetails(const char* id);
  int RetrieveMessageRaw(const char* id);
  int RetrieveAttachment(const char* messageId, const char* attachmentId);
  int ListDrafts(const char* query) { return ListMessages(kGmailListDrafts, query, ""); }
  int SendCustomRequest(const char* method, const char* url, const char* body);
  int ListContactGroups();
  int ListContacts();
  int GetContact(const char* resourceName);
  int DeleteContact(const char* resourceName);
  int ListLabels();

  // Index checks of the item accessors: 0 inside the list, else 1302.
  int CheckMessageIndex(int32_t i) const { return CheckListIndex(i, Messages.Count()); }
  int CheckPartIndex(int32_t i) const { return CheckListIndex(i, CurrentParts.Count()); }
  int CheckHeaderIndex(int32_t i) const { return CheckListIndex(i, CurrentHeaders.Count()); }
  int CheckContactGroupIndex(int32_t i) const { return CheckListIndex(i, ContactGroups.Count()); }
  int CheckContactIndex(int32_t i) const { return CheckListIndex(i, Contacts.Count()); }
  // The current message: its parts and headers become CurrentParts and CurrentHeaders (both
  // empty for an index outside Messages, which is stored all the same).
  int SelectMessage(int32_t i);
  // The bytes of AttachmentData and MessageRaw, which may be binary.
  void GetAttachmentData(const char** data, int32_t* length) const;
  void GetMessageRaw(const char** data, int32_t* length) const;

  int RemoveMessageById(const char* id);
  int RemoveContactByResourceName(const char* resourceName);

  // ---- events: the Gmail component has no connection, header, cookie, redirect, status or
  // start and end of transfer events
  int FireHeader(const char*, const char*) override { return 0; }
  int FireSetCookie(const char*, const char*, const char*, const char*, const char*,
                    bool) override {
    return 0;
  }
  int FireRedirect(const char*, int*) override { return 0; }
  int FireStatus(const char*, int32_t, const char*) override { return 0; }
  int FireStartTransfer(int) override { return 0; }
  int FireEndTransfer(int) override { return 0; }
  int OnConnected(int, const char*) override { return 0; }
  int OnConnectionStatus(const char*, int, const char*) override { return 0; }
  int OnDisconnected(int, const char*) override { return 0; }

  virtual int FireMessageHeader(const char* name, const char* value);
  virtual int FireMessageInfo(const GmailMessageInfo& message);
  virtual int FireMessagePart(const GmailMessagePart& part);
  virtual int FireContactGroupList(const char* id, const char* name);
  virtual int FireContactList(const char* id, const char* displayName, const char* email);

  // ---- members
  TextString MIMEMessage;
  uint32_t IncludeSpamTrash = 0;
  uint32_t ResolveLabelNames = 0;
  uint32_t AutoDecodeParts = 1;
  uint32_t RefreshingList = 0;
  uint32_t ListingThread = 0;
  uint32_t OAuthResetData = 1;
  TextString MessagePageSize, ContactGroupsPageSize, ContactsPageSize;
  int32_t ResponseType = 0;
  int32_t TotalMessageCount = 0;
  int32_t MessageIndex = 0;
  int32_t RefreshIndex = 0;
  // The host's value; it hides the HTTP client's own Authorization, which holds what is sent.
  WipingString Authorization;
  TextString ListMessagesMarker, ListContactsMarker, ListContactGroupsMarker;
  ByteString AttachmentData;
  ByteString RawBuffer;
  TextString LastId;
  ByteString MessageRaw;
  TextString SentMessageID;
  TextString MessageSubject, MessageFrom, MessageTo, MessageCc, MessageBcc, MessageBody,
      MessageBodyContentType, MessageAttachments, MessageOtherHeaders, MessageReplyTo;
  GmailMessagePartList CurrentParts;
  GmailMessageInfoList Messages;
  GmailMessageHeaderList CurrentHeaders;
  GmailMessageHeaderList Labels;
  GmailContactGroupList ContactGroups;
  GmailContactList Contacts;
  JSONParser ResponseParser;
  JSONParser RequestWriter;
  MIMECodec Codec;
  OAuthHelper OAuthEngine;
  TextString ContactFieldValue;
  TextString ContactBody;
  TextString UpdateFieldList;
  TextString HeaderWordBuffer;

 private:
  // GmailReaderHost
  int OnMessageHeader(const char* name, const char* value) override {
    return FireMessageHeader(name, value);
  }
  int OnMessagePart(const GmailMessagePart& part) override { return FireMessagePart(part); }
  int FetchAttachment(const char* messageId, const char* attachmentId, ByteString& data) override;

  static int CheckListIndex(int32_t i, int32_t count) {
    return i >= 0 && i < count ? 0 : kResultGmailBadIndex;
  }
  int RequireId(const char* id, const char* text);
  int LabelsFirst();
  GmailReader Reader();
  // Step 1 of an operation: the helper's token when it has a client id and the host gave none.
  int AuthorizeRequest(bool helperAllowed);
  // Runs the action with the body (none when empty), repeating it once with a refreshed token
  // when the service refuses the helper's.
  int SendRequest(int action, const ByteString* body, bool helperAllowed);
  int RequireXPath(const char* path);
  int ListingSteps(int32_t code);
  int RetrievalSteps(const char* id);
  int SendSteps();
  int AppendContactsFromAnswer();
  int AppendGroupsFromAnswer();
  int ContactAnswer(int32_t code, GmailContact* updated);
  bool UsedHelperToken = false;
  int ResetOAuthEndpoints();
  int ConfigOAuth(ConfigSetting& setting, const char** answer);
};

}  // namespace tavrel
