/*
 * Puts a Decompressor engine between codec streams, in two directions. The first class is read
 * from: it pulls blocks from its source, runs them through the engine and serves the output. The
 * second is written to: it gathers bytes into blocks, runs each through the engine and passes the
 * result to its sink. Each deletes its engine and the wrapped stream in Close, so it owns both.
 * When writing, Flush has to come before Close, because Close does not process a partly filled
 * block.
 */
#include "core/compression/codec_compression_streams.h"

#include <cstring>

namespace tavrel {

CodecCompressStream::CodecCompressStream(CodecStream* source, int32_t format,
                                         CodecProgressCallback callback, void* context,
                                         uint16_t step)
    : CodecStream(callback, context, step), Source(source), Engine(new Decompressor()) {
  Engine->Mode = format - 1;
}

// Fetches one source block and leaves the engine's output in Served. A result of 0 doesn't prove
// the end, since the engine may take input without giving output; FinalDone and ErrorCode decide
// that.
int CodecCompressStream::Refill() {
  Served = nullptr;
  ServedLength = ReadPosition = 0;
  if (FinalDone) return 0;
  if (!Source || !Engine) {
    FinalDone = true;  // closed: nothing more to serve
    return 0;
  }
  if (Raw.Length() < kBlockSize && Raw.SetData(kBlockSize, nullptr) != 0) {
    SetError(kResultOutOfMemory);
    return 0;
  }
  int32_t got = Source->ReadBlock(Raw.Data(), kBlockSize);
  // Checked before got is used, so a failed read is not taken for the end and does not trigger the
  // final engine call.
  if (Source->ErrorCode) {
    SetError(Source->ErrorCode);
    return 0;
  }
  // The engine's output is served in place: it stays valid until the next block is compressed.
  int result = got > 0 ? Engine->ProcessBlock(Raw.Data(), got, false, &Served, &ServedLength)
                       : Engine->ProcessBlock(nullptr, 0, true, &Served, &ServedLength);
  // The empty read made the closing call to the engine; the flag keeps it from being made twice.
  if (got <= 0) FinalDone = true;
  if (result != 0) SetError(result);
  return ServedLength;
}

int32_t CodecCompressStream::ReadBlock(void* buffer, int32_t n) {
  int32_t total = 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // What a failing block produced before the failure is still served.
  while (total < n) {
    // Refills for as long as nothing is ready. With 100 bytes served and 150 wanted, 100 are
    // copied, a new block is fetched and 50 more follow.
    if (ReadPosition >= ServedLength) {
      if (FinalDone || ErrorCode) break;
      Refill();
      continue;
    }
    int32_t left = ServedLength - ReadPosition;
    int32_t take = left < n - total ? left : n - total;
    std::memcpy(out + total, Served + ReadPosition, static_cast<size_t>(take));
    ReadPosition += take;
    total += take;
  }
  ReportProgress(total);
  return total;
}

// The output has no lines, so this fills max - 1 bytes without looking for an LF.
int32_t CodecCompressStream::ReadLine(void* buffer, int32_t max) {
  return ReadBlock(buffer, max > 1 ? max - 1 : 0);
}

// Later reads find no source, and Refill then marks the stream as finished.
int CodecCompressStream::Close() {
  delete Engine;
  Engine = nullptr;
  Served = nullptr;  // the engine's output went with it
  ServedLength = ReadPosition = 0;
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

// Runs the gathered block through the engine and clears it whatever the result, so a failing block
// is not tried again. The sink's error is set before the engine's and therefore wins.
int CodecDecompressStream::Drain() {
  if (Block.IsEmpty() || !Engine) return ErrorCode;
  const uint8_t* out = nullptr;
  int32_t outLength = 0;
  int result = Engine->DecompressBlock(Block.Data(), Block.Length(), &out, &outLength);
  Block.Clear();
  // What the engine produced before a failure is written all the same.
  if (outLength > 0 && Sink) {
    int written = Sink->Write(out, outLength);
    if (written != 0) SetError(written);
  }
  if (result != 0) SetError(result);
  return ErrorCode;
}

// Cuts the input at block borders: with room for 10 and 25 arriving, 10 complete the block, it is
// drained, and 15 remain for the next pass. Bad data therefore shows up only once its block is
// drained, possibly in a later call.
int CodecDecompressStream::Write(const void* data, int32_t length) {
  if (length == 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  const char* bytes = static_cast<const char*>(data);
  while (length > 0 && !ErrorCode) {
    int32_t room = kBlockSize - Block.Length();
    int32_t take = length < room ? length : room;
    if (Block.Append(bytes, take) != 0) {
      SetError(kResultOutOfMemory);
      break;
    }
    ReportProgress(take);
    bytes += take;
    length -= take;
    if (Block.Length() >= kBlockSize) Drain();
  }
  return ErrorCode;
}

int CodecDecompressStream::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  // The explicit length of 1 makes a zero byte count as data.
  return Write(&byte, 1) == 0 ? 0 : -1;
}

// Sends the last, partly filled block through the engine before flushing the sink, so that its
// output is included.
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
