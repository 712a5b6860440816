// The one stream of an HTTP/2 connection: its state, windows and request header list, and the
// frame operations that act on it (send a frame, reset, window update, GOAWAY check). The bytes
// of a frame not yet complete are the connection's, so they outlive a stream's reset.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/http/http2/header_field.h"

namespace tavrel {

class HTTP2Connection;
class HTTP2Frame;
class GoawayFrame;
class WindowUpdateFrame;

enum HTTP2StreamState : int32_t {
  kStreamIdle = 0,
  kStreamOpened = 1,
  kStreamReservedLocal = 2,
  kStreamReservedRemote = 3,
  kStreamHalfClosedRemote = 4,
  kStreamHalfClosedLocal = 5,
  kStreamClosed = 6,
};

class HTTP2Stream {
 public:
  // Writes the frame, logs it and sends it through the connection. 0 or the first error.
  int SendFrame(HTTP2Frame& frame);
  // RST_STREAM with CANCEL; refused (1) on a CLOSED stream.
  int SendRstStream();
  // Refused (1) in RESERVED_LOCAL and CLOSED.
  int SendWindowUpdate(WindowUpdateFrame& frame);
  // A GOAWAY: a stream id other than 0 is refused (1); an error for this stream is logged.
  int OnGoaway(const GoawayFrame& frame);
  // State IDLE, buffers and header list emptied.
  void Reset();
  // After an exchange: RST_STREAM unless CLOSED, then Reset.
  int Close();
  // The HPACK encoding of the header list against the connection's encoder table.
  int EncodeHeaderBlock(bool huffman, ByteString& out);

  HTTP2Connection* Connection = nullptr;
  uint8_t RemoteEnded = 0;
  uint8_t StatusSeen = 0;
  // This client reset the stream because its owner refused the body: its later frames drop.
  uint8_t LocallyReset = 0;
  int32_t State = kStreamIdle;
  uint32_t StreamId = 1;
  int32_t SendWindow = 65535;
  int32_t ReceiveWindow = 65535;
  ByteString Message;
  HeaderFieldList HeaderFields;
};

}  // namespace tavrel
