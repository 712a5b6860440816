// DeflateState: a raw deflate stream (window bits -15, memory level 8, default strategy) with a
// 16 KB output buffer and the running CRC-32, Adler-32 and length of the uncompressed data, from
// which the gzip and zlib trailers are written.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "core/compression/crc32.h"

namespace tavrel {

constexpr int kDeflateFailed = 112;

class DeflateState {
 public:
  static constexpr uint32_t kOutputSize = 16384;

  DeflateState();
  DeflateState(const DeflateState&) = delete;
  DeflateState& operator=(const DeflateState&) = delete;
  ~DeflateState() { End(); }

  // 0, or 112 when zlib refuses.
  int SetUp();
  void End();
  void Feed(const void* data, uint32_t length);
  // One deflate call into the whole output buffer; 0 with the bytes produced, or 112.
  int Step(bool flush, const uint8_t** produced, uint32_t* count);
  // The last call filled the whole output buffer and the stream did not end.
  bool WantsMore() const { return LastCount == kOutputSize && LastResult != Z_STREAM_END; }

  z_stream Record;
  int32_t Level = 4;
  uint8_t Output[kOutputSize];
  int LastResult = Z_OK;
  uint32_t LastCount = 0;
  CRC32Object Crc;
  uint64_t TotalIn = 0;
  uint32_t Adler = 1;
  // The running Adler-32 is kept only for the zlib framing that needs it.
  bool NeedsAdler = false;

 private:
  bool Initialised = false;
};

}  // namespace tavrel
