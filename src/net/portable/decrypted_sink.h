// The decrypted data of a TLS server connection on its way to the application. The bytes go
// into the connection's LineBuffer as far as it has room; the rest waits in an overflow string
// and moves in as room frees. With a terminator or line mode every complete unit goes out
// with end-of-line 1, and a full buffer without a unit goes out as it is (0), so that a line
// longer than the buffer flows. Without them the bytes go out as blocks (0) once 256 are
// waiting (the buffer's size when smaller), and what is left when the data of a receive has
// all arrived (flush) goes out too, so that no byte waits for data that may never come.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/line_buffer.h"

namespace tavrel {

class DecryptedDataTarget {
 public:
  virtual ~DecryptedDataTarget() = default;
  // One unit for the application; a result other than 0 (a failed handler, or the connection
  // gone) stops the sink and becomes its result.
  virtual int DeliverUnit(const char* data, uint32_t length, int endOfLine) = 0;
};

// The least block of a buffer without units.
constexpr uint32_t kDecryptedBlockMinimum = 256;

// Takes length bytes (none: only what is held is split again) and delivers what the rules
// allow. 200 when the overflow cannot hold the rest (nothing of it is kept), else 0 or the
// target's result.
int SinkDecryptedData(LineBuffer& buffer, ByteString& overflow, const char* data, uint32_t length,
                      bool flush, DecryptedDataTarget& target);

}  // namespace tavrel
