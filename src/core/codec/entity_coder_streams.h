// The encoder's XML entity format: the entity coders of the XML engine run between two codec
// streams, whose reads, writes and errors they see through a small source and sink of their own.
#pragma once

#include "core/codec_stream.h"

namespace tavrel {

// Escapes the source into references (the bytes special in markup and every byte of 128 or
// more); 0 or the first failure of the source, the sink or the coder.
int XMLEscapeStream(CodecStream& source, CodecStream& sink);

// Turns named and numeric references of the source back into bytes; 0 or the first failure.
int HTMLEntityDecodeStream(CodecStream& source, CodecStream& sink);

}  // namespace tavrel
