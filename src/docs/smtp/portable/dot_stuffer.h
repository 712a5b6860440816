// DotStuffer: the transparency rule of SMTP message data (RFC 5321 4.5.2) over data that comes
// in blocks: every "." whose previous byte is LF goes out as "..", the previous byte carried over
// from block to block and starting as LF, so that a line of the data is never the final ".".
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class DotStuffer {
 public:
  // The output is handed to write in spans; the first failure of write is the result.
  template <class Write>
  int Stuff(const char* data, size_t n, Write&& write) {
    size_t sent = 0;
    for (size_t i = 0; i < n; ++i) {
      const bool lineStart = previous_ == '\n';
      previous_ = data[i];
      if (data[i] != '.' || !lineStart) continue;
      if (int r = write(data + sent, i - sent)) return r;
      if (int r = write("..", 2)) return r;
      sent = i + 1;
    }
    return sent < n ? write(data + sent, n - sent) : 0;
  }
  void Restart() { previous_ = '\n'; }

 private:
  char previous_ = '\n';
};

// Appends the stuffed form of the whole data to out; 0 or 200.
int AppendDotStuffed(ByteString& out, const char* data, size_t n);
// The receiver's side: every ".." at the start of a line becomes "."; the data as it was before
// stuffing.
int AppendDotUnstuffed(ByteString& out, const char* data, size_t n);

}  // namespace tavrel
