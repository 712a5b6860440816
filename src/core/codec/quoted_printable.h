// The escape form of quoted-printable bodies and of "Q" encoded words: "=" and two hex digits.
#pragma once

#include <cstdint>

#include "core/codec/coder_output.h"

namespace tavrel {

// Decodes length bytes into out (which may be text); returns the decoded length.
int64_t EqualsSignDecodeInto(char* out, const char* text, int64_t length);

// Decodes in place: "=" and two hex digits of either case become that byte; "=" followed by
// anything else stays with the character after it; a final "=" is dropped. 0 or 200.
template <class S>
int EqualsSignDecode(S& text) {
  int64_t n = EqualsSignDecodeInto(text.Data(), text.CStr(), CStrLength(text));
  return text.SetData(static_cast<int32_t>(n), nullptr);
}

}  // namespace tavrel
