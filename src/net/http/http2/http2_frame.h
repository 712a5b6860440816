// HTTP/2 frames: the common 9-byte header and the ten frame types. Write appends the whole
// frame (header and payload) to out; Read parses one complete frame (header included). A
// parse failure leaves its code and text on the frame (1 PROTOCOL_ERROR, 6 FRAME_SIZE_ERROR).
// The reserved bit of a stream id is dropped on reading and never written.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

class HTTP2Stream;

enum HTTP2FrameType : uint32_t {
  kHTTP2Data = 0,
  kHTTP2Headers = 1,
  kHTTP2Priority = 2,
  kHTTP2RstStream = 3,
  kHTTP2Settings = 4,
  kHTTP2PushPromise = 5,
  kHTTP2Ping = 6,
  kHTTP2Goaway = 7,
  kHTTP2WindowUpdate = 8,
  kHTTP2Continuation = 9,
};

constexpr uint32_t kHTTP2FlagEndStream = 0x1;
constexpr uint32_t kHTTP2FlagAck = 0x1;
constexpr uint32_t kHTTP2FlagEndHeaders = 0x4;
constexpr uint32_t kHTTP2FlagPadded = 0x8;
constexpr uint32_t kHTTP2FlagPriority = 0x20;
constexpr int32_t kHTTP2FrameHeaderSize = 9;
constexpr uint32_t kHTTP2StreamIdMask = 0x7FFFFFFF;

class HTTP2Frame : public EngineBase {
 public:
  explicit HTTP2Frame(uint32_t type) : Type(type) {}

  virtual int Write(ByteString& out);
  virtual int Read(const uint8_t* data, int32_t length);

  uint32_t Length = 0;
  uint32_t Type = 0;
  uint32_t Flags = 0;
  uint32_t StreamId = 0;
  ByteString Payload;
  ByteString Message;

 protected:
  // Sets the frame's failure: the code and its text.
  int Fail(int code, const char* text);
  int TooShort();
  // Reads the pad length when PADDED is set and checks that pad + fixed fields fit in the
  // payload; the content is then Payload[*start, *end).
  int ReadPadding(int32_t fixedFields, const char* failText, int32_t* start, int32_t* end);
  int WritePadded(uint32_t padLength, ByteString& body);
};

class DataFrame : public HTTP2Frame {
 public:
  DataFrame() : HTTP2Frame(kHTTP2Data) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;
  // Appends the frame header and the data with no copy of it in between (no padding).
  static int WriteHeaderOnly(uint32_t length, uint32_t flags, uint32_t streamId, ByteString& out);

  uint32_t PadLength = 0;
  ByteString Data;
};

class HeadersFrame : public HTTP2Frame {
 public:
  explicit HeadersFrame(HTTP2Stream* stream = nullptr)
      : HTTP2Frame(kHTTP2Headers), Stream(stream) {}
  // With a stream, the fragment is the encoding of the stream's header list.
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint8_t UseHuffman = 1;
  uint32_t PadLength = 0;
  uint32_t Weight = 0;
  uint32_t StreamDependency = 0;
  ByteString Fragment;
  StringList HeaderFields;
  HTTP2Stream* Stream;
};

class PriorityFrame : public HTTP2Frame {
 public:
  PriorityFrame() : HTTP2Frame(kHTTP2Priority) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t StreamDependency = 0;
  uint32_t Weight = 0;
};

class RstSteamFrame : public HTTP2Frame {
 public:
  RstSteamFrame() : HTTP2Frame(kHTTP2RstStream) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t ErrorCode = 0;
};

enum HTTP2Setting : int {
  kSettingsHeaderTableSize = 1,
  kSettingsEnablePush = 2,
  kSettingsMaxConcurrentStreams = 3,
  kSettingsInitialWindowSize = 4,
  kSettingsMaxFrameSize = 5,
  kSettingsMaxHeaderListSize = 6,
};
constexpr uint32_t kHTTP2SettingUnset = 0xFFFFFFFF;

class SettingsFrame : public HTTP2Frame {
 public:
  SettingsFrame() : HTTP2Frame(kHTTP2Settings) {
    for (uint32_t& v : Values) v = kHTTP2SettingUnset;
  }
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t& Value(int id) { return Values[id - 1]; }
  uint32_t Value(int id) const { return Values[id - 1]; }
  // In identifier order, 1 to 6; kHTTP2SettingUnset is not sent.
  uint32_t Values[6];
};

class PushPromishFrame : public HTTP2Frame {
 public:
  explicit PushPromishFrame(HTTP2Stream* stream = nullptr)
      : HTTP2Frame(kHTTP2PushPromise), Stream(stream) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t PadLength = 0;
  uint32_t PromisedStreamId = 0;
  ByteString Fragment;
  StringList HeaderFields;
  HTTP2Stream* Stream;
};

class PingFrame : public HTTP2Frame {
 public:
  PingFrame() : HTTP2Frame(kHTTP2Ping) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  ByteString OpaqueData;
};

class GoawayFrame : public HTTP2Frame {
 public:
  GoawayFrame() : HTTP2Frame(kHTTP2Goaway) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t LastStreamId = 0;
  uint32_t ErrorCode = 0;
  ByteString DebugData;
};

class WindowUpdateFrame : public HTTP2Frame {
 public:
  WindowUpdateFrame() : HTTP2Frame(kHTTP2WindowUpdate) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  uint32_t WindowSizeIncrement = 0;
};

class ContinuationFrame : public HTTP2Frame {
 public:
  explicit ContinuationFrame(HTTP2Stream* stream = nullptr)
      : HTTP2Frame(kHTTP2Continuation), Stream(stream) {}
  int Write(ByteString& out) override;
  int Read(const uint8_t* data, int32_t length) override;

  ByteString Fragment;
  StringList HeaderFields;
  HTTP2Stream* Stream;
};

// Frames that belong to a stream: a stream id of 0 sets "PROTOCOL_ERROR" on the connection and
// gives 1; otherwise 0.
int HTTP2CheckStreamId(const HTTP2Frame& frame, EngineBase& connection);

}  // namespace tavrel
