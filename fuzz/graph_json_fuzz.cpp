// libFuzzer target of the Graph JSON readers and writers: the input is parsed as a response,
// each element of "value" (or the object itself) goes through every reader, what was read goes
// back through the writers, and the writers' output must parse again. The recipient and header
// cutters take the input's text as well. Nothing may crash, leak or grow beyond a small
// multiple of the input.
//   build/native/fuzz/graph_json_fuzz -max_total_time=600 CORPUS fuzz/seeds/graph_json
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/office365/portable/graph_readers.h"
#include "components/office365/portable/graph_writers.h"
#include "docs/json/json_parser.h"

namespace {

using namespace tavrel;

void ParsesBack(const ByteString& out) {
  if (out.IsEmpty()) return;
  JSONParser check;
  check.ResetToDefaults();
  check.Document().BuildDOM = true;
  check.InputText.AssignString(out);
  if (check.Parse() || check.Document().CheckEndState()) std::abort();
}

void Bounded(const ByteString& out, size_t inputSize) {
  // Escapes at most sixfold, plus fixed member names per record.
  if (static_cast<size_t>(out.Length()) > inputSize * 8 + 4096) std::abort();
}

void ReadOne(const JSONNode* node, const GraphInput& input, size_t size) {
  JSONParser w;
  w.ResetToDefaults();
  RecordList<Office365Message> messages;
  Office365Message m;
  if (ReadMessage(node, input, static_cast<int32_t>(size & 1), m) == 0) {
    messages.Add(&m);
    for (const char* name : kMessageTextNames) messages.GetAt(0)->MarkChanged(name);
    for (const char* name : kMessageFlagNames) messages.GetAt(0)->MarkChanged(name);
    messages.GetAt(0)->Headers.AssignCStr("[]");
    ByteString out;
    if (BuildUpdateMessageJSON(w, messages, m.Id.CStr(), 0, out) == 0) {
      ParsesBack(out);
      Bounded(out, size);
    }
  }
  AttachmentQueue queue;
  Office365Attachment a;
  ReadAttachment(node, input, 0, true, &queue, "1", a);
  if (queue.nodes.size() > size) std::abort();
  Office365Category c;
  ReadCategory(node, c);
  Office365Folder f;
  ReadFolder(node, f);
  Office365ContactFolder cf;
  ReadContactFolder(node, cf);
  Office365Contact k;
  if (ReadContact(node, input, k) == 0) {
    k.ClearChanged();
    for (const char* name : {"parentFolderId", "companyName", "displayName", "givenName",
                             "surname", "personalNotes", "emailAddress", "phoneNumber"}) {
      k.MarkChanged(name);
    }
    ByteString out;
    if (BuildContactJSON(w, k, out) == 0) ParsesBack(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the body is taken up to its first zero byte
  JSONParser reader;
  reader.ResetToDefaults();
  reader.Document().BuildDOM = true;
  reader.Document().StringProcessingOptions = 3;
  reader.CodePage = 65001;
  reader.InputText.AssignCStr(text.c_str());
  if (reader.Parse() == 0 && reader.Document().CheckEndState() == 0) {
    const GraphInput input{reader.InputText.CStr(), reader.InputText.Length()};
    if (reader.SetXPath("/json/value") == 0) {
      for (const JSONNode* n = reader.Document().Cursor()->FirstChild(); n; n = n->NextSibling()) {
        ReadOne(n, input, size);
      }
    }
    if (reader.SetXPath("/json") == 0) ReadOne(reader.Document().Cursor(), input, size);
  }

  // The cutters over the raw text.
  JSONParser w;
  w.ResetToDefaults();
  ComposedMessage m;
  m.to = m.cc = m.from = m.headers = text.c_str();
  RecordList<Office365Attachment> none;
  ByteString out;
  TextString error;
  if (BuildMessageJSON(w, m, none, false, false, {}, out, error) == 0) {
    ParsesBack(out);
    Bounded(out, size * 4);
  }
  return 0;
}
