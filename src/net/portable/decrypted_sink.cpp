// The line and block rules of a TLS server connection's decrypted data.
#include "net/portable/decrypted_sink.h"

#include <cstring>

namespace tavrel {
namespace {

uint32_t Smaller(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

}  // namespace

int SinkDecryptedData(LineBuffer& buffer, ByteString& overflow, const char* data, uint32_t length,
                      bool flush, DecryptedDataTarget& target) {
  const char* terminator = nullptr;
  uint32_t terminatorLength = 0;
  buffer.GetTerminator(&terminator, &terminatorLength);
  const bool units = terminatorLength != 0 || buffer.IsLineMode();
  if (buffer.Capacity() == 0) {
    // No buffer could be made: the bytes go on as they come.
    return length ? target.DeliverUnit(data, length, 0) : 0;
  }
  const uint32_t block = Smaller(kDecryptedBlockMinimum, buffer.Capacity());
  for (;;) {
    // Held bytes first, then the new ones, as far as there is room.
    buffer.Compact();
    char* space = nullptr;
    uint32_t room = 0;
    buffer.GetWriteSpace(&space, &room);
    bool moved = false;
    if (room && !overflow.IsEmpty()) {
      const uint32_t take = Smaller(room, static_cast<uint32_t>(overflow.Length()));
      std::memcpy(space, overflow.CStr(), take);
      buffer.Commit(take);
      overflow.Erase(0, static_cast<int32_t>(take));
      space += take;
      room -= take;
      moved = true;
    }
    if (room && length && overflow.IsEmpty()) {
      const uint32_t take = Smaller(room, length);
      std::memcpy(space, data, take);
      buffer.Commit(take);
      data += take;
      length -= take;
      moved = true;
    }
    if (length) {
      if (overflow.Append(data, length) != 0) return kResultOutOfMemory;
      length = 0;
    }
    const bool full = buffer.Length() == buffer.Capacity();
    bool delivered = false;
    const char* unit = nullptr;
    uint32_t n = 0;
    if (units) {
      while ((n = 0, buffer.ReadToken(&unit, &n))) {
        delivered = true;
        if (int rc = target.DeliverUnit(unit, n, 1)) return rc;
      }
      n = 0;  // all there is
      if (full && !delivered && buffer.ReadAvailable(&unit, &n)) {
        delivered = true;
        if (int rc = target.DeliverUnit(unit, n, 0)) return rc;
      }
    } else {
      const uint32_t waiting = buffer.Length();
      const bool due = waiting >= block || full || (flush && overflow.IsEmpty());
      n = 0;
      if (waiting && due && buffer.ReadAvailable(&unit, &n)) {
        delivered = true;
        if (int rc = target.DeliverUnit(unit, n, 0)) return rc;
      }
    }
    if (!moved && !delivered) return 0;
  }
}

}  // namespace tavrel
