/*
 * Carries out the actions of the one HTTP/2 stream and keeps its state in step with them. Outgoing
 * frames pass through SendFrame, which turns them into bytes and hands these to the connection;
 * errors are recorded there as well. The connection also holds the encoder table and the GOAWAY
 * marks, so Connection must be set before a frame is sent or a GOAWAY handled.
 */
#include "net/http/http2/http2_stream.h"

#include "core/text/format_string.h"
#include "net/http/http2/http2_connection.h"
#include "net/http/http2/http2_names.h"

namespace tavrel {

int HTTP2Stream::SendFrame(HTTP2Frame& frame) {
  ByteString bytes;
  int result = frame.Write(bytes);
  if (result != 0) return Connection->SetLastErrorAndCode(result, kTextOutOfMemory), result;
  if (Connection->Owner.HTTP2LogLevel() >= 3) {
    ByteString line;
    FormatString(line, "Send HTTP/2 Frame type is %s(%d).", HTTP2FrameTypeName(frame.Type),
                 static_cast<int32_t>(frame.Type));
    Connection->Owner.HTTP2Log(3, line.CStr(), "HTTP2");
  }
  return Connection->SendBytes(bytes.Data(), bytes.Length());
}

int HTTP2Stream::SendRstStream() {
  if (State == kStreamClosed) {
    HTTP2FormatMessage(Message, "PROTOCOL_ERROR: Send RstStream Frame with error state {0}.",
                       "CLOSED");
    Connection->SetLastErrorAndCode(kHTTP2ProtocolError, Message.CStr());
    return kHTTP2ProtocolError;
  }
  // Set before sending, so an opened stream counts as closed even when the send fails, and a
  // second reset is refused.
  if (State != kStreamIdle) State = kStreamClosed;
  RstSteamFrame frame;
  frame.StreamId = StreamId;
  frame.ErrorCode = kHTTP2Cancel;
  return SendFrame(frame);
}

int HTTP2Stream::SendWindowUpdate(WindowUpdateFrame& frame) {
  if (State == kStreamReservedLocal || State == kStreamClosed) {
    HTTP2FormatMessage(Message, "PROTOCOL_ERROR: Send WindowUpdate Frame with error state {0}.",
                       HTTP2StreamStateName(State));
    Connection->SetLastErrorAndCode(kHTTP2ProtocolError, Message.CStr());
    return kHTTP2ProtocolError;
  }
  return SendFrame(frame);
}

int HTTP2Stream::OnGoaway(const GoawayFrame& frame) {
  if (frame.StreamId != 0) {
    Connection->SetLastErrorAndCode(
        kHTTP2ProtocolError,
        "PROTOCOL_ERROR: Receive GoAway Frame with StreamIdentifier is not 0.");
    return kHTTP2ProtocolError;
  }
  ByteString name;
  HTTP2ErrorCodeName(frame.ErrorCode, name);
  if (frame.LastStreamId == StreamId && frame.ErrorCode != 0) {
    FormatString(
        Message, "HTTP/2 GOAWAY frame received. (Error: %s-%s)", name.CStr(),
        frame.DebugData.IsEmpty() ? HTTP2ErrorCodeText(frame.ErrorCode) : frame.DebugData.CStr());
    HTTP2LogInfo(*Connection, Message.CStr(), "Info");
  }
  // No new stream on this connection; the open one goes on only when the server took it.
  Connection->GoawayReceived = true;
  Connection->GoawayLastStreamId = frame.LastStreamId;
  // Streams above the last id were not processed by the server: with StreamId 1, a last id of 0
  // fails the stream, while 1 lets the response go on.
  if (Connection->StreamActive && !Connection->ResponseEnded() && StreamId > frame.LastStreamId) {
    HTTP2FormatMessage2(Message,
                        "HTTP/2 Protocol Error: The server is going away and did not process the "
                        "stream. {0} Error code {1}.",
                        HTTP2ErrorCodeText(frame.ErrorCode), name.CStr());
    // Once CLOSED, the stream gets no RST_STREAM from a later Close.
    State = kStreamClosed;
    Connection->FailStream(kResultHTTP2StreamReset, Message.CStr());
  }
  return 0;
}

// StreamId, both windows and Connection keep their values.
void HTTP2Stream::Reset() {
  State = kStreamIdle;
  RemoteEnded = 0;
  StatusSeen = 0;
  LocallyReset = 0;
  Message.SetLength(0);
  HeaderFields.Clear();
}

int HTTP2Stream::Close() {
  int result = 0;
  // The state is tested before Reset makes it IDLE. Reset runs even when the send failed, and that
  // failure is still returned.
  if (State != kStreamClosed && State != kStreamIdle) result = SendRstStream();
  Reset();
  return result;
}

// Encoding can change the connection's table, which the peer's decoder mirrors, so blocks must be
// sent in the order they were encoded.
int HTTP2Stream::EncodeHeaderBlock(bool huffman, ByteString& out) {
  return HPACKEncodeHeaderBlock(huffman, HeaderFields, Connection->EncoderTable,
                                Connection->HeadersWithoutIndexing.CStr(), out);
}

}  // namespace tavrel
