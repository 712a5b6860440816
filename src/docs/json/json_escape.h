// Writing texts as JSON: string escaping and the normal form of number texts.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Appends the bytes to out with the quotation mark, the backslash (and "/" when escapeSlash is
// set) escaped, the control bytes as \b \f \n \r \t or \u00XX, and, unless the code page is
// UTF-8 (65001), every byte from 127 up as \u00XX. Returns 0 or 200.
template <int N>
int JSONEscapeString(InlineBuffer<N>& out, const char* data, int32_t length, uint32_t codePage,
                     bool escapeSlash);

// Appends the number text with blanks removed at both ends and redundant leading zeros dropped
// ("007" -> "7", "-00" -> "0", "00.5" -> "0.5"); text that is no number passes unchanged.
template <int N>
int JSONNumberText(InlineBuffer<N>& out, const char* data, int32_t length);

}  // namespace tavrel
