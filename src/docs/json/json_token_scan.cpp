// The tokenizer's run over whole tokens. While a plain document builds its tree, the names,
// values, separators and brackets inside the open containers are read here in one loop that
// keeps the position, the current node and the state in locals, with exactly the effect the
// byte steps would have had. Anything else stops the run where a step would begin, and the
// steps take it from there: a comment, a token the input does not hold whole yet, the bracket
// that closes the root (the end of a document is theirs), or malformed input, which the steps
// then report as they always do.
#include "docs/json/json_document.h"
#include "docs/json/json_scan.h"

namespace tavrel {

bool JSONDocument::CanScanTokens() const {
  if (reportsTokens_ || !BuildDOM || FireEventsOnBrackets || !current_ || brackets_.IsEmpty()) {
    return false;
  }
  return state_ == kStateObjectMemberOrEnd || state_ == kStateValue || state_ == kStateAfterName ||
         state_ == kStateAfterValue;
}

int JSONDocument::ScanTokens() {
  const uint8_t* const data = cache_.Bytes();
  const char* const text = cache_.CStr();
  const int32_t end = length_;
  // The state at the start of the step being read; it is written back when the run stops.
  int32_t pos = position_;
  int32_t tokenStart = tokenStart_;
  JSONTokenizerState state = state_;
  JSONNode* node = current_;
  bool placeholder = placeholderEmpty_;
  int result = 0;

  for (;;) {
    int32_t cur = pos;
    while (cur < end && json_scan::ClassOf(data[cur]) == kCharSpace) ++cur;
    if (cur >= end || data[cur] == '/') break;
    const uint8_t c = data[cur];
    int32_t close = 0;  // 2 for "}", 3 for "]": the bracket at cur closes its container
    switch (state) {
      case kStateObjectMemberOrEnd: {
        if (c == '}') {
          close = 2;
          break;
        }
        if (c != '"') goto stop;
        int32_t escape = 0;
        bool escaped = false;
        const int32_t quote = json_scan::ScanStringBody(data, cur + 1, end, escape, escaped);
        if (quote >= end) goto stop;
        tokenEscaped_ = escaped;
        if ((result = ProcessToText(node->name, text + cur + 1, quote - cur - 1, !escaped))) {
          goto fail;
        }
        placeholder = false;
        pos = tokenStart = quote + 1;
        state = kStateAfterName;
        continue;
      }
      case kStateAfterName:
        if (c != ':') goto stop;
        pos = tokenStart = cur + 1;
        state = kStateValue;
        continue;
      case kStateAfterValue:
        if (c == '}' || c == ']') {
          close = c == '}' ? 2 : 3;
          break;
        }
        if (c != ',') goto stop;
        {
          JSONNode* child = NewNode();
          if (!child) {
            result = kResultOutOfMemory;
            goto fail;
          }
          child->startOffset = cur + 1;
          node->AppendChild(child);
          node = child;
          placeholder = true;
          state = brackets_[brackets_.Length() - 1] == 3 ? kStateValue : kStateObjectMemberOrEnd;
          pos = tokenStart = cur + 1;
        }
        continue;
      case kStateValue: {
        if (c == ']') {
          close = 3;
          break;
        }
        if (c == '{' || c == '[') {
          if (brackets_.Length() >= kJSONMaxDepth) goto stop;
          if ((result = brackets_.AppendByte(c == '{' ? 2 : 3))) goto fail;
          JSONNode* child = NewNode();
          if (!child) {
            result = kResultOutOfMemory;
            goto fail;
          }
          node->valueStartOffset = cur;
          child->startOffset = cur + 1;
          node->AppendChild(child);
          node = child;
          placeholder = true;
          state = c == '{' ? kStateObjectMemberOrEnd : kStateValue;
          pos = tokenStart = cur + 1;
          continue;
        }
        // A scalar: its text runs from cur to valueEnd.
        int32_t valueEnd;
        JSONValueType type;
        bool plain = true;
        const uint8_t cls = json_scan::ClassOf(c);
        if (cls == kCharNumber) {
          valueEnd = cur + 1;
          while (valueEnd < end && json_scan::ClassOf(data[valueEnd]) == kCharNumber) ++valueEnd;
          if (valueEnd >= end) goto stop;
          const uint8_t after = json_scan::ClassOf(data[valueEnd]);
          if (after != kCharSpace && after != kCharDelimiter) goto stop;
          type = kJSONNumber;
        } else if (c == '"') {
          int32_t escape = 0;
          bool escaped = false;
          const int32_t quote = json_scan::ScanStringBody(data, cur + 1, end, escape, escaped);
          if (quote >= end) goto stop;
          tokenEscaped_ = escaped;
          plain = !escaped;
          valueEnd = quote + 1;
          type = kJSONString;
        } else {
          valueEnd = cur + 1;
          for (; valueEnd < end; ++valueEnd) {
            const uint8_t b = json_scan::ClassOf(data[valueEnd]);
            if (b == kCharSpace || b == kCharDelimiter) break;
            if (valueEnd - cur >= 5) goto stop;
          }
          if (valueEnd >= end) goto stop;
          type = json_scan::LiteralType(text + cur, valueEnd - cur);
          if (type == kJSONAny) goto stop;
        }
        node->valueStartOffset = cur;
        if ((result = ProcessToText(node->value, text + cur, valueEnd - cur, plain))) goto fail;
        if (ShowXTextForComplexElement && node->value.IsEmpty()) node->valueStartOffset = 0;
        node->endOffset = valueEnd;
        node->type = type;
        node = node->parent;
        placeholder = false;
        pos = tokenStart = valueEnd;
        state = kStateAfterValue;
        continue;
      }
      default:
        goto stop;
    }

    // A closing bracket. The one of the root ends the document: that is the steps' work.
    {
      const int32_t depth = brackets_.Length();
      if (depth <= 1 || brackets_[depth - 1] != close) goto stop;
      brackets_.SetLength(depth - 1);
      if (placeholder) {
        // "[]", "{}" or a trailing comma: the member or item made for what did not come goes.
        JSONNode* empty = node;
        node = empty->parent;
        node->UnlinkChild(empty);
        pool_.ReleaseSubtree(empty);
        placeholder = false;
      }
      node->endOffset = cur + 1;
      node->type = close == 2 ? kJSONObject : kJSONArray;
      node = node->parent;
      pos = tokenStart = cur + 1;
      state = kStateAfterValue;
    }
  }

stop:
  position_ = pos;
  tokenStart_ = tokenStart;
  state_ = state;
  current_ = node;
  placeholderEmpty_ = placeholder;
  return 0;

fail:
  position_ = pos;
  tokenStart_ = tokenStart;
  state_ = state;
  current_ = node;
  placeholderEmpty_ = placeholder;
  return Fail(result, kTextOutOfMemory);
}

}  // namespace tavrel
