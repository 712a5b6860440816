#include "core/compression/decompressor.h"

#include <ctime>

#include "core/compression/gzip_header.h"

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

void Decompressor::ResetStream() {
  Mode = kModeRawDeflate;
  Output.Clear();
  Input.Clear();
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
  ArchiveBase::ResetStream();
}

void Decompressor::Emit(const uint8_t* data, int32_t length, bool compressed) {
  if (!data || length <= 0) return;
  if (CaptureOutput) Output.Append(data, length);
  if (DataSink) {
    if (compressed)
      DataSink->CompressedData(data, length);
    else
      DataSink->DecompressedData(data, length);
  }
}

int Decompressor::ProcessBlock(const void* data, int32_t length, bool final, const uint8_t** output,
                               int32_t* outputLength) {
  CaptureOutput = true;
  Input.Assign(data, length);
  Output.Clear();
  int result = CompressStep(final);
  if (result == 0) {
    if (output) *output = Output.Bytes();
    if (outputLength) *outputLength = Output.Length();
  }
  CaptureOutput = false;
  return result;
}

int Decompressor::DecompressBlock(const void* data, int32_t length, const uint8_t** output,
                                  int32_t* outputLength) {
  CaptureOutput = true;
  Input.Assign(data, length);
  Output.Clear();
  int result = DecompressStep();
  if (result == 0) {
    if (output) *output = Output.Bytes();
    if (outputLength) *outputLength = Output.Length();
  }
  CaptureOutput = false;
  return result;
}

int Decompressor::CompressStep(bool final) {
  if (!HeaderWritten) {
    HeaderWritten = true;
    if (Mode == kModeZlib) {
      static const uint8_t kZlibHeader[2] = {0x78, 0x9C};
      Emit(kZlibHeader, 2, true);
    } else if (Mode == kModeGzip) {
      ByteString header;
      WriteGzipHeader(nullptr, nullptr, static_cast<int64_t>(std::time(nullptr)) * 1000, header);
      Emit(header.Bytes(), header.Length(), true);
    }
  }
  if (!DeflateStarted) {
    Deflater.Level = CompressionLevel;
    if (Deflater.SetUp() != 0)
      return Fail(kDecompressDeflateInit, "Deflater initialization error.");
    DeflateStarted = true;
  }
  Deflater.Feed(Input.Data(), static_cast<uint32_t>(Input.Length()));
  do {
    const uint8_t* produced = nullptr;
    uint32_t count = 0;
    if (Deflater.Step(final, &produced, &count) != 0)
      return Fail(kDecompressCompressFailed, "Compression error.");
    Emit(produced, static_cast<int32_t>(count), true);
  } while (Deflater.WantsMore());
  if (final && !FooterWritten) {
    FooterWritten = true;
    uint8_t footer[8];
    if (Mode == kModeGzip) {
      uint32_t crc = Deflater.Crc.Value;
      uint32_t size = static_cast<uint32_t>(Deflater.TotalIn);
      for (int i = 0; i < 4; ++i) {
        footer[i] = static_cast<uint8_t>(crc >> (8 * i));
        footer[4 + i] = static_cast<uint8_t>(size >> (8 * i));
      }
      Emit(footer, 8, true);
    } else if (Mode == kModeZlib) {
      for (int i = 0; i < 4; ++i) footer[i] = static_cast<uint8_t>(Deflater.Adler >> (24 - 8 * i));
      Emit(footer, 4, true);
    }
  }
  Input.Clear();
  return 0;
}

int Decompressor::HandleHeaderState(const uint8_t* bytes) {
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
  while (!HeaderDone && !Input.IsEmpty()) {
    if (Mode == kModeRawDeflate) {
      HeaderDone = true;
      break;
    }
    int32_t unread = PendingHeader.Length() - HeaderPosition;
    if (unread + Input.Length() < HeaderNeeded) {
      PendingHeader.AppendString(Input);
      Input.Clear();
      break;
    }
    int32_t missing = HeaderNeeded - unread;
    if (missing > 0) {
      PendingHeader.Append(Input.Data(), missing);
      TextString rest(Input.Data() + missing, Input.Length() - missing);
      Input = rest;
    }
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

int Decompressor::DecompressStep() {
  if (!InflateStarted) {
    if (!RawInflateInit(Inflater))
      return Fail(kDecompressInflateInit, "Inflater initialization error.");
    InflateStarted = true;
    HeaderNeeded = Mode == kModeZlib ? 2 : Mode == kModeGzip ? 3 : 0;
    HeaderState = 0;
    HeaderDone = Mode == kModeRawDeflate;
  }
  if (ReadHeader() != 0) return Fail(kDecompressBadHeader, "Invalid file header.");
  if (Input.IsEmpty() || !HeaderDone) {
    Input.Clear();
    return 0;
  }
  if (Inflater.Finished) {
    // Only the trailer may follow the deflate data; later bytes are dropped.
    int32_t needed = (Mode == kModeGzip ? 8 : Mode == kModeZlib ? 4 : 0) - Trailer.Length();
    if (needed > 0) Trailer.Append(Input.Data(), needed < Input.Length() ? needed : Input.Length());
    Input.Clear();
    return CheckTrailer();
  }
  uint8_t block[kInflateBlock];
  Inflater.SetInput(Input.Data(), static_cast<uint32_t>(Input.Length()));
  do {
    uint32_t produced = 0;
    if (Inflater.Inflate(block, 0, kInflateBlock, &produced) != 0) {
      Input.Clear();
      return Fail(kDecompressInflateFailed, "Error decoding compressed data.");
    }
    if (produced) {
      OutputCrc.Update(block, 0, produced);
      OutputAdler = static_cast<uint32_t>(adler32(OutputAdler, block, produced));
      OutputLength += produced;
    }
    Emit(block, static_cast<int32_t>(produced), false);
  } while (Inflater.HasMore());
  if (Inflater.Finished && Inflater.LastAvailIn > 0) {
    const char* rest = Input.Data() + Input.Length() - Inflater.LastAvailIn;
    int32_t needed = (Mode == kModeGzip ? 8 : Mode == kModeZlib ? 4 : 0) - Trailer.Length();
    int32_t take = static_cast<int32_t>(Inflater.LastAvailIn);
    if (needed > 0) Trailer.Append(rest, needed < take ? needed : take);
  }
  Input.Clear();
  if (Inflater.Finished) return CheckTrailer();
  return 0;
}

}  // namespace tavrel
