// CodecStreams that run a Decompressor: CodecCompressStream compresses what it reads from a
// source stream; CodecDecompressStream decompresses what is written to it into a sink stream.
// Format is the Decompressor mode plus one (1 raw deflate, 2 zlib, 3 gzip). Both own their
// neighbour stream and delete it on Close.
#pragma once

#include "core/codec_stream.h"
#include "core/compression/decompressor.h"

namespace tavrel {

class CodecCompressStream : public CodecStream {
 public:
  static constexpr int32_t kBlockSize = 65536;
  CodecCompressStream(CodecStream* source, int32_t format, CodecProgressCallback callback = nullptr,
                      void* context = nullptr, uint16_t step = 0);
  ~CodecCompressStream() override { Close(); }
  int32_t ReadBlock(void* buffer, int32_t n) override;
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t) override { return -1; }
  int Close() override;

 private:
  int Refill();

  CodecStream* Source;
  Decompressor* Engine;
  // The bytes read from the source for one block.
  TextString Raw;
  // The engine's output of the last block and how far it has been served.
  const uint8_t* Served = nullptr;
  int32_t ServedLength = 0;
  int32_t ReadPosition = 0;
  bool FinalDone = false;
};

class CodecDecompressStream : public CodecStream {
 public:
  static constexpr int32_t kBlockSize = 65536;
  CodecDecompressStream(CodecStream* sink, int32_t format, CodecProgressCallback callback = nullptr,
                        void* context = nullptr, uint16_t step = 0);
  ~CodecDecompressStream() override { Close(); }
  int32_t ReadBlock(void*, int32_t) override { return 0; }
  int32_t ReadLine(void*, int32_t) override { return 0; }
  int PutChar(uint8_t byte) override;
  int Write(const void* data, int32_t length) override;
  int Flush() override;
  int Close() override;

 private:
  int Drain();

  CodecStream* Sink;
  Decompressor* Engine;
  TextString Block;
};

}  // namespace tavrel
