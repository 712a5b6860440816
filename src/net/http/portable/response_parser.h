// ResponseParser: reads one HTTP/1.x response from the bytes of a connection, however they are
// split: the status line, interim 1xx responses, the header lines, and the body framed by
// Content-Length, chunked coding or the end of the connection, decoded from gzip or deflate when
// asked. It stops at the end of the response, so bytes after it are never read as part of it.
//
// Failures carry a code and a text: 151 for a malformed or oversized head (a field holding NUL
// among them; a bare CR in a field reads as a blank), conflicting framing or a transfer coding it
// cannot apply (gzip or deflate before chunked are decoded), 164 for chunked coding, 165 for a body
// cut short, 151/102 from the content decoder, or the listener's own code. After a failure the
// connection must not be reused.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "net/http/portable/content_decoder.h"

namespace tavrel {

constexpr int kResultHTTPProtocol = 151;
constexpr int kResultChunkedEncoding = 164;
constexpr int kResultIncompleteBody = 165;

class ResponseListener {
 public:
  virtual ~ResponseListener() = default;
  // The status line of the final response (interim 1xx lines raise OnInterim).
  virtual int OnStatus(const char* version, int32_t code, const char* reason) = 0;
  virtual int OnInterim(int32_t /*code*/) { return 0; }
  // One header line split at its first colon outside quotes; an empty name continues the
  // previous field.
  virtual int OnHeader(const char* name, int32_t nameLength, const char* value,
                       int32_t valueLength) = 0;
  // The head has ended; the body follows unless the response is already complete.
  virtual int OnHeadEnd() { return 0; }
  // Body bytes after de-chunking and decoding.
  virtual int OnBody(const uint8_t* data, int32_t length) = 0;
};

struct ResponseLimits {
  int32_t maxLine = 16384;
  int32_t maxHead = 256 * 1024;
  int32_t maxInterim = 16;
};

class ResponseParser : private ByteSink {
 public:
  // The state numbers follow the order in which a response is read.
  enum State : uint8_t {
    kStatusLine = 0,
    kInterim = 1,
    kHeaders = 2,
    kBody = 3,
    kChunkSize = 4,
    kChunkData = 5,
    kTrailers = 6,
    kChunkDataEnd = 7,
    kComplete = 8,
    kFailed = 9,
  };
  enum Framing : uint8_t { kNoBody, kLength, kChunked, kUntilClose };

  explicit ResponseParser(ResponseListener& listener) : listener_(listener) {}

  // Prepares for the response to one request.
  void Begin(bool headRequest, bool decodeContent);
  // Reads bytes; *consumed gets how many belonged to this response (reading stops once it is
  // complete). Returns 0 or the failure code.
  int Feed(const void* data, int32_t length, int32_t* consumed);
  // The connection has ended: completes a body read to the close, else fails with 164/165.
  int OnClose();
  // Ends the content decoding of the current response; the body is handed on as it comes.
  void ResetContentDecoder() {
    decoder_.Reset();
    coding_ = ContentDecoder::kNone;
  }

  State state() const { return state_; }
  bool Complete() const { return state_ == kComplete; }
  bool Failed() const { return state_ == kFailed; }
  // Whether any byte of the response arrived.
  bool Started() const { return started_; }
  int ErrorCode() const { return errorCode_; }
  const char* ErrorText() const { return errorText_.CStr(); }

  const TextString& StatusLine() const { return statusLine_; }
  const ShortString& Version() const { return version_; }
  int32_t StatusCode() const { return statusCode_; }
  const TextString& Reason() const { return reason_; }
  Framing framing() const { return framing_; }
  int64_t ContentLength() const { return contentLength_; }
  bool Chunked() const { return chunked_; }
  // "Connection: close", or HTTP/1.0 without "Connection: keep-alive".
  bool ServerCloses() const { return serverCloses_; }
  ContentDecoder::Kind ContentCoding() const { return coding_; }
  // Body bytes as framed (after de-chunking, before decoding) and as delivered.
  int64_t Received() const { return received_; }
  int64_t Decoded() const { return decoded_; }
  const ResponseLimits& limits() const { return limits_; }
  void SetLimits(const ResponseLimits& limits) { limits_ = limits; }

 private:
  int Fail(int code, const char* text);
  int OnBytes(const uint8_t* data, int32_t length) override;
  // Gathers one line; true with the line (CR removed) when its LF arrived.
  int TakeLine(const char*& p, const char* end, bool& haveLine);
  int OnLine();
  int OnStatusLine();
  int OnHeaderLine();
  int OnHeadDone();
  int OnChunkSizeLine();
  int NoteFraming(const char* name, int32_t nameLength, const char* value, int32_t valueLength);
  int Deliver(const uint8_t* data, int32_t length);
  int CompleteResponse();

  ResponseListener& listener_;
  ResponseLimits limits_;
  State state_ = kStatusLine;
  bool headRequest_ = false;
  bool decodeContent_ = false;
  bool started_ = false;
  bool sawCR_ = false;  // of the CRLF after chunk data
  bool lastWasFraming_ = false;
  bool chunked_ = false;
  bool transferEncoding_ = false;
  // The transfer codings listed before chunked (at most one is decoded), and whether the list
  // holds one this parser cannot apply (unknown, or anything after chunked).
  ContentDecoder::Kind transferCoding_ = ContentDecoder::kNone;
  int32_t transferCodings_ = 0;
  bool transferUnsupported_ = false;
  bool serverCloses_ = false;
  bool keepAliveHeader_ = false;
  bool closeHeader_ = false;
  Framing framing_ = kNoBody;
  int32_t interimCount_ = 0;
  int32_t headBytes_ = 0;
  int32_t statusCode_ = 0;
  int64_t contentLength_ = -1;
  int64_t remaining_ = 0;
  int64_t received_ = 0;
  int64_t decoded_ = 0;
  ContentDecoder::Kind coding_ = ContentDecoder::kNone;
  ContentDecoder decoder_;
  ByteString line_;
  TextString statusLine_;
  ShortString version_;
  TextString reason_;
  int errorCode_ = 0;
  TextString errorText_;
};

}  // namespace tavrel
