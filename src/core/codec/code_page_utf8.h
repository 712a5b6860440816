// Code-page text straight to UTF-8 for the single-byte pages and the double-byte pages of East
// Asia, from tables built once per page out of the system's own conversion of every byte and
// every lead/trail pair. The bytes are those of the round trip through UTF-16 that the tables
// replace: the text ends at its first zero unit, and what the system replaces is replaced alike.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// True when the code page converts through a table (built here on first use); a page whose
// system conversion does not fit the table's model keeps the round trip.
bool HasDirectUtf8Table(int32_t codePage);

// Stores the UTF-8 form of length bytes (length > 0) of a text in the code page, which must have
// a table, with its terminating zero counted in the length as the round trip stores it.
// 0, or 200 when the string cannot grow.
int AssignUtf8FromCodePageTable(ByteString& output, const char* text, int32_t length,
                                int32_t codePage);

// For ByteString::ConvertToUTF8: the UTF-8 form of a zero-terminated text (text[length] is its
// zero byte) in a page with a table, read as the system reads a zero-terminated text (up to its
// zero unit), into a new heap block of *workSize bytes that holds *workLength bytes and a zero.
// 0, 200, or 434 when the page has no table.
int Utf8WorkFromCodePageTable(const char* text, int32_t length, int32_t codePage, char** work,
                              int32_t* workLength, int32_t* workSize);

}  // namespace tavrel
