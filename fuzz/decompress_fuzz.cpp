// The decoders of outside compressed data: the Unix compress (LZW) decoder, the gzip block engine
// in its three framings with the input cut at a point taken from the data, and the archive
// engine reading gzip members from memory. None may read or write outside its buffers.
#include <cstddef>
#include <cstdint>

#include "core/archive/file_archive.h"
#include "core/archive/unix_compress.h"
#include "core/compression/decompressor.h"
#include "core/data_stream.h"
#include "core/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int32_t length = static_cast<int32_t>(size);
  {
    tavrel::ByteString in(data, length), out;
    tavrel::MemoryStream input(&in), output(&out);
    tavrel::LzwSink sink;
    int stop = 0;
    tavrel::LzwDecompress(input, output, sink, &stop);
  }
  if (size == 0) return 0;
  const int32_t cut = data[0] % (length + 1);
  for (int32_t mode = 0; mode < 3; ++mode) {
    tavrel::Decompressor engine;
    engine.Mode = mode;
    const uint8_t* produced;
    int32_t producedLength;
    if (engine.DecompressBlock(data, cut, &produced, &producedLength) == 0)
      engine.DecompressBlock(data + cut, length - cut, &produced, &producedLength);
  }
  {
    tavrel::FileArchive archive;
    archive.SetInputData(data, length);
    tavrel::MemoryDataStream sink;
    archive.SetOutputStream(&sink);
    archive.ExtractAll();
  }
  return 0;
}
