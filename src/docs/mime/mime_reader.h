// MIMEReader: a host-supplied DataStream seen as a CodecStream, so that the MIME codec reads a
// message and writes a composed one through the same coders it uses on files and memory. Reads
// go through a 4 KiB look-ahead; writes are gathered into blocks of the same size. Line ends are
// never translated.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "core/data_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

class MIMEReader : public CodecStream {
 public:
  static constexpr int32_t kBlock = 4096;

  // closeStream: Close() also closes the wrapped stream. The stream stays the caller's; the
  // destructor never closes it.
  MIMEReader(DataStream* stream, bool closeStream, CodecProgressCallback callback = nullptr,
             void* context = nullptr, uint16_t step = 0);
  ~MIMEReader() override;

  int Open(const char*, int, int, int64_t) override { return -1; }
  // A failed read of the stream sets error 5 and counts as the end of the data; so does a
  // stream, read from its start, that ends before its size.
  int32_t ReadBlock(void* buffer, int32_t n) override;
  // Up to max - 1 bytes, ending after the first LF; 0 at the end of the data.
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t byte) override;
  // Length 0 means a zero-terminated text. 0, or -1 when the stream takes nothing or fails.
  int Write(const void* data, int32_t length) override;
  // Hands the gathered bytes to the stream.
  int Flush() override;
  int Close() override;
  int64_t Size() { return stream_ ? stream_->Size() : 0; }

 private:
  int WriteThrough(const uint8_t* data, int32_t length);
  void CheckComplete();
  int32_t Fill();

  DataStream* stream_;
  int32_t closeStream_;
  ByteString4K lookAhead_;
  int32_t lookAt_ = 0;
  ByteString4K pending_;
  int64_t streamRead_ = 0;
  bool startedAtZero_ = false;
};

}  // namespace tavrel
