#include "core/compression/codec_compression_streams.h"

#include <cstring>

namespace tavrel {

CodecCompressStream::CodecCompressStream(CodecStream* source, int32_t format,
                                         CodecProgressCallback callback, void* context,
                                         uint16_t step)
    : CodecStream(callback, context, step), Source(source), Engine(new Decompressor()) {
  Engine->Mode = format - 1;
}

int CodecCompressStream::Refill() {
  Block.Clear();
  ReadPosition = 0;
  if (FinalDone || !Source || !Engine) return 0;
  TextString raw;
  if (raw.SetData(kBlockSize, nullptr) != 0) {
    SetError(kResultOutOfMemory);
    return 0;
  }
  int32_t got = Source->ReadBlock(raw.Data(), kBlockSize);
  if (Source->ErrorCode) {
    SetError(Source->ErrorCode);
    return 0;
  }
  const uint8_t* out = nullptr;
  int32_t outLength = 0;
  int result = got > 0 ? Engine->ProcessBlock(raw.Data(), got, false, &out, &outLength)
                       : Engine->ProcessBlock(nullptr, 0, true, &out, &outLength);
  if (got <= 0) FinalDone = true;
  if (result != 0) {
    SetError(result);
    return 0;
  }
  Block.Assign(out, outLength);
  return Block.Length();
}

int32_t CodecCompressStream::ReadBlock(void* buffer, int32_t n) {
  int32_t total = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (total < n && !ErrorCode) {
    if (ReadPosition >= Block.Length()) {
      if (FinalDone) break;
      Refill();
      continue;
    }
    int32_t left = Block.Length() - ReadPosition;
    int32_t take = left < n - total ? left : n - total;
    std::memcpy(out + total, Block.Data() + ReadPosition, static_cast<size_t>(take));
    ReadPosition += take;
    total += take;
  }
  ReportProgress(total);
  return total;
}

int32_t CodecCompressStream::ReadLine(void* buffer, int32_t max) {
  return ReadBlock(buffer, max > 1 ? max - 1 : 0);
}

int CodecCompressStream::Close() {
  delete Engine;
  Engine = nullptr;
  if (Source) {
    Source->Close();
    delete Source;
    Source = nullptr;
  }
  return 0;
}

CodecDecompressStream::CodecDecompressStream(CodecStream* sink, int32_t format,
                                             CodecProgressCallback callback, void* context,
                                             uint16_t step)
    : CodecStream(callback, context, step), Sink(sink), Engine(new Decompressor()) {
  Engine->Mode = format - 1;
}

int CodecDecompressStream::Drain() {
  if (Block.IsEmpty() || !Engine) return 0;
  const uint8_t* out = nullptr;
  int32_t outLength = 0;
  int result = Engine->DecompressBlock(Block.Data(), Block.Length(), &out, &outLength);
  Block.Clear();
  if (result != 0) {
    SetError(result);
    return result;
  }
  if (outLength > 0 && Sink) {
    result = Sink->Write(out, outLength);
    if (result != 0) SetError(result);
  }
  return result;
}

int CodecDecompressStream::Write(const void* data, int32_t length) {
  if (length == 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  const char* bytes = static_cast<const char*>(data);
  while (length > 0 && !ErrorCode) {
    int32_t room = kBlockSize - Block.Length();
    int32_t take = length < room ? length : room;
    Block.Append(bytes, take);
    ReportProgress(take);
    bytes += take;
    length -= take;
    if (Block.Length() >= kBlockSize) Drain();
  }
  return ErrorCode;
}

int CodecDecompressStream::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  return Write(&byte, 1) == 0 ? 0 : -1;
}

int CodecDecompressStream::Flush() {
  Drain();
  if (Sink) {
    int result = Sink->Flush();
    if (result != 0) SetError(result);
  }
  return ErrorCode;
}

int CodecDecompressStream::Close() {
  delete Engine;
  Engine = nullptr;
  if (Sink) {
    Sink->Close();
    delete Sink;
    Sink = nullptr;
  }
  return 0;
}

}  // namespace tavrel
