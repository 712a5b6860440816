// The UTF-8 checks and conversions of the byte string, over the library's own UTF-8 / UTF-16
// converters (core/codec/utf_convert.h); work buffers are wiped first when zeroMemory is set.
#pragma once

#include <cstdint>

namespace tavrel::bytes {

// True when the content survives a round trip UTF-8 -> UTF-16 -> UTF-8 unchanged (well-formed,
// shortest-form UTF-8; an empty content is valid).
bool IsValidUTF8(const char* data, int32_t length, bool zeroMemory);

// Converts UTF-8 content to UTF-16LE bytes in a heap work buffer of twice the length: 0 with
// *work and *workLength set (release it with ReleaseUtf16Work), 200 or 434.
int Utf8ToUtf16Work(const char* data, int32_t length, bool zeroMemory, char** work,
                    int32_t* workLength);
void ReleaseUtf16Work(char* work, int32_t contentLength, bool zeroMemory);

}  // namespace tavrel::bytes
