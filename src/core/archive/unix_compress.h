// The LZW coding of the Unix compress (".Z") format: 9-bit codes growing to the largest width
// of the header, code 256 clearing the dictionary in block mode, codes packed little-endian in
// groups of eight that are padded out whenever the width changes or the dictionary is cleared.
#pragma once

#include <cstdint>

#include "core/stream.h"

namespace tavrel {

constexpr int kLzwMaxBits = 16;
constexpr uint8_t kLzwBlockMode = 0x80;

// What the coders report; each returns 0 to go on or an error code to stop.
class LzwSink {
 public:
  virtual ~LzwSink() = default;
  // Between blocks: 0 to go on, else the code to stop with.
  virtual int BetweenBlocks() { return 0; }
  // The compressed bytes consumed so far (decoder) or the input bytes read (encoder).
  virtual void Progress(int64_t bytes) { (void)bytes; }
};

// Reasons the decoder stops; the caller turns them into its texts.
enum class LzwStatus {
  kOK,
  kBadMagic,
  kNoMagic,
  kNoHeader,
  kTooManyBits,
  kExtensionBit,
  kBit6Set,
  kBadCode,
  kReadFailed,
  kWriteFailed,
  kStopped,
};

// Encodes all of input (read in 64 KB blocks from its current position) into output, header
// "1F 9D 90" first. kReadFailed / kWriteFailed / kStopped on failure.
LzwStatus LzwCompress(Stream& input, Stream& output, LzwSink& sink, int* stopCode);

// Decodes a whole ".Z" stream (header included) into output.
LzwStatus LzwDecompress(Stream& input, Stream& output, LzwSink& sink, int* stopCode);

}  // namespace tavrel
