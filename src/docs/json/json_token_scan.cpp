// The tokenizer's run over whole tokens. While a plain document builds its tree, the names,
// values, separators and brackets inside the open containers are read here in one pass that
// follows the grammar from label to label, keeps the position, the current node and the text
// room in locals, and has exactly the effect the byte steps would have had. Anything else stops
// the run where a step would begin, and the steps take it from there: a comment, a token the
// input does not hold whole yet, the bracket that closes the root (the end of a document is
// theirs), or malformed input, which the steps then report as they always do.
//
// The input cache always ends with a zero byte, which no scan below takes for part of a token.
#include "docs/json/json_document.h"
#include "docs/json/json_scan.h"

namespace tavrel {

namespace {

// The free room of the text store's current block, written through from locals while a run
// lasts. It is given back before anything else uses the store, and taken again after.
class TextRoom {
 public:
  explicit TextRoom(JSONTextStore& texts) : texts_(texts) { Take(); }
  void Give() { texts_.RoomUsedUpTo(next_); }
  void Take() {
    next_ = texts_.RoomStart();
    end_ = texts_.RoomEnd();
  }
  // Plain bytes as a node text: in the node when they are short, otherwise in the room while
  // it lasts. 0 or 200.
  [[gnu::always_inline]] int Store(JSONText& out, const char* from, int32_t n) {
    if (n <= 0) {
      out.Clear();
      return 0;
    }
    if (n <= JSONText::kInlineBytes) {
      out.SetInline(from, n);
      return 0;
    }
    if (end_ - next_ > n) {
      json_scan::CopyText(next_, from, n);
      next_[n] = 0;
      out.Point(next_, n);
      next_ += n + 1;
      return 0;
    }
    Give();
    const int r = texts_.Store(out, from, n);
    Take();
    return r;
  }

 private:
  JSONTextStore& texts_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace

bool JSONDocument::CanScanTokens() const {
  if (!scanTokens_ || !BuildDOM || FireEventsOnBrackets || !current_ || brackets_.IsEmpty()) {
    return false;
  }
  return state_ == kStateObjectMemberOrEnd || state_ == kStateValue || state_ == kStateAfterName ||
         state_ == kStateAfterValue;
}

int JSONDocument::ScanTokens() {
  const uint8_t* const data = cache_.Bytes();
  const char* const text = cache_.CStr();
  const int32_t end = length_;
  const bool strip = (StringProcessingOptions & 1) != 0;
  const bool showXText = ShowXTextForComplexElement;
  // The state at the start of the step being read; it is written back when the run stops.
  int32_t pos = position_;
  int32_t tokenStart = tokenStart_;
  JSONTokenizerState state = state_;
  JSONNode* node = current_;
  bool placeholder = placeholderEmpty_;
  TextRoom room(texts_);
  int result = 0;
  int32_t cur = pos;
  int32_t valueEnd = pos;
  int32_t close = 0;  // 2 for "}", 3 for "]"
  uint8_t c = 0;
  JSONValueType type = kJSONObject;

  // A text holding a backslash goes through the string processing.
  auto storeEscaped = [&](JSONText& out, const char* from, int32_t n) {
    room.Give();
    const int r = ProcessToText(out, from, n, false);
    room.Take();
    return r;
  };
  auto skipSpaces = [&](int32_t from) {
    while (json_scan::ClassOf(data[from]) == kCharSpace) ++from;
    return from;
  };
  // The member or item after the bracket or comma at cur, made before it is read. Once per
  // value: kept inline, which the compiler does not always choose by itself.
  auto newChild = [&]() __attribute__((always_inline))->bool {
    JSONNode* child = NewNode();
    if (!child) return false;
    child->startOffset = cur + 1;
    node->AppendChild(child);
    node = child;
    placeholder = true;
    pos = tokenStart = cur + 1;
    return true;
  };

  switch (state) {
    case kStateObjectMemberOrEnd:
      goto member;
    case kStateAfterName:
      goto afterName;
    case kStateValue:
      goto value;
    case kStateAfterValue:
      goto afterValue;
    default:
      goto stop;
  }

member:
  state = kStateObjectMemberOrEnd;
  cur = skipSpaces(pos);
  if (cur >= end) goto stop;
  c = data[cur];
  if (c == '}') {
    close = 2;
    goto closeBracket;
  }
  if (c != '"') goto stop;
  {
    int32_t escape = 0;
    bool escaped = false;
    const int32_t quote = json_scan::ScanStringBody(data, cur + 1, end, escape, escaped);
    if (quote >= end) goto stop;
    tokenEscaped_ = escaped;
    result = escaped ? storeEscaped(node->name, text + cur + 1, quote - cur - 1)
                     : room.Store(node->name, text + cur + 1, quote - cur - 1);
    if (result) goto fail;
    placeholder = false;
    pos = tokenStart = quote + 1;
  }

afterName:
  state = kStateAfterName;
  cur = skipSpaces(pos);
  if (cur >= end || data[cur] != ':') goto stop;
  pos = tokenStart = cur + 1;

value:
  state = kStateValue;
  cur = skipSpaces(pos);
  if (cur >= end) goto stop;
  c = data[cur];
  if (c == '"') {
    int32_t escape = 0;
    bool escaped = false;
    const int32_t quote = json_scan::ScanStringBody(data, cur + 1, end, escape, escaped);
    if (quote >= end) goto stop;
    tokenEscaped_ = escaped;
    valueEnd = quote + 1;
    if (escaped) {
      result = storeEscaped(node->value, text + cur, valueEnd - cur);
    } else if (strip) {
      result = room.Store(node->value, text + cur + 1, quote - cur - 1);
    } else {
      result = room.Store(node->value, text + cur, valueEnd - cur);
    }
    if (result) goto fail;
    type = kJSONString;
    goto endScalar;
  }
  if (c == '{' || c == '[') {
    if (brackets_.IsFull()) goto stop;
    brackets_.Push(c == '{' ? JSONBracketStack::kObject : JSONBracketStack::kArray);
    node->valueStartOffset = cur;
    if (!newChild()) goto outOfMemory;
    if (c == '{') goto member;
    goto value;
  }
  if (c == ']') {
    close = 3;
    goto closeBracket;
  }
  if (c == '/') goto stop;
  if (json_scan::ClassOf(c) == kCharNumber) {
    valueEnd = cur + 1;
    while (json_scan::ClassOf(data[valueEnd]) == kCharNumber) ++valueEnd;
    if (valueEnd >= end) goto stop;
    const uint8_t after = json_scan::ClassOf(data[valueEnd]);
    if (after != kCharSpace && after != kCharDelimiter) goto stop;
    if ((result = room.Store(node->value, text + cur, valueEnd - cur))) goto fail;
    type = kJSONNumber;
    goto endScalar;
  }
  // A literal, in any letter case (the usual spellings are told first); at most five bytes, so
  // its text always sits in the node.
  for (valueEnd = cur + 1;; ++valueEnd) {
    const uint8_t cls = json_scan::ClassOf(data[valueEnd]);
    if (cls == kCharSpace || cls == kCharDelimiter) break;
    if (valueEnd >= end || valueEnd - cur >= 5) goto stop;
  }
  if (const char* usual = json_scan::UsualLiteral(text + cur, valueEnd - cur)) {
    type = usual[0] == 'n' ? kJSONNull : kJSONBool;
  } else {
    type = json_scan::LiteralType(text + cur, valueEnd - cur);
    if (type == kJSONAny) goto stop;
  }
  node->value.SetInline(text + cur, valueEnd - cur);

endScalar:
  node->valueStartOffset = showXText && node->value.IsEmpty() ? 0 : cur;
  node->endOffset = valueEnd;
  node->type = type;
  node = node->Parent();
  placeholder = false;
  pos = tokenStart = valueEnd;

afterValue:
  state = kStateAfterValue;
  cur = skipSpaces(pos);
  if (cur >= end) goto stop;
  c = data[cur];
  if (c == ',') {
    if (!newChild()) goto outOfMemory;
    if (brackets_.Top() == JSONBracketStack::kArray) goto value;
    goto member;
  }
  if (c == '}') {
    close = 2;
  } else if (c == ']') {
    close = 3;
  } else {
    goto stop;
  }

closeBracket : {
  // The bracket at cur closes its container; the one of the root ends the document, which is
  // the steps' work.
  if (brackets_.Depth() <= 1 || brackets_.Top() != close) goto stop;
  brackets_.Pop();
  if (placeholder) {
    // "[]", "{}" or a trailing comma: the member or item made for what did not come goes.
    JSONNode* empty = node;
    node = empty->Parent();
    node->UnlinkChild(empty);
    pool_.ReleaseSubtree(empty);
    placeholder = false;
  }
  node->endOffset = cur + 1;
  node->type = close == 2 ? kJSONObject : kJSONArray;
  node = node->Parent();
  pos = tokenStart = cur + 1;
  goto afterValue;
}

outOfMemory:
  result = kResultOutOfMemory;
fail:
stop:
  room.Give();
  position_ = pos;
  tokenStart_ = tokenStart;
  state_ = state;
  current_ = node;
  placeholderEmpty_ = placeholder;
  return result ? Fail(result, kTextOutOfMemory) : 0;
}

}  // namespace tavrel
