// libFuzzer target of the JSON reader: the input is parsed whole, in two chunks and byte-wise
// (all three must agree), then the tree is queried with paths taken from the input's tail,
// written back, read again, and edited at the cursor. Every number is read as a double, which
// must be the C library's value to the bit.
//   build/native/fuzz/json_fuzz -max_total_time=600 CORPUS
//   ../shared/vectors/jsontestsuite/test_parsing
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docs/json/json_document.h"
#include "docs/json/json_number.h"
#include "docs/json/json_parser.h"

namespace {

using tavrel::ByteString;
using tavrel::JSONDocument;
using tavrel::JSONNode;

std::string Dump(const JSONNode* root) {
  std::string out;
  for (const JSONNode* n = root; n; n = tavrel::NextInSubtree(n, root)) {
    out += static_cast<char>('0' + n->type);
    out.append(n->name.CStr(), static_cast<size_t>(n->name.Length()));
    out += '=';
    // Literals are written back in lower case, whatever their spelling in the input.
    std::string value(n->value.CStr(), static_cast<size_t>(n->value.Length()));
    if (n->type == tavrel::kJSONBool || n->type == tavrel::kJSONNull) {
      for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    out += value;
    out += n->FirstChild() ? '(' : ';';
    if (!n->FirstChild() && !n->NextSibling()) out += ')';
  }
  return out;
}

// The tree with what indexes the input: offsets and child counts. Only documents that kept
// their whole input can compare these.
std::string DumpWithOffsets(const JSONNode* root) {
  std::string out = Dump(root);
  for (const JSONNode* n = root; n; n = tavrel::NextInSubtree(n, root)) {
    out += ' ' + std::to_string(n->startOffset) + ',' + std::to_string(n->valueStartOffset) + ',' +
           std::to_string(n->endOffset) + ',' + std::to_string(n->ChildCount());
  }
  return out;
}

int ParseInChunks(JSONDocument& doc, const uint8_t* data, size_t size, size_t cut, bool byteWise,
                  int32_t options = 3) {
  doc.BuildDOM = true;
  doc.StringProcessingOptions = options;
  doc.CodePage = 65001;
  const char* text = reinterpret_cast<const char*>(data);
  int r = 0;
  if (byteWise) {
    for (size_t i = 0; i < size && r == 0; ++i) r = doc.Parse(text + i, 1);
  } else {
    r = doc.Parse(text, static_cast<int32_t>(cut));
    if (r == 0) r = doc.Parse(text + cut, static_cast<int32_t>(size - cut));
  }
  return r ? r : doc.CheckEndState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The part after the last newline, when short, doubles as a path to query.
  size_t split = size;
  while (split > 0 && data[split - 1] != '\n') --split;
  std::string path;
  if (split > 0 && size - split < 64) {
    path.assign(reinterpret_cast<const char*>(data) + split, size - split);
  }

  JSONDocument whole;
  const int r = ParseInChunks(whole, data, size, size, false);
  JSONDocument two;
  const int r2 = ParseInChunks(two, data, size, size / 2, false);
  JSONDocument bytes;
  bytes.CacheContent = false;
  const int r3 = size < 4096 ? ParseInChunks(bytes, data, size, 0, true) : r;
  // Byte-wise with the input kept: every token is read by the byte steps, while the whole
  // input is read mostly in whole tokens; both must give the same tree at the same offsets.
  JSONDocument stepped;
  const int r4 = size < 4096 ? ParseInChunks(stepped, data, size, 0, true) : r;
  if (r != r2 || r != r3 || r != r4) abort();

  // Under the settings the first byte picks (string options, ShowXTextForComplexElement, input
  // format) the whole input and the byte steps agree as well.
  if (size > 0 && size < 4096) {
    const uint8_t pick = data[0];
    JSONDocument picked[2];
    int results[2];
    for (int i = 0; i < 2; ++i) {
      picked[i].ShowXTextForComplexElement = (pick & 4) != 0;
      picked[i].InputFormat = (pick >> 3) & 3;
      results[i] = ParseInChunks(picked[i], data, size, size, i == 1, pick & 3);
    }
    if (results[0] != results[1]) abort();
    if (!picked[0].LastErrorText.Equals(picked[1].LastErrorText)) abort();
    if (results[0] == 0 && DumpWithOffsets(picked[0].Root()) != DumpWithOffsets(picked[1].Root())) {
      abort();
    }
  }
  if (size < 4096 && !whole.LastErrorText.Equals(stepped.LastErrorText)) abort();
  if (r != 0) return 0;
  const std::string tree = Dump(whole.Root());
  for (const JSONNode* n = whole.Root(); n; n = tavrel::NextInSubtree(n, whole.Root())) {
    if (n->type != tavrel::kJSONNumber) continue;
    const double ours = tavrel::JSONNumberValue(n->value.CStr(), n->value.Length());
    const double peer = std::strtod(n->value.CStr(), nullptr);
    if (std::memcmp(&ours, &peer, sizeof ours) != 0) abort();
  }
  if (Dump(two.Root()) != tree) abort();
  if (size < 4096 && Dump(bytes.Root()) != tree) abort();
  if (size < 4096 && DumpWithOffsets(stepped.Root()) != DumpWithOffsets(whole.Root())) abort();
  if (DumpWithOffsets(two.Root()) != DumpWithOffsets(whole.Root())) abort();

  // What is written reads back as the same tree.
  ByteString written;
  if (whole.SerializeNode(whole.Root(), nullptr, written) != 0) return 0;
  JSONDocument again;
  again.BuildDOM = true;
  again.StringProcessingOptions = 3;
  again.CodePage = 65001;
  if (again.Parse(written.CStr(), written.Length()) != 0 || again.CheckEndState() != 0) abort();
  if (Dump(again.Root()) != tree) abort();

  if (!path.empty()) {
    for (int notation : {0, 2}) {
      whole.XpathNotation = notation;
      whole.ShowXTextForComplexElement = notation == 2;
      if (whole.SetXPath(path.c_str()) == 0) {
        (void)whole.GetXText();
        (void)whole.GetXSubTree();
        (void)whole.GetXParentName();
        for (int32_t i = 0; i < whole.GetXChildCount() && i < 4; ++i) {
          (void)whole.GetXChildName(i);
          (void)whole.GetXChildText(i);
        }
        whole.InsertValue("[1,{\"a\":\"b\"}]", 6, 3);
        whole.InsertProperty("k", "\"v\"", 6, 1);
        whole.SetValue("{\"x\":[true]}", 0);
        (void)whole.GetXSubTree();
      }
    }
    ByteString out;
    whole.SerializeNode(whole.Root(), "", out);
  }

  // The parser object writes the tree through its writer output.
  tavrel::JSONParser parser;
  parser.ResetToDefaults();
  parser.Document().BuildDOM = true;
  parser.InputText.Assign(data, static_cast<int32_t>(size));
  if (parser.Parse() == 0) parser.WriteDocument();
  return 0;
}
