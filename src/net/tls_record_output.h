// TLSRecordOutput: the records of a connection's own TLS engine on their way to its socket. The
// engine counts a record as sent unless the socket took none of it; the rest of a record the
// socket took only in part is kept here and goes out before anything else, so that records
// never interleave and no byte goes out twice or not at all. During the handshake every
// would-block rest is kept, since the engine does not hold handshake records itself.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class TCPConnection;

class TLSRecordOutput {
 public:
  // One write of the engine: 0, 10035 when the engine is to keep the record, or a socket
  // error. A connection already marked closed still gets its last record (a close_notify)
  // as far as the socket takes it.
  int Write(TCPConnection& connection, bool handshake, const uint8_t* data, int32_t length);
  // Sends the kept rest: 0 when nothing is left, else 10035 or the socket error.
  int Flush(TCPConnection& connection);
  void Clear() { rest_.Clear(); }
  bool IsEmpty() const { return rest_.IsEmpty(); }

 private:
  ByteString rest_;
};

}  // namespace tavrel
