// XMLParser: one XMLEngine wrapped with the engine machinery (error texts, Config), with
// event handlers that do nothing, so that it is used for its tree alone. The Amazon SES
// answers and the XML key reader read their documents through it.
#pragma once

#include "core/engine_base.h"
#include "docs/xml/xml_engine.h"

namespace tavrel {

class XMLParser : public EngineBase, public XMLNullEvents {
 public:
  XMLParser();
  ~XMLParser() override = default;

  int Config(ConfigSetting& setting, const char** answer) override;

  // Clears ErrorOnEmptyAttr and the error state; the engine's events reach this parser.
  void Reset();
  // The engine's CharsetMode becomes the parser's; with the flag the engine is reset.
  void ResetEngine(bool reset);
  // Parses a NUL-terminated piece of the document; 0 or the engine's code.
  int Parse(const char* text);
  // With the flag, the end-of-input check with the tree check on.
  int Flush(bool check);
  int SetXPath(const char* path);
  // The element at the cursor as written, whole or only its contents; 214 without
  // KeepOriginalText.
  int GetXSubTree(const char** text);
  int GetXContents(const char** text);

  XMLEngine& Engine() { return engine_; }
  bool ErrorOnEmptyAttr = false;

 private:
  int CopyEngineError(int result);

  ByteString subTree_;
  ByteString contents_;
  XMLEngine engine_;
};

}  // namespace tavrel
