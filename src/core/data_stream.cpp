/*
 * Serves a stream from a byte string in memory. Reads, writes and seeks share one position, so a
 * read after a write goes on behind the bytes just written. Writes replace bytes in place and
 * lengthen the string only when they run past its end.
 */
#include "core/data_stream.h"

#include <cstring>

namespace tavrel {

int32_t MemoryDataStream::Read(void* buffer, int32_t n) {
  if (n <= 0 || Position >= Data.Length()) return 0;
  int32_t count = Data.Length() - Position;
  if (count > n) count = n;
  std::memcpy(buffer, Data.Data() + Position, static_cast<size_t>(count));
  Position += count;
  return count;
}

int32_t MemoryDataStream::Write(const void* data, int32_t n) {
  if (n <= 0) return 0;
  // Adding in 64 bits keeps the sum from wrapping before it is compared with the limit.
  int64_t end = static_cast<int64_t>(Position) + n;
  if (end > 0x7FFFFFF0) return -1;
  if (end > Data.Length() && Data.SetData(static_cast<int32_t>(end), nullptr) != 0) return -1;
  std::memcpy(Data.Data() + Position, data, static_cast<size_t>(n));
  Position += n;
  return n;
}

int64_t MemoryDataStream::Seek(int64_t offset, int origin) {
  // The low half is taken as signed: 0xFFFFFFFF becomes -1, which steps back one byte with origin
  // 1.
  int32_t low = static_cast<int32_t>(static_cast<uint32_t>(offset));
  int64_t target;
  switch (origin) {
    case 0:
      target = low;
      break;
    case 1:
      target = static_cast<int64_t>(Position) + low;
      break;
    case 2:
      // With 100 bytes an offset of 10 lands on 90, while -10 gives 110 and is refused below.
      target = static_cast<int64_t>(Data.Length()) - low;
      break;
    default:
      return Position;
  }
  if (target < 0 || target > Data.Length()) return -1;
  Position = static_cast<int32_t>(target);
  return Position;
}

}  // namespace tavrel
