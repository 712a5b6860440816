/*
 * Ties the parser to its embedded document in both directions. Callbacks of the document reach the
 * parser's event methods through Owner, and calls for reading, paths and edits go down to the
 * document, whose error text is then copied into the parser's error state. ResetToDefaults sets
 * Owner; while it is null, the callbacks answer 0 and report nothing. InputText has to be assigned
 * after a reset, because Reset empties it, and before Parse.
 */
#include "docs/json/json_parser.h"

#include <cstring>
#include <typeinfo>

namespace tavrel {

namespace {
constexpr const char kInputFormatNeedsNoTree[] =
    "When InputFormat is not SINGLE(0), BuildDOM should be set to false.";
}  // namespace

// ---------------------------------------------------------------- document callbacks

int JSONEventDocument::OnValue(const char* text, int32_t length) {
  return Owner ? Owner->OnValueEvent(text, length) : 0;
}
int JSONEventDocument::OnEndElement(const char* name) {
  return Owner ? Owner->OnEndElementEvent(name) : 0;
}
int JSONEventDocument::OnTextPair(const char* first, const char* second) {
  return Owner ? Owner->OnTextPairEvent(first, second) : 0;
}
int JSONEventDocument::OnWhitespace(const char* text, int32_t length) {
  return Owner ? Owner->OnWhitespaceEvent(text, length) : 0;
}
int JSONEventDocument::OnStartElement(const char* name) {
  return Owner ? Owner->OnStartElementEvent(name) : 0;
}
int JSONEventDocument::OnStartDocument() {
  return Owner ? Owner->OnStartDocumentEvent() : 0;
}
int JSONEventDocument::OnEndDocument() {
  return Owner ? Owner->OnEndDocumentEvent() : 0;
}
// Worked out at each call and not stored, so a sink set or removed later counts the next time the
// document asks.
bool JSONEventDocument::ReportsTokens() const {
  return Owner && Owner->ListensToReading();
}

// ---------------------------------------------------------------- setup and reading

JSONParser::JSONParser() = default;

// Returns the code unchanged so that callers can return it directly. Parse comes here with 0 as
// well, which is why it clears the document's text first.
int JSONParser::CopyDocumentError(int result) {
  SetLastErrorAndCode(result, document_.LastErrorText.CStr());
  return result;
}

// Success is 1 here, unlike the 0 of the other methods. PrettyPrint and EscapeForwardSlashes are
// restored here because Reset leaves them as they are.
int JSONParser::ResetToDefaults() {
  ResetErrorAndCharset();
  document_.Owner = this;
  document_.Reset();
  if (Reset() != 0) return 0;
  PrettyPrint = false;
  EscapeForwardSlashes = true;
  return 1;
}

int JSONParser::Reset() {
  document_.ResetState();
  InputText.Clear();
  output_.Clear();
  ClearWriterStack();
  CloseInputStreamAfterProcess = true;
  CloseOutputStreamAfterProcess = true;
  return 0;
}

int JSONParser::Parse() {
  document_.CodePage = CodePage;
  if (document_.InputFormat != 0 && document_.BuildDOM) {
    SetLastErrorAndCode(kJSONErrorBadArgument, kInputFormatNeedsNoTree);
    return kJSONErrorBadArgument;
  }
  document_.LastErrorText.Clear();
  int result = document_.Parse(InputText.CStr());
  return CopyDocumentError(result);
}

// typeid sees the dynamic type, so a derived class counts as listening even when it overrides no
// hook.
bool JSONParser::ListensToReading() const {
  // A plain parser's hooks hand events to the sink only; a derived class may override them.
  return Sink != nullptr || typeid(*this) != typeid(JSONParser);
}

// An empty path is a no-op here, while the document's own SetXPath answers it with an error.
int JSONParser::SetXPath(const char* path) {
  if (!path || !*path) return 0;
  int result = document_.SetXPath(path);
  return result ? CopyDocumentError(result) : 0;
}

int JSONParser::TrySetXPath(const char* path, bool* found) {
  bool ok = document_.TrySetXPath(path);
  if (found) *found = ok;
  return 0;
}

// Writes one step for each stack entry, outermost first. An entry without a name is an array item
// and shows its position: json, items and an unnamed entry at 3 give "/json/items/[3]". When an
// append fails, out keeps the part already written.
int JSONParser::ElementPath(ByteString& out) const {
  out.Clear();
  const JSONNameStack& stack = document_.NameStack();
  for (int32_t i = 0; i < stack.Depth(); ++i) {
    const JSONNameStack::Entry& entry = stack.At(i);
    int r = out.AppendByte('/');
    if (r == 0 && entry.name.IsEmpty()) {
      r = out.AppendByte('[');
      if (r == 0) r = out.AppendInt(entry.position);
      if (r == 0) r = out.AppendByte(']');
    } else if (r == 0) {
      r = out.AppendString(entry.name);
    }
    if (r) return r;
  }
  return 0;
}

// ---------------------------------------------------------------- edits

int JSONParser::SetValue(const char* text, int32_t type) {
  int result = document_.SetValue(text, type);
  return result ? CopyDocumentError(result) : 0;
}

int JSONParser::InsertValue(const char* text, int32_t type, int32_t position) {
  int result = document_.InsertValue(text, type, position);
  return result ? CopyDocumentError(result) : 0;
}

int JSONParser::InsertProperty(const char* name, const char* text, int32_t type, int32_t position) {
  int result = document_.InsertProperty(name, text, type, position);
  return result ? CopyDocumentError(result) : 0;
}

// Serializes into a local text first, so only a complete document is passed to Emit.
int JSONParser::WriteDocument() {
  output_.Clear();
  ByteString text;
  int result = document_.SerializeNode(document_.Root(), PrettyPrint ? "" : nullptr, text);
  if (result) return CopyDocumentError(result);
  return Emit(text.CStr(), text.Length());
}

}  // namespace tavrel
