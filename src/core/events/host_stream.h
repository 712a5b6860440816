// HostStream: a DataStream served by the host. Every operation is one call of the host's event
// callback with an operation code (500 read, 501 write, 502 seek, 504 close, 506 size) in place
// of an event id and a count of 0; the params array holds the address of the stream's tag and
// the operation's pointers, lengths[1] the counts in and out. A non-zero return of the host
// fails the operation. HostStreams is the array of them a component object keeps, indexed by
// stream number.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/events/host_callback.h"
#include "core/text/ptr_list.h"

namespace tavrel {

class HostStream : public DataStream {
 public:
  HostStream() = default;
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;
  // Returns to the base; the host is not called.
  ~HostStream() override = default;

  // Binds the stream to the host: tag = (index << 16) | installing method.
  void Bind(void* context, HostCallback callback, uint32_t tag);
  bool IsBound() const { return Callback != nullptr; }

  // Bytes read (0 at the end or when not bound), -1 when the host fails.
  int32_t Read(void* buffer, int32_t n) override;
  // Bytes the host took, -1 when it fails.
  int32_t Write(const void* data, int32_t n) override;
  // The host's new position, -1 when it fails.
  int64_t Seek(int64_t offset, int origin) override;
  // Tells the host the library has finished with the stream; nothing while unbound.
  int Close() override;
  // The host's size of the stream, 0 when it fails.
  int64_t Size() override;
  bool IsHostStream() const override { return true; }

  HostCallback Callback = nullptr;
  void* Context = nullptr;
  uint32_t Tag = 0;
  void* Params[3] = {};
  int Lengths[3] = {};

 private:
  int Call(int operation, void* first, void* second, int length);

  int64_t value_ = 0;  // the 64-bit offset, position or size of seek and size
  int32_t origin_ = 0;
};

class HostStreams {
 public:
  // Grows to n unbound streams or shrinks to n, deleting the streams past the end without
  // calling the host. 0, or 200 with the array as it was.
  int Resize(int32_t n);
  // Deletes every stream and empties the array.
  void Free() { streams_.DeleteAll(); }
  int32_t Count() const { return streams_.Count(); }
  HostStream* At(int32_t i) const { return streams_.GetAt(i); }
  // The stream at i, made anew (unbound) when its entry is empty; null for a bad index or
  // when it cannot be allocated.
  HostStream* Ensure(int32_t i);
  // Deletes the stream at i, leaving its entry empty.
  void Remove(int32_t i) { streams_.DeleteAt(i); }

 private:
  PtrList<HostStream, Deletion::kVirtualDestroy> streams_;
};

}  // namespace tavrel
