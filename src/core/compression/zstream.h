// ZStream: a raw inflate stream (window bits -15; the gzip and zlib framing are ours). The caller
// sets next_in/avail_in on Record, then calls Inflate until HasMore is false.
#pragma once

#include <zlib.h>

#include <cstdint>

namespace tavrel {

// The version text our initialisers hand to zlib.
constexpr const char* kZlibVersionText = "1.2.11";

class ZStream {
 public:
  ZStream();
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  ~ZStream();

  void Reset();
  // One inflate step with Z_SYNC_FLUSH into buffer + offset (at most size bytes). 0 for Z_OK,
  // Z_STREAM_END, and Z_BUF_ERROR when no input was left before the call; 1 otherwise.
  int Inflate(uint8_t* buffer, uint32_t offset, uint32_t size, uint32_t* produced);
  bool HasMore() const;
  void SetInput(const void* data, uint32_t length);

  z_stream Record;
  uint32_t Finished = 0;
  uint32_t LastAvailIn = 0;

 private:
  bool Initialised = false;
  bool FilledOutput = false;
  friend bool RawInflateInit(ZStream& stream);
};

// Reset, then inflateInit2_ with window bits -15; true on success.
bool RawInflateInit(ZStream& stream);

}  // namespace tavrel
