/*
 * Inflates raw deflate data through one zlib record. RawInflateInit must succeed first; then
 * SetInput and Inflate alternate. Inflate notes whether it filled the output, and HasMore uses
 * that to ask for another call even when the input is used up.
 */
#include "core/compression/zstream.h"

#include <cstring>

namespace tavrel {

ZStream::ZStream() {
  std::memset(&Record, 0, sizeof Record);
}

ZStream::~ZStream() {
  Reset();
}

void ZStream::Reset() {
  Finished = 0;
  LastAvailIn = 0;
  FilledOutput = false;
  // Clearing the flag afterwards keeps a second Reset, such as the one in the destructor, from
  // ending the same stream twice.
  if (Initialised) inflateEnd(&Record);
  Initialised = false;
  std::memset(&Record, 0, sizeof Record);
}

bool RawInflateInit(ZStream& stream) {
  stream.Reset();
  if (inflateInit2_(&stream.Record, -15, kZlibVersionText, static_cast<int>(sizeof(z_stream))) !=
      Z_OK)
    return false;
  stream.Initialised = true;
  return true;
}

void ZStream::SetInput(const void* data, uint32_t length) {
  Record.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  Record.avail_in = length;
}

int ZStream::Inflate(uint8_t* buffer, uint32_t offset, uint32_t size, uint32_t* produced) {
  uint32_t inputBefore = Record.avail_in;
  Record.next_out = buffer + offset;
  Record.avail_out = size;
  int result = Initialised ? inflate(&Record, Z_SYNC_FLUSH) : Z_STREAM_ERROR;
  uint32_t count = size - Record.avail_out;
  if (produced) *produced = count;
  LastAvailIn = Record.avail_in;
  // A full buffer may leave decoded bytes inside zlib: with no input left, 100 of 100 bytes asks
  // for another call, 99 of 100 does not.
  FilledOutput = size != 0 && count == size;
  if (result == Z_STREAM_END) Finished = 1;
  if (result == Z_OK || result == Z_STREAM_END) return 0;
  // That extra call may find nothing pending, which zlib reports as Z_BUF_ERROR; without input
  // this is no failure.
  if (result == Z_BUF_ERROR && inputBefore == 0) return 0;
  return 1;
}

bool ZStream::HasMore() const {
  if (Finished) return false;
  return Record.avail_in > 0 || FilledOutput;
}

}  // namespace tavrel
