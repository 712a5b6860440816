#include "net/http/http2/http2_connection.h"

#include <utility>

#include "core/config_setting.h"
#include "core/text/format_string.h"
#include "net/http/http2/http2_names.h"
#include "platform/clock.h"

namespace tavrel {

namespace {

constexpr char kPreface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

bool HasLineBreakOrNul(const char* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (data[i] == '\r' || data[i] == '\n' || data[i] == 0) return true;
  }
  return false;
}

}  // namespace

void HTTP2LogInfo(HTTP2Connection& connection, const char* text, const char* tag) {
  connection.Owner.HTTP2Log(1, text, tag);
}

HTTP2Connection::HTTP2Connection(HTTP2Owner& owner) : Owner(owner) {
  Reset();
}

int HTTP2Connection::Reset() {
  EncoderTable.InitStaticTable();
  DecoderTable.InitStaticTable();
  Stream.Reset();
  Stream.Connection = this;
  Stream.StreamId = 1;
  PrefaceSent = 0;
  NextStreamId = 1;
  HeaderTableSize = kHPACKDefaultTableSize;
  EnablePush = 0;
  MaxConcurrentStreams = 100;
  PeerInitialWindowSize = kHTTP2DefaultWindow;
  MaxFrameSize = kHTTP2DefaultFrameSize;
  MaxHeaderListSize = 32768;
  KeepaliveStart = 0;
  ConnectionReceiveWindow = kHTTP2DefaultWindow;
  ConnectionSendWindow = kHTTP2DefaultWindow;
  StreamActive = false;
  GoawayReceived = false;
  GoawayLastStreamId = 0;
  Failed = false;
  LastOpenedStreamId = 0;
  pendingBlock_.Clear();
  continuationStreamId_ = 0;
  pendingEndStream_ = false;
  pendingIsPush_ = false;
  finalStatusSeen_ = false;
  responseEnded_ = false;
  Stream.Message.Clear();
  receiveBuffer_.Clear();
  incoming_.Clear();
  pendingOutput_.Clear();
  holdOutput_ = false;
  LastErrorCode = 0;
  LastErrorText.SetLength(0);
  return 0;
}

int HTTP2Connection::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  if (s.NameIs("HTTP2HeadersWithoutIndexing")) {
    if (query) return AnswerConfigText(HeadersWithoutIndexing.CStr(), answer);
    return HeadersWithoutIndexing.AssignString(s.Value);
  }
  if (s.NameIs("HTTP2LocalWindowSize")) {
    if (query) return AnswerConfigInt(LocalWindowSize, answer);
    // The connection window is 65535 + this value after the preface, and a WINDOW_UPDATE of 0
    // is a protocol error: both bound it.
    const int64_t v = s.ValueAsInt64();
    if (v < 1 || v > kHTTP2MaxWindow - kHTTP2DefaultWindow) {
      return SetLastErrorAndCode(202, "HTTP2LocalWindowSize must be from 1 to 2147418112."), 202;
    }
    LocalWindowSize = static_cast<int32_t>(v);
    return 0;
  }
  if (s.NameIs("HTTP2KeepaliveInterval")) {
    if (query) return AnswerConfigInt(KeepaliveInterval, answer);
    const int32_t v = s.ValueAsInt();
    KeepaliveInterval = v < 0 ? 0 : v;
    return 0;
  }
  return EngineBase::Config(s, answer);
}

void HTTP2Connection::Rearm() {
  if (KeepaliveInterval != 0) KeepaliveStart = plat::GetTickCount();
}

int HTTP2Connection::SendBytes(const void* data, int32_t length) {
  Rearm();
  // The owner may pump events while a send waits, and a frame handled there may answer: its
  // bytes wait until this send is complete, so that no frame goes out inside another.
  if (sending_ || holdOutput_) {
    int result = pendingOutput_.Append(data, length);
    return result ? SetLastErrorAndCode(result, kTextOutOfMemory), result : 0;
  }
  sending_ = true;
  const char* text = nullptr;
  int result = Owner.HTTP2SendBytes(data, length, &text);
  while (result == 0 && !pendingOutput_.IsEmpty()) {
    ByteString queued(std::move(pendingOutput_));
    pendingOutput_.Clear();
    result = Owner.HTTP2SendBytes(queued.Data(), queued.Length(), &text);
  }
  sending_ = false;
  if (result != 0) {
    pendingOutput_.Clear();
    SetLastErrorAndCode(result, text ? text : "The connection failed to send.");
  }
  return result;
}

int HTTP2Connection::SendInPieces(const void* data, int32_t length, int32_t pieceSize,
                                  bool /*chunked*/) {
  // HTTP/2 bytes are never chunk-framed; the pieces only bound each send.
  if (pieceSize <= 0) pieceSize = length;
  const char* p = static_cast<const char*>(data);
  for (int32_t at = 0; at < length; at += pieceSize) {
    const int32_t n = length - at < pieceSize ? length - at : pieceSize;
    int result = SendBytes(p + at, n);
    if (result != 0) return result;
  }
  return 0;
}

int HTTP2Connection::SendPreface() {
  LastErrorCode = 0;
  LastErrorText.SetLength(0);
  int result = SendBytes(kPreface, sizeof kPreface - 1);
  if (result != 0) return result;
  SettingsFrame settings;
  // This client takes no pushed streams.
  settings.Value(kSettingsEnablePush) = 0;
  settings.Value(kSettingsMaxConcurrentStreams) = static_cast<uint32_t>(MaxConcurrentStreams);
  settings.Value(kSettingsInitialWindowSize) = static_cast<uint32_t>(LocalWindowSize);
  result = Stream.SendFrame(settings);
  if (result != 0) return result;
  WindowUpdateFrame update;
  update.WindowSizeIncrement = static_cast<uint32_t>(LocalWindowSize);
  result = Stream.SendFrame(update);
  if (result != 0) return result;
  ConnectionReceiveWindow += LocalWindowSize;
  PrefaceSent = 1;
  return 0;
}

int HTTP2Connection::OpenStream(const StringList& headerList, bool endStream) {
  if (GoawayReceived || Failed) {
    return SetLastErrorAndCode(kResultHTTP2StreamReset,
                               "HTTP/2 Protocol Error: The connection takes no new stream."),
           kResultHTTP2StreamReset;
  }
  if (NextStreamId > kHTTP2StreamIdMask) {
    return SetLastErrorAndCode(kHTTP2ProtocolError, "PROTOCOL_ERROR: Stream identifiers ran out."),
           kHTTP2ProtocolError;
  }
  // Each request starts without the failure of the one before (a stream reset, for one).
  LastErrorCode = 0;
  LastErrorText.SetLength(0);
  Stream.Reset();
  Stream.ReceiveWindow = LocalWindowSize;
  Stream.SendWindow = PeerInitialWindowSize;
  Stream.StreamId = NextStreamId;
  Stream.Connection = this;
  finalStatusSeen_ = false;
  responseEnded_ = false;
  pendingBlock_.SetLength(0);
  continuationStreamId_ = 0;
  pendingEndStream_ = false;
  LastOpenedStreamId = NextStreamId;
  StreamActive = true;
  int result = SendHeaders(Stream, headerList, endStream);
  if (result == 0) NextStreamId += 2;
  return result;
}

int HTTP2Connection::SendHeaders(HTTP2Stream& stream, const StringList& headerList,
                                 bool endStream) {
  const int32_t count = headerList.Count();
  if (count % 2 != 0) {
    HTTP2FormatMessageInt(stream.Message, "PROTOCOL_ERROR: Send Headers Frame headersSize is {0}.",
                          count);
    return SetLastErrorAndCode(kHTTP2ProtocolError, stream.Message.CStr()), kHTTP2ProtocolError;
  }
  if (stream.State == kStreamReservedRemote || stream.State == kStreamHalfClosedLocal ||
      stream.State == kStreamClosed) {
    return ConnectionErrorState(kHTTP2ProtocolError,
                                "PROTOCOL_ERROR: Send Headers Frame with error state {0}.",
                                stream.State);
  }
  Owner.HTTP2Log(3, "Sending Headers:", "HTTP2");
  stream.HeaderFields.Clear();
  for (int32_t i = 0; i < count; i += 2) {
    const char* name = headerList.Item(i);
    const char* value = headerList.Item(i + 1);
    const int32_t nameLength = headerList.ItemLength(i);
    const int32_t valueLength = headerList.ItemLength(i + 1);
    if (IsConnectionSpecificHeader(name, value)) continue;
    if (nameLength == 0 || HasLineBreakOrNul(name, nameLength) ||
        HasLineBreakOrNul(value, valueLength)) {
      FormatString(stream.Message, "PROTOCOL_ERROR: Send Headers Frame with a bad field %s.", name);
      return SetLastErrorAndCode(kHTTP2ProtocolError, stream.Message.CStr()), kHTTP2ProtocolError;
    }
    if (AppendHeaderField(stream.HeaderFields, name, nameLength, value, valueLength) != 0) {
      return SetLastErrorAndCode(kResultOutOfMemory, kTextOutOfMemory), kResultOutOfMemory;
    }
    HeaderField* field = stream.HeaderFields.GetAt(stream.HeaderFields.Count() - 1);
    field->Name.ToLower();
    if (Owner.HTTP2LogLevel() >= 3) {
      FormatString(scratch_, "%s: %s", field->Name.CStr(), field->Value.CStr());
      Owner.HTTP2Log(3, scratch_.CStr(), "RequestHeaders");
    }
  }
  ByteString block;
  int result = stream.EncodeHeaderBlock(true, block);
  if (result != 0) return SetLastErrorAndCode(result, kTextOutOfMemory), result;
  // A block larger than the peer's frame size goes on in CONTINUATION frames.
  const int32_t piece = MaxFrameSize;
  int32_t at = block.Length() < piece ? block.Length() : piece;
  HeadersFrame headers;
  headers.StreamId = stream.StreamId;
  headers.Flags =
      (endStream ? kHTTP2FlagEndStream : 0) | (at == block.Length() ? kHTTP2FlagEndHeaders : 0);
  headers.Fragment.Assign(block.Data(), at);
  result = Stream.SendFrame(headers);
  while (result == 0 && at < block.Length()) {
    const int32_t n = block.Length() - at < piece ? block.Length() - at : piece;
    ContinuationFrame more;
    more.StreamId = stream.StreamId;
    more.Flags = at + n == block.Length() ? kHTTP2FlagEndHeaders : 0;
    more.Fragment.Assign(block.Data() + at, n);
    result = Stream.SendFrame(more);
    at += n;
  }
  if (result != 0) return result;
  if (stream.State == kStreamIdle)
    stream.State = kStreamOpened;
  else if (stream.State == kStreamReservedLocal)
    stream.State = kStreamHalfClosedRemote;
  if (endStream) {
    if (stream.State == kStreamOpened)
      stream.State = kStreamHalfClosedLocal;
    else if (stream.State == kStreamHalfClosedRemote)
      stream.State = kStreamClosed;
  }
  return 0;
}

int HTTP2Connection::WaitForSendWindow(HTTP2Stream& stream) {
  while (stream.SendWindow <= 0 || ConnectionSendWindow <= 0) {
    int result = Owner.HTTP2PumpOnce();
    if (LastErrorCode != 0) return LastErrorCode;
    if (result != 0 || Owner.HTTP2Interrupted()) {
      const char* why = Owner.HTTP2WaitEndText();
      return SetLastErrorAndCode(kResultInterrupted, why && *why ? why : kTextInterrupted),
             kResultInterrupted;
    }
    if (!StreamActive || stream.State == kStreamClosed) {
      return SetLastErrorAndCode(kResultHTTP2StreamReset,
                                 "HTTP/2 Protocol Error: The stream ended while sending."),
             kResultHTTP2StreamReset;
    }
  }
  return 0;
}

int HTTP2Connection::SendData(HTTP2Stream& stream, const void* data, int32_t length,
                              bool endStream) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int32_t at = 0;
  do {
    if (stream.State == kStreamReservedLocal || stream.State == kStreamReservedRemote ||
        stream.State == kStreamHalfClosedLocal || stream.State == kStreamClosed) {
      return ConnectionErrorState(kHTTP2ProtocolError,
                                  "PROTOCOL_ERROR: Send Data Frame with error state {0}.",
                                  stream.State);
    }
    int32_t n = length - at;
    if (n > 0) {
      int result = WaitForSendWindow(stream);
      if (result != 0) return result;
      // A frame takes what both windows and the peer's frame size allow.
      if (n > MaxFrameSize) n = MaxFrameSize;
      if (n > stream.SendWindow) n = stream.SendWindow;
      if (n > ConnectionSendWindow) n = static_cast<int32_t>(ConnectionSendWindow);
    }
    const bool last = at + n == length;
    const uint32_t flags = last && endStream ? kHTTP2FlagEndStream : 0;
    ByteString bytes;
    int result =
        DataFrame::WriteHeaderOnly(static_cast<uint32_t>(n), flags, stream.StreamId, bytes);
    if (result == 0) result = bytes.Append(p + at, n);
    if (result != 0) return SetLastErrorAndCode(result, kTextOutOfMemory), result;
    if (Owner.HTTP2LogLevel() >= 3) {
      FormatString(scratch_, "Send HTTP/2 Frame type is %s(%d).", HTTP2FrameTypeName(kHTTP2Data),
                   0);
      Owner.HTTP2Log(3, scratch_.CStr(), "HTTP2");
    }
    result = SendBytes(bytes.Data(), bytes.Length());
    if (result != 0) return result;
    if (Owner.HTTP2Interrupted()) {
      return SetLastErrorAndCode(kResultInterrupted, kTextInterrupted), kResultInterrupted;
    }
    stream.SendWindow -= n;
    ConnectionSendWindow -= n;
    at += n;
    if (flags & kHTTP2FlagEndStream) {
      if (stream.State == kStreamOpened)
        stream.State = kStreamHalfClosedLocal;
      else if (stream.State == kStreamHalfClosedRemote)
        stream.State = kStreamClosed;
    }
  } while (at < length);
  return 0;
}

int HTTP2Connection::SendBody(const void* data, int32_t length, bool endStream) {
  if (!StreamActive) return 0;
  return SendData(Stream, data, length, endStream);
}

int HTTP2Connection::SendPing() {
  PingFrame ping;
  ShortString tick;
  FormatToShortString(tick, "%08X", plat::GetTickCount());
  ping.OpaqueData.Assign(tick.Data(), 8);
  return Stream.SendFrame(ping);
}

int HTTP2Connection::CheckKeepalive() {
  if (!PrefaceSent || KeepaliveInterval == 0 || Failed) return 0;
  const uint32_t interval = static_cast<uint32_t>(KeepaliveInterval) * 1000u;
  if (!plat::TickTimeoutPassed(KeepaliveStart, interval, plat::GetTickCount())) return 0;
  return SendPing();
}

int HTTP2Connection::CloseStream() {
  if (LastOpenedStreamId == 0) return 0;
  int result = 0;
  if (StreamActive && !Failed)
    result = Stream.Close();
  else
    Stream.Reset();
  StreamActive = false;
  pendingBlock_.SetLength(0);
  continuationStreamId_ = 0;
  return result;
}

int HTTP2Connection::FailStream(int code, const char* text) {
  responseEnded_ = true;
  Owner.OnHTTP2Response(kHTTP2EventEndOfResponse, nullptr, 0, nullptr, 0);
  SetLastErrorAndCode(code, text);
  return code;
}

}  // namespace tavrel
