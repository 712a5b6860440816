// What every stream coder between two codec streams does the same way: the closing progress
// reports of the source are asked for at the start and called off on failure, the sink's error
// stops the coder before the next piece, and the end result is the source's error, else the
// sink's (both cleared as they are read; for a decoder a source without a further part file has
// simply ended).
#pragma once

#include <cstdint>

#include "core/codec_stream.h"

namespace tavrel {

inline void BeginCoding(CodecStream& source) {
  source.FinalReports = 1;
}

// The coder's result at its end.
int FinishCoding(CodecStream& source, CodecStream& sink, bool decoder);

// A failure of the coder itself: no closing reports, the code returned.
int FailCoding(CodecStream& source, int code);

// Moves a split sink to its next part once it has received more than limit bytes of the current
// one (a limit of 0 never splits): 0 or the failure of the move.
int NextPartPast(CodecStream& sink, int64_t limit, int64_t threshold);

// Two upper-case hex digits of the byte.
int PutHexByte(CodecStream& sink, uint8_t byte);

// Writes length bytes (0 writes nothing, where CodecStream::Write would take a text).
int WriteBytes(CodecStream& sink, const void* data, int32_t length);

}  // namespace tavrel
