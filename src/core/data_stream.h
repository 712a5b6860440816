// DataStream: the host-facing stream whose reads and writes return byte counts. Host streams,
// message bodies kept in memory and every stream a host hands in are of this kind.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class DataStream {
 public:
  virtual ~DataStream() = default;
  // Bytes read: 0 at the end, negative on failure.
  virtual int32_t Read(void* buffer, int32_t n) = 0;
  // Bytes written, negative on failure.
  virtual int32_t Write(const void* data, int32_t n) = 0;
  virtual int Close() { return 0; }
  virtual int64_t Size() = 0;
  // Origin 0 start, 1 current, 2 end; the new position or -1.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual bool IsHostStream() const { return false; }
  virtual bool CanRead() const { return true; }
  virtual bool CanWrite() const { return true; }
  virtual bool CanSeek() const { return true; }
};

// Over a byte string of its own.
class MemoryDataStream : public DataStream {
 public:
  MemoryDataStream() = default;
  MemoryDataStream(const void* data, int32_t length) : Data(data, length) {}
  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void* data, int32_t n) override;
  int64_t Size() override { return Data.Length(); }
  // Origin 2 counts the offset back from the end; only the low 32 bits of the offset are used.
  int64_t Seek(int64_t offset, int origin) override;

  TextString& Content() { return Data; }
  int32_t CurrentPosition() const { return Position; }

 private:
  TextString Data;
  int32_t Position = 0;
};

}  // namespace tavrel
