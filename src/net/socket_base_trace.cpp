// The data trace of every byte a connection sends or receives: the connection debug log dump
// and the traffic recording as a replayable script.
#include "core/script_log.h"
#include "net/socket_base.h"

namespace tavrel {

int SocketBase::OpenScriptLog() {
  RecordedText.Clear();
  RecordFile.Close();
  if (RecordToFile.IsEmpty()) return -1;
  return RecordFile.OpenForWriteNew(RecordToFile.CStr());
}

int SocketBase::WriteConnectionLog(const void* bytes, uint32_t n) {
  if (RecordFile.IsOpen()) {
    const int result = RecordFile.WriteAll(bytes, n);
    if (result != 0) return result;
  }
  if (RecordToString) return RecordedText.Append(bytes, n);
  return 0;
}

int SocketBase::TraceData(int direction, const void* data, uint32_t n) {
  const bool dump = (LogDebugOption & 1) != 0;
  if (!dump && !RecordFile.IsOpen() && !RecordToString) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Credentials in header lines never reach the log or the recording in clear; a protocol that
  // sends a secret line of its own (an AUTH payload) marks it as a whole.
  TextString masked;
  if (TraceSecretLine && direction == kTraceSent) {
    masked.AssignCStr("********\r\n");
    bytes = masked.Bytes();
    n = static_cast<uint32_t>(masked.Length());
  } else if (GetMaskSensitiveData() && MaskSensitiveHeaders(bytes, n, masked)) {
    bytes = masked.Bytes();
    n = static_cast<uint32_t>(masked.Length());
  }
  if (dump)
    WriteDebugLogDump(direction == kTraceSent ? "SEND" : "RECEIVE", bytes, static_cast<int32_t>(n));
  if (!RecordFile.IsOpen() && !RecordToString) return 0;
  if (direction != kTraceSent && direction != kTraceReceived) return 0;
  TextString block;
  int result = AppendScriptBlock(block, direction, bytes, n);
  if (result != 0) return result;
  return WriteConnectionLog(block.Data(), static_cast<uint32_t>(block.Length()));
}

}  // namespace tavrel
