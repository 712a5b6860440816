// Base64 of byte strings in the standard and the URL-safe alphabet. The byte-level core works on
// memory the caller provides (the byte string operations build on it, so there is one encoder);
// the string forms append to or decode in place a byte string and return 0 or 200 (-1 for
// malformed input of a strict decode).
#pragma once

#include <cstdint>

#include "core/codec/coder_output.h"

namespace tavrel {

// ---- the byte-level core

// Input bytes per line when line breaks are on: lineLength / 4 * 3 when lineLength is a positive
// multiple of 4, else 48 (64 characters).
int32_t Base64LineBytes(int32_t lineLength);

// The number of characters Base64EncodeInto writes for length bytes. A CR LF comes before every
// line but the first when lineBreaks is set; urlSafe selects "-" and "_" and drops the padding.
int64_t Base64EncodedLength(int64_t length, bool lineBreaks, int32_t lineLength, bool urlSafe);
void Base64EncodeInto(char* out, const uint8_t* data, int64_t length, bool lineBreaks,
                      int32_t lineLength, bool urlSafe);

// Decodes length characters into out, which is the text itself or has room for length bytes (the
// output never overtakes the input), and returns the number of bytes, or -1 when strict and the
// text is malformed. Lenient: characters outside the alphabet are passed over. skipWhiteSpace
// passes over CR, LF, space and TAB in strict mode too. "=" ends the text; a single sextet before
// it still gives its byte. Strict: a final quantum of 2 (3) sextets needs the text to end with "=="
// ("=").
int64_t Base64DecodeInto(uint8_t* out, const char* text, int64_t length, bool urlSafe, bool strict,
                         bool skipWhiteSpace);

// ---- on byte strings

// Appends the base64 text of length bytes (data may lie inside the target).
template <class S>
int Base64Encode(S& target, const void* data, int32_t length, bool lineBreaks, int32_t lineLength,
                 bool urlSafe) {
  if (!data || length < 1) return 0;
  return AppendComputed(target, Base64EncodedLength(length, lineBreaks, lineLength, urlSafe), data,
                        length, [&](char* out, const uint8_t* bytes) {
                          Base64EncodeInto(out, bytes, length, lineBreaks, lineLength, urlSafe);
                        });
}

// Base64url without padding or line breaks (PKCE challenges, JWT parts).
template <class S>
int Base64UrlEncode(S& target, const void* data, int32_t length) {
  return Base64Encode(target, data, length, false, 2147483647, true);
}

// Decodes the content in place, up to its first zero byte; 0, or -1 (content unchanged) for
// malformed input in strict mode.
template <class S>
int Base64Decode(S& text, bool urlSafe, bool strict, bool skipWhiteSpace) {
  int64_t n = Base64DecodeInto(text.Bytes(), text.CStr(), CStrLength(text), urlSafe, strict,
                               skipWhiteSpace);
  if (n < 0) return -1;
  return text.SetData(static_cast<int32_t>(n), nullptr);
}

}  // namespace tavrel
