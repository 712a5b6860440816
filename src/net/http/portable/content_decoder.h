// ContentDecoder: the gzip and deflate content codings of HTTP bodies. gzip members are checked
// against their CRC-32 and ISIZE; "deflate" is read raw or zlib-wrapped (RFC 9110), the zlib
// form with its Adler-32. Output goes to a sink in steps of at most 64 KiB.
#pragma once

#include <cstdint>
#include <memory>

#include "core/compression/zstream.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultDecodeFailed = 151;
constexpr int kResultBadGzipHeader = 102;

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual int OnBytes(const uint8_t* data, int32_t length) = 0;
};

class ContentDecoder {
 public:
  enum Kind : uint8_t { kNone = 0, kGzip = 1, kDeflate = 2 };
  static constexpr uint32_t kOutputStep = 65536;

  ContentDecoder();
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  Kind kind() const { return kind_; }
  // Starts decoding kind (kNone passes bytes through): 0, or 151 "Could not initialize
  // decompressor.".
  int Start(Kind kind);
  void Reset();
  // Decodes the bytes and hands the output to sink. 0, or 151/102 with ErrorText; a sink
  // failure is returned as it is.
  int Write(const uint8_t* data, int32_t length, ByteSink& sink);
  // The body has ended: 151 when a member or stream was cut.
  int Finish();
  const char* ErrorText() const { return error_.CStr(); }

 private:
  enum Stage : uint8_t { kHeader, kZlibHeader, kInflate, kTrailer, kBetween, kDone };
  int Fail(int code, const char* text);
  int BeginMember();
  int Inflate(const uint8_t*& data, int32_t& length, ByteSink& sink);
  int CheckTrailer();

  Kind kind_ = kNone;
  Stage stage_ = kHeader;
  bool zlibWrapped_ = false;
  bool sawInput_ = false;
  ZStream stream_;
  std::unique_ptr<uint8_t[]> output_;
  ByteString pending_;  // header or trailer bytes gathered across pieces
  uint32_t crc_ = 0;
  uint32_t adler_ = 1;
  uint32_t size_ = 0;
  ByteString error_;
};

}  // namespace tavrel
