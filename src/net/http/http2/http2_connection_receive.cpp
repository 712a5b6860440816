// The frame reader of the connection and its handlers.
#include <utility>

#include "core/text/format_string.h"
#include "net/http/http2/http2_connection.h"
#include "net/http/http2/http2_names.h"

namespace tavrel {

namespace {

// The payload length of the frame header at p.
uint32_t PayloadLength(const uint8_t* p) {
  // The length is 24 bits, high byte first, and the first two bytes are widened before the shift.
  // Bytes 00 40 00 give 16384, the longest payload this client takes.
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// PRIORITY and PUSH_PROMISE are left out on purpose of the open-stream test in OnFrame: they reach
// their own handlers whatever stream they name. SETTINGS, PING and GOAWAY belong to the
// connection.
bool IsStreamFrame(uint32_t type) {
  return type == kHTTP2Data || type == kHTTP2Headers || type == kHTTP2RstStream ||
         type == kHTTP2Continuation || type == kHTTP2WindowUpdate;
}

// A field name as HTTP/2 admits it: not empty, no upper case, no separators or controls (a
// leading colon marks a pseudo-header).
bool IsValidFieldName(const char* name, int32_t length) {
  if (length == 0) return false;
  for (int32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A colon passes in first place only, so ":status" is valid while "a:b" is not. "Content-Type"
    // fails on its capital C.
    if (c == ':' && i == 0) continue;
    if (c <= 0x20 || c >= 0x7F || (c >= 'A' && c <= 'Z') || c == ':') return false;
  }
  return true;
}

// An empty value is valid. Only CR, LF and NUL are refused; other control bytes and bytes from
// 0x80 up pass through to the owner.
bool IsValidFieldValue(const char* value, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (value[i] == '\r' || value[i] == '\n' || value[i] == 0) return false;
  }
  return true;
}

}  // namespace

int HTTP2Connection::OnReceive(const void* data, int32_t length) {
  Rearm();
  if (!PrefaceSent || LastOpenedStreamId == 0) return 0;
  // A failed connection parses nothing more. The fallback code keeps a caller from seeing 0 here
  // when no error code was stored.
  if (Failed) return LastErrorCode ? LastErrorCode : kHTTP2ProtocolError;
  return ProcessFrames(Stream, data, length);
}

// The outermost call owns the reading; nested calls only queue. The handlers hold pointers into
// the buffer being read, so a nested call must not reach ReadFrames, which could change
// receiveBuffer_ under them.
int HTTP2Connection::ProcessFrames(HTTP2Stream& stream, const void* data, int32_t length) {
  // Bytes that arrive while a handler runs (the owner pumping inside a send) are taken after
  // the frames in hand, in order.
  if (processing_) {
    int result = incoming_.Append(data, length);
    return result ? ConnectionError(result, kTextOutOfMemory) : 0;
  }
  processing_ = true;
  // What the handlers answer (WINDOW_UPDATE, SETTINGS and PING acknowledgements, a reset) goes
  // out in one write after the frames in hand: small writes of their own would each wait for
  // the peer's delayed ACK.
  holdOutput_ = true;
  int result = ReadFrames(stream, data, length);
  // Handlers may add to incoming_ again while a batch is read, so the loop runs until a pass
  // leaves it empty.
  while (result == 0 && !incoming_.IsEmpty()) {
    // The queue is moved into a local first: bytes queued during this pass start a new buffer and
    // do not move the one the frames are read from.
    ByteString more(std::move(incoming_));
    incoming_.Clear();
    result = ReadFrames(stream, more.Data(), more.Length());
  }
  // Both flags drop before the write below. With holdOutput_ still set, the answers would count as
  // held output, and input that arrives during the write must be able to start a reading pass of
  // its own.
  holdOutput_ = false;
  processing_ = false;
  // After an error the frame boundaries in the queued bytes no longer matter, so they are dropped
  // with the rest.
  if (result != 0) incoming_.Clear();
  int sent = 0;
  // This runs after a failure too, which is how a GOAWAY queued by ConnectionError gets out. While
  // a send is under way the answers stay in pendingOutput_, since writing them now could land in
  // the middle of another frame.
  if (!sending_ && !pendingOutput_.IsEmpty()) {
    ByteString answers(std::move(pendingOutput_));
    pendingOutput_.Clear();
    sent = SendBytes(answers.Data(), answers.Length());
  }
  // A reading error outranks a send error; the send result is reported only when the frames were
  // read without one.
  return result ? result : sent;
}

int HTTP2Connection::ReadFrames(HTTP2Stream& stream, const void* data, int32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  int32_t size = length;
  // Frames wholly inside the new bytes are read from them in place; only an unfinished frame
  // is kept. The frame that waits takes from the new bytes only what it lacks, so that bytes
  // coming in pieces that never line up with the frames (TLS records of 16 KB beside DATA
  // frames of 16 KB and a header) are not all copied once more.
  if (!receiveBuffer_.IsEmpty()) {
    // Example: 5 bytes are waiting and 200 arrive. The first turn takes 4 to complete the 9-byte
    // header, which announces a payload of 100. The second turn takes those 100, and the last 96
    // bytes are read in place further down.
    const uint8_t* in = bytes;
    int32_t left = size;
    while (left > 0) {
      const int32_t have = receiveBuffer_.Length();
      int64_t whole = kHTTP2FrameHeaderSize;
      // The payload length is known only once the whole header is here; until then the goal is
      // just the header.
      if (have >= kHTTP2FrameHeaderSize) {
        const uint32_t payload = PayloadLength(receiveBuffer_.Bytes());
        // A payload too long is refused below, before any of it is kept.
        whole = payload > static_cast<uint32_t>(kHTTP2DefaultFrameSize)
                    ? have
                    : kHTTP2FrameHeaderSize + int64_t{payload};
      }
      const int32_t take = static_cast<int32_t>(whole - have < left ? whole - have : left);
      // Nothing is left to take when the waiting frame has an empty payload and is already
      // complete, or when its length is to be refused. The read below settles both cases.
      if (take <= 0) break;
      if (int result = receiveBuffer_.Append(in, take))
        return ConnectionError(result, kTextOutOfMemory);
      in += take;
      left -= take;
      // The loop goes round again only when this turn has just completed the header. It stops
      // after a payload turn, complete or not, and when the new bytes ran out inside the header.
      if (whole > kHTTP2FrameHeaderSize || have + take < kHTTP2FrameHeaderSize) break;
    }
    const int result = ReadFrames(stream, receiveBuffer_.Bytes(), receiveBuffer_.Length(), true);
    // With bytes left over, the waiting frame must have been complete, so the buffered read has
    // consumed it and receiveBuffer_ is empty again. With none left, an unfinished frame simply
    // goes on waiting.
    if (result != 0 || Failed || left == 0) return result;
    // The waiting frame is read: the rest of the new bytes is read where it lies.
    bytes = in;
    size = left;
  }
  return ReadFrames(stream, bytes, size, false);
}

int HTTP2Connection::ReadFrames(HTTP2Stream& stream, const uint8_t* bytes, int32_t size,
                                bool buffered) {
  // Counts the bytes of the frames already handled; what lies beyond it at the end is the
  // unfinished frame.
  int32_t at = 0;
  int result = 0;
  while (size - at >= kHTTP2FrameHeaderSize) {
    const uint8_t* frame = bytes + at;
    const uint32_t payload = PayloadLength(frame);
    // This client never raises SETTINGS_MAX_FRAME_SIZE: anything longer is refused before
    // its payload is buffered.
    if (payload > static_cast<uint32_t>(kHTTP2DefaultFrameSize)) {
      // The frame header alone is enough to refuse the frame, so the error comes before its
      // payload arrives.
      FormatString(scratch_, "FRAME_SIZE_ERROR: Receive %s with payloadLen %u above %d.",
                   HTTP2FrameTypeName(frame[3]), payload, kHTTP2DefaultFrameSize);
      result = ConnectionError(kHTTP2FrameSizeError, scratch_.CStr());
      break;
    }
    const int32_t total = kHTTP2FrameHeaderSize + static_cast<int32_t>(payload);
    // A frame is handed on only when whole, so the handlers never see part of a payload.
    if (size - at < total) break;
    at += total;
    result = OnFrame(stream, frame, total);
    if (result != 0) break;
  }
  // Failed is tested beside the result because a handler can fail the connection and still return
  // 0. The kept bytes go in either case, as no later frame will be read from them.
  if (result != 0 || Failed) {
    receiveBuffer_.Clear();
    return result;
  }
  if (buffered) {
    // The bytes already lie in receiveBuffer_, so the handled frames are cut from its front.
    // Assigning it from its own memory, as the other branch does with foreign bytes, is avoided.
    receiveBuffer_.DeleteLeft(at);
  } else if (at < size) {
    // receiveBuffer_ is empty when this branch runs, so replacing its content loses nothing. The
    // copy is needed because the caller's bytes need not outlive the call.
    if (receiveBuffer_.Assign(bytes + at, size - at) != 0) {
      return ConnectionError(kResultOutOfMemory, kTextOutOfMemory);
    }
  }
  return 0;
}

int HTTP2Connection::OnFrame(HTTP2Stream& stream, const uint8_t* bytes, int32_t length) {
  // Byte 3 is the type, byte 4 the flags, and bytes 5 to 8 the stream id, high byte first. The
  // mask drops the reserved top bit, so 80 00 00 05 reads as stream 5.
  const uint32_t type = bytes[3];
  const uint32_t streamId = ((uint32_t{bytes[5]} << 24) | (uint32_t{bytes[6]} << 16) |
                             (uint32_t{bytes[7]} << 8) | bytes[8]) &
                            kHTTP2StreamIdMask;
  if (Owner.HTTP2LogLevel() >= 3) {
    FormatString(scratch_, "Received HTTP/2 Frame type is %s(%d).", HTTP2FrameTypeName(type),
                 static_cast<int32_t>(type));
    Owner.HTTP2Log(3, scratch_.CStr(), "HTTP2");
  }
  // A header block is one run of frames: nothing else may come between its parts.
  if (continuationStreamId_ != 0 &&
      (type != kHTTP2Continuation || streamId != continuationStreamId_)) {
    FormatString(scratch_,
                 "PROTOCOL_ERROR: Receive %s on stream %u while a header block waits for "
                 "CONTINUATION.",
                 HTTP2FrameTypeName(type), streamId);
    return ConnectionError(kHTTP2ProtocolError, scratch_.CStr());
  }
  // Types beyond CONTINUATION are unknown here and ignored, as HTTP/2 asks. The test stands after
  // the one above, so an unknown frame inside a split header block is still an error.
  if (type > kHTTP2Continuation) return 0;
  // Frames of a stream count only on the open stream: those of a stream this client reset or
  // finished are dropped (their DATA still uses connection credit), an even or idle stream is
  // a protocol error.
  if (IsStreamFrame(type) && streamId != 0 &&
      (streamId != stream.StreamId || !StreamActive || stream.LocallyReset)) {
    // With LastOpenedStreamId at 5, a late frame on stream 3 is dropped, while one on stream 4 or
    // 7 fails the connection. Stream id 0 does not come here; the handlers judge it.
    if (streamId % 2 == 0 || streamId > LastOpenedStreamId) {
      FormatString(scratch_,
                   "PROTOCOL_ERROR: Receive %s on stream %u, which this client did not open.",
                   HTTP2FrameTypeName(type), streamId);
      return ConnectionError(kHTTP2ProtocolError, scratch_.CStr());
    }
    if (type == kHTTP2Data) {
      // The whole payload counts, padding included, because the server took that much from the
      // connection window. Passing null leaves the open stream's own window alone.
      return ConsumeReceiveWindow(nullptr, static_cast<uint32_t>(length - kHTTP2FrameHeaderSize),
                                  false);
    }
    if (type == kHTTP2Headers || type == kHTTP2Continuation) {
      // Its block still goes through the decoder, whose table it may change.
      HeadersFrame dropped;
      if (type == kHTTP2Headers) {
        int result = dropped.Read(bytes, length);
        if (result != 0) return ConnectionError(result, dropped.LastErrorText.CStr());
        // This path decodes one complete block and sets no continuationStreamId_, so a block that
        // would need CONTINUATION frames cannot be followed here.
        if (!(dropped.Flags & kHTTP2FlagEndHeaders)) {
          return ConnectionError(
              kHTTP2ProtocolError,
              "PROTOCOL_ERROR: Receive a split header block on a closed stream.");
        }
        StringList fields;
        TextString error;
        // The decoded fields are thrown away. One decoder table serves all streams, so skipping
        // the block would leave later indexed fields pointing at the wrong entries, and a decoding
        // error here ends the connection as well.
        result = HPACKDecodeHeaderBlock(dropped.Fragment.Bytes(), 0, dropped.Fragment.Length(),
                                        DecoderTable, HeaderTableSize, fields, error, this);
        if (result != 0) return ConnectionError(result, error.CStr());
      }
      return 0;
    }
    // RST_STREAM and WINDOW_UPDATE for a finished stream change nothing. The server may have sent
    // them before it knew the stream was over.
    return 0;
  }
  switch (type) {
    case kHTTP2Data: {
      DataFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnData(stream, f);
    }
    case kHTTP2Headers: {
      HeadersFrame f(&stream);
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnHeaders(stream, f);
    }
    case kHTTP2Priority: {
      PriorityFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnPriority(f);
    }
    case kHTTP2RstStream: {
      RstSteamFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnRstStream(stream, f);
    }
    case kHTTP2Settings: {
      SettingsFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnSettings(stream, f);
    }
    case kHTTP2PushPromise: {
      PushPromishFrame f(&stream);
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnPushPromise(stream, f);
    }
    case kHTTP2Ping: {
      PingFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnPing(f);
    }
    case kHTTP2Goaway: {
      // The stream's OnGoaway; a refusal fails the connection.
      GoawayFrame f;
      int result = f.Read(bytes, length);
      if (result == 0) result = stream.OnGoaway(f);
      // The text comes from the frame when reading it failed, otherwise from the text the
      // connection holds.
      return result ? ConnectionError(
                          result, f.LastErrorCode ? f.LastErrorText.CStr() : LastErrorText.CStr())
                    : 0;
    }
    case kHTTP2WindowUpdate: {
      WindowUpdateFrame f;
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnWindowUpdate(stream, f);
    }
    // Only CONTINUATION gets here: the other types up to it have a case, and higher ones returned
    // earlier.
    default: {
      ContinuationFrame f(&stream);
      int result = f.Read(bytes, length);
      return result ? ConnectionError(result, f.LastErrorText.CStr()) : OnContinuation(stream, f);
    }
  }
}

// The single way to fail the connection: it stores the error, tries to tell the server, and marks
// the response ended so that ResponseEnded() turns true. It returns the code, so that handlers can
// return its result directly and stop the reader.
int HTTP2Connection::ConnectionError(int code, const char* text) {
  SetLastErrorAndCode(code, text);
  // GOAWAY goes out at most once, for the first failure. Running out of memory sends none, but the
  // connection is still marked Failed below.
  if (!Failed && code != kResultOutOfMemory) {
    Failed = true;
    GoawayFrame goaway;
    goaway.LastStreamId = 0;  // this client accepts no stream of the server's
    goaway.ErrorCode = static_cast<uint32_t>(code);
    ByteString bytes;
    if (goaway.Write(bytes) == 0) {
      // A direct write during another send could split the frame being sent, and during reading it
      // would overtake answers already queued. In both cases the frame joins pendingOutput_.
      if (sending_ || holdOutput_) {
        pendingOutput_.AppendString(bytes);
      } else {
        const char* ignored = nullptr;
        // The result is ignored because the connection is failing anyway, and the first error is
        // the one to report.
        Owner.HTTP2SendBytes(bytes.Data(), bytes.Length(), &ignored);
      }
    }
  }
  Failed = true;
  responseEnded_ = true;
  return code;
}

// Only builds and stores the text with the state's name; it neither sends GOAWAY nor sets Failed.
// The handlers that use it call ConnectionError right after with that text.
int HTTP2Connection::ConnectionErrorState(int code, const char* pattern, int32_t state) {
  HTTP2FormatMessage(Stream.Message, pattern, HTTP2StreamStateName(state));
  SetLastErrorAndCode(code, Stream.Message.CStr());
  return code;
}

// A null stream means the update is for the connection with streamId 0. The member Stream then
// serves merely as the sender.
int HTTP2Connection::SendWindowUpdateFrame(HTTP2Stream* stream, uint32_t streamId,
                                           uint32_t increment) {
  WindowUpdateFrame update;
  update.StreamId = streamId;
  update.WindowSizeIncrement = increment;
  return stream ? stream->SendWindowUpdate(update) : Stream.SendFrame(update);
}

// Charges received DATA to the connection window and, when a stream is given, to its window too. A
// window that has fallen to half of LocalWindowSize or less is filled up again, which avoids an
// update for every frame.
int HTTP2Connection::ConsumeReceiveWindow(HTTP2Stream* stream, uint32_t length, bool endStream) {
  // An empty DATA frame costs no credit and is accepted even when a window stands at 0.
  if (length == 0) return 0;
  // Both windows are tested before either is changed, so the subtractions below cannot take one
  // under zero.
  if (length > static_cast<uint32_t>(ConnectionReceiveWindow) ||
      (stream && length > static_cast<uint32_t>(stream->ReceiveWindow))) {
    FormatString(scratch_,
                 "FLOW_CONTROL_ERROR: Receive Data Frame of %u bytes beyond the receive window.",
                 length);
    return ConnectionError(kHTTP2FlowControlError, scratch_.CStr());
  }
  ConnectionReceiveWindow -= static_cast<int32_t>(length);
  int result = 0;
  if (stream) {
    stream->ReceiveWindow -= static_cast<int32_t>(length);
    // No credit for a stream whose last frame this was.
    if (!endStream && stream->ReceiveWindow <= LocalWindowSize / 2) {
      // Example with a LocalWindowSize of 2097152: half is 1048576. At 1050000 nothing is sent; a
      // frame of 10000 bytes takes the window to 1040000, so an increment of 1057152 goes out and
      // the window stands at 2097152 again.
      result = SendWindowUpdateFrame(
          stream, stream->StreamId, static_cast<uint32_t>(LocalWindowSize - stream->ReceiveWindow));
      stream->ReceiveWindow = LocalWindowSize;
    }
  }
  // The connection window is refilled even when the stream has ended, since later streams draw on
  // the same credit.
  if (result == 0 && ConnectionReceiveWindow <= LocalWindowSize / 2) {
    result = SendWindowUpdateFrame(
        nullptr, 0, static_cast<uint32_t>(LocalWindowSize - ConnectionReceiveWindow));
    ConnectionReceiveWindow = LocalWindowSize;
  }
  return result;
}

// Moves the stream to the state in which the server's side is finished. RemoteEnded marks a stream
// that was already closed when the end came; the handlers use it to refuse further frames.
void HTTP2Connection::EndStreamReceived(HTTP2Stream& stream) {
  if (stream.State == kStreamOpened)
    stream.State = kStreamHalfClosedRemote;
  else if (stream.State == kStreamHalfClosedLocal)
    stream.State = kStreamClosed;
  else if (stream.State == kStreamClosed)
    stream.RemoteEnded = 1;
  // Set before the owner is called, so ResponseEnded() already answers true inside the event.
  responseEnded_ = true;
  Owner.HTTP2Log(2, "Response Received", "HTTP2");
  Owner.OnHTTP2Response(kHTTP2EventEndOfResponse, nullptr, 0, nullptr, 0);
}

int HTTP2Connection::OnData(HTTP2Stream& stream, DataFrame& frame) {
  if (frame.StreamId == 0) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive Data Frame with StreamIdentifier is 0.");
  }
  // DATA is valid only while the server's side is open; whether this client has finished its
  // request makes no difference.
  if (stream.State != kStreamOpened && stream.State != kStreamHalfClosedLocal) {
    return ConnectionError(kHTTP2ProtocolError, "PROTOCOL_ERROR");
  }
  // An interim 1xx head does not set finalStatusSeen_, so DATA right after a 103 is refused as
  // well.
  if (!finalStatusSeen_) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive Data Frame before the response head.");
  }
  const bool end = (frame.Flags & kHTTP2FlagEndStream) != 0;
  // The credit is charged before the owner sees the body, so the windows stay right even if the
  // owner refuses it. The charge is frame.Length, not the length of Data, which need not be the
  // same for a padded frame.
  int result = ConsumeReceiveWindow(&stream, frame.Length, end);
  if (result != 0) return result;
  if (!frame.Data.IsEmpty()) {
    result = Owner.OnResponseBody(frame.Data.Data(), frame.Data.Length());
    if (result != 0) return RefuseStream(stream, end);
  }
  // The end comes after the body, so the owner has the last bytes before it gets the
  // end-of-response event.
  if (end) EndStreamReceived(stream);
  return 0;
}

// Returns 0 or the result of sending the reset, not the owner's refusal, because a non-zero result
// would stop the frame reader for the whole connection.
int HTTP2Connection::RefuseStream(HTTP2Stream& stream, bool ended) {
  // The owner could not take the body (its file or stream failed, or the body broke its own
  // framing) and keeps the reason. Only this stream ends: the frame reader goes on in step,
  // and the stream's later frames are dropped.
  if (ended) {
    EndStreamReceived(stream);
    return 0;
  }
  // OnFrame tests this flag: from here on DATA for the stream only uses connection credit, and its
  // header blocks are only decoded.
  stream.LocallyReset = 1;
  responseEnded_ = true;
  Owner.OnHTTP2Response(kHTTP2EventEndOfResponse, nullptr, 0, nullptr, 0);
  return stream.SendRstStream();
}

int HTTP2Connection::AppendBlockFragment(const ByteString& fragment) {
  // Tested before the append, so pendingBlock_ never passes 262144 bytes. With 250000 held, a
  // fragment of 16384 would make 266384 and is refused. The sum is taken in 64 bits so that it
  // cannot overflow.
  if (pendingBlock_.Length() + static_cast<int64_t>(fragment.Length()) > kHTTP2MaxPendingBlock) {
    return ConnectionError(kHTTP2EnhanceYourCalm,
                           "ENHANCE_YOUR_CALM: Receive a header block above 256 KiB.");
  }
  int result = pendingBlock_.AppendString(fragment);
  return result ? ConnectionError(result, kTextOutOfMemory) : 0;
}

int HTTP2Connection::OnHeaders(HTTP2Stream& stream, HeadersFrame& frame) {
  if (frame.StreamId == 0) return ConnectionError(kHTTP2ProtocolError, "PROTOCOL_ERROR");
  // In these states the server has already ended its side or may not send on the stream, so a new
  // header block has no place.
  if (stream.State == kStreamReservedLocal || stream.State == kStreamHalfClosedRemote ||
      (stream.State == kStreamClosed && stream.RemoteEnded)) {
    ConnectionErrorState(kHTTP2ProtocolError,
                         "PROTOCOL_ERROR: Receive Headers Frame with error state {0}.",
                         stream.State);
    return ConnectionError(kHTTP2ProtocolError, LastErrorText.CStr());
  }
  // Each HEADERS frame starts a new block, so nothing of an earlier one may remain in front of it.
  pendingBlock_.SetLength(0);
  pendingIsPush_ = false;
  // END_STREAM stands on the HEADERS frame and not on its CONTINUATION frames, so it is kept until
  // the block is complete.
  pendingEndStream_ = (frame.Flags & kHTTP2FlagEndStream) != 0;
  int result = AppendBlockFragment(frame.Fragment);
  if (result != 0) return result;
  if (stream.State == kStreamIdle)
    stream.State = kStreamOpened;
  else if (stream.State == kStreamReservedRemote)
    stream.State = kStreamHalfClosedLocal;
  if (!(frame.Flags & kHTTP2FlagEndHeaders)) {
    // From now on OnFrame lets through nothing but CONTINUATION on this stream until END_HEADERS
    // arrives.
    continuationStreamId_ = frame.StreamId;
    return 0;
  }
  return FinishHeaderBlock(stream);
}

int HTTP2Connection::OnContinuation(HTTP2Stream& stream, ContinuationFrame& frame) {
  if (frame.StreamId == 0) {
    return ConnectionError(
        kHTTP2ProtocolError,
        "PROTOCOL_ERROR: Receive Continuation Frame with StreamIdentifier is not 0.");
  }
  // A zero continuationStreamId_ means that no block is open, so there is nothing this frame could
  // continue.
  if (continuationStreamId_ == 0 || stream.State == kStreamIdle ||
      stream.State == kStreamReservedLocal || stream.State == kStreamReservedRemote ||
      (stream.State == kStreamClosed && stream.RemoteEnded)) {
    ConnectionErrorState(kHTTP2ProtocolError,
                         "PROTOCOL_ERROR: Send Continuation Frame with error state {0}.",
                         stream.State);
    return ConnectionError(kHTTP2ProtocolError, LastErrorText.CStr());
  }
  int result = AppendBlockFragment(frame.Fragment);
  if (result != 0) return result;
  if (!(frame.Flags & kHTTP2FlagEndHeaders)) return 0;
  continuationStreamId_ = 0;
  return FinishHeaderBlock(stream);
}

// Called back by the HPACK decoder while a block is being decoded. It only logs, but it overwrites
// scratch_, so no text in use during decoding may live there.
void HTTP2Connection::OnTableSizeUpdate(int32_t size) {
  FormatString(scratch_, "HTTP/2 Headers frame received. SETTINGS_HEADER_TABLE_SIZE : %d.", size);
  HTTP2LogInfo(*this, scratch_.CStr(), "Info");
}

// The common end of a block, whether it came in one HEADERS frame or over several. The block is
// decoded only here because a field may be split across two fragments.
int HTTP2Connection::FinishHeaderBlock(HTTP2Stream& stream) {
  continuationStreamId_ = 0;
  StringList fields;
  TextString error;
  int result = HPACKDecodeHeaderBlock(pendingBlock_.Bytes(), 0, pendingBlock_.Length(),
                                      DecoderTable, HeaderTableSize, fields, error, this);
  pendingBlock_.SetLength(0);
  if (result == kResultOutOfMemory) return ConnectionError(result, kTextOutOfMemory);
  // Whatever the decoder reports, apart from lack of memory, becomes COMPRESSION_ERROR. It ends
  // the connection, because the two sides' tables may no longer agree.
  if (result != 0) return ConnectionError(kHTTP2CompressionError, error.CStr());
  if (pendingIsPush_) {
    return ConnectionError(
        kHTTP2ProtocolError,
        "PROTOCOL_ERROR: Receive PushPromise Frame, but enable accept PushPromise "
        "ia false.");
  }
  result = DeliverFields(stream, fields);
  if (result != 0) return result;
  // The stream ends only after its fields are delivered, so trailers reach the owner before the
  // end-of-response event.
  if (pendingEndStream_) {
    pendingEndStream_ = false;
    EndStreamReceived(stream);
  }
  return 0;
}

// Works in two passes: the first checks the whole block, the second hands it to the owner, who
// therefore never sees part of a malformed block. A block that follows the final head is taken as
// trailers.
int HTTP2Connection::DeliverFields(HTTP2Stream& stream, const StringList& fields) {
  const bool trailers = finalStatusSeen_;
  bool regularSeen = false;
  bool statusSeen = false;
  bool interim = false;
  for (int32_t i = 0; i + 1 < fields.Count(); i += 2) {
    const char* name = fields.Item(i);
    const int32_t nameLength = fields.ItemLength(i);
    const char* value = fields.Item(i + 1);
    const int32_t valueLength = fields.ItemLength(i + 1);
    bool bad = !IsValidFieldName(name, nameLength) || !IsValidFieldValue(value, valueLength);
    if (!bad && name[0] == ':') {
      // The only pseudo-header accepted is one :status with a three-character value, ahead of all
      // regular fields. Trailers may hold none.
      bad = trailers || regularSeen || statusSeen ||
            !AsciiEqualsNoCase(name, nameLength, ":status") || valueLength != 3;
      statusSeen = true;
      // "103" makes the head interim; "101" does not and is delivered like a final status.
      interim = !bad && value[0] == '1' && !(value[1] == '0' && value[2] == '1');
    } else if (!bad) {
      regularSeen = true;
      // Fields that belong to an HTTP/1 connection are refused in HTTP/2; "te" is exempt from the
      // test.
      bad = IsConnectionSpecificHeader(name, value) && !AsciiEqualsNoCase(name, nameLength, "te");
    }
    if (bad) {
      FormatString(scratch_, "PROTOCOL_ERROR: Receive a malformed header field %s.", name);
      return ConnectionError(kHTTP2ProtocolError, scratch_.CStr());
    }
  }
  if (!trailers && !statusSeen) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive a response head without :status.");
  }
  // Nothing may follow trailers, so a second block without END_STREAM is an error.
  if (trailers && !pendingEndStream_) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive trailers that do not end the stream.");
  }
  // An interim (1xx) head is not the response: nothing of it is delivered.
  if (interim)
    return pendingEndStream_
               ? ConnectionError(kHTTP2ProtocolError,
                                 "PROTOCOL_ERROR: Receive an interim head that ends the stream.")
               : 0;
  for (int32_t i = 0; i + 1 < fields.Count(); i += 2) {
    if (fields.ItemLength(i) == 7 &&
        std::char_traits<char>::compare(fields.Item(i), ":status", 7) == 0) {
      // Tells the code after the loop that this block was a head. Trailers cannot carry :status,
      // so they raise no end-of-head event.
      stream.StatusSeen = 1;
    }
    int result = Owner.OnHTTP2Response(kHTTP2EventHeader, fields.Item(i), fields.ItemLength(i),
                                       fields.Item(i + 1), fields.ItemLength(i + 1));
    if (result != 0) return SetLastErrorAndCode(result, "The response header was refused."), result;
  }
  if (stream.StatusSeen) {
    stream.StatusSeen = 0;
    // Set before the event, so DATA and trailers are accepted from here on.
    finalStatusSeen_ = true;
    int result = Owner.OnHTTP2Response(kHTTP2EventEndOfHead, nullptr, 0, nullptr, 0);
    if (result != 0) return result;
  }
  return 0;
}

int HTTP2Connection::OnRstStream(HTTP2Stream& stream, RstSteamFrame& frame) {
  if (frame.StreamId == 0) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive RstStream Frame with StreamIdentifier is 0.");
  }
  if (stream.State == kStreamIdle || (stream.State == kStreamClosed && stream.RemoteEnded)) {
    ConnectionErrorState(kHTTP2ProtocolError,
                         "PROTOCOL_ERROR: Receive Headers Frame with error state {0}.",
                         stream.State);
    return ConnectionError(kHTTP2ProtocolError, LastErrorText.CStr());
  }
  // The stream was closed already, so the reset is noted as the server's end. A further RST_STREAM
  // or WINDOW_UPDATE for it is then an error.
  if (stream.State == kStreamClosed) stream.RemoteEnded = 1;
  stream.State = kStreamClosed;
  // NO_ERROR after a complete response only stops the upload.
  if (frame.ErrorCode == 0 && responseEnded_) return 0;
  ByteString name;
  HTTP2ErrorCodeName(frame.ErrorCode, name);
  HTTP2FormatMessage2(stream.Message, "HTTP/2 Protocol Error: Stream reset. {0} Error code {1}.",
                      HTTP2ErrorCodeText(frame.ErrorCode), name.CStr());
  continuationStreamId_ = 0;
  // Only the stream fails. The 0 returned below keeps the reader going, and Failed stays unset, so
  // the connection can carry another stream.
  FailStream(kResultHTTP2StreamReset, stream.Message.CStr());
  return 0;
}

int HTTP2Connection::OnSettings(HTTP2Stream& stream, SettingsFrame& frame) {
  if (frame.StreamId != 0) {
    return ConnectionError(
        kHTTP2ProtocolError,
        "PROTOCOL_ERROR: Receive Settings Frame with StreamIdentifier is not 0.");
  }
  // An acknowledgement carries no values and is not answered; otherwise the two sides would
  // acknowledge each other without end.
  if (frame.Flags & kHTTP2FlagAck) {
    if (frame.Length != 0) {
      HTTP2FormatMessageInt(
          scratch_,
          "FRAME_SIZE_ERROR: Receive Settings Frame with Ack Flags but payloadLen is {0} not 0.",
          static_cast<int32_t>(frame.Length));
      return ConnectionError(kHTTP2FrameSizeError, scratch_.CStr());
    }
    return 0;
  }
  static const char* const kLogs[6] = {
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_HEADER_TABLE_SIZE : %d.",
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_ENABLE_PUSH : %d.",
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_MAX_CONCURRENT_STREAMS : %d.",
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_INITIAL_WINDOW_SIZE : %d.",
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_MAX_FRAME_SIZE : %d.",
      "HTTP / 2 Settings frame received. HTTP2_SETTINGS_MAX_HEADER_LIST_SIZE : %d."};
  // Settings are applied in order of their id, not of their place in the frame. A bad value stops
  // the loop before the acknowledgement, but those applied before it stay.
  for (int id = 1; id <= 6; ++id) {
    const uint32_t v = frame.Value(id);
    if (v == kHTTP2SettingUnset) continue;
    switch (id) {
      case kSettingsHeaderTableSize:
        // The size the peer's decoder allows bounds this side's encoder.
        EncoderTable.SetMaxSize(v > static_cast<uint32_t>(kHPACKDefaultTableSize)
                                    ? kHPACKDefaultTableSize
                                    : static_cast<int32_t>(v));
        break;
      case kSettingsEnablePush:
        if (v != 0) {
          return ConnectionError(kHTTP2ProtocolError,
                                 "PROTOCOL_ERROR: Receive Settings Frame with SETTINGS_ENABLE_PUSH "
                                 "other than 0 from a server.");
        }
        EnablePush = 0;
        break;
      case kSettingsMaxConcurrentStreams:
        MaxConcurrentStreams = static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
        break;
      case kSettingsInitialWindowSize: {
        if (v > static_cast<uint32_t>(kHTTP2MaxWindow)) {
          return ConnectionError(kHTTP2FlowControlError,
                                 "FLOW_CONTROL_ERROR: Receive Settings Frame with "
                                 "SETTINGS_INITIAL_WINDOW_SIZE above 2^31 - 1.");
        }
        // A new initial window moves the open stream's window by the difference and may take it
        // below zero. With 65535 before, 16384 now and 10000 left, the window becomes 10000 -
        // 49151 = -39151, and WINDOW_UPDATE must bring it above zero first.
        const int64_t moved = static_cast<int64_t>(stream.SendWindow) +
                              (static_cast<int64_t>(v) - PeerInitialWindowSize);
        if (StreamActive) {
          if (moved > kHTTP2MaxWindow) {
            return ConnectionError(kHTTP2FlowControlError,
                                   "FLOW_CONTROL_ERROR: Receive Settings Frame that takes the "
                                   "stream window above 2^31 - 1.");
          }
          stream.SendWindow = static_cast<int32_t>(moved);
        }
        // Kept without an open stream too, and used as the base for the difference at the next
        // change. The connection window is untouched, as only WINDOW_UPDATE raises it.
        PeerInitialWindowSize = static_cast<int32_t>(v);
        break;
      }
      case kSettingsMaxFrameSize:
        // The range HTTP/2 allows, 2^14 to 2^24 - 1. The value bounds the DATA frames this client
        // sends, not those it accepts.
        if (v < 16384 || v > 16777215) {
          HTTP2FormatMessageInt(
              scratch_,
              "PROTOCOL_ERROR: Receive Settings Frame with SETTINGS_MAX_FRAME_SIZE "
              "{0} outside 16384 to 16777215.",
              static_cast<int32_t>(v));
          return ConnectionError(kHTTP2ProtocolError, scratch_.CStr());
        }
        MaxFrameSize = static_cast<int32_t>(v);
        break;
      default:
        MaxHeaderListSize = static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
        break;
    }
    FormatString(scratch_, kLogs[id - 1], static_cast<int32_t>(v));
    HTTP2LogInfo(*this, scratch_.CStr(), "Info");
  }
  // The acknowledgement tells the server that its values are in force, so it is sent only after
  // all of them are applied.
  SettingsFrame ack;
  ack.Flags = kHTTP2FlagAck;
  return Stream.SendFrame(ack);
}

int HTTP2Connection::OnPushPromise(HTTP2Stream& /*stream*/, PushPromishFrame& /*frame*/) {
  // SETTINGS_ENABLE_PUSH 0 went out with the preface: every promise is a protocol error.
  return ConnectionError(kHTTP2ProtocolError,
                         "PROTOCOL_ERROR: Receive PushPromise Frame, but enable accept PushPromise "
                         "ia false.");
}

int HTTP2Connection::OnPing(PingFrame& frame) {
  if (frame.StreamId != 0) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive Ping Frame with StreamIdentifier is not 0.");
  }
  if (frame.Length != 8) {
    HTTP2FormatMessage2Ints(scratch_,
                            "FRAME_SIZE_ERROR: Receive Ping Frame with PadLen {0} different from "
                            "Ping Frame PadLen should be {1}.",
                            static_cast<int32_t>(frame.Length), 8);
    return ConnectionError(kHTTP2FrameSizeError, scratch_.CStr());
  }
  // An acknowledgement needs no matching here; OnReceive has already called Rearm for its bytes.
  if (frame.Flags & kHTTP2FlagAck) return 0;
  PingFrame answer;
  answer.Flags = kHTTP2FlagAck;
  // The answer must carry the same eight bytes, by which the server matches it to its PING.
  answer.OpaqueData.AssignString(frame.OpaqueData);
  return Stream.SendFrame(answer);
}

int HTTP2Connection::OnWindowUpdate(HTTP2Stream& stream, WindowUpdateFrame& frame) {
  if (frame.Length != 4) {
    HTTP2FormatMessage2Ints(scratch_,
                            "FRAME_SIZE_ERROR: Receive WindowUpdate Frame with PadLen {0} "
                            "different from PadLen should be {1}.",
                            static_cast<int32_t>(frame.Length), 4);
    return ConnectionError(kHTTP2FrameSizeError, scratch_.CStr());
  }
  if (frame.WindowSizeIncrement == 0) {
    return ConnectionError(kHTTP2ProtocolError,
                           "PROTOCOL_ERROR: Receive WindowUpdata Frame with WindowIncrement is 0.");
  }
  if (frame.StreamId == 0) {
    // The sum is taken in 64 bits. A window of 2147483000 with an increment of 1000 would reach
    // 2147484000, above 2147483647, and is refused before anything changes.
    if (ConnectionSendWindow + frame.WindowSizeIncrement > kHTTP2MaxWindow) {
      return ConnectionError(kHTTP2FlowControlError,
                             "FLOW_CONTROL_ERROR: Receive WindowUpdate Frame that takes the "
                             "connection window above 2^31 - 1.");
    }
    ConnectionSendWindow += frame.WindowSizeIncrement;
    return 0;
  }
  if (stream.State == kStreamIdle || (stream.State == kStreamClosed && stream.RemoteEnded)) {
    ConnectionErrorState(kHTTP2ProtocolError,
                         "PROTOCOL_ERROR: Receive WindowUpdate Frame with error state {0}.",
                         stream.State);
    return ConnectionError(kHTTP2ProtocolError, LastErrorText.CStr());
  }
  // SendWindow is 32 bits wide, so it is widened before the addition. It may be negative after a
  // SETTINGS change: -39151 with an increment of 50000 gives 10849.
  if (static_cast<int64_t>(stream.SendWindow) + frame.WindowSizeIncrement > kHTTP2MaxWindow) {
    return ConnectionError(kHTTP2FlowControlError,
                           "FLOW_CONTROL_ERROR: Receive WindowUpdate Frame that takes the stream "
                           "window above 2^31 - 1.");
  }
  stream.SendWindow += static_cast<int32_t>(frame.WindowSizeIncrement);
  return 0;
}

// Priority is checked for a stream id and otherwise ignored, since only one stream is open at a
// time.
int HTTP2Connection::OnPriority(PriorityFrame& frame) {
  return frame.StreamId == 0 ? ConnectionError(kHTTP2ProtocolError, "PROTOCOL_ERROR") : 0;
}

}  // namespace tavrel
