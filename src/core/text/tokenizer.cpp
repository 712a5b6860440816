/*
 * Tokens are cut from the tokenizer's own copy of the text, so the pointers Next returns point
 * into that copy, not into the caller's data. Each call resumes at position, which a call leaves
 * just past the separator it overwrote.
 */
#include "core/text/tokenizer.h"

#include <cstring>

namespace tavrel {

void Tokenizer::Reset() {
  text.Clear();
  separators.AssignCStr(" \r\n\t");
  position = 0;
  status = 0;
  skipRuns = true;
  quotes = false;
}

// Reset comes first because it also restores the flags and default separators. When copying the
// text fails, that code is returned and the default separators stay.
int Tokenizer::InitBytes(const void* data, int32_t length, const char* separatorSet) {
  Reset();
  int result = text.Assign(data, data ? length : 0);
  return result ? result : separators.AssignCStr(separatorSet);
}

int Tokenizer::Init(const char* source, const char* separatorSet) {
  return InitBytes(source, source ? static_cast<int32_t>(std::strlen(source)) : 0, separatorSet);
}

// With an empty set no byte separates, so the rest of the text is one token.
bool Tokenizer::IsSeparator(char byte) const {
  return separators.Length() > 0 &&
         std::memchr(separators.Data(), byte, static_cast<std::size_t>(separators.Length()));
}

// With skipRuns off, "a,,b" split at commas gives "a", "" and "b"; with it on, only "a" and "b".
const char* Tokenizer::Next() {
  char* data = text.Data();
  const int32_t length = text.Length();
  if (position < 0) position = 0;
  if (skipRuns)
    while (position < length && IsSeparator(data[position])) ++position;
  if (position >= length) {
    status = kTokenizerNoMoreTokens;
    return kEmptyText;
  }
  const int32_t start = position;
  while (position < length) {
    const char byte = data[position];
    if (quotes && (byte == '"' || byte == '\'')) {
      position = text.SkipQuoted(position);
      if (position >= length) {
        position = length;
        break;
      }
      // The byte after the quoted part goes through the loop again, so a separator there still
      // ends the token.
      continue;
    }
    if (IsSeparator(byte)) {
      data[position++] = 0;
      break;
    }
    ++position;
  }
  return data + start;
}

}  // namespace tavrel
