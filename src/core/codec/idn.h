// International host names in their ASCII form, and the punycode format of the encoder object.
#pragma once

#include "core/codec_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

// Appends the ASCII form of a zero-terminated UTF-8 host name: labels are split at ".", U+3002,
// U+FF0E and U+FF61 (each written as "."); a label of ASCII characters is kept as it is, any
// other becomes "xn--" and its punycode, without case folding or other mapping. 0, 200, 434, or
// -1 from the punycode encoder; what was appended before a failure stays.
int IDNToASCII(ShortString& target, const char* name);

// The whole source as one punycode text: UTF-8 in, punycode out (no "xn--", no labels), and back.
int PunycodeEncodeStream(CodecStream& source, CodecStream& sink);
int PunycodeDecodeStream(CodecStream& source, CodecStream& sink);

}  // namespace tavrel
