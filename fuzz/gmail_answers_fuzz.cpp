// libFuzzer target of the Gmail and People answer readers: arbitrary bytes as a message listing,
// a message (with its parts in pre-order and attachment downloads), a thread and a person. The
// first byte picks the reading and the ResponseType. Every record read must hold only what the
// answer held: no part or header count beyond the nodes of the tree, texts readable whole.
//   build/native/fuzz/gmail_answers_fuzz -max_total_time=600 CORPUS fuzz/seeds/gmail_answers
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "components/gmail/portable/gmail_reader.h"
#include "docs/json/json_parser.h"

namespace {

using namespace tavrel;

class CountingHost : public GmailReaderHost {
 public:
  int OnMessageHeader(const char* name, const char* value) override {
    (void)std::strlen(name), (void)std::strlen(value);
    ++events;
    return 0;
  }
  int OnMessagePart(const GmailMessagePart& part) override {
    (void)std::strlen(part.partId.CStr());
    ++events;
    return 0;
  }
  int FetchAttachment(const char* messageId, const char* attachmentId, ByteString& data) override {
    ++fetches;
    if (fetches & 1) return 151;
    (void)std::strlen(messageId);
    return data.AssignCStr(attachmentId);
  }
  int64_t events = 0;
  int64_t fetches = 0;
};

int32_t CountNodes(const JSONNode* node) {
  if (!node) return 0;
  int32_t n = 1;
  for (const JSONNode* c = node->FirstChild(); c; c = c->NextSibling()) n += CountNodes(c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const uint8_t mode = data[0];
  JSONParser parser;
  if (GmailParseJSON(parser, reinterpret_cast<const char*>(data + 1),
                     static_cast<int32_t>(size - 1), 3) != 0) {
    return 0;
  }
  const JSONNode* root = parser.Document().Root();
  if (!root) return 0;
  const int32_t nodes = CountNodes(root);

  GmailMessageHeaderList labels, headers;
  GmailMessagePartList parts;
  ByteString rawBuffer, messageRaw;
  CountingHost host;
  GmailReader reader;
  reader.Labels = &labels;
  reader.CurrentHeaders = &headers;
  reader.CurrentParts = &parts;
  reader.RawBuffer = &rawBuffer;
  reader.MessageRaw = &messageRaw;
  reader.Host = &host;
  reader.ResponseType = static_cast<int32_t>((mode >> 2) % 6) - 1;
  reader.ResolveLabelNames = (mode & 0x40) != 0;
  reader.AutoDecodeParts = (mode & 0x80) == 0;
  GmailMessageHeader label;
  label.name.AssignCStr("INBOX");
  label.value.AssignCStr("Inbox");
  labels.Append(label);

  switch (mode & 3) {
    case 0: {  // a listing: each element of "messages" read as a message
      const JSONNode* list = GmailMember(root, "messages");
      for (const JSONNode* e = list ? list->FirstChild() : nullptr; e; e = e->NextSibling()) {
        GmailMessageInfo m;
        if (reader.ParseMessage(e, m) != 0) break;
      }
      break;
    }
    case 1: {  // one message and its parts
      GmailMessageInfo m;
      if (reader.ParseMessage(root, m) == 0) reader.ParseParts(root);
      if (m.headers.Count() > nodes) std::abort();
      break;
    }
    case 2: {  // a thread: its messages with their parts
      const JSONNode* list = GmailMember(root, "messages");
      for (const JSONNode* e = list ? list->FirstChild() : nullptr; e; e = e->NextSibling()) {
        GmailMessageInfo m;
        if (reader.ParseMessage(e, m) != 0 || reader.ParseParts(e) != 0) break;
      }
      break;
    }
    default: {
      GmailContact contact;
      if (reader.ParsePerson(root, parser.InputText, contact) == 0) {
        if (contact.emails.Count() + contact.phones.Count() + contact.memberships.Count() > nodes)
          std::abort();
        if (contact.changed.Count() != 0) std::abort();
        if (contact.rawJSON.Length() > parser.InputText.Length()) std::abort();
      }
      GmailContactGroup group;
      reader.ParseContactGroup(root, group);
      break;
    }
  }
  if (headers.Count() > nodes || parts.Count() > nodes || host.events > 2 * nodes) std::abort();
  if (messageRaw.Length() > parser.InputText.Length()) std::abort();
  return 0;
}
