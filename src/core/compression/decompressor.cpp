/*
 * Turns blocks of input into compressed or decompressed bytes, keeping all stream state between
 * calls. A public block call starts a capture, points Input at the caller's bytes, runs one
 * compress or decompress step and hands back what was captured. Both directions send their output
 * through Emit, which appends it to Output and then fires the data event. Compression writes
 * header, deflate data and footer in that order; decompression reads the same three parts, each of
 * which may be split over several calls. Mode has to be settled before the first block, because
 * the header and the checksums depend on it.
 */
#include "core/compression/decompressor.h"

#include <cstring>
#include <ctime>

#include "core/compression/gzip_header.h"
#include "core/events/event_fire.h"

namespace tavrel {
namespace {

constexpr uint32_t kInflateBlock = 4096;
constexpr int32_t kHeaderComplete = 2;

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t LoadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

Decompressor::Decompressor() {
  ResetStream();
}

Decompressor::~Decompressor() {
  ResetStream();
}

// Returns everything to the state before the first block, including Mode, which goes back to raw
// deflate; a caller who wants framing sets Mode after this call. It is also the only way to clear
// StreamFailure.
void Decompressor::ResetStream() {
  Mode = kModeRawDeflate;
  Output.Clear();
  OutputUsed = 0;
  Input = nullptr;
  InputLength = 0;
  DeflateStarted = false;
  Deflater.End();
  Deflater.Level = CompressionLevel;
  Deflater.SetUp();
  CaptureOutput = HeaderWritten = FooterWritten = InflateStarted = HeaderDone = false;
  RawInflateInit(Inflater);
  HeaderState = 0;
  PendingHeader.Clear();
  HeaderNeeded = HeaderPosition = 0;
  HeaderFlags = 0;
  Trailer.Clear();
  OutputCrc.Reset();
  OutputAdler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  OutputLength = 0;
  TrailerChecked = false;
  StreamFailure = 0;
  ArchiveBase::ResetStream();
}

uint8_t* Decompressor::OutputSpace(int32_t n) {
  // The sum is taken in 64 bits because OutputUsed + n could overflow 32. Capacity doubles, with a
  // floor of 16384: with 16000 bytes used of 16384, a request for 4096 needs 20096 and grows the
  // buffer to 32768. If doubling passes INT32_MAX, the exact need is tried instead.
  int64_t needed = static_cast<int64_t>(OutputUsed) + n;
  if (needed > Output.Length()) {
    int64_t capacity = static_cast<int64_t>(Output.Length()) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity < 16384) capacity = 16384;
    if (capacity > INT32_MAX) capacity = needed;
    if (capacity > INT32_MAX || Output.SetData(static_cast<int32_t>(capacity), nullptr) != 0)
      return nullptr;
  }
  return Output.Bytes() + OutputUsed;
}

int Decompressor::Emit(const uint8_t* data, int32_t length, bool compressed) {
  if (!data || length <= 0) return 0;
  if (CaptureOutput) {
    // The bytes may already lie in place (inflated straight into the output).
    uint8_t* space = OutputSpace(length);
    if (!space) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    // DecompressStep inflates into the space OutputSpace gave it, and OutputUsed has not moved
    // since, so the same address comes back and no copy is made. Deflated data comes from another
    // buffer and is copied.
    if (space != data) std::memcpy(space, data, static_cast<size_t>(length));
    OutputUsed += length;
  }
  // Events fire after the bytes are captured, and their answers are ignored, so a sink cannot stop
  // the stream.
  if (compressed)
    FireCompressedData(data, length);
  else
    FireDecompressedData(data, length);
  return 0;
}

int Decompressor::FireCompressedData(const uint8_t* data, int32_t length) {
  if (!Sink) return 0;  // no copy of the block for nobody
  EventBytes bytes(data, length);
  return FireEvent<DecompressorSink>(*this, "CompressedData", [&](DecompressorSink& s) {
    return s.CompressedData(bytes.DataRef(), bytes.LengthRef());
  });
}

int Decompressor::FireDecompressedData(const uint8_t* data, int32_t length) {
  if (!Sink) return 0;
  EventBytes bytes(data, length);
  return FireEvent<DecompressorSink>(*this, "DecompressedData", [&](DecompressorSink& s) {
    return s.DecompressedData(bytes.DataRef(), bytes.LengthRef());
  });
}

void Decompressor::BeginCapture() {
  CaptureOutput = true;
  OutputUsed = 0;
}

void Decompressor::EndCapture(const uint8_t** output, int32_t* outputLength) {
  // Shrinking keeps the heap block (and so the capacity) for the next call.
  Output.SetData(OutputUsed, nullptr);
  if (output) *output = Output.Bytes();
  if (outputLength) *outputLength = OutputUsed;
  CaptureOutput = false;
}

int Decompressor::ProcessBlock(const void* data, int32_t length, bool final, const uint8_t** output,
                               int32_t* outputLength) {
  BeginCapture();
  Input = static_cast<const uint8_t*>(data);
  // Null data or a length below one counts as empty input, which is how a caller can finish a
  // stream without more data.
  InputLength = data && length > 0 ? length : 0;
  int result = StreamFailure ? Fail(StreamFailure, kTextOutOfMemory) : CompressStep(final);
  // Input borrows the caller's memory, so it must not outlive the call.
  Input = nullptr;
  InputLength = 0;
  // Only running out of memory is made permanent. EndCapture still runs after a failure, so the
  // caller gets the bytes produced up to that point.
  if (result == kResultOutOfMemory) StreamFailure = result;
  EndCapture(output, outputLength);
  return result;
}

int Decompressor::DecompressBlock(const void* data, int32_t length, const uint8_t** output,
                                  int32_t* outputLength) {
  BeginCapture();
  Input = static_cast<const uint8_t*>(data);
  InputLength = data && length > 0 ? length : 0;
  int result = StreamFailure ? Fail(StreamFailure, kTextOutOfMemory) : DecompressStep();
  Input = nullptr;
  InputLength = 0;
  if (result == kResultOutOfMemory) StreamFailure = result;
  EndCapture(output, outputLength);
  return result;
}

int Decompressor::CompressStep(bool final) {
  if (!HeaderWritten) {
    // Set before anything is emitted, so that a later block cannot send the header a second time.
    HeaderWritten = true;
    if (Mode == kModeZlib) {
      static const uint8_t kZlibHeader[2] = {0x78, 0x9C};
      if (int failed = Emit(kZlibHeader, 2, true)) return failed;
    } else if (Mode == kModeGzip) {
      ByteString header;
      WriteGzipHeader(nullptr, nullptr, static_cast<int64_t>(std::time(nullptr)) * 1000, header);
      if (int failed = Emit(header.Bytes(), header.Length(), true)) return failed;
    }
  }
  if (!DeflateStarted) {
    // Level and NeedsAdler are fixed at the first block. The SetUp done by ResetStream may have
    // used an older level, so the deflater is set up again here; changes to CompressionLevel
    // afterwards wait for the next reset.
    Deflater.Level = CompressionLevel;
    Deflater.NeedsAdler = Mode == kModeZlib;
    if (Deflater.SetUp() != 0)
      return Fail(kDecompressDeflateInit, "Deflater initialization error.");
    DeflateStarted = true;
  }
  Deflater.Feed(Input, static_cast<uint32_t>(InputLength));
  // The body runs at least once, even on empty input, because a final call must still flush what
  // zlib holds. An output of 40000 bytes arrives as 16384, 16384 and 7232.
  do {
    const uint8_t* produced = nullptr;
    uint32_t count = 0;
    if (Deflater.Step(final, &produced, &count) != 0)
      return Fail(kDecompressCompressFailed, "Compression error.");
    if (int failed = Emit(produced, static_cast<int32_t>(count), true)) return failed;
  } while (Deflater.WantsMore());
  if (final && !FooterWritten) {
    FooterWritten = true;
    uint8_t footer[8];
    if (Mode == kModeGzip) {
      uint32_t crc = Deflater.Crc.Value;
      // The gzip length field has 32 bits, so the total wraps: 4294967306 bytes are recorded as
      // 10.
      uint32_t size = static_cast<uint32_t>(Deflater.TotalIn);
      for (int i = 0; i < 4; ++i) {
        footer[i] = static_cast<uint8_t>(crc >> (8 * i));
        footer[4 + i] = static_cast<uint8_t>(size >> (8 * i));
      }
      if (int failed = Emit(footer, 8, true)) return failed;
    } else if (Mode == kModeZlib) {
      // Zlib stores its checksum high byte first, the reverse of gzip: 0x11223344 is written as 11
      // 22 33 44 here, but as 44 33 22 11 in the gzip footer.
      for (int i = 0; i < 4; ++i) footer[i] = static_cast<uint8_t>(Deflater.Adler >> (24 - 8 * i));
      if (int failed = Emit(footer, 4, true)) return failed;
    }
  }
  Input = nullptr;
  InputLength = 0;
  return 0;
}

// Handles one piece of the gzip header. On entry bytes holds the HeaderNeeded bytes that the
// current state asked for; on success HeaderState and HeaderNeeded describe the next piece, or
// HeaderDone is set.
int Decompressor::HandleHeaderState(const uint8_t* bytes) {
  // The comparisons with HeaderState keep a field from being chosen twice. With a name and a
  // header CRC flagged, the states run 120, 140, 160 and then complete.
  auto next = [&]() {
    // The first optional field still to come, in the order of the format.
    if ((HeaderState < 140) && (HeaderFlags & kGzipFlagName)) {
      HeaderState = 140, HeaderNeeded = 1;
    } else if (HeaderState < 150 && (HeaderFlags & kGzipFlagComment)) {
      HeaderState = 150, HeaderNeeded = 1;
    } else if (HeaderState < 160 && (HeaderFlags & kGzipFlagHeaderCrc)) {
      HeaderState = 160, HeaderNeeded = 2;
    } else {
      HeaderState = kHeaderComplete, HeaderNeeded = 0, HeaderDone = true;
    }
  };
  switch (HeaderState) {
    case 0:
      if (bytes[0] != 0x1F || bytes[1] != 0x8B || bytes[2] != 8) return kDecompressBadHeader;
      HeaderState = 110, HeaderNeeded = 1;
      return 0;
    case 110:
      // The top three flag bits are reserved in gzip, so a value with one of them set is refused.
      if (bytes[0] >= 32) return kDecompressBadHeader;
      HeaderFlags = bytes[0];
      HeaderState = 120, HeaderNeeded = 6;
      return 0;
    case 120:
      if (HeaderFlags & kGzipFlagExtra) {
        HeaderState = 130, HeaderNeeded = 2;
      } else {
        next();
      }
      return 0;
    case 130: {
      // The length is stored low byte first: bytes 05 01 mean 261 bytes of extra field to skip.
      int32_t extra = bytes[0] | (bytes[1] << 8);
      if (extra > 0) {
        HeaderState = 131, HeaderNeeded = extra;
      } else {
        HeaderState = 131;
        next();
      }
      return 0;
    }
    case 131:
      next();
      return 0;
    case 140:
    case 150:
      // Name and comment have no stored length, so they are read one byte at a time up to the zero
      // that ends them.
      if (bytes[0] != 0) {
        HeaderNeeded = 1;
        return 0;
      }
      next();
      return 0;
    case 160:
      HeaderState = kHeaderComplete, HeaderNeeded = 0, HeaderDone = true;
      return 0;
    default:
      return kDecompressBadHeader;
  }
}

int Decompressor::ReadHeader() {
  while (!HeaderDone && InputLength > 0) {
    if (Mode == kModeRawDeflate) {
      HeaderDone = true;
      break;
    }
    int32_t unread = PendingHeader.Length() - HeaderPosition;
    // The piece is still incomplete, so everything is stored and the next call carries on. If a
    // gzip header arrives as 1 byte and then 10, the first call stores 1; the second takes the 2
    // missing bytes and leaves 8 for the following pieces.
    if (unread + InputLength < HeaderNeeded) {
      PendingHeader.Append(Input, InputLength);
      Consume(InputLength);
      break;
    }
    int32_t missing = HeaderNeeded - unread;
    if (missing > 0) {
      PendingHeader.Append(Input, missing);
      Consume(missing);
    }
    // Taken only after the append, which may move the buffer.
    const uint8_t* bytes = PendingHeader.Bytes() + HeaderPosition;
    HeaderPosition += HeaderNeeded;
    if (Mode == kModeZlib) {
      HeaderDone = true;
      HeaderState = kHeaderComplete;
      break;
    }
    if (HandleHeaderState(bytes) != 0) return kDecompressBadHeader;
  }
  return 0;
}

int Decompressor::CheckTrailer() {
  int32_t needed = Mode == kModeGzip ? 8 : Mode == kModeZlib ? 4 : 0;
  // An incomplete trailer also returns 0, so the caller must look at TrailerChecked to know
  // whether the check has taken place. Raw deflate needs no bytes and passes at once.
  if (TrailerChecked || Trailer.Length() < needed) return 0;
  TrailerChecked = true;
  const uint8_t* t = Trailer.Bytes();
  bool good = true;
  if (Mode == kModeGzip)
    good = LoadLE32(t) == OutputCrc.Value && LoadLE32(t + 4) == static_cast<uint32_t>(OutputLength);
  else if (Mode == kModeZlib)
    good = LoadBE32(t) == OutputAdler;
  return good ? 0 : Fail(kDecompressInflateFailed, "Error decoding compressed data.");
}

// Clears the checksums and the length as well as the header state, because each gzip member
// carries a trailer for its own data alone. Raw deflate has no header and starts with HeaderDone
// set.
void Decompressor::StartMember() {
  HeaderNeeded = Mode == kModeZlib ? 2 : Mode == kModeGzip ? 3 : 0;
  HeaderState = 0;
  HeaderDone = Mode == kModeRawDeflate;
  PendingHeader.Clear();
  HeaderPosition = 0;
  HeaderFlags = 0;
  Trailer.Clear();
  OutputCrc.Reset();
  OutputAdler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  OutputLength = 0;
  TrailerChecked = false;
}

int Decompressor::DecompressStep() {
  if (!InflateStarted) {
    if (!RawInflateInit(Inflater))
      return Fail(kDecompressInflateInit, "Inflater initialization error.");
    InflateStarted = true;
    StartMember();
  }
  const int32_t trailerSize = Mode == kModeGzip ? 8 : Mode == kModeZlib ? 4 : 0;
  for (;;) {
    // In gzip framing a checked member may be followed by another one (RFC 1952, 2.2), or by
    // zero bytes that pad the file out, as gzip and Python's gzip accept.
    if (Mode == kModeGzip && TrailerChecked) {
      while (InputLength > 0 && *Input == 0) Consume(1);
      if (InputLength == 0) return 0;
      if (!RawInflateInit(Inflater))
        return Fail(kDecompressInflateInit, "Inflater initialization error.");
      StartMember();
    }
    if (ReadHeader() != 0) return Fail(kDecompressBadHeader, "Invalid file header.");
    // The header may end exactly where the input does; the deflate data then starts with the next
    // call.
    if (InputLength == 0 || !HeaderDone) return 0;
    // Once the deflate data has ended, a later call that brings only the rest of the trailer must
    // skip the inflater.
    if (!Inflater.Finished) {
      Inflater.SetInput(Input, static_cast<uint32_t>(InputLength));
      do {
        // Inflated straight into the captured output, or into a block of its own for the
        // events alone.
        uint8_t spare[kInflateBlock];
        uint8_t* block = spare;
        if (CaptureOutput) {
          // A full block is reserved on each pass, however little is produced; Emit advances
          // OutputUsed by the real count only.
          block = OutputSpace(kInflateBlock);
          if (!block) return Fail(kResultOutOfMemory, kTextOutOfMemory);
        }
        uint32_t produced = 0;
        if (Inflater.Inflate(block, 0, kInflateBlock, &produced) != 0)
          return Fail(kDecompressInflateFailed, "Error decoding compressed data.");
        if (produced) {
          // The checksums cover the uncompressed bytes and must follow their order. Raw deflate
          // has no trailer to compare with, so neither is kept.
          if (Mode == kModeGzip) OutputCrc.Update(block, 0, produced);
          if (Mode == kModeZlib)
            OutputAdler = static_cast<uint32_t>(adler32(OutputAdler, block, produced));
          OutputLength += produced;
        }
        if (int failed = Emit(block, static_cast<int32_t>(produced), false)) return failed;
      } while (Inflater.HasMore());
      if (!Inflater.Finished) return 0;
      // Hands back what the inflater did not use. If 12 of 100 bytes are left over, 88 are
      // consumed; in gzip framing 8 of the rest go to the trailer and 4 begin what follows.
      Consume(InputLength - static_cast<int32_t>(Inflater.LastAvailIn));
    }
    // The trailer follows the deflate data; in raw and zlib framing later bytes are dropped.
    int32_t needed = trailerSize - Trailer.Length();
    // The trailer can be split too: 3 bytes now and 5 in the next call complete a gzip trailer.
    if (needed > 0) {
      int32_t take = needed < InputLength ? needed : InputLength;
      Trailer.Append(Input, take);
      Consume(take);
    }
    if (int failed = CheckTrailer()) return failed;
    // Only gzip goes round again, and only with a checked trailer and input left over.
    if (Mode != kModeGzip || !TrailerChecked || InputLength == 0) return 0;
  }
}

}  // namespace tavrel
