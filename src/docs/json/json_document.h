// JSONDocument: the JSON reader. It takes JSON text in one or more chunks, runs it through a
// byte-driven state machine, reports each token to its callback slots and, with BuildDOM on,
// builds a tree of JSONNode objects whose root is named "json" (while nothing listens to the
// slots, the tokens inside its containers are read whole, with the same effect; see
// json_token_scan.cpp). A cursor moved by XPath-like or JSONPath paths reads values from the
// tree; the tree can be edited at the cursor and written back as JSON text.
//
// Owners reuse one document: ResetState (or Reset), set BuildDOM and StringProcessingOptions,
// Parse the text (in as many chunks as it comes), CheckEndState after the last chunk, then
// SetXPath and read. Results are 0 or a code with the text in LastErrorText:
// 10232 malformed input, 10233 nothing selected by a path, 10234 no tree, 202 refused edit,
// 200 out of memory.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "docs/json/json_bracket_stack.h"
#include "docs/json/json_input_cache.h"
#include "docs/json/json_name_stack.h"
#include "docs/json/json_node.h"
#include "docs/json/json_scan.h"
#include "docs/json/json_types.h"

namespace tavrel {

class JSONDocument : public EngineBase {
 public:
  JSONDocument();
  ~JSONDocument() override;

  // ---- settings (owners set them directly; "(reset)" ones are set again by the resets)
  bool BuildDOM = false;                // (reset) build the node tree while parsing
  bool CacheContent = true;             // (reset) keep the whole input so raw subtrees can be read
  int32_t StringProcessingOptions = 0;  // bit 1 strip quotation marks, bit 2 decode escapes
  int32_t XpathNotation = 0;            // 2: every path is a JSONPath
  bool IgnoreExtraChars = false;        // bytes after a single document are ignored
  bool FireEventsOnBrackets = false;
  bool EscapeForwardSlashes = true;  // (reset)
  bool ShowXTextForComplexElement = false;
  ByteString RecordStartDelimiter;
  ByteString RecordEndDelimiter;
  int32_t InputFormat = 0;  // (reset) 0 one document, 1 and 3 a sequence, 2 framed records

  // ---- reading
  int ResetState();
  // ResetState, then BuildDOM off and CacheContent on. Returns 1.
  int Reset();
  // Appends the text to the input and runs the tokenizer over it. 0, 200 or 10232.
  int Parse(const char* text);
  int Parse(const char* data, int32_t length);
  // Whether the input seen so far ends a complete document: 0, 10232 or 10234. A number or
  // literal that makes up the whole document and runs to the end of the input ends here.
  int CheckEndState();
  // The text with StringProcessingOptions applied; valid until the next call.
  const char* ProcessString(const char* text);
  const char* ProcessString(const char* data, int32_t length);
  int32_t ProcessedLength() const { return processed_.Length(); }

  // ---- paths and the cursor
  bool IsJSONPath(const char* path) const;
  bool HasXPath(const char* path);
  int SetXPathFound(const char* path, bool jsonPath, bool* found);
  int SetXPath(const char* path);
  bool TrySetXPath(const char* path);
  const char* GetXText();
  const char* GetXSubTree();
  // Names as JSONNode::GetName gives them: an array item is named by its position in the
  // notation of the path that moved the cursor last.
  const char* GetXElement() const;
  const char* GetXParentName() const;
  int32_t GetXChildCount() const;
  const char* GetXChildName(int32_t index) const;
  const char* GetXChildText(int32_t index) const;
  int32_t GetXType();
  const char* NodePath(JSONNode* node, bool jsonPath);
  // The canonical path of the cursor node in the notation of the path that selected it.
  const char* CursorPath() const { return cursorPath_.CStr(); }

  // Drops the input kept so far (the CacheContent setting of the parser object does this).
  void DiscardInput();

  JSONNode* Root() const { return root_; }
  // Bytes of heap the tree holds now: its node slabs and the blocks of its texts.
  size_t TreeHeldBytes() const { return pool_.HeldBytes() + texts_.HeldBytes(); }
  JSONNode* Cursor() const { return cursor_; }
  JSONTokenizerState State() const { return state_; }
  const JSONNameStack& NameStack() const { return nameStack_; }
  // Length of the text returned last by GetXText or GetXSubTree (texts may hold zero bytes).
  int32_t RawTextLength() const { return rawText_.Length(); }

  // ---- writing and editing
  // Writes the node and its subtree; indent null writes compact text. 0 or 200.
  int SerializeNode(const JSONNode* node, const char* indent, ByteString& out);
  // A stored text prepared for output under StringProcessingOptions; 0 or 200.
  int OutputString(const char* data, int32_t length, bool isName, ByteString& out);
  int ParseTypedValue(const char* text, int32_t type, JSONNode* node);
  int SetValue(const char* text, int32_t type);
  int InsertValue(const char* text, int32_t type, int32_t position);
  int InsertProperty(const char* name, const char* text, int32_t type, int32_t position);
  void InsertNode(JSONNode* target, JSONNode* node, int32_t position);
  void MarkEdited(JSONNode* node);
  void MarkSubtreeEdited(JSONNode* node);

 protected:
  // A subclass that overrides the callback slots passes true. A plain document has nothing to
  // report, so while it builds a tree it reads whole tokens without calling the slots.
  explicit JSONDocument(bool reportsTokens);
  // Whether anything sees the callback slots now; asked once per Parse. A subclass whose slots
  // pass the events on can answer false while nobody takes them, and the tree is then built
  // without calling the slots.
  virtual bool ReportsTokens() const { return reportsTokens_; }

  // ---- callback slots; the plain document does nothing in each. A non-zero result of
  // OnStartDocument, OnEndDocument, or OnEndElement while a tree is built stops Parse.
  virtual int OnValue(const char* text, int32_t length);
  virtual int OnEndElement(const char* name);
  virtual int OnTextPair(const char* first, const char* second);  // never called
  virtual int OnWhitespace(const char* text, int32_t length);
  virtual int OnStartElement(const char* name);
  virtual int OnStartDocument();
  virtual int OnEndDocument();

 private:
  int Fail(int code, const char* text);
  int RunTokenizer();
  // Reads as many whole tokens inside the open containers as the input holds, with the effect
  // of the byte steps over them; stops before anything else for the steps to take.
  int ScanTokens();
  bool CanScanTokens() const;
  int Step();
  int AfterStep();
  int TakeSeparator();
  bool SkipSpaces(uint8_t& c, uint8_t& cls, int32_t& cur);
  void Flush(int32_t cur);
  void BeginComment();
  int StartDocumentByte(uint8_t c, uint8_t cls, int32_t cur);
  int ScanScalarNumber();
  int ScanScalarLiteral();
  int FinishScalar(int32_t end);
  int HandleString(int32_t cur);
  int HandleNumber(int32_t cur);
  int HandleLiteral(uint8_t cls, int32_t cur);
  int HandleValue(uint8_t c, uint8_t cls, int32_t cur);
  int HandleAfterValue(uint8_t c, int32_t cur);
  int HandleRecordStart(uint8_t c, uint8_t cls, int32_t cur);
  int HandleRecordEnd(uint8_t c, uint8_t cls, int32_t cur);
  int HandleDocumentEnd(uint8_t c, uint8_t cls, int32_t cur);
  int OpenContainer(bool object, int32_t bracket);
  int CloseContainer(bool object);
  int NextSibling();
  int EndValue(JSONValueType type, int32_t start, int32_t end);
  int EndElement(int32_t endOffset);
  int PushName(const char* name, int32_t length);
  int PopName(const char* name);
  JSONNode* NewNode() { return pool_.Allocate(); }
  void FreeTree();
  // Writes the processed text to out (room for length bytes: it never grows); its length.
  // A text known to hold no backslash (plain) is not searched for escapes.
  int32_t ProcessBytes(const char* data, int32_t length, char* out, bool plain = false) const;
  // The processed text as a node text (in the node when it is short). 0 or 200. Most texts
  // have nothing to decode: their bytes go over less the stripped quotation marks, inline.
  [[gnu::always_inline]] int ProcessToText(JSONText& out, const char* data, int32_t length,
                                           bool plain = false) {
    if (length <= 0) {
      out.Clear();
      return 0;
    }
    const int32_t options = StringProcessingOptions;
    if (!plain && (options & 2) != 0) return ProcessEscapedToText(out, data, length);
    int32_t start = 0;
    int32_t end = length;
    if (options & 1) {
      if (data[0] == '"') start = 1;
      if (end - 1 >= start && data[end - 1] == '"') --end;
    }
    const int32_t used = end - start;
    if (used == 0) {
      out.Clear();
      return 0;
    }
    if (used <= JSONText::kInlineBytes) {
      out.SetInline(data + start, used);
      return 0;
    }
    char* room = texts_.Reserve(used);
    if (!room) return kResultOutOfMemory;
    json_scan::CopyText(room, data + start, used);
    texts_.Commit(room, used);
    out.Point(room, used);
    return 0;
  }
  int ProcessEscapedToText(JSONText& out, const char* data, int32_t length);
  int StoreText(JSONText& text, const char* data, int32_t length) {
    return texts_.Store(text, data, length);
  }

  // path evaluation
  JSONNode* SelectPath(const char* path, bool jsonPath);
  JSONNode* StepXPath(JSONNode* node, const char* step, int32_t length, bool firstAbsolute);
  JSONNode* StepJSONPath(JSONNode* node, const char* step, int32_t length, bool quoted);
  JSONNode* ApplyPosition(JSONNode* parent, const char* predicate, bool firstAbsolute);
  bool IsCurrentNodeToken(const char* path, bool jsonPath) const;
  int CopyChildren(const JSONNode* from, JSONNode* to);
  // InsertValue (name null, container Array) and InsertProperty (container Object).
  int InsertTypedNode(const char* name, const char* text, int32_t type, int32_t position,
                      JSONValueType container);
  // SerializeNode with the member name of the top node left out when withName is false.
  int WriteNode(const JSONNode* node, const char* indent, ByteString& out, bool withName);

  // tokenizer state
  const bool reportsTokens_;
  bool scanTokens_ = false;  // set by Parse: whole tokens may be read without the slots
  int32_t position_ = 0;
  int32_t length_ = 0;
  JSONTokenizerState state_ = kStateStart;
  JSONBracketStack brackets_;
  JSONNameStack nameStack_;
  JSONValueType lastValueType_ = kJSONObject;
  JSONValueType pendingType_ = kJSONObject;
  JSONNode* root_ = nullptr;
  JSONNode* current_ = nullptr;
  JSONNode* cursor_ = nullptr;
  JSONInputCache cache_;
  ByteString cursorPath_;
  bool cursorJSONPath_ = false;  // the cursor was moved by a JSONPath
  // Position names of array items given by the accessors, one room for each.
  mutable JSONIndexText elementName_;
  mutable JSONIndexText parentName_;
  mutable JSONIndexText childName_;
  ByteString rawText_;
  ByteString processed_;
  ByteString nameScratch_;
  ByteString pathText_;
  uint8_t previousChar_ = 0;
  int32_t escapeCountdown_ = 0;  // -1 right after a backslash, 4..1 over the digits of \u
  bool parenthesis_ = false;
  bool scalarDocument_ = false;
  bool documentStart_ = true;
  // The open element has no member or item yet (just after "{", "[" or ",").
  bool placeholderEmpty_ = false;
  bool tokenEscaped_ = false;  // the string being read holds a backslash
  JSONTokenizerState commentReturn_ = kStateStart;
  int32_t tokenStart_ = 0;        // index of the first byte of the current token
  int32_t delimiterMatched_ = 0;  // bytes of the current record delimiter matched so far
  JSONNodePool pool_;
  JSONTextStore texts_;
};

}  // namespace tavrel
