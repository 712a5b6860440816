// Tokenizer: cuts a copy of a text into tokens in place, writing a zero byte over the separator
// that ends each token. Callers test for more tokens with position < text.Length() and set the
// skip-runs and quote flags directly after Init.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Status once Next has found no token left.
constexpr int32_t kTokenizerNoMoreTokens = 111;

class Tokenizer {
 public:
  Tokenizer() { Reset(); }

  // Empty text, separators " \r\n\t", position 0, status 0, skip-runs on, quotes off.
  void Reset();
  // Reset, then a copy of the data and the zero-terminated separator set (null: none at all).
  int InitBytes(const void* data, int32_t length, const char* separatorSet);
  int Init(const char* text, const char* separatorSet);

  // The next token (inside the text), or the static empty text when none is left (status 111).
  // With skip-runs on, a run of separators counts as one and leading ones are passed over;
  // with quotes on, a token starting with a double or single quote runs to the matching quote.
  const char* Next();

  TextString text;
  TextString separators;
  int32_t position = 0;
  int32_t status = 0;
  bool skipRuns = true;
  bool quotes = false;

 private:
  bool IsSeparator(char byte) const;
};

}  // namespace tavrel
