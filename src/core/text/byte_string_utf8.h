// The UTF-8 checks and conversions of the byte string: over the library's own UTF-8 / UTF-16
// converters (core/codec/utf_convert.h), and over the system code-page conversions (or the tables
// made of them, core/codec/code_page_utf8.h) for ConvertToUTF8. Work buffers are wiped before release when zeroMemory is set.
#pragma once

#include <cstdint>

namespace tavrel::bytes {

// True when the content survives a round trip UTF-8 -> UTF-16 -> UTF-8 unchanged (well-formed,
// shortest-form UTF-8; an empty content is valid).
bool IsValidUTF8(const char* data, int32_t length, bool zeroMemory);

// Converts UTF-8 content to UTF-16LE bytes in a heap work buffer of twice the length: 0 with
// *work and *workLength set (release it with ReleaseWork, size twice the length), 200 or 434.
int Utf8ToUtf16Work(const char* data, int32_t length, bool zeroMemory, char** work,
                    int32_t* workLength);

// Converts the content, read in codePage (1200: UTF-16LE) up to its first zero byte (unit),
// to UTF-8 through the system conversions (straight from the page's table where it has one, with
// the same bytes), into a heap work buffer of *workSize bytes holding
// *workLength bytes of UTF-8: 0 (release it with ReleaseWork), 200, or 434.
int ToUtf8Work(const char* data, int32_t length, uint32_t codePage, bool zeroMemory, char** work,
               int32_t* workLength, int32_t* workSize);

// Wipes (when zeroMemory is set) and releases a work buffer of size bytes.
void ReleaseWork(char* work, int32_t size, bool zeroMemory);

}  // namespace tavrel::bytes
