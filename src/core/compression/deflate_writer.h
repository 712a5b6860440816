// DeflateWriter: a Stream that deflates what is written to it into another Stream (raw deflate;
// the caller writes the framing). Finish ends the deflate data; Close finishes and lets go of the
// inner stream without closing it.
#pragma once

#include "core/compression/deflate_state.h"
#include "core/stream.h"

namespace tavrel {

class DeflateWriter : public Stream {
 public:
  DeflateWriter(Stream* inner, int32_t level) : Inner(inner), Level(level) {}
  ~DeflateWriter() override { State.End(); }

  int OpenRead() override { return -1; }
  int OpenWrite() override;
  int Close() override;
  int64_t Size() override { return Inner ? Inner->Size() : 0; }
  int64_t Position() override { return Inner ? Inner->Position() : 0; }
  int64_t SeekCurrent(int64_t) override { return -1; }
  int64_t SeekEnd(int64_t) override { return -1; }
  int64_t SeekBegin(int64_t) override { return -1; }
  int Read(void*, uint32_t) override { return -1; }
  int Write(const void* data, uint32_t n) override;
  int Finish() override;

  const DeflateState& Deflate() const { return State; }

 private:
  int Pump(bool flush);

  Stream* Inner;
  int32_t Level;
  DeflateState State;
};

}  // namespace tavrel
