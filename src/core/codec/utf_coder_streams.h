// The UTF-8 (format 11) and UTF-7 (format 12) codings of the encoder object between two codec
// streams. Each returns 0 or the first error: of a conversion, of the source, or of the sink.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"

namespace tavrel {

// Code-page text (1200: UTF-16LE) to UTF-8 and back, a line at a time.
int UTF8EncodeStream(CodecStream& source, CodecStream& sink, int32_t codePage);
int UTF8DecodeStream(CodecStream& source, CodecStream& sink, int32_t codePage);

// UTF-7, plain or modified (mailbox names).
int UTF7EncodeStream(CodecStream& source, CodecStream& sink, bool modified, int32_t codePage);
int UTF7DecodeStream(CodecStream& source, CodecStream& sink, bool modified, int32_t codePage);

}  // namespace tavrel
