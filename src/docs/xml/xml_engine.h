// XMLEngine: reads XML, or with StrictXML off lenient HTML, as a stream of bytes fed in pieces.
// It reports what it finds through XMLParseEvents and, with BuildDOM on, keeps the document as
// records in one growing byte buffer that XPath-style paths navigate.
//
// The pieces are transcoded into the input buffer (every character beyond ASCII of a Unicode
// input becomes a character reference) and a state machine walks the buffer. Nothing is ever
// fetched: declarations and their SYSTEM or PUBLIC ids are only reported, entities declared
// in a DTD stay as written, and a value an EvalEntity handler returns is never scanned again.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/xml/xml_attribute_table.h"
#include "docs/xml/xml_parse_events.h"
#include "docs/xml/xml_scan_runs.h"

namespace tavrel {

class FileHandle;
class StringList;

// Result codes of the engine.
constexpr int kXMLErrorUnbalancedTag = 201;
constexpr int kXMLErrorElementPrefix = 202;
constexpr int kXMLErrorAttributePrefix = 203;
constexpr int kXMLErrorMarkup = 204;
constexpr int kXMLErrorEndState = 205;
constexpr int kXMLErrorUnbalancedDocument = 206;
constexpr int kXMLErrorBadXPath = 207;
constexpr int kXMLErrorNoSuchChild = 208;
constexpr int kXMLErrorTopElement = 209;
constexpr int kXMLErrorNoTree = 210;
constexpr int kXMLErrorMoreThanOneRoot = 211;
constexpr int kXMLErrorTextOutsideRoot = 212;
constexpr int kXMLErrorNoSubtree = 214;
constexpr int kXMLErrorUTF16Text = 306;
constexpr int kXMLErrorOpenFile = 302;

// Bits of XMLEngine::PrefixFlags.
constexpr uint32_t kIgnoreBadAttributePrefixes = 1;
constexpr uint32_t kIgnoreBadElementPrefixes = 2;
constexpr uint32_t kAllowMoreThanOneRoot = 4;
constexpr uint32_t kAllowTextOutsideRoot = 8;

// Scanner states.
enum XMLScanState : uint8_t {
  kScanText = 0,
  kScanTagName = 1,
  kScanTagOpen = 2,
  kScanInTag = 3,
  kScanAttributeName = 4,
  kScanAfterAttributeName = 5,
  kScanAttributeValueStart = 6,
  kScanUnquotedValue = 7,
  kScanAfterTag = 8,
  kScanSingleQuotedValue = 9,
  kScanDoubleQuotedValue = 10,
  kScanEndTagName = 11,
  kScanAfterEndTagName = 12,
  kScanTextEntity = 13,
  kScanUnquotedValueEntity = 14,
  kScanSingleQuotedValueEntity = 15,
  kScanDoubleQuotedValueEntity = 16,
  kScanEndTagJunk = 17,
  kScanCommentDash = 18,
  kScanCommentBody = 19,
  kScanCommentDash1 = 20,
  kScanCommentDash2 = 21,
  kScanProcessingInstruction = 22,
  kScanMarkupDeclStart = 23,
  kScanDeclaration = 24,
  kScanSectionBody = 25,
  kScanSectionKeyword = 26,
  kScanDeclApostrophe = 27,
  kScanDeclQuote = 28,
  kScanDeclBracket = 29,
  kScanTrailByte = 30,
  kScanHTMLCommentBody = 31,
};

// Text flush modes of XMLEngine::FlushText.
enum XMLFlushMode : int32_t {
  kFlushText = 0,
  kFlushWhitespace = 1,
  kFlushBeforeTag = 2,
  kFlushAtLineFeed = 3,
};

// Record kinds of the store.
constexpr uint8_t kRecordElement = 'E';
constexpr uint8_t kRecordAttribute = 'A';
constexpr uint8_t kRecordNamespace = 'P';
constexpr uint8_t kRecordText = 'T';
constexpr uint8_t kRecordComment = 'C';
constexpr uint8_t kRecordInstruction = 'I';

// Fields of an element record (byte offsets inside it).
enum XMLElementField : int32_t {
  kElemKind = 0,
  kElemSize = 4,
  kElemSubtreeEnd = 8,
  kElemChildCount = 12,
  kElemParent = 16,
  kElemNamespace = 20,
  kElemNamespaceCount = 24,
  kElemTagRecords = 28,
  kElemAttributeCount = 32,
  kElemText = 36,
  kElemTagStart = 40,
  kElemTagEnd = 44,
  kElemContentStart = 48,
  kElemContentEnd = 52,
  kElemName = 56,
};

class XMLEngine;

// A position in an engine's tree that can be restored later.
struct XMLNodeHandle {
  XMLEngine* engine = nullptr;
  int32_t cursor = 0;
  int32_t tagRecords = 0;
};

class XMLEngine {
 public:
  XMLEngine();
  virtual ~XMLEngine() = default;
  XMLEngine(const XMLEngine&) = delete;
  XMLEngine& operator=(const XMLEngine&) = delete;

  // ---- settings (kept by Reset unless noted)
  bool StrictXML = true;
  bool BuildDOM = false;
  bool KeepOriginalText = true;
  uint32_t PrefixFlags = 15;
  bool IncludeUnknownPrefixes = false;
  bool HTMLComments = false;
  bool ValidateLessThanSign = true;
  bool AllowReservedCharacters = false;
  bool PreserveWhitespace = false;
  bool DisableEvalEntityEvent = false;
  bool XPathCaseSensitive = false;
  bool AllowLeadingDigit = false;
  int32_t CodePage = 0;
  int32_t CharsetMode = 0;
  int32_t InputEncoding = 0;  // set to 0 by Reset
  bool EncodingRecognised = true;
  XMLParseEvents* Events = nullptr;
  ByteString ErrorText;

  // ---- reading
  void Reset();
  int ParseText(const char* text);
  int ParseBuffer(const void* data, int32_t length);
  int CheckEndState(bool treeCheck);
  // Sets the error text of the code from the table and returns the code.
  int SetError(int code);
  // Sets a precise text for a code and returns the code.
  int SetErrorText(int code, const char* text, const char* detail = nullptr,
                   int32_t detailLength = -1);
  // Applies an encoding name (UseEncoding and the XML declaration); the query answers Name.
  void UseEncoding(const char* name, int32_t length = -1);
  const char* EncodingName() const;
  void SetAllowLeadingDigit(bool on);

  // ---- scanner
  int Scan(int32_t end);
  int Feed(int32_t end);
  int FlushText(XMLFlushMode mode);
  int StartElement(bool emptyTag);
  int EndElement(bool emptyTag);
  int EmptyElement();

  // ---- record store, cursor and paths
  int SetXPath(const char* path, bool topLevel = true);
  bool TryXPath(const char* path);
  int SelectRecord(int32_t offset);
  int SelectParent();
  int SelectNthChild(int32_t n, bool strict);
  int SelectNextSibling();
  int SelectChild(const char* name, int32_t nameLength, int32_t n, const char* attrName,
                  int32_t attrNameLength, const char* attrValue, int32_t attrValueLength,
                  bool caseSensitive);
  int SelectLastUnclosed();
  const char* GetXElement() const;
  int GetXQualifiedName(ByteString& out) const;
  const char* GetXPrefix() const;
  const char* GetXNamespace() const;
  const char* GetXText() const;
  int32_t GetXChildCount() const;
  int32_t GetXAttrCount() const;
  // Names without their prefix; null for an index out of range.
  const char* GetXAttrName(int32_t index) const;
  const char* GetXAttrValue(int32_t index) const;
  // The element at the cursor as it was written, whole or only its contents; the empty text
  // when the bytes are no longer in the input buffer.
  int GetXSubTree(ByteString& out) const;
  int GetXContents(ByteString& out) const;
  const ByteString& XPathText() const { return path_; }
  XMLNodeHandle Handle();
  int RestoreHandle(const XMLNodeHandle& handle);
  int GetNameAt(const XMLNodeHandle& handle, ByteString& out);

  // ---- files and in-place edits
  int ParseFile(const char* fileName);
  // Finds the encoding from a byte-order mark or the first bytes and leaves the file after the
  // mark; without a mark the bytes up to the first ">" are fed to the scanner one at a time.
  int DetectFileEncoding(int64_t* position, FileHandle& file);
  int SaveDOM(const char* fileName);
  int LoadDOM(const char* fileName);
  int SetXText(const char* text, int32_t length = -1);
  int WriteMarkupRecord(uint8_t kind, const char* text, int32_t length, int32_t level,
                        int32_t startIndex, int32_t endIndex);
  int FindChildrenByName(int32_t node, const char* name, StringList& out);

  // ---- the store, for owners and tests
  const ByteString& Records() const { return records_; }
  const ByteString& Input() const { return input_; }
  int32_t Cursor() const { return cursor_; }
  int32_t Root() const { return root_; }
  int32_t FirstRecord() const { return firstRecord_; }
  const XMLAttributeTable& Attributes() const { return attributes_; }
  XMLScanState State() const { return state_; }

 protected:
  friend int XMLSelectByPath(const XMLNodeHandle& handle, const char* path, XMLNodeHandle* out);

  // Input and transcoding.
  int AppendTranscoded(const uint8_t* data, int32_t length);
  int AppendCodePoint(uint32_t cp);
  int AppendUTF8(const uint8_t* data, int32_t length);
  void DropConsumedInput();
  int ScanPiece(const uint8_t* data, int32_t length);

  // Scanner helpers.
  bool IsNameByte(uint8_t b) const { return nameByte_[b] != 0; }
  bool IsNameStart(uint8_t b) const { return nameStart_[b] != 0; }
  // The index of the first byte from p on that is not a name byte (end when all are); a name
  // character beyond ASCII is part of the name. A character cut by the end of the input sets
  // starved_ and gives its first byte, so that every split of the input reads alike.
  int32_t SkipNameBytes(const uint8_t* b, int32_t p, int32_t end) {
    for (;;) {
      p = xmlscan::SkipAsciiNameBytes(b, p, end);
      while (p < end && b[p] < 0x80 && nameByte_[b[p]]) ++p;
      if (p >= end || (b[p] != '&' && b[p] < 0x80)) return p;
      const int32_t more = NameCharLength(b, p, end, false);
      if (more < 0) starved_ = true;
      if (more <= 0) return p;
      p += more;
    }
  }
  // Whether a name starts at p; false with starved_ set when the input ends inside its first
  // character.
  bool IsNameStartAt(const uint8_t* b, int32_t p, int32_t end) {
    if (b[p] < 0x80 && b[p] != '&') return nameStart_[b[p]] != 0;
    const int32_t length = NameCharLength(b, p, end, true);
    if (length < 0) starved_ = true;
    return length > 0;
  }
  // The length of the name character (a name-start character when start is set) at p that is
  // not ASCII; 0 when there is none, -1 when the input ends inside it. In the input encoding 0
  // it is a UTF-8 sequence of such a character, or any other byte beyond ASCII (a byte of
  // another code page); in the others the "&#" decimal ";" reference the transcoder wrote for
  // one.
  int32_t NameCharLength(const uint8_t* b, int32_t p, int32_t end, bool start) const;
  int32_t NameReferenceLength(const uint8_t* b, int32_t p, int32_t end, bool start) const;
  // The name's bytes with its references turned into code-page characters; 0 or 200.
  int AssignName(ByteString& name, const uint8_t* data, int32_t length) const;
  static int32_t SkipWhite(const uint8_t* b, int32_t p, int32_t end) {
    while (p < end && (b[p] == ' ' || b[p] == '\n' || b[p] == '\r' || b[p] == '\t' || b[p] == 12)) {
      ++p;
    }
    return p;
  }
  bool Lenient() const { return !StrictXML || AllowReservedCharacters; }
  int CommitMarkup(bool endTag = false);
  int CompleteAttribute(int32_t valueEnd);
  int EndTag(bool closedByGt);
  int TagEnd(int32_t gtIndex);
  int EmitText(const char* data, int32_t length);
  // Appends to the text of the innermost open element; 200 when memory runs out.
  int AppendOpenText(const char* data, int32_t length);
  int HandleReference(bool inValue, bool endedBySemicolon, int32_t refEnd);
  bool DecodeReference(const char* ref, int32_t length, ByteString& out) const;
  // Appends the bytes of a code point in CodePage; false when the page has none for it.
  bool AppendCharacter(uint32_t cp, ByteString& out) const;
  int DecodeEntity(const char* ref, int32_t length, bool endedBySemicolon, ByteString& value);
  int ProcessInstruction(int32_t start, int32_t end);
  int ProcessSection(int32_t keywordStart, int32_t keywordEnd, int32_t contentStart,
                     int32_t contentEnd);
  int ProcessComment(int32_t start, int32_t end);
  // Splits a qualified name and finds its namespace; 202 (or the Error event) for an
  // undeclared prefix unless quiet. The texts given back point into the name or into the
  // table of namespaces in scope.
  int ResolveElementName(const ByteString& qname, bool quiet, const char** ns, const char** local,
                         int32_t* nsRecord);
  int ResolveAttributeName(const ByteString& qname, const char** local, int32_t* localLength,
                           int32_t* nsRecord);
  int FireError(int code);
  int ScanRawText(int32_t end);
  int ScanStep(int32_t end);
  // Reads the reference that starts at pos_ (after its "&") when its end is in the buffer.
  int ReferenceStep(int32_t end);
  int DeclarationStep(uint8_t c);

  // Records.
  int AppendElementRecord(const char* local, int32_t nsRecord, bool emptyTag, int32_t attributes);
  int AppendAttributeRecord(const char* local, int32_t localLength, const ByteString& value,
                            int32_t nsRecord);
  int AppendNamespaceRecord(const ByteString& prefix, const ByteString& name, int32_t* at);
  int CloseElementRecord(const char* text, int32_t textLength, int32_t tagEnd, int32_t endTagStart);
  int32_t Field(int32_t record, int32_t field) const;
  void SetField(int32_t record, int32_t field, int32_t value);
  uint8_t KindAt(int32_t record) const;
  int32_t SizeAt(int32_t record) const;
  bool IsElementAt(int32_t record) const;
  const char* NameOf(int32_t record) const;
  int32_t SkipNamespaces(int32_t record) const;
  int32_t FirstChildOf(int32_t record) const;
  int32_t NextSiblingOf(int32_t record) const;
  int32_t ChildCountOf(int32_t record) const;
  bool NameMatches(int32_t record, const char* name, int32_t length, bool caseSensitive) const;
  int QualifiedNameOf(int32_t record, ByteString& out) const;
  int PathAppendElement(int32_t record);
  int EvaluateSteps(const char* path, int32_t length);
  int EvaluateStep(const char* step, int32_t length);
  int RebuildPath();
  void MoveOffsets(int32_t position, int32_t difference);
  // Every record of a loaded store well formed and every offset field pointing at a record
  // of the kind it names.
  bool ValidateRecords() const;
  int FailLoad(int code);

  // A reset keeps the input buffer's and the record store's memory up to this capacity, so an
  // engine that reads answer after answer does not allocate and fault in its buffers each time.
  static constexpr int32_t kKeptBufferBytes = 128 << 20;

  // Input buffer and markers (indexes into input_).
  ByteString input_;
  int32_t pos_ = 0;
  int64_t dropped_ = 0;  // bytes dropped from the front of the input so far
  XMLScanState state_ = kScanText;
  XMLScanState valueState_ = kScanText;  // the value state a reference returns to
  int32_t textStart_ = 0;
  int32_t textEnd_ = 0;
  int32_t tagStart_ = 0;
  int32_t tokenStart_ = 0;
  int32_t refStart_ = 0;
  int32_t keywordEnd_ = 0;
  int32_t contentStart_ = 0;  // absolute index of the content after the current start tag
  int32_t endTagEnd_ = 0;     // absolute index just after the current end tag
  bool starved_ = false;      // a step needs bytes that have not arrived yet
  uint8_t declQuote_ = 0;     // quote open inside a declaration's brackets
  int32_t declBrackets_ = 0;  // nesting of "[" in a declaration
  bool rawText_ = false;
  bool markupSeen_ = false;
  bool lastTagWasStart_ = false;
  bool attrPending_ = false;
  bool valueHasRefs_ = false;
  bool elementStarted_ = false;  // a start tag was completed in this document
  ByteString valueBuffer_;
  ByteString elementName_;
  ByteString attrName_;
  ByteString endName_;
  ByteString scratch_;
  ByteString pendingEncoding_;
  bool encodingChanged_ = false;

  // Transcoder state: bytes of an unfinished sequence or unit.
  uint8_t pendingBytes_[4] = {};
  int32_t pendingCount_ = 0;
  int32_t pendingNeed_ = 0;
  uint32_t highSurrogate_ = 0;
  bool sawFirstUnit_ = false;

  // Tables: attributes of the current tag, open elements (qualified name and collected text),
  // namespace declarations in scope (prefix and name) with the depth that declared each.
  XMLAttributeTable attributes_;
  XMLAttributeTable open_;
  XMLAttributeTable namespaces_;
  int32_t nsDepth_[kXMLTableCapacity] = {};
  // The texts collected for the open elements (with BuildDOM), innermost last: the element at
  // index i of open_ owns openText_[openTextStart_[i], the next start or textTop_).
  ByteString openText_;
  int32_t textTop_ = 0;
  int32_t openTextStart_[kXMLTableCapacity] = {};
  bool inStartElementEvent_ = false;

  // Record store.
  ByteString records_;
  int32_t cursor_ = 0;
  int32_t root_ = 0;
  int32_t firstRecord_ = 0;
  int32_t tagRecords_ = 0;
  int32_t depth_ = 0;  // elements open in the tree
  int32_t topLevel_ = 0;
  int32_t depthTable_[kXMLTableCapacity + 1] = {};
  int32_t nsRecords_[kXMLTableCapacity] = {};
  ByteString path_;

  uint8_t nameByte_[256] = {};
  ByteString refValue_;
  // Character references decoded lately, by code point: code point 0 marks a free entry.
  struct DecodedCharacter {
    uint32_t codePoint = 0;
    uint32_t codePage = 0;
    uint8_t length = 0;
    char bytes[7] = {};
  };
  static constexpr uint32_t kDecodedCacheSize = 64;
  mutable DecodedCharacter decoded_[kDecodedCacheSize];
  // The references the UTF-8 transcoder wrote last, by code point (128 and above only; the
  // longest, "&#1114111;", has 10 bytes).
  struct FormattedReference {
    uint32_t codePoint = 0;
    uint8_t length = 0;
    char text[11] = {};
  };
  FormattedReference formatted_[kDecodedCacheSize];
  // White space reported apart while the innermost element holds nothing else, for an element
  // whose content is only white space under PreserveWhitespace.
  bool whiteOnly_ = false;
  ByteString whiteRun_;
  ByteString entityText_;  // a reference too long for entityName_, for EvalEntity
  char entityName_[32] = {};
  // References of up to 8 bytes decoded lately, by their text (its bytes in a little-endian
  // word, zero past its end; 0 marks a free entry), with the bytes they gave in codePage.
  struct DecodedReference {
    uint64_t text = 0;
    uint32_t codePage = 0;
    uint8_t length = 0;
    char bytes[7] = {};
  };
  DecodedReference decodedRefs_[kDecodedCacheSize];
  uint8_t refByte_[256] = {};  // name bytes and "#": the bytes a reference is made of
  uint8_t nameStart_[256] = {};
};

// Restores the handle's position, then selects for each step of the path (split at "/") the
// first child element of that name, letter case counting.
int XMLSelectByPath(const XMLNodeHandle& handle, const char* path, XMLNodeHandle* out);

}  // namespace tavrel
