// The HTML/XML entity coders of the encoder's entity format, as stream coders over a source
// and a sink: XMLEscape writes the bytes special in markup, and every byte of 128 or more, as
// references; HTMLEntityDecode turns named and numeric references back into bytes. Both read
// the source in pieces of at most 1022 bytes and stop when the sink asks them to.
#pragma once

#include <cstdint>

namespace tavrel {

// Where a coder reads from: Read fills up to max bytes and returns their number, 0 at the end.
class CoderSource {
 public:
  virtual ~CoderSource() = default;
  virtual int32_t Read(char* buffer, int32_t max) = 0;
};

// Where a coder writes to: Write returns 0 or a failure code. A sink that wants no more sets
// StopRequested; the coder tests it after every read and clears it.
class CoderSink {
 public:
  virtual ~CoderSink() = default;
  virtual int Write(const char* data, int32_t length) = 0;
  bool StopRequested = false;
};

constexpr int32_t kCoderPieceSize = 1022;

int XMLEscape(CoderSource& source, CoderSink& sink);
int HTMLEntityDecode(CoderSource& source, CoderSink& sink);

}  // namespace tavrel
