// Helpers of the XML tests: an event recorder that writes one line per event, and canonical
// dumps of the record store, so that parses compare as strings.
#pragma once

#include <string>
#include <vector>

#include "docs/xml/xml_engine.h"

namespace tavrel::test {

class XMLRecorder : public XMLParseEvents {
 public:
  std::string log;
  XMLEngine* engine = nullptr;  // when set, StartElement lines list the live attributes
  int stopAt = 0;               // a StartElement count at which the handler answers stopCode
  int stopCode = 0;
  int starts = 0;
  std::string replaceEntity;  // EvalEntity replaces values with this when not empty

  // Adjacent texts of one kind are joined, so that a run reported in parts compares equal.
  void Text(char kind, const char* text, int32_t length) {
    std::string t(text, static_cast<size_t>(length));
    if (!log.empty() && last_ == kind) {
      log.insert(log.size() - 1, t);
      return;
    }
    log += kind;
    log += t + "\n";
    last_ = kind;
  }
  void Line(const std::string& line) {
    log += line + "\n";
    last_ = 0;
  }

  int Characters(const char* text, int32_t length) override {
    Text('C', text, length);
    return 0;
  }
  int Comment(const char* text, int32_t length) override {
    Line("!" + std::string(text, static_cast<size_t>(length)));
    return 0;
  }
  int EndElement(const char* ns, const char* local, const char* qname, bool empty) override {
    Line(std::string("E{") + ns + "}" + local + "|" + qname + (empty ? "|/" : ""));
    return 0;
  }
  int EndPrefixMapping(const char* prefix) override {
    Line(std::string("-ns ") + prefix);
    return 0;
  }
  int Error(int code, const char* text) override {
    Line("error " + std::to_string(code) + " " + text);
    return 0;
  }
  int EvalEntity(const char* entity, ByteString& value) override {
    Line(std::string("&") + entity + "=" + value.CStr());
    if (!replaceEntity.empty()) value.AssignCStr(replaceEntity.c_str());
    return 0;
  }
  int IgnorableWhitespace(const char* text, int32_t length) override {
    Text('W', text, length);
    return 0;
  }
  int Meta(const char* text, int32_t length) override {
    Line("M" + std::string(text, static_cast<size_t>(length)));
    return 0;
  }
  int PI(const char* text, int32_t length) override {
    Line("?" + std::string(text, static_cast<size_t>(length)));
    return 0;
  }
  int SpecialSection(const char* keyword, const char* content, int32_t length) override {
    Line(std::string("[") + keyword + "[" + std::string(content, static_cast<size_t>(length)));
    return 0;
  }
  int StartElement(const char* ns, const char* local, const char* qname, bool empty) override {
    std::string line = std::string("S{") + ns + "}" + local + "|" + qname + (empty ? "|/" : "");
    if (engine) {
      for (int32_t i = 0; i < engine->GetXAttrCount(); ++i) {
        line += std::string(" ") + engine->GetXAttrName(i) + "=" + engine->GetXAttrValue(i);
      }
    }
    Line(line);
    ++starts;
    return stopAt && starts == stopAt ? stopCode : 0;
  }
  int StartPrefixMapping(const char* prefix, const char* ns) override {
    Line(std::string("+ns ") + prefix + "=" + ns);
    return 0;
  }

 private:
  char last_ = 0;
};

// The tree below the cursor's element, one line per element: depth dots, qualified name,
// {namespace}, attributes and text.
inline void DumpElement(XMLEngine& e, int depth, std::string& out) {
  ByteString qname;
  e.GetXQualifiedName(qname);
  out.append(static_cast<size_t>(depth), '.');
  out += std::string(qname.CStr()) + " {" + e.GetXNamespace() + "}";
  for (int32_t i = 0; i < e.GetXAttrCount(); ++i) {
    out += std::string(" @") + e.GetXAttrName(i) + "=" + e.GetXAttrValue(i);
  }
  out += std::string(" '") + e.GetXText() + "'\n";
  const int32_t self = e.Cursor();
  const int32_t count = e.GetXChildCount();
  for (int32_t i = 1; i <= count; ++i) {
    if (e.SelectNthChild(i, true) != 0) {
      out += "!child " + std::to_string(i) + "\n";
      break;
    }
    DumpElement(e, depth + 1, out);
    e.SelectRecord(self);
  }
}

// Every top-level element in turn.
inline std::string DumpTree(XMLEngine& e) {
  std::string out;
  const int32_t saved = e.Cursor();
  if (e.Root() == 0) return "(no tree)";
  e.SelectRecord(0);
  for (;;) {
    DumpElement(e, 0, out);
    if (e.SelectNextSibling() != 0) break;
  }
  e.SelectRecord(saved);
  return out;
}

}  // namespace tavrel::test
