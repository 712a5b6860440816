// Decompressor: compresses or decompresses data held in memory one block per call, as raw
// deflate (Mode 0), zlib framing (Mode 1) or gzip framing (Mode 2). The compressed input may
// arrive in chunks of any size; the framing header is read incrementally and the trailer
// (CRC-32 and length for gzip, Adler-32 for zlib) is checked once the deflate data ends. In gzip
// framing the members of a multi-member stream are decoded one after the other, as gzip -d
// joins them; bytes after a member must start another one.
#pragma once

#include <cstdint>

#include "core/archive/archive_base.h"
#include "core/compression/deflate_state.h"
#include "core/compression/zstream.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kDecompressInflateFailed = 101;
constexpr int kDecompressCompressFailed = 112;
constexpr int kDecompressDeflateInit = 202;
constexpr int kDecompressInflateInit = 203;
constexpr int kDecompressBadHeader = 204;

constexpr int32_t kModeRawDeflate = 0;
constexpr int32_t kModeZlib = 1;
constexpr int32_t kModeGzip = 2;

// The events of the block engine, in this order: the bytes each call produces, by the addresses
// of their address and length (zero-terminated for the sink's sake). The answer is the owner's
// code, which never fails the call: a non-zero answer becomes the engine's event error.
class DecompressorSink : public EventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  virtual int CompressedData(const char** data, int32_t* length) {
    (void)data, (void)length;
    return 0;
  }
  virtual int DecompressedData(const char** data, int32_t* length) {
    (void)data, (void)length;
    return 0;
  }
};

class Decompressor : public ArchiveBase {
 public:
  Decompressor();
  ~Decompressor() override;

  void ResetStream();
  // Both hand back the bytes captured by this call (valid until the next call), also when it
  // fails. 200 when the output cannot grow: what was captured is kept, and the stream then
  // refuses every call with 200 until ResetStream, as it has lost data.
  int ProcessBlock(const void* data, int32_t length, bool final, const uint8_t** output,
                   int32_t* outputLength);
  int DecompressBlock(const void* data, int32_t length, const uint8_t** output,
                      int32_t* outputLength);

  // The data events, handed to the sink (a DecompressorSink); 0 whatever it answers.
  int FireCompressedData(const uint8_t* data, int32_t length);
  int FireDecompressedData(const uint8_t* data, int32_t length);

  // The archive events have no meaning here (and the sink is not an archive sink).
  int FireFileStart(int32_t, const char*, int32_t*) override { return 0; }
  int FireFileDone(int32_t) override { return 0; }
  int FireArchiveError(const char*, int32_t, int32_t, const char*, int32_t*) override { return 0; }
  int FireReplaceQuery(TextString&, int32_t*) override { return 0; }
  int FireArchiveProgress(const void*, int32_t, const char*, int64_t, int32_t) override {
    return 0;
  }

  int32_t Mode = kModeRawDeflate;
  TextString Output;
  // The input of the current call not yet consumed (the caller's bytes, not copied).
  const uint8_t* Input = nullptr;
  int32_t InputLength = 0;
  ZStream Inflater;
  bool InflateStarted = false;
  bool HeaderDone = false;
  DeflateState Deflater;
  bool DeflateStarted = false;
  bool CaptureOutput = false;
  bool HeaderWritten = false;
  bool FooterWritten = false;
  int32_t HeaderState = 0;
  TextString PendingHeader;
  int32_t HeaderNeeded = 0;
  int32_t HeaderPosition = 0;
  uint32_t HeaderFlags = 0;
  // The sink of the data events (EngineBase::Sink typed for this engine).
  void SetEvents(DecompressorSink* sink) { Sink = sink; }

 private:
  int CompressStep(bool final);
  int DecompressStep();
  int ReadHeader();
  int HandleHeaderState(const uint8_t* bytes);
  int CheckTrailer();
  // The header reader and the trailer checks set up for the next member.
  void StartMember();
  // 0, or 200 when the captured output cannot grow.
  int Emit(const uint8_t* data, int32_t length, bool compressed);
  // Room for n more bytes at the end of the captured output.
  uint8_t* OutputSpace(int32_t n);
  void BeginCapture();
  void EndCapture(const uint8_t** output, int32_t* outputLength);
  void Consume(int32_t n) {
    Input += n;
    InputLength -= n;
  }

  // What follows the deflate data: the trailer bytes collected so far.
  TextString Trailer;
  // Bytes of Output in use; Output's own length is kept as capacity between calls.
  int32_t OutputUsed = 0;
  CRC32Object OutputCrc;
  uint32_t OutputAdler = 1;
  uint64_t OutputLength = 0;
  bool TrailerChecked = false;
  // Set once output was lost (200): every later call of the stream fails the same way.
  int32_t StreamFailure = 0;
};

}  // namespace tavrel
