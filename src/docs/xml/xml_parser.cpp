/*
 * Forwards parsing and path calls to one engine and records a nonzero engine result as this
 * object's own last error, with the engine's text. The engine reports its events back to the
 * parser, whose inherited handlers return 0 and so let parsing go on. Extracted text is held in
 * members, so a later successful call of the same getter replaces what an earlier pointer showed.
 */
#include "docs/xml/xml_parser.h"

namespace tavrel {

XMLParser::XMLParser() {
  engine_.Events = this;
}

int XMLParser::CopyEngineError(int result) {
  if (result) SetLastErrorAndCode(result, engine_.ErrorText.CStr());
  return result;
}

// Does not reset the engine itself; ResetEngine with the flag does.
void XMLParser::Reset() {
  ErrorOnEmptyAttr = false;
  engine_.CharsetMode = CharsetMode;
  engine_.Events = this;
  ResetErrorAndCharset();
}

void XMLParser::ResetEngine(bool reset) {
  engine_.CharsetMode = CharsetMode;
  if (reset) engine_.Reset();
}

int XMLParser::Parse(const char* text) {
  return CopyEngineError(engine_.ParseText(text));
}

int XMLParser::Flush(bool check) {
  if (!check) return 0;
  return CopyEngineError(engine_.CheckEndState(true));
}

int XMLParser::SetXPath(const char* path) {
  return CopyEngineError(engine_.SetXPath(path));
}

int XMLParser::GetXSubTree(const char** text) {
  *text = "";
  if (!engine_.KeepOriginalText) return CopyEngineError(engine_.SetError(kXMLErrorNoSubtree));
  if (engine_.GetXSubTree(subTree_)) return CopyEngineError(engine_.SetError(200));
  *text = subTree_.CStr();
  return 0;
}

int XMLParser::GetXContents(const char** text) {
  *text = "";
  if (!engine_.KeepOriginalText) return CopyEngineError(engine_.SetError(kXMLErrorNoSubtree));
  if (engine_.GetXContents(contents_)) return CopyEngineError(engine_.SetError(200));
  *text = contents_.CStr();
  return 0;
}

}  // namespace tavrel
