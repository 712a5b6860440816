// XMLParseEvents: what an XMLEngine reports while it reads. Each handler returns 0 to go on or
// a code that stops the parse with that code; the results of Error and EvalEntity are not
// looked at (EvalEntity may change the value it is given).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class XMLParseEvents {
 public:
  virtual ~XMLParseEvents() = default;

  virtual int Characters(const char* text, int32_t length) = 0;
  virtual int Comment(const char* text, int32_t length) = 0;
  virtual int EndElement(const char* namespaceName, const char* localName,
                         const char* qualifiedName, bool emptyTag) = 0;
  virtual int EndPrefixMapping(const char* prefix) = 0;
  virtual int Error(int code, const char* text) = 0;
  // The reference text (without "&" and ";") and the value it gives; a handler that changes
  // the value replaces it. The new value is taken as text and never scanned again.
  virtual int EvalEntity(const char* entity, ByteString& value) = 0;
  virtual int IgnorableWhitespace(const char* text, int32_t length) = 0;
  virtual int Meta(const char* text, int32_t length) = 0;
  virtual int PI(const char* text, int32_t length) = 0;
  virtual int SpecialSection(const char* keyword, const char* content, int32_t length) = 0;
  virtual int StartElement(const char* namespaceName, const char* localName,
                           const char* qualifiedName, bool emptyTag) = 0;
  virtual int StartPrefixMapping(const char* prefix, const char* namespaceName) = 0;
};

// Handlers that do nothing, for owners that want only some of the events or only the tree.
class XMLNullEvents : public XMLParseEvents {
 public:
  int Characters(const char*, int32_t) override { return 0; }
  int Comment(const char*, int32_t) override { return 0; }
  int EndElement(const char*, const char*, const char*, bool) override { return 0; }
  int EndPrefixMapping(const char*) override { return 0; }
  int Error(int, const char*) override { return 0; }
  int EvalEntity(const char*, ByteString&) override { return 0; }
  int IgnorableWhitespace(const char*, int32_t) override { return 0; }
  int Meta(const char*, int32_t) override { return 0; }
  int PI(const char*, int32_t) override { return 0; }
  int SpecialSection(const char*, const char*, int32_t) override { return 0; }
  int StartElement(const char*, const char*, const char*, bool) override { return 0; }
  int StartPrefixMapping(const char*, const char*) override { return 0; }
};

}  // namespace tavrel
