// The partial-record rule between a connection's TLS engine and its socket.
#include "net/tls_record_output.h"

#include "net/tcp_connection.h"
#include "tls/tls_transport.h"

namespace tavrel {

int TLSRecordOutput::Flush(TCPConnection& c) {
  while (!rest_.IsEmpty()) {
    const int rc = c.SendRaw(rest_.CStr(), static_cast<uint32_t>(rest_.Length()), 0, false);
    const uint32_t sent = rc == 0 ? static_cast<uint32_t>(rest_.Length()) : c.LastSentCount;
    if (sent) rest_.Erase(0, static_cast<int32_t>(sent));
    if (rc) return rc;
  }
  return 0;
}

int TLSRecordOutput::Write(TCPConnection& c, bool handshake, const uint8_t* data, int32_t length) {
  if (!c.Connected) {
    if (c.Socket != plat::kInvalidSocket) c.Send(c.Socket, data, length, 0);
    return 0;
  }
  int rc = Flush(c);
  if (rc && rc != kResultWouldBlock) return rc;
  if (rc == kResultWouldBlock) {
    if (!handshake) return rc;  // the engine keeps the record and sends it later
    return rest_.Append(data, length);
  }
  rc = c.SendRaw(data, static_cast<uint32_t>(length), 0, false);
  if (rc != kResultWouldBlock) return rc;
  const uint32_t sent = c.LastSentCount;
  // A would-block that took nothing after the handshake is the engine's to keep; any other
  // rest is kept here, as the engine counts the record as sent.
  if (sent == 0 && !handshake) return rc;
  return rest_.Append(data + sent, length - static_cast<int32_t>(sent));
}

}  // namespace tavrel
