// The tokenizer of JSONDocument: the parse driver with its input cache, one state-machine step
// per byte (with read-ahead over runs of spaces, string bodies, numbers and comments), the tree
// building, the events without a tree and the end-of-input check.
#include <cstring>

#include "core/text/text_utils.h"
#include "docs/json/json_document.h"
#include "docs/json/json_scan.h"

namespace tavrel {

namespace {

// The lengths are compared first, so memcmp runs only over equal lengths. Letter case counts here,
// unlike in json_scan::LiteralType, which judges the literals inside containers.
bool EqualsText(const char* data, int32_t length, const char* text) {
  return static_cast<int32_t>(std::strlen(text)) == length && std::memcmp(data, text, length) == 0;
}

}  // namespace

JSONDocument::JSONDocument() : JSONDocument(false) {}

JSONDocument::JSONDocument(bool reportsTokens) : reportsTokens_(reportsTokens) {
  ResetState();
}

JSONDocument::~JSONDocument() {
  FreeTree();
}

// Returns the code it was given, so a caller can record the error and leave in one return
// statement.
int JSONDocument::Fail(int code, const char* text) {
  SetLastErrorAndCode(code, text);
  return code;
}

// The event defaults do nothing. In this code a nonzero result from OnStartDocument or
// OnEndDocument stops the parse, and so does one from OnEndElement while a tree is built; the
// results of OnValue, OnWhitespace and OnStartElement are not looked at.
int JSONDocument::OnValue(const char*, int32_t) {
  return 0;
}
int JSONDocument::OnEndElement(const char*) {
  return 0;
}
int JSONDocument::OnTextPair(const char*, const char*) {
  return 0;
}
int JSONDocument::OnWhitespace(const char*, int32_t) {
  return 0;
}
int JSONDocument::OnStartElement(const char*) {
  return 0;
}
int JSONDocument::OnStartDocument() {
  return 0;
}
int JSONDocument::OnEndDocument() {
  return 0;
}

// Puts the parser back before the first byte and drops input, names and tree. It also sets
// InputFormat to 0 and EscapeForwardSlashes to true, so a caller's own values for these must be
// set afterwards. BuildDOM and CacheContent keep their values; Reset is the one that changes them.
int JSONDocument::ResetState() {
  brackets_.Clear();
  nameStack_.Clear();
  cache_.Clear();
  cursorPath_.Clear();
  rawText_.Clear();
  processed_.Clear();
  FreeTree();
  state_ = kStateStart;
  position_ = 0;
  length_ = 0;
  tokenStart_ = 0;
  delimiterMatched_ = 0;
  previousChar_ = 0;
  escapeCountdown_ = 0;
  parenthesis_ = false;
  scalarDocument_ = false;
  documentStart_ = true;
  placeholderEmpty_ = false;
  lastValueType_ = kJSONObject;
  pendingType_ = kJSONObject;
  EscapeForwardSlashes = true;
  InputFormat = 0;
  return 0;
}

// Returns 1, where ResetState returns 0.
int JSONDocument::Reset() {
  ResetState();
  BuildDOM = false;
  CacheContent = true;
  return 1;
}

// The three offsets index the cache, so they go to zero together with it. The tree and the
// tokenizer state stay, but node offsets no longer point at any input.
void JSONDocument::DiscardInput() {
  cache_.Clear();
  position_ = length_ = tokenStart_ = 0;
}

// Nodes and texts are released in bulk, so each pointer into them is nulled here as well. Besides
// the destructor and ResetState, the start of a further document in a sequence comes through here.
void JSONDocument::FreeTree() {
  pool_.ReleaseAll();
  texts_.ReleaseAll();
  root_ = current_ = cursor_ = nullptr;
  cursorPath_.Clear();
}

// ---------------------------------------------------------------- driver

int JSONDocument::Parse(const char* text) {
  return Parse(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

int JSONDocument::Parse(const char* data, int32_t length) {
  // A tree indexes its input by offsets of a limited width; a larger input is refused before
  // any of it is read, as one the heap cannot hold.
  if (BuildDOM && length > kJSONMaxTreeInput - cache_.Length()) {
    // The room left is found by subtraction, so the sum of the cached and the new length is never
    // formed.
    return Fail(kResultOutOfMemory, kTextOutOfMemory);
  }
  // Input may arrive in chunks cut at any byte. After {"a":1 the state stays kStateNumberValue
  // with tokenStart_ at 5; a second chunk 2} continues the same token, and the value becomes 12.
  if (int r = cache_.Append(data, length)) return Fail(r, kTextOutOfMemory);
  length_ = cache_.Length();
  // ScanTokens calls none of the On methods, so it is allowed only when no tokens are to be
  // reported. The choice is made anew for each chunk.
  scanTokens_ = !ReportsTokens();
  if (int r = RunTokenizer()) return r;
  // The whole input stays cached here, because the offsets stored in the nodes index it.
  if (CacheContent && BuildDOM) return 0;
  // Only the unfinished token survives; node offsets stop indexing the cache.
  if (!cache_.IsEmpty()) {
    if (tokenStart_ >= length_) {
      cache_.Clear();
      position_ = 0;
    } else if (tokenStart_ > 0) {
      // The unfinished token moves to index 0, so position_ moves down by the same amount: with
      // tokenStart_ 5 and position_ 8, the next chunk is read from 3. State such as
      // escapeCountdown_ lives in members and needs no change.
      cache_.KeepFrom(tokenStart_);
      position_ -= tokenStart_;
    }
    tokenStart_ = 0;
    length_ = cache_.Length();
  }
  return 0;
}

// On true, c is the first byte that is not white space, cur its index and position_ the index
// after it. On false the chunk ended inside the white space: the caller returns with state_ and
// tokenStart_ unchanged, so the next chunk continues the same run and Flush can report it in one
// piece.
bool JSONDocument::SkipSpaces(uint8_t& c, uint8_t& cls, int32_t& cur) {
  const uint8_t* data = cache_.Bytes();
  while (cls == kCharSpace) {
    if (position_ >= length_) return false;
    cur = position_;
    c = data[position_++];
    cls = json_scan::ClassOf(c);
  }
  return true;
}

// Reports the white space from tokenStart_ up to cur, if there is any, and moves tokenStart_ past
// the byte at cur. A caller whose token includes that byte must set tokenStart_ back, as the
// kStateValue case does.
void JSONDocument::Flush(int32_t cur) {
  if (cur > tokenStart_) OnWhitespace(cache_.CStr() + tokenStart_, cur - tokenStart_);
  tokenStart_ = cur + 1;
}

// Remembers the state to resume, so a comment can stand between tokens without changing what is
// expected next.
void JSONDocument::BeginComment() {
  commentReturn_ = state_;
  state_ = kStateCommentStart;
  tokenStart_ = position_;
}

// Needs position_ < length_, since the first byte is read unchecked. A case that only changes the
// state puts position_ back to cur, and the next step reads the same byte again under the new
// state. A nonzero result ends the parse.
[[gnu::always_inline]] inline int JSONDocument::Step() {
  const uint8_t* data = cache_.Bytes();
  int32_t cur = position_;
  uint8_t c = data[position_++];
  uint8_t cls = json_scan::ClassOf(c);
  int result = 0;
  switch (state_) {
    case kStateStart:
      // The state stays kStateStart, so several of these bytes in a row are skipped.
      if (c == 0xFF) {
        tokenStart_ = position_;
        break;
      }
      if (c == '(') {
        parenthesis_ = true;
        tokenStart_ = position_;
      } else {
        position_ = cur;
        tokenStart_ = cur;
      }
      state_ = InputFormat == 2 ? kStateRecordStart : kStateDocumentStart;
      break;
    case kStateDocumentStart:
      if (!SkipSpaces(c, cls, cur)) return 0;
      Flush(cur);
      if (c == '/') {
        BeginComment();
        break;
      }
      result = StartDocumentByte(c, cls, cur);
      break;
    case kStateObjectMemberOrEnd:
      if (!SkipSpaces(c, cls, cur)) return 0;
      // HandleString carries escapeCountdown_ across chunks, so it must start at zero for each new
      // string.
      escapeCountdown_ = 0;
      Flush(cur);
      if (c == '/') {
        BeginComment();
      } else if (c == '}') {
        // The bracket is read again in kStateAfterValue. placeholderEmpty_ is left true on purpose
        // of that second reading: CloseContainer then removes the member that was made but never
        // came.
        position_ = cur;
        state_ = kStateAfterValue;
      } else if (c == '"') {
        tokenEscaped_ = false;
        placeholderEmpty_ = false;
        state_ = kStateMemberName;
        // Flush has set tokenStart_ behind the opening quotation mark, so a name is stored without
        // its quotation marks.
        result = HandleString(position_);
      } else {
        result = Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
      }
      break;
    case kStateValue:
      if (!SkipSpaces(c, cls, cur)) return 0;
      escapeCountdown_ = 0;
      Flush(cur);
      // A value token includes its first byte, so a string value keeps its opening quotation mark
      // in the token.
      tokenStart_ = cur;
      if (c == '/') {
        BeginComment();
        break;
      }
      result = HandleValue(c, cls, cur);
      break;
    case kStateMemberName:
    case kStateStringValue:
      // The chunk ended inside the string, so the byte at cur is part of its body and must be
      // scanned too.
      result = HandleString(cur);
      break;
    case kStateNumberValue:
      result = HandleNumber(cur);
      break;
    case kStateLiteralValue:
      result = HandleLiteral(cls, cur);
      break;
    case kStateAfterName:
      if (!SkipSpaces(c, cls, cur)) return 0;
      Flush(cur);
      if (c == '/') {
        BeginComment();
      } else if (c == ':') {
        state_ = kStateValue;
      } else {
        result = Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
      }
      break;
    case kStateAfterValue:
      if (!SkipSpaces(c, cls, cur)) return 0;
      Flush(cur);
      if (c == '/') {
        BeginComment();
      } else {
        result = HandleAfterValue(c, cur);
      }
      break;
    case kStateAfterDocument:
      if (c == '/') {
        BeginComment();
        break;
      }
      if (c == ')' && parenthesis_) {
        parenthesis_ = false;
      } else if (cls != kCharSpace && !IgnoreExtraChars) {
        result = Fail(kJSONErrorInvalidMarkup, json_text::kUnexpectedContent);
      }
      tokenStart_ = position_;
      break;
    case kStateDocumentEnd:
      result = HandleDocumentEnd(c, cls, cur);
      break;
    case kStateRecordStart:
      result = HandleRecordStart(c, cls, cur);
      break;
    case kStateRecordEnd:
      result = HandleRecordEnd(c, cls, cur);
      break;
    // The end of the chunk does not end the comment: the state stays, and the search goes on in
    // the next one. Moving tokenStart_ along keeps the comment text from being reported as white
    // space.
    case kStateLineComment: {
      const void* lf = std::memchr(data + cur, '\n', static_cast<size_t>(length_ - cur));
      if (lf) {
        position_ = static_cast<int32_t>(static_cast<const uint8_t*>(lf) - data) + 1;
        state_ = commentReturn_;
      } else {
        position_ = length_;
      }
      tokenStart_ = position_;
      break;
    }
    // previousChar_ is a member so that a closing mark split between chunks is still seen, with
    // "*" as the last byte of one and "/" as the first of the next.
    case kStateBlockComment: {
      int32_t j = cur;
      for (; j < length_; ++j) {
        uint8_t b = data[j];
        if (b == '/' && previousChar_ == '*') break;
        previousChar_ = b;
      }
      if (j < length_) {
        previousChar_ = '/';
        position_ = j + 1;
        state_ = commentReturn_;
      } else {
        position_ = length_;
      }
      tokenStart_ = position_;
      break;
    }
    case kStateCommentStart:
      if (c == '*') {
        state_ = kStateBlockComment;
        previousChar_ = ' ';  // the "*" of the opening cannot close the comment
      } else if (c == '/') {
        state_ = kStateLineComment;
      } else {
        result = Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
      }
      tokenStart_ = position_;
      break;
    case kStateScalarNumber:
      position_ = cur;
      result = ScanScalarNumber();
      break;
    case kStateScalarLiteral:
      position_ = cur;
      result = ScanScalarLiteral();
      break;
  }
  if (result) return result;
  // AfterStep goes first because it may report the end of the document and change the state that
  // TakeSeparator looks at.
  if (int r = AfterStep()) return r;
  return TakeSeparator();
}

// The step is inlined into the loop: entering and leaving it once per token cost as much as
// the work of a short token.
int JSONDocument::RunTokenizer() {
  while (position_ < length_) {
    // ScanTokens may stop without moving, for example at a comment or the root's closing bracket.
    // A step follows whenever input is left, and it handles what stopped the run.
    if (CanScanTokens()) {
      if (int r = ScanTokens()) return r;
      if (position_ >= length_) break;
    }
    if (int r = Step()) return r;
  }
  return 0;
}

int JSONDocument::TakeSeparator() {
  // The ":" after a name and the "," after a value most often follow at once. Taking them here
  // saves a step each; with no byte between, the step would fire no whitespace and do just this.
  if (position_ >= length_ || tokenStart_ != position_) return 0;
  const uint8_t c = cache_.Bytes()[position_];
  if (state_ == kStateAfterName && c == ':') {
    tokenStart_ = ++position_;
    state_ = kStateValue;
    return 0;
  }
  if (state_ == kStateAfterValue && c == ',') {
    // position_ must pass the comma before NextSibling runs, which stores it as the new child's
    // startOffset.
    tokenStart_ = ++position_;
    return NextSibling();
  }
  return 0;
}

// ---------------------------------------------------------------- documents

int JSONDocument::AfterStep() {
  // documentStart_ stays true until the end of the current document has been dealt with, so later
  // steps in kStateDocumentEnd do not report it twice.
  if (state_ != kStateDocumentEnd || !documentStart_) return 0;
  if (InputFormat == 1 || InputFormat == 3) {
    documentStart_ = false;
    return OnEndDocument();
  }
  if (InputFormat == 2) {
    documentStart_ = false;
    if (!RecordEndDelimiter.IsEmpty()) return 0;  // the end is reported once it is matched
    state_ = kStateRecordEnd;
    delimiterMatched_ = 0;
    return OnEndDocument();
  }
  state_ = kStateAfterDocument;
  return OnEndDocument();
}

int JSONDocument::HandleDocumentEnd(uint8_t c, uint8_t cls, int32_t cur) {
  // A record end delimiter may itself be white space (a line break between records).
  const bool endsRecord = InputFormat == 2 && !RecordEndDelimiter.IsEmpty() &&
                          static_cast<char>(c) == RecordEndDelimiter[0];
  if (cls == kCharSpace && !endsRecord) {
    tokenStart_ = position_;
    return 0;
  }
  if (InputFormat == 2) {
    // The byte is put back because it may be the first one of the end delimiter, which
    // HandleRecordEnd matches from its start.
    position_ = cur;
    documentStart_ = true;
    state_ = kStateRecordEnd;
  } else if (c == ')' && parenthesis_) {
    parenthesis_ = false;
    documentStart_ = true;
    state_ = kStateAfterDocument;
  } else {
    // The next document of a sequence replaces the previous one.
    FreeTree();
    position_ = cur;
    documentStart_ = true;
    scalarDocument_ = false;
    state_ = kStateDocumentStart;
  }
  tokenStart_ = position_;
  return 0;
}

// Matches the start delimiter one byte per step, with delimiterMatched_ as the count, so it may be
// split between chunks. With "<<" the first byte gives 1, the second gives 2, and the count
// returns to 0 as the document begins. White space is skipped only before the first matched byte,
// and not when the delimiter itself begins with it.
int JSONDocument::HandleRecordStart(uint8_t c, uint8_t cls, int32_t cur) {
  const bool startsRecord =
      !RecordStartDelimiter.IsEmpty() && static_cast<char>(c) == RecordStartDelimiter[0];
  if (delimiterMatched_ == 0 && cls == kCharSpace && !startsRecord) {
    tokenStart_ = position_;
    return 0;
  }
  if (RecordStartDelimiter.IsEmpty()) {
    position_ = cur;
    tokenStart_ = cur;
    state_ = kStateDocumentStart;
    return 0;
  }
  if (static_cast<char>(c) != RecordStartDelimiter[delimiterMatched_]) {
    return Fail(kJSONErrorInvalidMarkup, json_text::kBadRecordStart);
  }
  if (++delimiterMatched_ == RecordStartDelimiter.Length()) {
    delimiterMatched_ = 0;
    state_ = kStateDocumentStart;
  }
  tokenStart_ = position_;
  return 0;
}

int JSONDocument::HandleRecordEnd(uint8_t c, uint8_t cls, int32_t cur) {
  const int32_t needed = RecordEndDelimiter.Length();
  if (delimiterMatched_ < needed) {
    if (static_cast<char>(c) != RecordEndDelimiter[delimiterMatched_]) {
      return Fail(kJSONErrorInvalidMarkup, json_text::kBadRecordEnd);
    }
    tokenStart_ = position_;
    // The count stays at its full value after the match. That lets the next steps skip white
    // space, and tells CheckEndState that the record is complete.
    if (++delimiterMatched_ == needed) return OnEndDocument();
    return 0;
  }
  if (cls == kCharSpace) {
    tokenStart_ = position_;
    return 0;
  }
  // HandleRecordStart uses the same counter, so it must be zero before the next record begins.
  delimiterMatched_ = 0;
  documentStart_ = true;
  position_ = cur;
  tokenStart_ = cur;
  if (c == ')' && parenthesis_) {
    state_ = kStateAfterDocument;
  } else {
    FreeTree();
    scalarDocument_ = false;
    state_ = kStateRecordStart;
  }
  return 0;
}

int JSONDocument::StartDocumentByte(uint8_t c, uint8_t cls, int32_t cur) {
  if (int r = OnStartDocument()) return r;
  if (c == '[') return OpenContainer(false, cur);
  if (c == '{') return OpenContainer(true, cur);
  scalarDocument_ = true;
  tokenStart_ = cur;
  if (c == '"') {
    tokenEscaped_ = false;
    if (BuildDOM) {
      // The node of a top-level string is made before the text is read, since EndValue stores into
      // current_. For numbers and literals FinishScalar makes it once the end is known.
      root_ = NewNode();
      if (!root_) return Fail(kResultOutOfMemory, kTextOutOfMemory);
      root_->type = kJSONString;
      root_->startOffset = root_->valueStartOffset = cur;
      current_ = root_;
    }
    state_ = kStateStringValue;
    return HandleString(position_);
  }
  state_ = cls == kCharNumber ? kStateScalarNumber : kStateScalarLiteral;
  return cls == kCharNumber ? ScanScalarNumber() : ScanScalarLiteral();
}

int JSONDocument::ScanScalarNumber() {
  const uint8_t* data = cache_.Bytes();
  int32_t j = position_;
  while (j < length_ && json_scan::ClassOf(data[j]) == kCharNumber) ++j;
  position_ = j;
  if (j >= length_) return 0;  // the number may go on in the next chunk
  return FinishScalar(j);
}

int JSONDocument::ScanScalarLiteral() {
  const uint8_t* data = cache_.Bytes();
  // Sets position_ aside as a running index; only white space ends a top-level literal, so
  // everything up to it must spell the word.
  int32_t j = position_;
  while (j < length_ && json_scan::ClassOf(data[j]) != kCharSpace) ++j;
  position_ = j;
  if (j >= length_) return 0;
  return FinishScalar(j);
}

// Called when a byte ends the scalar, or from CheckEndState when the input does. No EndElement
// follows, because no name was pushed for a top-level scalar.
int JSONDocument::FinishScalar(int32_t end) {
  const char* token = cache_.CStr() + tokenStart_;
  const int32_t length = end - tokenStart_;
  JSONValueType type = kJSONNumber;
  if (state_ == kStateScalarLiteral) {
    if (EqualsText(token, length, "true") || EqualsText(token, length, "false")) {
      type = kJSONBool;
    } else if (EqualsText(token, length, "null")) {
      type = kJSONNull;
    } else {
      return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
    }
  }
  if (BuildDOM) {
    root_ = NewNode();
    if (!root_) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    root_->type = type;
    root_->startOffset = root_->valueStartOffset = tokenStart_;
    root_->endOffset = end;
    current_ = root_;
  }
  lastValueType_ = type;
  state_ = kStateDocumentEnd;
  int r = EndValue(type, tokenStart_, end);
  tokenStart_ = end;
  return r;
}

// A top-level number or literal has no closing byte, so the end of input completes it here: for 42
// the state is still kStateScalarNumber, and FinishScalar(2) stores it.
int JSONDocument::CheckEndState() {
  if (state_ == kStateScalarNumber || state_ == kStateScalarLiteral) {
    position_ = length_;
    if (int r = FinishScalar(length_)) return r;
    // No step runs at this point, so AfterStep is called directly to report the document's end and
    // leave kStateDocumentEnd.
    if (int r = AfterStep()) return r;
  }
  if (BuildDOM && !root_) return Fail(kJSONErrorNoTree, json_text::kNoMarkup);
  if (state_ == kStateStart) return 0;
  bool complete = state_ == kStateAfterDocument;
  if (InputFormat == 1 || InputFormat == 3) {
    complete = complete || state_ == kStateDocumentEnd;
  } else if (InputFormat == 2) {
    complete =
        complete || (state_ == kStateRecordEnd && delimiterMatched_ >= RecordEndDelimiter.Length());
  }
  if (!complete) return Fail(kJSONErrorInvalidMarkup, json_text::kBadEndState);
  return 0;
}

// ---------------------------------------------------------------- values

int JSONDocument::HandleValue(uint8_t c, uint8_t cls, int32_t cur) {
  if (c == ']') {  // an empty array or a trailing comma
    // The bracket is read again after the state change, with placeholderEmpty_ still as it was. A
    // "]" inside an object, as in {"a":], then fails on the bracket check in CloseContainer.
    position_ = cur;
    state_ = kStateAfterValue;
    return 0;
  }
  placeholderEmpty_ = false;
  if (BuildDOM && current_) current_->valueStartOffset = cur;
  if (cls == kCharNumber) {
    state_ = kStateNumberValue;
    return HandleNumber(position_);
  }
  if (c == '"') {
    tokenEscaped_ = false;
    state_ = kStateStringValue;
    return HandleString(position_);
  }
  if (c == '{') return OpenContainer(true, cur);
  if (c == '[') return OpenContainer(false, cur);
  state_ = kStateLiteralValue;
  // The first byte joins the token unexamined. A stray "," or "}" in place of a value therefore
  // starts a token that cannot spell a literal and is refused.
  return HandleLiteral(0, position_);
}

int JSONDocument::HandleString(int32_t from) {
  const uint8_t* data = cache_.Bytes();
  int32_t escape = escapeCountdown_;
  const int32_t j = json_scan::ScanStringBody(data, from, length_, escape, tokenEscaped_);
  escapeCountdown_ = escape;
  // No closing quotation mark yet: state_, tokenStart_ and the escape in progress are kept, and
  // the next chunk resumes the same string.
  if (j >= length_) {
    position_ = length_;
    return 0;
  }
  position_ = j + 1;
  const char* text = cache_.CStr();
  if (state_ == kStateMemberName) {
    // In {"id":7} tokenStart_ is 2 and the closing quotation mark is at 4, so the length is 2.
    const int32_t length = j - tokenStart_;
    if (BuildDOM && current_) {
      if (int r = ProcessToText(current_->name, text + tokenStart_, length, !tokenEscaped_)) {
        return Fail(r, kTextOutOfMemory);
      }
    }
    int r = PushName(cache_.Data() + tokenStart_, length);
    tokenStart_ = position_;
    state_ = kStateAfterName;
    return r;
  }
  // position_ is already past the closing quotation mark, so the token passed on has both marks.
  int r = EndValue(kJSONString, tokenStart_, position_);
  if (r) return r;
  tokenStart_ = position_;
  if (scalarDocument_) {
    if (BuildDOM && root_) root_->endOffset = position_;
    lastValueType_ = kJSONString;
    state_ = kStateDocumentEnd;
    return 0;
  }
  state_ = kStateAfterValue;
  return EndElement(position_);
}

int JSONDocument::HandleNumber(int32_t from) {
  const uint8_t* data = cache_.Bytes();
  int32_t j = from;
  while (j < length_ && json_scan::ClassOf(data[j]) == kCharNumber) ++j;
  // More digits may follow in the next chunk, so the number is not finished until a byte of
  // another class is seen.
  if (j >= length_) {
    position_ = length_;
    return 0;
  }
  uint8_t cls = json_scan::ClassOf(data[j]);
  if (cls != kCharSpace && cls != kCharDelimiter) {
    return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
  }
  position_ = j;  // the delimiter is read again after the value
  state_ = kStateAfterValue;
  if (int r = EndValue(kJSONNumber, tokenStart_, j)) return r;
  tokenStart_ = j;
  return EndElement(j);
}

int JSONDocument::HandleLiteral(uint8_t, int32_t from) {
  const uint8_t* data = cache_.Bytes();
  for (int32_t j = from; j < length_; ++j) {
    uint8_t cls = json_scan::ClassOf(data[j]);
    if (cls == kCharSpace || cls == kCharDelimiter) {
      const char* token = cache_.CStr() + tokenStart_;
      const int32_t length = j - tokenStart_;
      const JSONValueType type = json_scan::LiteralType(token, length);
      if (type == kJSONAny) return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
      position_ = j;
      state_ = kStateAfterValue;
      if (int r = EndValue(type, tokenStart_, j)) return r;
      tokenStart_ = j;
      return EndElement(j);
    }
    // The longest literal has five bytes. In "false," the comma at distance 5 is found above
    // before this test; in "falsey" the y at distance 5 fails here, so a long word is refused
    // without waiting for its end.
    if (j - tokenStart_ >= 5) return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
  }
  position_ = length_;
  return 0;
}

int JSONDocument::HandleAfterValue(uint8_t c, int32_t) {
  if (c == ',') return NextSibling();
  if (c == ']') return CloseContainer(false);
  if (c == '}') return CloseContainer(true);
  return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
}

// ---------------------------------------------------------------- tree building and events

int JSONDocument::OpenContainer(bool object, int32_t bracket) {
  if (brackets_.IsFull()) {
    return Fail(kJSONErrorInvalidMarkup, json_text::kTooDeep);
  }
  const bool isRoot = brackets_.IsEmpty();
  brackets_.Push(object ? JSONBracketStack::kObject : JSONBracketStack::kArray);
  if (isRoot) {
    if (BuildDOM) {
      root_ = NewNode();
      if (!root_) return Fail(kResultOutOfMemory, kTextOutOfMemory);
      root_->name.Set("json", 4);
      root_->startOffset = root_->valueStartOffset = bracket;
      current_ = root_;
    }
    if (int r = PushName("json", 4)) return r;
  }
  if (FireEventsOnBrackets) {
    if (int r = PushName(object ? "{" : "[", 1)) return r;
  } else if (!object) {
    // Array items have no names of their own, so an empty one is pushed for each, the first one
    // here and the others in NextSibling. Members push theirs when HandleString has read it.
    if (int r = PushName("", 0)) return r;
  }
  if (BuildDOM && current_) {
    // The first member or item is made before it is known to come. placeholderEmpty_ marks it as
    // unused until a name or value arrives.
    JSONNode* child = NewNode();
    if (!child) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    child->startOffset = position_;
    current_->AppendChild(child);
    current_ = child;
  }
  placeholderEmpty_ = true;
  state_ = object ? kStateObjectMemberOrEnd : kStateValue;
  tokenStart_ = position_;
  return 0;
}

// NextSibling, EndValue, EndElement and PushName run once per value: like the step, they are
// inlined where they are called.
[[gnu::always_inline]] inline int JSONDocument::NextSibling() {
  if (brackets_.IsEmpty()) return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
  const bool array = brackets_.Top() == JSONBracketStack::kArray;
  if (BuildDOM && current_) {
    JSONNode* child = NewNode();
    if (!child) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    child->startOffset = position_;
    // EndElement has already moved current_ up from the finished value to its container, so the
    // new child lands beside that value.
    current_->AppendChild(child);
    current_ = child;
  }
  if (array && !FireEventsOnBrackets) {
    if (int r = PushName("", 0)) return r;
  }
  placeholderEmpty_ = true;
  state_ = array ? kStateValue : kStateObjectMemberOrEnd;
  return 0;
}

int JSONDocument::CloseContainer(bool object) {
  if (brackets_.Top() != (object ? JSONBracketStack::kObject : JSONBracketStack::kArray)) {
    return Fail(kJSONErrorInvalidMarkup, json_text::kInvalidMarkup);
  }
  brackets_.Pop();
  if (placeholderEmpty_) {
    // "[]", "{}" or a trailing comma: the member or item made for what did not come goes.
    if (BuildDOM && current_ && current_->Parent()) {
      JSONNode* placeholder = current_;
      current_ = placeholder->Parent();
      current_->UnlinkChild(placeholder);
      pool_.ReleaseSubtree(placeholder);
    } else if (!BuildDOM && !object && !FireEventsOnBrackets) {
      // Without a tree, the placeholder of an array is just the empty name pushed in advance. It
      // is dropped without an event, so that in {"a":[]} the name on top is "a" again when
      // EndElement runs.
      nameStack_.Pop();
    }
    placeholderEmpty_ = false;
  }
  if (FireEventsOnBrackets) {
    if (int r = PopName(object ? "}" : "]")) return r;
  }
  // Set before EndElement, which takes the type of the closed container from here.
  pendingType_ = object ? kJSONObject : kJSONArray;
  state_ = brackets_.IsEmpty() ? kStateDocumentEnd : kStateAfterValue;
  return EndElement(position_);
}

[[gnu::always_inline]] inline int JSONDocument::EndValue(JSONValueType type, int32_t start,
                                                         int32_t end) {
  pendingType_ = type;
  if (end <= start) return 0;
  const char* token = cache_.CStr() + start;
  if (BuildDOM) {
    JSONNode* node = current_;
    if (!node) return 0;
    // Only a string that held a backslash needs its escapes processed.
    const bool plain = type != kJSONString || !tokenEscaped_;
    // A scalar's type goes first: the value bytes of an object or array are its child links.
    node->type = type;
    if (int r = ProcessToText(node->value, token, end - start, plain)) {
      return Fail(r, kTextOutOfMemory);
    }
    if (ShowXTextForComplexElement && node->value.IsEmpty()) node->valueStartOffset = 0;
    OnValue(node->value.CStr(), node->value.Length());
    return 0;
  }
  // The buffer gets the raw token's length before ProcessBytes writes to it, and is then cut to
  // the length actually produced.
  if (int r = processed_.SetData(end - start, nullptr)) return Fail(r, kTextOutOfMemory);
  processed_.SetLength(
      ProcessBytes(token, end - start, processed_.Data(), type != kJSONString || !tokenEscaped_));
  OnValue(processed_.CStr(), processed_.Length());
  return 0;
}

[[gnu::always_inline]] inline int JSONDocument::EndElement(int32_t endOffset) {
  if (BuildDOM) {
    JSONNode* node = current_;
    if (!node) return 0;
    node->endOffset = endOffset;
    node->type = pendingType_;
    // current_ moves to the parent before the event fires, so a handler already sees the enclosing
    // container as current.
    current_ = node->Parent();
    return OnEndElement(node->name.CStr());
  }
  lastValueType_ = pendingType_;
  const bool inArray = brackets_.Top() == JSONBracketStack::kArray;
  // With bracket events an item pushes no name. PopName("") then finds "[" on top, fires the end
  // event and leaves the bracket in place for the closing "]".
  if (FireEventsOnBrackets && inArray) return PopName("");
  if (nameStack_.IsEmpty()) return PopName("");
  // The name is copied because PopName removes the stack entry that holds it.
  nameScratch_.AssignString(nameStack_.Top().name);
  return PopName(nameScratch_.CStr());
}

[[gnu::always_inline]] inline int JSONDocument::PushName(const char* name, int32_t length) {
  if (BuildDOM) {
    // Only the callback needs the name; a name inside the input is terminated in place.
    char* cache = cache_.Data();
    if (name >= cache && name + length < cache + length_) {
      char* end = const_cast<char*>(name) + length;
      // The byte after a member name is its closing quotation mark. It is zero only during the
      // callback and must be put back, since the cache is still the parser's input.
      const char saved = *end;
      *end = 0;
      OnStartElement(name);
      *end = saved;
      return 0;
    }
    if (length == 0) {
      OnStartElement("");
      return 0;
    }
    if (int r = nameScratch_.Assign(name, length)) return Fail(r, kTextOutOfMemory);
    OnStartElement(nameScratch_.CStr());
    return 0;
  }
  // With bracket events one level can hold two entries, a name and a bracket, hence twice the
  // nesting limit.
  if (nameStack_.Depth() > kJSONMaxDepth * 2) {
    return Fail(kJSONErrorInvalidMarkup, json_text::kTooDeep);
  }
  if (int r = nameStack_.Push(name, length)) return Fail(r, kTextOutOfMemory);
  OnStartElement(nameStack_.Top().name.CStr());
  return 0;
}

// Fires the end event in every case, but removes the top entry only when it belongs to the name.
// For "}" any top other than "[" will do, which covers the "{" pushed by OpenContainer.
int JSONDocument::PopName(const char* name) {
  if (BuildDOM) return OnEndElement(name);
  bool remove = true;
  if (FireEventsOnBrackets && !nameStack_.IsEmpty()) {
    const char* top = nameStack_.Top().name.CStr();
    remove = std::strcmp(top, name) == 0 ||
             (std::strcmp(name, "]") == 0 && std::strcmp(top, "[") == 0) ||
             (std::strcmp(name, "}") == 0 && std::strcmp(top, "[") != 0);
  }
  OnEndElement(name);
  if (remove) nameStack_.Pop();
  return 0;
}

}  // namespace tavrel
