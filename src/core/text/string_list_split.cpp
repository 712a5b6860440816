/*
 * Cuts a text into list items, either at a whole separator string or at single separator bytes.
 * The three wrappers only fix or reorder the arguments of SplitString, which works on its own copy
 * of the text and passes each piece to AppendSegment.
 */
#include "core/text/string_list_split.h"

#include <cstring>

#include "core/text/byte_string.h"
#include "core/text/tokenizer.h"

namespace tavrel {

namespace {

int AppendSegment(StringList* list, const TextString& text, int32_t start, int32_t end, bool trim,
                  bool skipEmpty) {
  TextString segment;
  int result = segment.Assign(text.Data() + start, end - start);
  if (result != 0) return result;
  // Trimming comes before the empty test, so a segment of blanks alone is skipped with skipEmpty.
  if (trim) segment.TrimSpace();
  if (segment.IsEmpty() && skipEmpty) return 0;
  return list->Append(segment.Data(), segment.Length());
}

}  // namespace

int SplitString(StringList* list, const char* text, const char* separator, bool skipEmpty,
                bool trimLast, bool quoteAware) {
  list->Clear();
  TextString copy;
  int result = copy.AssignCStr(text);
  if (result != 0) return result;
  const int32_t length = copy.Length();
  const int32_t separatorLength = separator ? static_cast<int32_t>(std::strlen(separator)) : 0;
  int32_t p = 0;
  // An empty separator must not enter the loop, as a match of length 0 would not move p forward.
  while (separatorLength > 0 && p < length) {
    int32_t at = copy.FindOutsideQuotes(separator, p, quoteAware);
    if (at < 0) break;
    result = AppendSegment(list, copy, p, at, true, skipEmpty);
    if (result != 0) return result;
    p = at + separatorLength;
  }
  // For "a; b ;" cut at ";" the loop appends "a" and "b" and leaves p at 6, the length, so the
  // last segment is empty and is added unless skipEmpty is set.
  if (p <= length) return AppendSegment(list, copy, p, length, trimLast, skipEmpty);
  return 0;
}

int SplitStringTrimmed(const char* text, const char* separator, StringList* list) {
  return SplitString(list, text, separator, true, true, false);
}

int SplitStringOpt(const char* text, const char* separator, bool skipEmpty, StringList* list) {
  return SplitString(list, text, separator, skipEmpty, true, false);
}

int SplitStringEx(const char* text, const char* separator, bool skipEmpty, bool trimLast,
                  bool quoteAware, StringList* list) {
  return SplitString(list, text, separator, skipEmpty, trimLast, quoteAware);
}

int SplitAtAnyChar(const char* text, const char* separators, StringList* list) {
  Tokenizer tokenizer;
  int result = tokenizer.Init(text, separators);
  if (result != 0) return result;
  while (tokenizer.position < tokenizer.text.Length()) {
    int32_t before = tokenizer.position;
    result = list->AppendCStr(tokenizer.Next());
    if (result != 0) return result;
    if (tokenizer.position <= before) break;  // never loop on a tokenizer that stands still
  }
  return 0;
}

}  // namespace tavrel
