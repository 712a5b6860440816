// UTF-7 of the encoder object: the plain form of RFC 2152 ("+" shifts into base64) and the
// modified form of RFC 3501 mailbox names ("&" shifts, "," stands for "/").
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// Encodes length bytes of code-page text (1200: UTF-16LE) and appends the UTF-7 form; 0, 200 or
// 434 when the text cannot be converted to UTF-16.
int UTF7Encode(const void* source, int32_t length, bool modified, int32_t codePage,
               ByteString& output);

// Decodes UTF-7 and appends the text in the code page (1200: UTF-16LE); 0, 434, or 26 for a run
// that is no base64. A run still open at the end is dropped.
int UTF7Decode(const void* source, int32_t length, bool modified, int32_t codePage,
               ByteString& output);

constexpr int kResultInvalidBase64 = 26;

}  // namespace tavrel
