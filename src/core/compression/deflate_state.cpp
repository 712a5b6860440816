/*
 * Wraps one zlib deflate stream: SetUp starts it, Feed hands over a block and updates the
 * checksums, and Step is then repeated while WantsMore holds.
 */
#include "core/compression/deflate_state.h"

#include <cstring>

#include "core/compression/zstream.h"

namespace tavrel {

DeflateState::DeflateState() {
  std::memset(&Record, 0, sizeof Record);
}

void DeflateState::End() {
  if (Initialised) deflateEnd(&Record);
  Initialised = false;
}

int DeflateState::SetUp() {
  // Releases an earlier zlib stream first, since clearing Record would lose its memory.
  End();
  std::memset(&Record, 0, sizeof Record);
  std::memset(Output, 0, sizeof Output);
  TotalIn = 0;
  Crc.Reset();
  Adler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  LastResult = Z_OK;
  LastCount = 0;
  if (deflateInit2_(&Record, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, kZlibVersionText,
                    static_cast<int>(sizeof(z_stream))) != Z_OK)
    return kDeflateFailed;
  Initialised = true;
  return 0;
}

void DeflateState::Feed(const void* data, uint32_t length) {
  if (length > 0 && data) {
    // Checksums are taken here, not in Step, so each block must be fed exactly once.
    Crc.Update(data, 0, length);
    if (NeedsAdler)
      Adler = static_cast<uint32_t>(adler32(Adler, static_cast<const Bytef*>(data), length));
    TotalIn += length;
  }
  // Only the pointer is kept: the data must stay valid until the steps for it are done.
  Record.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  Record.avail_in = data ? length : 0;
}

int DeflateState::Step(bool flush, const uint8_t** produced, uint32_t* count) {
  *produced = Output;
  *count = 0;
  if (!Initialised) return kDeflateFailed;
  Record.next_out = Output;
  Record.avail_out = kOutputSize;
  LastResult = deflate(&Record, flush ? Z_FINISH : Z_NO_FLUSH);
  // Output that exactly fills the buffer causes one more Step, which may produce nothing.
  LastCount = kOutputSize - Record.avail_out;
  if (LastResult != Z_OK && LastResult != Z_STREAM_END) {
    // Nothing left to do is not a failure: zlib answers Z_BUF_ERROR then.
    if (LastResult == Z_BUF_ERROR && Record.avail_in == 0 && !flush) return 0;
    return kDeflateFailed;
  }
  *count = LastCount;
  return 0;
}

}  // namespace tavrel
