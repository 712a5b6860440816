// The streaming writer of JSONParser: one token at a time, checked against the state of the
// innermost open container, with the separators, escaping and indentation it needs.
#include <cstring>

#include "core/text/text_utils.h"
#include "docs/json/json_escape.h"
#include "docs/json/json_parser.h"

namespace tavrel {

namespace {

// The test is a range check, so it relies on the value kinds being numbered without a gap from
// kTokenString to kTokenRaw.
bool IsValueKind(int32_t kind) {
  return kind >= kTokenString && kind <= kTokenRaw;
}

// Gives the message for a token that KindAllowed refused in this state; the default covers a
// finished document, which takes no further token.
const char* RefusalText(JSONWriterState state) {
  switch (state) {
    case kWriterEmpty:
      return "Invalid Action: EndObject, EndArray and Property operations are not permitted in "
             "the current state.";
    case kWriterObjectName:
      return "Invalid Action: Only properties may be written in the current state.";
    case kWriterPropertyValue:
      return "Invalid Action: EndObject, EndArray and Property operations are not allowed in the "
             "current state.";
    case kWriterArrayItem:
      return "Invalid Action: EndObject and Property operations are not allowed in the current "
             "state.";
    default:
      return "Invalid Action: Data cannot be written in the current state.";
  }
}

// After a name only a value or an opening bracket passes, so an object cannot be closed while a
// name still waits for its value.
bool KindAllowed(JSONWriterState state, int32_t kind) {
  switch (state) {
    case kWriterEmpty:
    case kWriterPropertyValue:
      return kind == kTokenStartObject || kind == kTokenStartArray || kind >= kTokenString;
    case kWriterObjectName:
      return kind == kTokenEndObject || kind == kTokenPropertyName;
    case kWriterArrayItem:
      return kind == kTokenStartObject || kind == kTokenStartArray || kind == kTokenEndArray ||
             kind >= kTokenString;
    default:
      return false;
  }
}

bool IsTrueOrFalse(const char* text) {
  // The counts 5 and 6 take in the terminating zero, so a longer word such as "trueish" does not
  // match.
  return StrNICmp(text, "true", 5) == 0 || StrNICmp(text, "false", 6) == 0;
}

}  // namespace

// With no container open, the root state tells a document not yet begun from a finished one.
JSONWriterState JSONParser::WriterState() const {
  return writerStack_.empty() ? rootState_ : writerStack_.back().state;
}

// Output is left alone here; WriteToken drops the old text when the first token of the next
// document arrives.
void JSONParser::ClearWriterStack() {
  writerStack_.clear();
  rootState_ = kWriterEmpty;
}

// The event gets the piece before it is appended, so its receiver sees commas, indentation and
// tokens in output order.
int JSONParser::Emit(const char* data, int32_t length) {
  OnOutputEvent(data, length);
  if (int r = output_.Append(data, length)) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  return 0;
}

// The state is read once, before the stack changes, and the separator and indentation steps below
// depend on that earlier value.
int JSONParser::WriteToken(const char* text, int32_t kind) {
  if (!text) text = kEmptyText;
  const JSONWriterState state = WriterState();
  if (!KindAllowed(state, kind)) {
    SetLastErrorAndCode(kJSONErrorInvalidMarkup, RefusalText(state));
    return kJSONErrorInvalidMarkup;
  }
  if (kind == kTokenBool && !IsTrueOrFalse(text)) {
    SetLastErrorAndCode(kJSONErrorInvalidMarkup, "Bool values must be either 'true' or 'false'.");
    return kJSONErrorInvalidMarkup;
  }
  // Build the token's text before anything is written, so a failure leaves the output as it was.
  token_.Clear();
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  int r = 0;
  switch (kind) {
    case kTokenPropertyName:
      r = token_.AppendByte('"');
      if (r == 0) {
        r = JSONEscapeString(token_, text, length, static_cast<uint32_t>(CodePage),
                             EscapeForwardSlashes);
      }
      // The colon belongs to the name token; under PrettyPrint the space after it comes from the
      // prefix of the value.
      if (r == 0) r = token_.Append("\":", 2);
      break;
    case kTokenString:
      r = token_.AppendByte('"');
      if (r == 0) {
        r = JSONEscapeString(token_, text, length, static_cast<uint32_t>(CodePage),
                             EscapeForwardSlashes);
      }
      if (r == 0) r = token_.AppendByte('"');
      break;
    case kTokenNumber:
      r = JSONNumberText(token_, text, length);
      break;
    case kTokenNull:
      r = token_.Append("null", 4);
      break;
    default:
      r = token_.Append(text, length);
      break;
  }
  if (r) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }

  if (state == kWriterEmpty) {
    output_.Clear();
  } else if (!writerStack_.empty() && writerStack_.back().count >= 1 &&
             ((state == kWriterObjectName && kind == kTokenPropertyName) ||
              (state == kWriterArrayItem &&
               (kind == kTokenStartObject || kind == kTokenStartArray || IsValueKind(kind))))) {
    // In [1,2] the count is 0 when 1 arrives, so no comma is written; it is 1 when 2 arrives, so
    // one is. Closing brackets and values after a name never get one.
    if (int e = Emit(",", 1)) return e;
  }

  switch (kind) {
    case kTokenStartObject:
    case kTokenStartArray:
      // A nested container is counted in its parent when it opens, and this must precede the push,
      // which makes the new container the top.
      if (!writerStack_.empty()) ++writerStack_.back().count;
      writerStack_.push_back({kind == kTokenStartArray, 0,
                              kind == kTokenStartArray ? kWriterArrayItem : kWriterObjectName});
      break;
    case kTokenEndObject:
    case kTokenEndArray:
      // The stack cannot be empty here: closing kinds pass KindAllowed only in states that an open
      // container holds.
      writerStack_.pop_back();
      if (writerStack_.empty()) rootState_ = kWriterDone;
      break;
    default:
      break;
  }

  if (PrettyPrint) {
    ByteString prefix;
    if (state == kWriterPropertyValue) {
      prefix.AppendByte(' ');
    } else {
      if (state != kWriterEmpty) prefix.Append("\r\n", 2);
      int32_t levels = static_cast<int32_t>(writerStack_.size());
      // An opening bracket has already pushed its own level, so that is taken off; a closing one
      // has already popped its level. A name in an object inside an array has two levels, hence
      // four spaces, while both brackets of that object get two.
      if (kind == kTokenStartObject || kind == kTokenStartArray) --levels;
      for (int32_t i = 0; i < levels; ++i) prefix.Append("  ", 2);
    }
    if (int e = Emit(prefix.CStr(), prefix.Length())) return e;
  }
  if (int e = Emit(token_.CStr(), token_.Length())) return e;

  if (IsValueKind(kind) || kind == kTokenEndObject || kind == kTokenEndArray) {
    if (!writerStack_.empty()) {
      Container& top = writerStack_.back();
      // The awaited value is complete, so the object expects a name or its end again. After a
      // closing bracket the top is already the parent.
      if (top.state == kWriterPropertyValue) top.state = kWriterObjectName;
      // Closing brackets are left out because their container was counted when it opened.
      if (IsValueKind(kind)) ++top.count;
    } else {
      // A lone value such as 5 is a whole document, so it finishes the writer just as the last
      // closing bracket does.
      rootState_ = kWriterDone;
    }
  } else if (kind == kTokenPropertyName) {
    writerStack_.back().state = kWriterPropertyValue;
  }
  return 0;
}

// The numbers follow JSONValueType; objects, arrays and any other type go out as raw text and
// count as one value.
int JSONParser::WriteValue(const char* text, int32_t valueType) {
  if (!text) text = kEmptyText;
  switch (valueType) {
    case 2:
      return WriteToken(text, kTokenString);
    case 3:
      return WriteToken(text, kTokenNumber);
    case 4: {
      ByteString value(text);
      int32_t start = 0;
      int32_t end = value.Length();
      while (start < end && value[start] == ' ') ++start;
      while (end > start && value[end - 1] == ' ') --end;
      // Bool text is lowercased because WriteToken copies it as given: "  TRUE " has start 2 and
      // end 6 and becomes "true". Only spaces are trimmed, not tabs.
      ByteString trimmed(value.CStr() + start, end - start);
      for (int32_t i = 0; i < trimmed.Length(); ++i) {
        if (trimmed[i] >= 'A' && trimmed[i] <= 'Z') trimmed[i] = static_cast<char>(trimmed[i] + 32);
      }
      return WriteToken(trimmed.CStr(), kTokenBool);
    }
    case 5:
      return WriteToken(text, kTokenNull);
    default:
      return WriteToken(text, kTokenRaw);
  }
}

// If the value is refused, the name is already in the output and the writer still waits for a
// value.
int JSONParser::WriteProperty(const char* name, const char* text, int32_t valueType) {
  if (int r = WritePropertyName(name)) return r;
  return WriteValue(text, valueType);
}

// A skipped property returns 0, the same as a written one.
int JSONParser::WritePropertyIfNotEmpty(const char* name, const char* text, int32_t valueType) {
  if (!text || !*text) return 0;
  return WriteProperty(name, text, valueType);
}

int JSONParser::WritePropertyOptional(const char* name, const char* text, int32_t valueType,
                                      bool always) {
  if ((!text || !*text) && !always) return 0;
  // With always set, a null text of type 2 is written as an empty string, "".
  return WriteProperty(name, text ? text : kEmptyText, valueType);
}

int JSONParser::WriteBoolProperty(const char* name, bool flag) {
  return WriteProperty(name, flag ? "true" : "false", 4);
}

int JSONParser::WriteIntProperty(const char* name, int32_t value) {
  ShortString text;
  if (int r = text.AppendInt(value)) return r;
  return WriteProperty(name, text.CStr(), 3);
}

// The container stack is untouched, so output can be taken in the middle of a document; commas
// depend on the counts, not on the text still held. If the copy fails, the output is kept.
int JSONParser::TakeOutput(bool keep, ByteString& out) {
  if (int r = out.AssignString(output_)) return r;
  if (!keep) output_.Clear();
  return 0;
}

}  // namespace tavrel
