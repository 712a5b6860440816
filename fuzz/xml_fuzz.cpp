// libFuzzer target of the XML engine: the input is read whole, in two pieces and byte by byte
// under options taken from its first byte (XML or HTML rules, BuildDOM, white space, comments,
// input encoding, prefix flags, KeepOriginalText); the three readings must give the same
// events, result and tree. Then the tree is walked with paths taken from the input's tail.
//   build/native/fuzz/xml_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docs/xml/xml_engine.h"

namespace {

using tavrel::ByteString;
using tavrel::XMLEngine;

// One line per event; adjacent texts of one kind are joined, as a run may be reported in parts
// only when it is cut by a line feed, which does not depend on the pieces.
class Log : public tavrel::XMLParseEvents {
 public:
  std::string out;
  void Add(char kind, const char* text, int32_t length) {
    out += kind;
    out.append(text, static_cast<size_t>(length));
    out += '\n';
  }
  int Characters(const char* t, int32_t n) override {
    Add('C', t, n);
    return 0;
  }
  int Comment(const char* t, int32_t n) override {
    Add('!', t, n);
    return 0;
  }
  int EndElement(const char* ns, const char* local, const char* q, bool empty) override {
    out += std::string("E") + ns + "|" + local + "|" + q + (empty ? "/" : "") + "\n";
    return 0;
  }
  int EndPrefixMapping(const char* p) override {
    out += std::string("-") + p + "\n";
    return 0;
  }
  int Error(int code, const char* text) override {
    out += "error " + std::to_string(code) + text + "\n";
    return 0;
  }
  int EvalEntity(const char* entity, ByteString& value) override {
    out += std::string("&") + entity + "=" + value.CStr() + "\n";
    return 0;
  }
  int IgnorableWhitespace(const char* t, int32_t n) override {
    Add('W', t, n);
    return 0;
  }
  int Meta(const char* t, int32_t n) override {
    Add('M', t, n);
    return 0;
  }
  int PI(const char* t, int32_t n) override {
    Add('?', t, n);
    return 0;
  }
  int SpecialSection(const char* k, const char* c, int32_t n) override {
    out += std::string("[") + k + "[";
    Add(']', c, n);
    return 0;
  }
  int StartElement(const char* ns, const char* local, const char* q, bool empty) override {
    out += std::string("S") + ns + "|" + local + "|" + q + (empty ? "/" : "");
    for (int32_t i = 0; i < engine->GetXAttrCount(); ++i) {
      out += std::string(" ") + engine->GetXAttrName(i) + "=" + engine->GetXAttrValue(i);
    }
    out += "\n";
    return 0;
  }
  int StartPrefixMapping(const char* p, const char* ns) override {
    out += std::string("+") + p + "=" + ns + "\n";
    return 0;
  }
  XMLEngine* engine = nullptr;
};

void Setup(XMLEngine& e, uint8_t options) {
  e.StrictXML = !(options & 1);
  e.BuildDOM = (options & 2) != 0;
  e.PreserveWhitespace = (options & 4) != 0;
  e.HTMLComments = (options & 8) != 0;
  e.KeepOriginalText = !(options & 16);
  static const int32_t kEncodings[] = {0, 1, 2, 4};
  e.InputEncoding = kEncodings[(options >> 5) & 3];
  if (options & 128) e.PrefixFlags = 0;
  e.CodePage = 65001;
}

std::string Tree(XMLEngine& e) {
  std::string out;
  const ByteString& records = e.Records();
  out.append(records.CStr(), static_cast<size_t>(records.Length()));
  return out;
}

struct Reading {
  int result = 0;
  std::string events;
  std::string tree;
};

Reading Read(const uint8_t* data, size_t size, uint8_t options, size_t cut, bool byteWise) {
  XMLEngine e;
  Log log;
  log.engine = &e;
  e.Events = &log;
  Setup(e, options);
  Reading r;
  if (byteWise) {
    for (size_t i = 0; i < size && r.result == 0; ++i) r.result = e.ParseBuffer(data + i, 1);
  } else {
    r.result = e.ParseBuffer(data, static_cast<int32_t>(cut));
    if (r.result == 0) {
      r.result = e.ParseBuffer(data + cut, static_cast<int32_t>(size - cut));
    }
  }
  if (r.result == 0) r.result = e.CheckEndState(true);
  r.events = log.out;
  r.tree = Tree(e);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t options = data[0];
  const size_t cutSeed = data[1];
  data += 2;
  size -= 2;
  // The tail after a NUL byte holds paths to try on the tree.
  size_t docSize = size;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && (options & 0x60) == 0) {
      docSize = i;
      break;
    }
  }
  const Reading whole = Read(data, docSize, options, docSize, false);
  const Reading two = Read(data, docSize, options, docSize ? cutSeed % (docSize + 1) : 0, false);
  const Reading bytes = Read(data, docSize, options, 0, true);
  if (two.result != whole.result || two.events != whole.events || two.tree != whole.tree) abort();
  if (bytes.result != whole.result || bytes.events != whole.events || bytes.tree != whole.tree) {
    abort();
  }

  XMLEngine e;
  Setup(e, options);
  e.BuildDOM = true;
  e.ParseBuffer(data, static_cast<int32_t>(docSize));
  e.CheckEndState(true);
  std::string tail(reinterpret_cast<const char*>(data) + docSize, size - docSize);
  size_t start = 0;
  while (start < tail.size()) {
    size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    const std::string path = tail.substr(start, end - start);
    e.SetXPath(path.c_str());
    e.TryXPath(path.c_str());
    ByteString text;
    e.GetXQualifiedName(text);
    e.GetXSubTree(text);
    e.GetXContents(text);
    for (int32_t i = 0; i < e.GetXAttrCount(); ++i) {
      if (!e.GetXAttrName(i) || !e.GetXAttrValue(i)) abort();
    }
    (void)e.GetXText();
    (void)e.GetXNamespace();
    (void)e.GetXPrefix();
    start = end + 1;
  }
  return 0;
}
