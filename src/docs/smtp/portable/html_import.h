// HTMLImport: reads an HTML body with the XML engine in HTML mode and writes, from its events, a
// copy in which every local image or linked file is a "cid:" reference, the table of those files
// (and of images given as data: URIs), and a plain-text alternative.
//
// The import embeds every local file the HTML names (relative or absolute, ".." included):
// untrusted HTML goes in with ParseHTML off. Network names, device names and names with a NUL
// byte are never embedded.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "docs/smtp/portable/html_images.h"
#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_parse_events.h"

namespace tavrel {

extern const char kTextDataToCIDFailed[];   // "Failed to convert IMG data to CID: "
extern const char kTextTooManyEmbedded[];   // "Too many embedded files: "
extern const char kTextLocalFileRefused[];  // "Local file not embedded: "

// The name is a network name (\\host\share, //host/share, \\.\ or \\?\), a DOS device (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with any extension, in any folder) or holds a NUL byte.
bool IsRefusedLocalName(const char* name, int32_t length);

class HTMLImport : public XMLParseEvents, public HTMLImageTable {
 public:
  HTMLImport();

  // The engine set up for HTML with this object as its events.
  void ResetImport();
  // Replaces HTMLText, PlainText and the tables from the source; parse errors reach
  // FireImportError, never the result.
  int ImportHTML(const char* source, int32_t charsetMode);
  // "a, B ,,c" gives the names a, B and c.
  int SetExcludeTags(const char* list);
  int GetExcludeTags(ByteString& out) const;

  virtual int FireImportError(int code, const char* text) {
    (void)code, (void)text;
    return 0;
  }

  int Characters(const char* text, int32_t length) override;
  int Comment(const char* text, int32_t length) override;
  int EndElement(const char* namespaceName, const char* localName, const char* qualifiedName,
                 bool emptyTag) override;
  int EndPrefixMapping(const char*) override { return 0; }
  int Error(int code, const char* text) override;
  int EvalEntity(const char* entity, ByteString& value) override;
  int IgnorableWhitespace(const char* text, int32_t length) override;
  int Meta(const char* text, int32_t length) override;
  int PI(const char* text, int32_t length) override;
  int SpecialSection(const char* keyword, const char* content, int32_t length) override;
  int StartElement(const char* namespaceName, const char* localName, const char* qualifiedName,
                   bool emptyTag) override;
  int StartPrefixMapping(const char*, const char*) override { return 0; }

  uint8_t ParseHTML = 1;
  uint8_t RemoveStyleContent = 0;
  int32_t ConvertImgData2CID = 0;
  TextString HTMLText;
  TextString PlainText;
  XMLEngine ImportEngine;

 private:
  enum class Kind { kOther, kImage, kLink, kBase, kBackground };
  int WriteAttribute(Kind kind, const ByteString& name, const ByteString& value);
  // The reference to the file, "cid:" and its id; as written when it is not embedded.
  int WriteEmbedded(const ByteString& value, bool image, ByteString& out);
  bool IsRemote(const ByteString& value) const;

  StringList excludeTags_;
  TextString base_;
  TextString openExcluded_;
  uint8_t inPre_ = 0;
  uint8_t inStyle_ = 0;
  int result_ = 0;
};

}  // namespace tavrel
