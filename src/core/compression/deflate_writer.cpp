/*
 * Deflates each write at once and passes the output to the inner stream.
 */
#include "core/compression/deflate_writer.h"

namespace tavrel {

int DeflateWriter::OpenWrite() {
  State.Level = Level;
  return State.SetUp();
}

int DeflateWriter::Pump(bool flush) {
  for (;;) {
    const uint8_t* produced = nullptr;
    uint32_t count = 0;
    if (State.Step(flush, &produced, &count) != 0) return kDeflateFailed;
    if (count > 0 && Inner) {
      int result = Inner->Write(produced, count);
      if (result != 0) return result;
    }
    if (!State.WantsMore()) return 0;
  }
}

int DeflateWriter::Write(const void* data, uint32_t n) {
  State.Feed(data, n);
  return Pump(false);
}

int DeflateWriter::Finish() {
  // Drops the pointer to the last written block before flushing.
  State.Feed(nullptr, 0);
  return Pump(true);
}

int DeflateWriter::Close() {
  // A second Close finds no inner stream and does nothing.
  if (!Inner) return 0;
  // Must precede End, which discards the data zlib still holds.
  Finish();
  State.End();
  Inner = nullptr;
  return 0;
}

}  // namespace tavrel
