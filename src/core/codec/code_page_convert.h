// Conversions of text between code pages, through UTF-16 and the system's conversion functions
// (or straight to UTF-8 from tables made of them, with the same bytes), and the decoding of RFC
// 2231 parameter values (charset'language'%XX). Code pages are signed here: -1 means unknown.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Converts length bytes of text from one code page to another. The output holds the converted
// text and its terminating zero (the length counts it). 0, or 434 with an empty output when the
// source cannot be converted (or 200).
int ConvertCodePage(const char* text, int32_t length, int32_t sourceCodePage,
                    int32_t targetCodePage, ByteString& output);

// Stores the UTF-16LE form of a zero-terminated code-page text (null: empty) with its zero unit
// (the length counts its two bytes). 434 when the system conversion fails; the string then keeps
// its content.
int AssignUTF16FromCodePage(ByteString& target, const char* text, int32_t codePage);

// Stores the code-page form of a zero-terminated UTF-16 text in target and returns its buffer,
// or null when the conversion fails.
const char* ConvertTextCodePage(ByteString& target, const char16_t* text, int32_t codePage);

// Decodes an RFC 2231 value in place: the charset before the first apostrophe, the language up
// to the last one (dropped), then the %XX escapes. When codePage is given, an unknown charset
// takes the code page it holds and a known one is stored through it. With a target code page and
// a known source one (both non-negative) the value is converted; otherwise the decoded bytes
// stay. 0 or the code of the string operation or the conversion.
int DecodeRFC2231Value(ByteString& value, int32_t targetCodePage, int32_t* codePage);

}  // namespace tavrel
