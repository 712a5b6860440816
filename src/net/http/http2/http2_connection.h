// The client side of one HTTP/2 connection: the preface and SETTINGS, one stream per request
// (ids 1, 3, 5, ...; one open at a time), HEADERS and DATA under flow control, the frame
// reader and its handlers, the PING keep-alive, and the response events handed to the owner.
//
// Results: 0, or a code with the text on the connection (EngineBase): 1 PROTOCOL_ERROR,
// 3 FLOW_CONTROL_ERROR, 6 FRAME_SIZE_ERROR, 9 COMPRESSION_ERROR, 162 the server reset or gave
// up the stream, 301 a wait ended by timeout or interrupt, or the owner's send failure. A
// protocol failure also marks the connection Failed: it sends GOAWAY and takes no new stream.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/string_list.h"
#include "net/http/http2/hpack_block.h"
#include "net/http/http2/hpack_table.h"
#include "net/http/http2/http2_frame.h"
#include "net/http/http2/http2_owner.h"
#include "net/http/http2/http2_stream.h"

namespace tavrel {

constexpr int kResultHTTP2StreamReset = 162;
constexpr int32_t kHTTP2DefaultWindow = 65535;
constexpr int32_t kHTTP2DefaultLocalWindow = 2097152;
constexpr int32_t kHTTP2DefaultFrameSize = 16384;
constexpr int32_t kHTTP2MaxWindow = 0x7FFFFFFF;
// The most a header block may grow to over its CONTINUATION frames.
constexpr int32_t kHTTP2MaxPendingBlock = 256 * 1024;

class HTTP2Connection : public EngineBase, private HPACKSizeUpdateListener {
 public:
  explicit HTTP2Connection(HTTP2Owner& owner);

  // HTTP2HeadersWithoutIndexing, HTTP2LocalWindowSize (1 to 2^31 - 1 - 65535, else 202) and
  // HTTP2KeepaliveInterval (seconds, 0 off); the client hands these keys to its connection.
  int Config(ConfigSetting& setting, const char** answer) override;

  // The ALPN protocol list the TLS layer received ("" on a plain connection).
  virtual const char* NegotiatedALPN() { return ""; }

  // The defaults of a new connection; the constructor values (local window, frame size,
  // keep-alive interval, names sent without indexing) stay. Returns 0.
  int Reset();
  int SendPreface();
  // Opens the next stream and sends its HEADERS; the list holds names and values alternately.
  int OpenStream(const StringList& headerList, bool endStream);
  int SendHeaders(HTTP2Stream& stream, const StringList& headerList, bool endStream);
  // DATA frames of at most the peer's frame size, each waiting (pumping the owner) for window
  // credit; END_STREAM on the last one when endStream is set (an empty DATA for no bytes).
  int SendData(HTTP2Stream& stream, const void* data, int32_t length, bool endStream);
  int SendBody(const void* data, int32_t length, bool endStream);
  // Every byte received while HTTP/2 is in use.
  int OnReceive(const void* data, int32_t length);
  int ProcessFrames(HTTP2Stream& stream, const void* data, int32_t length);
  // The response of the open stream ended (END_STREAM, a reset or GOAWAY).
  bool ResponseEnded() const { return responseEnded_; }

  int SendPing();
  // Called on each pump pass: a PING when the keep-alive interval passed without traffic.
  int CheckKeepalive();
  // After each exchange: RST_STREAM unless the stream is closed, then the record is reset.
  int CloseStream();
  // Raises the end of the response, then stores the code and text.
  int FailStream(int code, const char* text);

  int SendBytes(const void* data, int32_t length);
  int SendInPieces(const void* data, int32_t length, int32_t pieceSize, bool chunked);

  // A new stream can be opened on this connection (preface sent, no GOAWAY, no failure).
  bool AcceptsNewStream() const { return PrefaceSent && !GoawayReceived && !Failed; }

  // ---- state
  HTTP2Owner& Owner;
  HPACKTable EncoderTable;
  HPACKTable DecoderTable;
  HTTP2Stream Stream;
  int32_t PrefaceSent = 0;
  uint32_t NextStreamId = 1;
  int32_t HeaderTableSize = kHPACKDefaultTableSize;  // the decoder's limit, as advertised
  int32_t EnablePush = 0;
  int32_t MaxConcurrentStreams = 100;
  int32_t LocalWindowSize = kHTTP2DefaultLocalWindow;
  int32_t PeerInitialWindowSize = kHTTP2DefaultWindow;
  int32_t MaxFrameSize = kHTTP2DefaultFrameSize;
  int32_t MaxHeaderListSize = 32768;
  TextString HeadersWithoutIndexing;
  int32_t KeepaliveInterval = 0;  // seconds, 0 off
  uint32_t KeepaliveStart = 0;    // tick of the last frame sent or received
  int32_t ConnectionReceiveWindow = kHTTP2DefaultWindow;
  int64_t ConnectionSendWindow = kHTTP2DefaultWindow;

  bool StreamActive = false;  // a stream is open and not yet closed by CloseStream
  bool GoawayReceived = false;
  uint32_t GoawayLastStreamId = 0;
  bool Failed = false;
  uint32_t LastOpenedStreamId = 0;

 private:
  int ReadFrames(HTTP2Stream& stream, const void* data, int32_t length);
  // The whole frames in bytes; buffered when they are receiveBuffer_'s, else the unfinished
  // rest is kept there.
  int ReadFrames(HTTP2Stream& stream, const uint8_t* bytes, int32_t size, bool buffered);
  int OnFrame(HTTP2Stream& stream, const uint8_t* frame, int32_t length);
  int OnData(HTTP2Stream& stream, DataFrame& frame);
  int OnHeaders(HTTP2Stream& stream, HeadersFrame& frame);
  int OnContinuation(HTTP2Stream& stream, ContinuationFrame& frame);
  int OnRstStream(HTTP2Stream& stream, RstSteamFrame& frame);
  int OnSettings(HTTP2Stream& stream, SettingsFrame& frame);
  int OnPushPromise(HTTP2Stream& stream, PushPromishFrame& frame);
  int OnPing(PingFrame& frame);
  int OnWindowUpdate(HTTP2Stream& stream, WindowUpdateFrame& frame);
  int OnPriority(PriorityFrame& frame);

  int AppendBlockFragment(const ByteString& fragment);
  int FinishHeaderBlock(HTTP2Stream& stream);
  int DeliverFields(HTTP2Stream& stream, const StringList& fields);
  void EndStreamReceived(HTTP2Stream& stream);
  // The owner refused the stream's body: RST_STREAM CANCEL unless the stream has ended.
  int RefuseStream(HTTP2Stream& stream, bool ended);
  int ConsumeReceiveWindow(HTTP2Stream* stream, uint32_t length, bool endStream);
  int WaitForSendWindow(HTTP2Stream& stream);
  int SendWindowUpdateFrame(HTTP2Stream* stream, uint32_t streamId, uint32_t increment);
  int ConnectionError(int code, const char* text);
  int ConnectionErrorState(int code, const char* pattern, int32_t state);
  void Rearm();
  void OnTableSizeUpdate(int32_t size) override;

  ByteString pendingBlock_;
  uint32_t continuationStreamId_ = 0;  // a header block waits for CONTINUATION on this id
  bool pendingEndStream_ = false;
  bool pendingIsPush_ = false;
  bool finalStatusSeen_ = false;  // the stream's final (non-1xx) head was delivered
  bool responseEnded_ = false;    // END_STREAM or a failure ended the stream's response
  ByteString receiveBuffer_;      // bytes of a frame not complete yet
  ByteString incoming_;           // bytes received while frames were being handled
  ByteString pendingOutput_;      // frames to send once the send in progress is complete
  bool processing_ = false;
  bool sending_ = false;
  bool holdOutput_ = false;  // frames being read: their answers wait for one write
  ByteString scratch_;
};

// Level 1 "Info" log line through the owner.
void HTTP2LogInfo(HTTP2Connection& connection, const char* text, const char* tag);

}  // namespace tavrel
