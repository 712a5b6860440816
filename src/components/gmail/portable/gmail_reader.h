// GmailReader: reads Gmail and People answers (JSON trees of a JSONParser built with quotes
// stripped and escapes decoded) into the Gmail records. Messages bring their headers and parts
// (pre-order) with events through the host, label ids resolved to names when asked, raw
// messages and attachment data decoded; persons bring their e-mail, phone and membership
// entries and the person's own JSON text.
//
// Every routine answers 0, 1 when the node it is given is absent, or the first failure code.
#pragma once

#include <cstdint>

#include "components/gmail/portable/gmail_records.h"
#include "docs/json/json_node.h"
#include "docs/json/json_parser.h"

namespace tavrel {

// What the reader needs of the engine it works for.
class GmailReaderHost {
 public:
  virtual ~GmailReaderHost() = default;
  virtual int OnMessageHeader(const char* name, const char* value) = 0;
  virtual int OnMessagePart(const GmailMessagePart& part) = 0;
  // The data of one attachment of the message with that id, into data; 0 or the failure.
  virtual int FetchAttachment(const char* messageId, const char* attachmentId,
                              ByteString& data) = 0;
};

// Member names compare exactly (letter case counts); null members count as absent.
bool GmailNameIs(const JSONNode* node, const char* name);
inline bool GmailIsNull(const JSONNode* node) {
  return node->type == kJSONNull;
}
// The first member of an object with that name; null when none.
const JSONNode* GmailMember(const JSONNode* object, const char* name);
// The member's value text; empty when the member is absent or null.
const char* GmailMemberText(const JSONNode* object, const char* name);

class GmailReader {
 public:
  // ---- settings and the engine's lists, set by the owner
  int32_t ResponseType = 0;
  bool ResolveLabelNames = false;
  bool AutoDecodeParts = true;
  const GmailMessageHeaderList* Labels = nullptr;
  GmailMessageHeaderList* CurrentHeaders = nullptr;
  GmailMessagePartList* CurrentParts = nullptr;
  ByteString* RawBuffer = nullptr;
  ByteString* MessageRaw = nullptr;
  GmailReaderHost* Host = nullptr;

  int ParseMessage(const JSONNode* node, GmailMessageInfo& record);
  // The parts of a message node (its payload's "parts" in pre-order, else the payload as one
  // part, none without a payload) into CurrentParts, which is emptied first.
  int ParseParts(const JSONNode* message);
  // The elements of a "parts" array in pre-order, each raising OnMessagePart; attachments are
  // fetched for messageId when ResponseType asks for them.
  int ParseMessageParts(const JSONNode* parts, const char* messageId);
  int ParseMessagePart(const JSONNode* node, GmailMessagePart& part, const char* messageId);
  // A payload without parts, as one part (no attachment, no event).
  int ParseSinglePart(const JSONNode* message);
  int ParseAttachment(const JSONNode* root, ByteString& data);
  int ParseLabel(const JSONNode* node, GmailMessageHeader& label);

  // input is the text the tree was parsed from: the person keeps its own slice of it.
  int ParsePerson(const JSONNode* node, const ByteString& input, GmailContact& contact);
  int ParseContactGroup(const JSONNode* node, GmailContactGroup& group);

 private:
  int ParseHeaders(const JSONNode* payload, GmailMessageInfo& record);
  int ParseLabels(const JSONNode* array, GmailMessageInfo& record);
  int DecodePartData(const JSONNode* data, ByteString& out) const;
  int ParsePartsDepth(const JSONNode* parts, const char* messageId, int32_t depth);
};

// Parses a Gmail or People text into parser's tree: UTF-8, quotes stripped and escapes decoded
// for options 3, kept as written for 0; a text cut short fails. 0 or the parser's code, with its
// text on the parser.
int GmailParseJSON(JSONParser& parser, const char* data, int32_t length, int32_t options);

// Decodes base64 text in place whichever alphabet it uses ("-" "_" or "+" "/").
int GmailDecodeBase64Any(ByteString& text);

}  // namespace tavrel
