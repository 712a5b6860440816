// The writers of Graph request bodies: the composed message, the update of a listed message's
// changed fields, recipient and header arrays, outgoing attachments and the contact update.
// Each writes with the request writer (a JSONParser) and returns 0 or the first failing code;
// texts of a failure go to errorText where one is taken.
#pragma once

#include <cstdint>

#include "components/office365/portable/office365_records.h"
#include "docs/json/json_parser.h"

namespace tavrel {

constexpr int kResultMissingFile = 1301;

// The fields of the message being composed.
struct ComposedMessage {
  const char* subject = "";
  const char* importance = "";
  bool deliveryReceipt = false;
  bool readReceipt = false;
  const char* body = "";
  const char* bodyContentType = "";
  const char* from = "";
  const char* to = "";
  const char* cc = "";
  const char* bcc = "";
  const char* replyTo = "";
  const char* headers = "";
};

struct GraphWriterSettings {
  int32_t addressFormat = 0;
  bool closeStreamAfterTransfer = true;
  uint32_t codePage = 65001;  // of local file names
};

// Recipient text: entries cut at "," outside double quotes, trimmed, empty ones dropped; each
// {"emailAddress": {"name", "address"}}. isList writes them as an array, else the first alone
// (a text without entries then writes null).
int WriteRecipients(JSONParser& w, const char* text, bool isList, int32_t addressFormat);
int WriteRecipientsProperty(JSONParser& w, const char* name, const char* text, bool always,
                            bool isList, int32_t addressFormat);

// "name:value" items cut at ","; names get "x-" in front unless they start with it.
int WriteInternetMessageHeaders(JSONParser& w, const char* text);
int WriteHeadersProperty(JSONParser& w, const char* name, const char* text);

// The content of an outgoing attachment: its data bytes, else its host stream read to the end,
// else its local file (1301 "File \"%s\" does not exist." when missing). A stream read that
// fails gives 5 "Can't read from file": no attachment goes out cut short.
int ReadOutgoingContent(Office365Attachment& a, const GraphWriterSettings& s, ByteString& content,
                        TextString& errorText);

int BuildMessageJSON(JSONParser& w, const ComposedMessage& m,
                     RecordList<Office365Attachment>& outgoing, bool withoutBody, bool withoutTo,
                     const GraphWriterSettings& s, ByteString& out, TextString& errorText);

// The changed fields of the first listed message with id; empty out when there is none.
int BuildUpdateMessageJSON(JSONParser& w, RecordList<Office365Message>& messages, const char* id,
                           int32_t addressFormat, ByteString& out);

int BuildContactJSON(JSONParser& w, const Office365Contact& c, ByteString& out);

// Base64 in the standard alphabet without line breaks, as Edm.Binary takes it.
int AppendContentBytes(TextString& out, const void* data, int32_t length);

}  // namespace tavrel
