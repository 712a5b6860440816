#include "core/events/host_stream.h"

#include "core/events/stream_object.h"

namespace tavrel {

void HostStream::Bind(void* context, HostCallback callback, uint32_t tag) {
  Context = context;
  Callback = callback;
  Tag = tag;
  Params[0] = &Tag;
  Params[1] = Params[2] = nullptr;
  Lengths[0] = Lengths[1] = Lengths[2] = 0;
}

int HostStream::Call(int operation, void* first, void* second, int length) {
  Params[0] = &Tag;
  Params[1] = first;
  Params[2] = second;
  Lengths[1] = length;
  Lengths[2] = 0;
  return Callback(Context, operation, 0, Params, Lengths);
}

int32_t HostStream::Read(void* buffer, int32_t n) {
  if (!Callback || !buffer || n <= 0) return 0;
  // A host's failure is no end of the data: a reader that took it for one would send a short
  // attachment as a whole one.
  if (Call(kStreamRead, buffer, Params[2], n) != 0) return -1;
  // A host cannot have filled more than the buffer: a larger count is not believed.
  return Lengths[1] < 0 ? 0 : (Lengths[1] > n ? n : Lengths[1]);
}

int32_t HostStream::Write(const void* data, int32_t n) {
  if (!Callback || n <= 0) return 0;
  if (Call(kStreamWrite, const_cast<void*>(data), Params[2], n) != 0) return -1;
  return Lengths[1] < 0 ? 0 : (Lengths[1] > n ? n : Lengths[1]);
}

int64_t HostStream::Seek(int64_t offset, int origin) {
  if (!Callback) return -1;
  value_ = offset;
  origin_ = origin;
  if (Call(kStreamSeek, &value_, &origin_, 0) != 0) return -1;
  return value_;
}

int HostStream::Close() {
  if (!Callback) return 0;
  Call(kStreamClose, nullptr, Params[2], 0);
  return 0;
}

int64_t HostStream::Size() {
  if (!Callback) return 0;
  value_ = 0;
  if (Call(kStreamSize, &value_, Params[2], 0) != 0) return 0;
  return value_;
}

HostStream* HostStreams::Ensure(int32_t i) {
  return streams_.EnsureAt(i) == 0 ? streams_.GetAt(i) : nullptr;
}

int HostStreams::Resize(int32_t n) {
  if (n < 0) n = 0;
  const int32_t old = streams_.Count();
  int result = streams_.SetCount(n);
  if (result != 0 && n > old) streams_.SetCount(old);
  return result;
}

}  // namespace tavrel
