// RFC 2047 encoded words of received headers, decoded into a code page. Malformed words and
// unknown charsets are no errors: such bytes stay as they are. Results are 0, 200 (memory), or
// the code of a failed charset conversion (the text is then left unchanged).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

int DecodeHeaderValue(ByteString& text, int32_t codePage);
int DecodeHeaderValueInto(ByteString& target, const char* text, int32_t codePage);
int AppendDecodedHeaderValue(ByteString& target, const char* text, int32_t codePage);
// Unfolds the bytes into target (CR LF and blanks become the last blank; another CR LF becomes
// LF), then decodes it.
int DecodeHeaderBytes(ByteString& target, const char* bytes, int32_t length, int32_t codePage);

// Decodes one whole "=?charset?B?...?=" or "?Q?" word in place to its bytes (not converted);
// false, with the word unchanged, when it is no such word.
bool SplitEncodedWord(ByteString& word);

// The layout of an encoded word that starts at text[0] ("=?"): the charset, the encoding letter
// and the end just after "?=". False when the text does not hold a complete word.
struct EncodedWordLayout {
  int32_t CharsetLength = 0;
  char Letter = 0;
  int32_t TextStart = 0;
  int32_t TextEnd = 0;
  int32_t End = 0;
};
bool FindEncodedWord(const char* text, int32_t length, EncodedWordLayout& layout);

}  // namespace tavrel
