// Percent-encoding of URL parts and form values, and its decoding.
#pragma once

#include <cstdint>

#include "core/codec/coder_output.h"

namespace tavrel {

// A safe-character table has 96 entries for the characters 32..127; bit 0 set copies the
// character unencoded. The caller owns it.

// The table of the unreserved characters "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_", "~" and "*".
const uint8_t* URLUnreservedTable();

// Length of the percent-encoded form of a zero-terminated text, and the encoding itself.
int64_t URLEncodedLength(const char* text, int64_t length, const uint8_t* safe);
void URLEncodeInto(char* out, const char* text, int64_t length, const uint8_t* safe);

// Decodes length bytes into out (which may be text); returns the decoded length.
int64_t URLDecodeInto(char* out, const char* text, int64_t length, bool allowHighBytes);

// Appends the percent-encoded form of a zero-terminated text: a character 32..127 whose table
// entry has bit 0 set is copied, every other byte becomes "%" and two upper-case digits.
template <class S>
int URLEncode(S& target, const char* text, const uint8_t* safe) {
  if (!text) return 0;
  int64_t n = 0;
  while (text[n]) ++n;
  return AppendComputed(target, URLEncodedLength(text, n, safe), text, static_cast<int32_t>(n),
                        [&](char* out, const uint8_t* in) {
                          URLEncodeInto(out, reinterpret_cast<const char*>(in), n, safe);
                        });
}

template <class S>
int URLEncodeUnreserved(S& target, const char* text) {
  return URLEncode(target, text, URLUnreservedTable());
}

// Decodes in place: "+" is a space, "%" and two digits the byte, up to 127 unless high bytes are
// allowed ("%FF" never); a broken escape is dropped with the characters around it. 0 or 200.
template <class S>
int URLDecode(S& text, bool allowHighBytes) {
  int64_t n = URLDecodeInto(text.Data(), text.CStr(), CStrLength(text), allowHighBytes);
  return text.SetData(static_cast<int32_t>(n), nullptr);
}

}  // namespace tavrel
