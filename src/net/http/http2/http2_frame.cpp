#include "net/http/http2/http2_frame.h"

#include "core/text/format_string.h"
#include "net/http/http2/http2_names.h"
#include "net/http/http2/http2_stream.h"

namespace tavrel {

namespace {

int AppendBE(ByteString& out, uint32_t v, int bytes) {
  uint8_t b[4];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  return out.Append(b, bytes);
}

uint32_t ReadBE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

int HTTP2Frame::Fail(int code, const char* text) {
  Message.AssignCStr(text);
  SetLastErrorAndCode(code, text);
  return code;
}

int HTTP2Frame::TooShort() {
  FormatString(Message, "FRAME_SIZE_ERROR: Receive %s with payloadLen %u too short.",
               HTTP2FrameTypeName(Type), Length);
  SetLastErrorAndCode(kHTTP2FrameSizeError, Message.CStr());
  return kHTTP2FrameSizeError;
}

int HTTP2Frame::Write(ByteString& out) {
  Length = static_cast<uint32_t>(Payload.Length());
  int result = AppendBE(out, Length, 3);
  if (result == 0) result = out.AppendByte(static_cast<uint8_t>(Type));
  if (result == 0) result = out.AppendByte(static_cast<uint8_t>(Flags));
  if (result == 0) result = AppendBE(out, StreamId & kHTTP2StreamIdMask, 4);
  if (result == 0) result = out.AppendString(Payload);
  return result;
}

int HTTP2Frame::Read(const uint8_t* data, int32_t length) {
  if (length < kHTTP2FrameHeaderSize) {
    return Fail(kHTTP2FrameSizeError, "FRAME_SIZE_ERROR: Receive a frame shorter than its header.");
  }
  Length = ReadBE(data, 3);
  if (static_cast<int64_t>(Length) + kHTTP2FrameHeaderSize > length) {
    return Fail(kHTTP2FrameSizeError, "FRAME_SIZE_ERROR: Receive a frame shorter than its length.");
  }
  Type = data[3];
  Flags = data[4];
  StreamId = ReadBE(data + 5, 4) & kHTTP2StreamIdMask;
  return Payload.Assign(data + kHTTP2FrameHeaderSize, static_cast<int32_t>(Length));
}

int HTTP2Frame::ReadPadding(int32_t fixedFields, const char* failText, int32_t* start,
                            int32_t* end) {
  *start = 0;
  *end = Payload.Length();
  if (Flags & kHTTP2FlagPadded) {
    if (Length < 1) return TooShort();
    const uint32_t pad = Payload.Bytes()[0];
    // The pad length byte, the fixed fields and the padding must all fit.
    if (pad + 1 + static_cast<uint32_t>(fixedFields) > Length) {
      if (failText) return Fail(kHTTP2ProtocolError, failText);
      FormatString(Message,
                   "PROTOCOL_ERROR: Receive Data Frame with PadLength %u more than dataLen %d.",
                   pad, static_cast<int32_t>(Length) - 1 - static_cast<int32_t>(pad));
      SetLastErrorAndCode(kHTTP2ProtocolError, Message.CStr());
      return kHTTP2ProtocolError;
    }
    *start = 1;
    *end -= static_cast<int32_t>(pad);
  }
  if (*end - *start < fixedFields) return TooShort();
  return 0;
}

int HTTP2Frame::WritePadded(uint32_t padLength, ByteString& body) {
  Payload.SetLength(0);
  int result = 0;
  if (padLength > 0) {
    Flags |= kHTTP2FlagPadded;
    result = Payload.AppendByte(static_cast<uint8_t>(padLength));
  }
  if (result == 0) result = Payload.AppendString(body);
  if (result == 0 && padLength > 0)
    result = Payload.AppendRepeated(0, static_cast<int32_t>(padLength));
  return result;
}

// ---- DATA

int DataFrame::Write(ByteString& out) {
  Type = kHTTP2Data;
  int result = WritePadded(PadLength, Data);
  return result ? result : HTTP2Frame::Write(out);
}

int DataFrame::WriteHeaderOnly(uint32_t length, uint32_t flags, uint32_t streamId,
                               ByteString& out) {
  int result = AppendBE(out, length, 3);
  if (result == 0) result = out.AppendByte(kHTTP2Data);
  if (result == 0) result = out.AppendByte(static_cast<uint8_t>(flags));
  return result ? result : AppendBE(out, streamId & kHTTP2StreamIdMask, 4);
}

int DataFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  int32_t start = 0, end = 0;
  if (result == 0) result = ReadPadding(0, nullptr, &start, &end);
  if (result != 0) return result;
  PadLength = start ? Payload.Bytes()[0] : 0;
  return Data.Assign(Payload.Data() + start, end - start);
}

// ---- HEADERS

int HeadersFrame::Write(ByteString& out) {
  Type = kHTTP2Headers;
  ByteString body;
  int result = 0;
  if (Flags & kHTTP2FlagPriority) {
    result = AppendBE(body, StreamDependency, 4);
    if (result == 0) result = body.AppendByte(static_cast<uint8_t>(Weight));
  }
  if (result == 0 && Stream) {
    Fragment.SetLength(0);
    result = Stream->EncodeHeaderBlock(UseHuffman != 0, Fragment);
  }
  if (result == 0) result = body.AppendString(Fragment);
  if (result == 0) result = WritePadded(PadLength, body);
  return result ? result : HTTP2Frame::Write(out);
}

int HeadersFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  int32_t start = 0, end = 0;
  const int32_t fixed = (Flags & kHTTP2FlagPriority) ? 5 : 0;
  if (result == 0) {
    result = ReadPadding(fixed,
                         "PROTOCOL_ERROR: Receive HeadersFrame have padLength more than dataLength",
                         &start, &end);
  }
  if (result != 0) return result;
  PadLength = start ? Payload.Bytes()[0] : 0;
  if (fixed) {
    StreamDependency = ReadBE(Payload.Bytes() + start, 4);
    Weight = Payload.Bytes()[start + 4];
  }
  return Fragment.Assign(Payload.Data() + start + fixed, end - start - fixed);
}

// ---- PRIORITY

int PriorityFrame::Write(ByteString& out) {
  Type = kHTTP2Priority;
  Payload.SetLength(0);
  int result = AppendBE(Payload, StreamDependency, 4);
  if (result == 0) result = Payload.AppendByte(static_cast<uint8_t>(Weight));
  return result ? result : HTTP2Frame::Write(out);
}

int PriorityFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  if (result != 0) return result;
  if (Length != 5) return TooShort();
  StreamDependency = ReadBE(Payload.Bytes(), 4);
  Weight = Payload.Bytes()[4];
  return 0;
}

// ---- RST_STREAM

int RstSteamFrame::Write(ByteString& out) {
  Type = kHTTP2RstStream;
  Payload.SetLength(0);
  int result = AppendBE(Payload, ErrorCode, 4);
  return result ? result : HTTP2Frame::Write(out);
}

int RstSteamFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  if (result != 0) return result;
  if (Length != 4) return TooShort();
  ErrorCode = ReadBE(Payload.Bytes(), 4);
  return 0;
}

// ---- SETTINGS

int SettingsFrame::Write(ByteString& out) {
  Type = kHTTP2Settings;
  Payload.SetLength(0);
  int result = 0;
  for (int id = 1; id <= 6 && result == 0; ++id) {
    if (Value(id) == kHTTP2SettingUnset) continue;
    result = AppendBE(Payload, static_cast<uint32_t>(id), 2);
    if (result == 0) result = AppendBE(Payload, Value(id), 4);
  }
  return result ? result : HTTP2Frame::Write(out);
}

int SettingsFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  if (result != 0) return result;
  // An acknowledgement carries nothing; its length is checked by the connection.
  if (Flags & kHTTP2FlagAck) return 0;
  if (Length % 6 != 0) {
    return Fail(kHTTP2FrameSizeError,
                "FRAME_SIZE_ERROR: Receive Settings Frame with payloadLen not a multiple of 6.");
  }
  for (uint32_t at = 0; at < Length; at += 6) {
    const uint32_t id = ReadBE(Payload.Bytes() + at, 2);
    const uint32_t value = ReadBE(Payload.Bytes() + at + 2, 4);
    if (id >= 1 && id <= 6) Value(static_cast<int>(id)) = value;
  }
  return 0;
}

// ---- PUSH_PROMISE

int PushPromishFrame::Write(ByteString& out) {
  Type = kHTTP2PushPromise;
  ByteString body;
  int result = AppendBE(body, PromisedStreamId & kHTTP2StreamIdMask, 4);
  if (result == 0) result = body.AppendString(Fragment);
  if (result == 0) result = WritePadded(PadLength, body);
  return result ? result : HTTP2Frame::Write(out);
}

int PushPromishFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  int32_t start = 0, end = 0;
  if (result == 0) {
    result = ReadPadding(
        4, "PROTOCOL_ERROR: Receive PushPromise Frame have padLength more than dataLength", &start,
        &end);
  }
  if (result != 0) return result;
  PadLength = start ? Payload.Bytes()[0] : 0;
  PromisedStreamId = ReadBE(Payload.Bytes() + start, 4) & kHTTP2StreamIdMask;
  return Fragment.Assign(Payload.Data() + start + 4, end - start - 4);
}

// ---- PING

int PingFrame::Write(ByteString& out) {
  Type = kHTTP2Ping;
  int result = Payload.AssignString(OpaqueData);
  return result ? result : HTTP2Frame::Write(out);
}

int PingFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  return result ? result : OpaqueData.AssignString(Payload);
}

// ---- GOAWAY

int GoawayFrame::Write(ByteString& out) {
  Type = kHTTP2Goaway;
  Payload.SetLength(0);
  int result = AppendBE(Payload, LastStreamId & kHTTP2StreamIdMask, 4);
  if (result == 0) result = AppendBE(Payload, ErrorCode, 4);
  if (result == 0) result = Payload.AppendString(DebugData);
  return result ? result : HTTP2Frame::Write(out);
}

int GoawayFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  if (result != 0) return result;
  if (Length < 8) return TooShort();
  LastStreamId = ReadBE(Payload.Bytes(), 4) & kHTTP2StreamIdMask;
  ErrorCode = ReadBE(Payload.Bytes() + 4, 4);
  return DebugData.Assign(Payload.Data() + 8, static_cast<int32_t>(Length) - 8);
}

// ---- WINDOW_UPDATE

int WindowUpdateFrame::Write(ByteString& out) {
  Type = kHTTP2WindowUpdate;
  Payload.SetLength(0);
  int result = AppendBE(Payload, WindowSizeIncrement & kHTTP2StreamIdMask, 4);
  return result ? result : HTTP2Frame::Write(out);
}

int WindowUpdateFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  if (result != 0) return result;
  // A wrong length is the handler's FRAME_SIZE_ERROR, with its own text.
  WindowSizeIncrement = Length >= 4 ? ReadBE(Payload.Bytes(), 4) & kHTTP2StreamIdMask : 0;
  return 0;
}

// ---- CONTINUATION

int ContinuationFrame::Write(ByteString& out) {
  Type = kHTTP2Continuation;
  int result = Payload.AssignString(Fragment);
  return result ? result : HTTP2Frame::Write(out);
}

int ContinuationFrame::Read(const uint8_t* data, int32_t length) {
  int result = HTTP2Frame::Read(data, length);
  return result ? result : Fragment.AssignString(Payload);
}

int HTTP2CheckStreamId(const HTTP2Frame& frame, EngineBase& connection) {
  if (frame.StreamId != 0) return 0;
  connection.SetLastErrorAndCode(kHTTP2ProtocolError, "PROTOCOL_ERROR");
  return kHTTP2ProtocolError;
}

}  // namespace tavrel
