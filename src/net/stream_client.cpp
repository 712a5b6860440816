/*
 * Hands each received piece to the reply when a timeout is set, then to the trace target and the
 * record reader, whichever are attached.
 */
#include "net/stream_client.h"

namespace tavrel {

int StreamClient::OnStreamData(const char* data, uint32_t n, int endOfLine) {
  // With a line limit of 2048, a reply longer than 40960 bytes is dropped before the new piece
  // arrives. The 64-bit product keeps a large limit from wrapping.
  if (static_cast<uint64_t>(Reply.Length()) > uint64_t{20} * GetMaxLineLength()) Reply.Clear();
  if (!AbsoluteTimeout) ArmTimeout();
  if (TimeoutMillis != 0) ProtocolClient::OnDataIn(data, n, endOfLine);
  return OnDataIn(data, n, endOfLine);
}

int StreamClient::OnDataIn(const char* data, uint32_t n, int endOfUnit) {
  (void)endOfUnit;
  if (TraceTarget) TraceTarget->OnStreamPiece(data, n, RemoteHostText.CStr(), RemotePort);
  return OnData(reinterpret_cast<const uint8_t*>(data), n, 0);
}

int StreamClient::OnData(const uint8_t* bytes, uint32_t n, int flags) {
  (void)flags;
  if (!RecordReader) return 0;
  return RecordReader->Append(bytes, n, RemoteHostText.CStr(), RemotePort);
}

int StreamClient::Disconnect() {
  if (TimeoutMillis != 0) {
    ArmTimeout();
    return DisconnectSSL();
  }
  return SetConnected(false);
}

int StreamClient::Reset() {
  if (ResetSSLState() != 0) return 1;
  // One minute in either unit.
  SetTimeout(TimeoutInMilliseconds ? 60000 : 60, true);
  Buffer.SetLineMode(false);
  InterruptedReported = 0;
  return 0;
}

}  // namespace tavrel
