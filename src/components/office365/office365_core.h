// Office365Core: the Microsoft Graph engine behind the Office365 component and the Office365
// provider of the Tavreler component. An HTTP client with the component's settings, the fields
// of the message being composed, the record lists the operations fill, the paging markers, a
// JSON writer for request bodies, a JSON reader for responses and the OAuth helper that
// obtains the bearer token. Without an event sink it fires nothing and works the same.
#pragma once

#include <cstdint>

#include "components/office365/portable/graph_readers.h"
#include "components/office365/portable/graph_url.h"
#include "components/office365/portable/graph_writers.h"
#include "components/office365/portable/office365_records.h"
#include "docs/json/json_parser.h"
#include "net/http/http_client.h"
#include "oauth/client/oauth_helper.h"

namespace tavrel {

constexpr const char kMicrosoftAuthorizeURL[] =
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
constexpr const char kMicrosoftTokenURL[] =
    "https://login.microsoftonline.com/common/oauth2/v2.0/token";
// The largest attachment the service takes (150 MiB).
constexpr int64_t kMaxAttachmentSize = 157286400;
extern const char kTextNoMessageId[];
extern const char kTextNoAttachmentSource[];
extern const char kTextInputFileMissing[];
extern const char kTextInputFileTooLarge[];
extern const char kTextNoUploadSession[];
extern const char kTextUploadStalled[];
extern const char kTextStreamEndedEarly[];

constexpr const char kOffice365Scopes[] =
    "offline_access mail.readwrite mail.send contacts.readwrite user.read";

class Office365Core : public HTTPClient {
 public:
  Office365Core();
  ~Office365Core() override;

  // The defaults in their order; 1, or 0 as soon as a step fails.
  int SetDefaults();
  int Reset() override;
  int Config(ConfigSetting& setting, const char** answer) override;
  int SetAuthorization(const char* text);

  // Sets the HTTP client's URL for operation; 0 or the failing step's code (the URL, lists and
  // markers as they were on failure).
  int BuildURL(int32_t operation, const char* id = "", const char* text2 = "",
               const char* text3 = "");

  // Runs operation after BuildURL: the token, the verb, the body, the request, the answer into
  // the lists and markers, one event per listed record. 0 or the first failing step's code.
  int DoOperation(int32_t operation, intptr_t argument1 = 0, intptr_t argument2 = 0);
  // The last response body parsed whole into the response reader; 0 or the reader's code.
  int ParseResponse();
  int SendMail(int32_t saveToSentItems);
  // The attachment operations (ListAttachments, AddAttachment, RetrieveAttachment,
  // DeleteAttachment, UploadLargeAttachment) on the same machinery.
  int AttachmentOperation(int32_t operation, intptr_t argument1, intptr_t argument2);
  // The component's AddAttachment: a local file, or outgoing attachment 0 (its host stream,
  // file or bytes); one request up to AttachmentSimpleUploadLimit, else an upload session.
  int AddAttachment(const char* messageId, const char* name, const char* localFile);
  // Attaches a listed message (or the given item JSON) as an item attachment.
  int AddItemAttachment(const char* messageId, const char* itemMessageId, const char* itemJSON);

  // The lookups of the lists: delete the first record with the id; 0 always.
  int RemoveMessageById(const char* id) { return RemoveRecordById(Messages, id); }
  int RemoveFolderById(const char* id) { return RemoveRecordById(Folders, id); }
  int RemoveCategoryById(const char* id) { return RemoveRecordById(Categories, id); }
  int RemoveContactById(const char* id) { return RemoveRecordById(Contacts, id); }
  int RemoveAttachmentById(const char* id) { return RemoveRecordById(Attachments, id); }

  // ---- the notifications the component does not turn into events fire nothing
  int OnConnected(int, const char*) override { return 0; }
  int OnConnectionStatus(const char*, int, const char*) override { return 0; }
  int OnDisconnected(int, const char*) override { return 0; }
  int FireHeader(const char*, const char*) override { return 0; }
  int FireSetCookie(const char*, const char*, const char*, const char*, const char*,
                    bool) override {
    return 0;
  }
  int FireRedirect(const char*, int*) override { return 0; }
  int FireStatus(const char*, int32_t, const char*) override { return 0; }
  int FireStartTransfer(int) override { return 0; }
  int FireEndTransfer(int) override { return 0; }

  // ---- the record events, after those of the HTTP client
  virtual int AttachmentList(const Office365Attachment& a);
  virtual int CategoryList(const Office365Category& c);
  virtual int ContactFolderList(const Office365ContactFolder& f);
  virtual int ContactList(const Office365Contact& c);
  virtual int FolderList(const Office365Folder& f);
  virtual int MessageList(const Office365Message& m);

  // ---- members in their order
  TextString MIMEMessage;
  uint8_t OAuthResetData = 1;
  uint8_t CloseStreamAfterTransfer = 1;
  uint8_t DeliveryReceipt = 0;
  uint8_t ReadReceipt = 0;
  uint8_t IncludeNestedItemAttachments = 0;
  uint8_t RequestNestedItemAttachments = 0;
  uint8_t ListItemAttachments = 1;
  int32_t AddressFormat = 0;
  int32_t FolderPageSize = 100;
  int32_t MessagePageSize = 100;
  int32_t AttachmentSimpleUploadLimit = 2097152;
  int32_t AttachmentFragmentSize = 2097152;
  int32_t ContactFoldersPageSize = 100;
  int32_t ContactsPageSize = 100;
  WipingString CoreAuthorization;
  TextString BaseURL;
  TextString ListMessagesMarker;
  TextString ListFoldersMarker;
  TextString ChangeMarker;
  TextString NextChangeMarker;
  TextString MessageSelect;
  TextString ComposeBcc, ComposeBody, ComposeBodyContentType, ComposeCc, ComposeFrom,
      ComposeImportance, ComposeHeaders, ComposeReplyTo, ComposeSubject, ComposeTo;
  TextString Prefer;
  TextString RawMessage;
  TextString UserId;
  TextString ListContactsMarker;
  TextString ListContactFoldersMarker;
  RecordList<Office365Attachment> OutgoingAttachments;
  RecordList<Office365Attachment> Attachments;
  RecordList<Office365Category> Categories;
  RecordList<Office365Folder> Folders;
  RecordList<Office365Message> Messages;
  RecordList<Office365ContactFolder> ContactFolders;
  RecordList<Office365Contact> Contacts;
  StringList QueryParamNames;
  StringList QueryParamValues;
  JSONParser RequestWriter;
  JSONParser ResponseReader;
  OAuthHelper OAuth;
  TextString ContactFieldText;
  // The request carries the helper's bearer value (not one the host set): a 401 renews it once.
  bool BearerFromHelper = false;

 private:
  int Authorize();
  int RenewRefusedToken();
  int Send(int action);
  int SendWithVerb(int action, const char* verb);
  int SelectNode(const char* path, const JSONNode*& node);
  const char* MemberText(const char* name);
  GraphInput Input() const;
  ComposedMessage Composed() const;
  GraphWriterSettings WriterSettings() const;
  int SetBody(const ByteString& body);
  int ReadOneMessage(int placement);
  template <class T, class Read>
  int ReadOne(RecordList<T>& list, bool replace, bool atEnd, Read read);
  template <class T, class Read, class Fire>
  int ReadPage(RecordList<T>& list, TextString* marker, bool change, Read read, Fire fire);
  int WalkAttachments(bool list);
  int PostAttachment(Office365Attachment& a);
  int UploadLargeAttachment(Office365Attachment& a);
  int ReplyFamily(int32_t operation, const char* comment, const char* to);
  int UpdateContact(Office365Contact* given);
  int SendMimeMail(const char* mime);
  int ConfigCore(ConfigSetting& s, const char** answer, bool& handled);
  int ConfigXPath(ConfigSetting& s, const char** answer, bool& handled);
  int ConfigItemAttachment(ConfigSetting& s, const char** answer, bool& handled);
  TextString* MarkerOf(GraphMarker marker);
};

}  // namespace tavrel
