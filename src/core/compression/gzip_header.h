// The gzip member header (RFC 1952): the walker the HTTP client checks bodies with and the
// header and trailer writers.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

constexpr uint8_t kGzipFlagText = 1;
constexpr uint8_t kGzipFlagHeaderCrc = 2;
constexpr uint8_t kGzipFlagExtra = 4;
constexpr uint8_t kGzipFlagName = 8;
constexpr uint8_t kGzipFlagComment = 16;

// Steps over a header starting at position; true (position past it) when the whole header lies
// within length. ID1, ID2 and CM are not checked here.
bool ParseGzipHeader(const uint8_t* buffer, int64_t length, int64_t& position);

// Appends ID1 ID2 CM FLG MTIME XFL OS [FNAME] [FCOMMENT]; a null or empty name or comment is
// left out with its flag. The time is milliseconds since 1970, written in seconds.
int WriteGzipHeader(const char* name, const char* comment, int64_t modifiedMs, ByteString& target);
// Appends CRC32 and ISIZE, little-endian.
int WriteGzipTrailer(uint32_t crc, uint32_t length, ByteString& target);

}  // namespace tavrel
