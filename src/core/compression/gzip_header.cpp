/*
 * Walks and writes the framing that surrounds a deflate body. Parsing moves a position held by the
 * caller past the ten fixed bytes and then past the optional fields in their fixed order: extra,
 * name, comment, header CRC. Writing appends piece by piece to a byte string, and the first
 * nonzero append result stops the rest and is returned.
 */
#include "core/compression/gzip_header.h"

#include <cstring>

namespace tavrel {
namespace {

int AppendLE32(uint32_t value, ByteString& target) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return target.Append(bytes, 4);
}

// Steps over a zero-terminated field; false when the buffer ends first.
bool SkipZeroTerminated(const uint8_t* buffer, int64_t length, int64_t& position) {
  while (position < length) {
    if (buffer[position++] == 0) return true;
  }
  return false;
}

}  // namespace

bool ParseGzipHeader(const uint8_t* buffer, int64_t length, int64_t& position) {
  if (position + 10 > length) return false;
  uint8_t flags = buffer[position + 3];
  // From here on a false result leaves position somewhere inside the header, so a caller that
  // wants to try again with more data must keep the start itself.
  position += 10;
  if (flags & kGzipFlagExtra) {
    if (position + 2 > length) return false;
    // The length is little-endian: bytes 05 01 give 5 + 256 = 261, and position then moves 263.
    int64_t extra = buffer[position] | (buffer[position + 1] << 8);
    position += 2 + extra;
    if (position > length) return false;
  }
  if ((flags & kGzipFlagName) && !SkipZeroTerminated(buffer, length, position)) return false;
  if ((flags & kGzipFlagComment) && !SkipZeroTerminated(buffer, length, position)) return false;
  if (flags & kGzipFlagHeaderCrc) {
    position += 2;
    if (position > length) return false;
  }
  return true;
}

int WriteGzipHeader(const char* name, const char* comment, int64_t modifiedMs, ByteString& target) {
  bool hasName = name && *name;
  bool hasComment = comment && *comment;
  uint8_t head[4] = {0x1F, 0x8B, 8, 0};
  // The flags go out with the first four bytes, so they must be settled before any field is
  // appended.
  if (hasName) head[3] |= kGzipFlagName;
  if (hasComment) head[3] |= kGzipFlagComment;
  int result = target.Append(head, 4);
  if (result == 0) result = AppendLE32(static_cast<uint32_t>(modifiedMs / 1000), target);
  uint8_t tail[2] = {0, 255};
  if (result == 0) result = target.Append(tail, 2);
  // The + 1 takes the terminating zero along, which SkipZeroTerminated needs to find the end of
  // the field.
  if (result == 0 && hasName)
    result = target.Append(name, static_cast<int64_t>(std::strlen(name)) + 1);
  if (result == 0 && hasComment)
    result = target.Append(comment, static_cast<int64_t>(std::strlen(comment)) + 1);
  return result;
}

int WriteGzipTrailer(uint32_t crc, uint32_t length, ByteString& target) {
  int result = AppendLE32(crc, target);
  return result == 0 ? AppendLE32(length, target) : result;
}

}  // namespace tavrel
