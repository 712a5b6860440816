// Searches over the content of a byte string (data and length; the byte at data[length] is
// the terminating zero). Indexes are 32-bit signed; -1 means not found.
#pragma once

#include <cstdint>

namespace tavrel::bytes {

// First index at or after start holding byte; -1 when start is outside 0..length-1.
int32_t FindChar(const char* data, int32_t length, char byte, int32_t start);
// Last index at or before min(start, length-1) holding byte; -1 for a negative start.
int32_t ReverseFindChar(const char* data, int32_t length, char byte, int32_t start);

// First index at or after start where the zero-terminated text occurs. A negative start gives
// -1; an empty (or null) text gives 0; a start at or beyond the length gives -1. With
// quoteAware, a match that begins inside double quotes (counted from start) does not count.
int32_t Find(const char* data, int32_t length, const char* text, int32_t start);
int32_t FindOutsideQuotes(const char* data, int32_t length, const char* text, int32_t start,
                          bool quoteAware);
// As Find with ASCII letters folded; a start beyond length minus the text length gives -1.
int32_t FindNoCase(const char* data, int32_t length, const char* text, int32_t start);
// Last index at or before min(start, length-1) where text begins (and fits).
int32_t ReverseFind(const char* data, int32_t length, const char* text, int32_t start);

// First index at or after start where patternLength bytes of pattern occur (exact bytes).
// patternLength -1 takes pattern as a zero-terminated text. When end lies strictly between
// the pattern length and the content length the match must end at or before end; any other
// end means the whole content.
int32_t FindBytes(const char* data, int32_t length, const void* pattern, int32_t patternLength,
                  int32_t start, int32_t end);

// The byte at index opens a quoted span; returns the index just after the next equal byte,
// a backslash escaping the byte after it; a value not below length when the content ends first.
int32_t SkipQuoted(const char* data, int32_t length, int32_t index);

// Splits "name: value" in place at the first colon outside double quotes (written as a zero
// byte) and returns the value after the blanks that follow it. A line that starts with a blank
// (folding) has an empty name; a line without a colon has an empty value. Null when empty.
char* SplitHeaderLine(char* data, int32_t length);

}  // namespace tavrel::bytes
