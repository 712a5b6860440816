// printf-style formatting into byte strings, with the conversions of wvsprintfA (no floating
// point; "%lld" is taken as "%I64d"). Results of any length: nothing is cut at 1023 bytes.
// Each returns the code of the byte-string assignment (0, or 200).
#pragma once

#include <cstdarg>

#include "core/text/byte_string.h"

namespace tavrel {

int FormatString(ByteString& destination, const char* format, ...);
int AppendFormat(ByteString& destination, const char* format, ...);
int FormatToShortString(ShortString& destination, const char* format, ...);

int FormatStringV(ByteString& destination, const char* format, va_list args);
int AppendFormatV(ByteString& destination, const char* format, va_list args);

}  // namespace tavrel
