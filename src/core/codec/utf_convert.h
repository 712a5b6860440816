// The library's own UTF-8 / UTF-16LE converters, for the places where the system conversion must
// not be involved (international host names, Punycode), and the in-place conversions of a byte
// string built on them.
//
// UTF-8 input is decoded leniently, as the rest of the library expects: overlong forms and
// surrogate values pass; a sequence cut short by a byte that is no continuation byte ends there
// (that byte is consumed) with the bits read so far; a stray continuation byte in lead position
// or a value above U+10FFFF stops the conversion.
#pragma once

#include <cstdint>

#include "core/text/inline_buffer.h"

namespace tavrel {

// Converts count UTF-8 bytes to UTF-16LE bytes. With out null only *outCount is computed (the
// bytes needed). With out given, *outCount is its capacity on entry and the bytes written on
// return. True when all input was converted (false: *outCount covers what was produced).
bool UTF8ToUTF16(uint8_t* out, int32_t* outCount, const uint8_t* in, int32_t count);

// Converts count UTF-16LE bytes to UTF-8, as above. A lone surrogate, or an odd final byte,
// stops the conversion with false.
bool UTF16ToUTF8(uint8_t* out, int32_t* outCount, const uint8_t* in, int32_t count);

// Writes the UTF-8 form of one code point (up to 4 bytes) to out and returns its length.
int32_t EncodeUTF8(uint32_t codePoint, char* out);

// True when no byte has its high bit set (also for a length below 1).
bool IsSevenBit(const void* data, int32_t length);

namespace detail {
using Converter = bool (*)(uint8_t*, int32_t*, const uint8_t*, int32_t);
// Converts the content through a heap work buffer of twice its length: 0, 200, or 434 with the
// content unchanged. The buffer is wiped before it goes back when ZeroMemory is on.
int ConvertInPlace(char* content, int32_t length, Converter convert, bool zeroMemory,
                   int32_t* newLength, char** converted);
void ReleaseWorkBuffer(char* buffer, int32_t length, bool zeroMemory);
void SwapBytePairs(char* content, int32_t length);
}  // namespace detail

template <class S>
int ConvertContentInPlace(S& text, detail::Converter convert) {
  int32_t n = 0;
  char* work = nullptr;
  int32_t capacity = text.Length() * 2;
  int result =
      detail::ConvertInPlace(text.Data(), text.Length(), convert, text.IsZeroMemoryOn(), &n, &work);
  if (result) return result;
  result = text.Assign(work, n);
  detail::ReleaseWorkBuffer(work, capacity, text.IsZeroMemoryOn());
  return result;
}

// The content, UTF-16LE, becomes UTF-8: 0, 200, or 434 with the content unchanged.
template <class S>
int UTF16LEToUTF8InPlace(S& text) {
  return ConvertContentInPlace(text, &UTF16ToUTF8);
}

// The content, UTF-16BE, becomes UTF-8 (its byte pairs are swapped back when that fails).
template <class S>
int UTF16BEToUTF8InPlace(S& text) {
  detail::SwapBytePairs(text.Data(), text.Length());
  int result = ConvertContentInPlace(text, &UTF16ToUTF8);
  if (result) detail::SwapBytePairs(text.Data(), text.Length());
  return result;
}

// The content, UTF-8, becomes UTF-16LE without a terminating unit: 0, 200 or 434.
template <class S>
int UTF8ToUTF16LEInPlace(S& text) {
  return ConvertContentInPlace(text, &UTF8ToUTF16);
}

// Swaps each byte pair of the content (when its length is even), then converts the result from
// UTF-8 to UTF-16LE as UTF8ToUTF16LEInPlace does.
template <class S>
int SwapPairsToUTF16InPlace(S& text) {
  if (text.Length() % 2 == 0) detail::SwapBytePairs(text.Data(), text.Length());
  return UTF8ToUTF16LEInPlace(text);
}

}  // namespace tavrel
