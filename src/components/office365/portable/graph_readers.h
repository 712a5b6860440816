// The readers of Graph's JSON objects: one parsed node (a message, attachment, category, mail
// folder, contact folder or contact) into its record. Members are visited in document order,
// null members are passed over, unknown ones ignored. The raw text of a node is cut from the
// parsed input by the node's offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "components/office365/portable/office365_records.h"
#include "docs/json/json_node.h"

namespace tavrel {

// The text the nodes were parsed from (the reader's input).
struct GraphInput {
  const char* data = "";
  int32_t length = 0;
};

// The nested attachments still to be read, with their labels, front first.
struct AttachmentQueue {
  std::vector<const JSONNode*> nodes;
  std::vector<TextString> labels;
};

// The raw JSON text of node.
int AppendRawJSON(const JSONNode* node, const GraphInput& input, TextString& out);

// Recipient text of one recipient object ("\"name\" address" or the address), appended; 1 for
// an object without members.
int FormatRecipient(const JSONNode* node, int32_t addressFormat, TextString& out);
// The recipients of an array, joined by ",".
int FormatRecipientList(const JSONNode* node, int32_t addressFormat, TextString& out);

// Office365Message::ReadFields: the members into the message, then no field marked changed.
int ReadMessageFields(const JSONNode* node, int32_t addressFormat, Office365Message& m);
// Office365Message::LoadJSON: stores json, then reads the node, or (node null) the text itself
// through a parser of its own.
int LoadMessageJSON(const char* json, int32_t length, const JSONNode* node, int32_t addressFormat,
                    Office365Message& m);
// Office365Core::ReadMessage: the node's raw text and fields.
int ReadMessage(const JSONNode* node, const GraphInput& input, int32_t addressFormat,
                Office365Message& m);

// Office365Core::ReadAttachment. With queue and nested, the attachments of an item's message go
// to the front of the queue in document order, labelled "%s.%d" after parentLabel.
int ReadAttachment(const JSONNode* node, const GraphInput& input, int32_t addressFormat,
                   bool nested, AttachmentQueue* queue, const char* parentLabel,
                   Office365Attachment& a);

int ReadCategory(const JSONNode* node, Office365Category& c);
int ReadFolder(const JSONNode* node, Office365Folder& f);
int ReadContactFolder(const JSONNode* node, Office365ContactFolder& f);
int ReadContact(const JSONNode* node, const GraphInput& input, Office365Contact& c);

}  // namespace tavrel
