// Glob-style wildcard matching: '*' any run of bytes, '?' any one byte, "[...]" a set of bytes
// and ranges x-y (either order, never case-folded), '\' takes the next byte literally. The
// matcher runs without recursion or backtracking, in time bounded by text length times pattern
// length (times the length of a set), whatever the pattern, and a run of '*' costs what one '*'
// costs: host names from certificates reach it.
#pragma once

#include <cstdint>

namespace tavrel {

// Zero-terminated text and pattern, from the given start indexes; noCase folds ASCII letters
// in literal comparisons.
bool WildcardMatch(const char* text, int32_t textStart, const char* pattern, int32_t patternStart,
                   bool noCase);

// The same matcher over explicit lengths (zero bytes are ordinary bytes). An empty pattern
// matches only the empty text.
bool WildcardMatchNoCase(const char* text, int32_t textLength, const char* pattern,
                         int32_t patternLength, bool noCase);

// WildcardMatchNoCase with the lengths of two zero-terminated texts (null counts as empty).
bool WildcardMatchCStr(const char* text, const char* pattern, bool noCase);

}  // namespace tavrel
