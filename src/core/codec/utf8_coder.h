// UTF-8 of the encoder object: code-page text to UTF-8 and back, converted a line at a time
// (pieces of at most 1021 bytes, the line ends kept).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The longest piece converted at once.
constexpr int32_t kUTF8CoderPiece = 1021;

// Appends the UTF-8 form of length bytes of code-page text (1200: UTF-16LE); 0, 200 or 434.
int UTF8Encode(const void* source, int32_t length, int32_t codePage, ByteString& output);

// Appends the code-page form (1200: UTF-16LE, no terminating unit) of UTF-8 text; 0, 200 or 434.
int UTF8Decode(const void* source, int32_t length, int32_t codePage, ByteString& output);

// The length of the next piece at data: up to and with the first LF or zero byte, at most
// kUTF8CoderPiece bytes, and never ending inside a character of the code page (a piece cut by
// the length limit leaves an unfinished character to the next piece).
int32_t NextTextPiece(const uint8_t* data, int32_t length, int32_t codePage);

// How many bytes at the end of n bytes of text begin a character that they do not finish.
int32_t UnfinishedTail(const uint8_t* data, int32_t n, int32_t codePage);

}  // namespace tavrel
