// GmailCore: the engine of the Gmail component, an HTTP client that works on a Gmail mailbox
// and on People contacts. It keeps the settings that shape the requests, the page tokens of
// the listings, the message being composed, the records the answers fill, a JSON parser for
// answers and one for request bodies, a MIME codec for composing, and an OAuth helper that
// obtains the access token. Its events go to a GmailCoreSink.
#pragma once

#include <cstdint>

#include "components/gmail/portable/gmail_records.h"
#include "docs/json/json_parser.h"
#include "docs/mime/mime_codec.h"
#include "net/http/http_client.h"
#include "oauth/client/oauth_helper.h"

namespace tavrel {

class GmailCore : public HTTPClient {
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
  int ResetOAuthEndpoints();
  int ConfigOAuth(ConfigSetting& setting, const char** answer);
};

}  // namespace tavrel
