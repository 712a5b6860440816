// File operations on names in a code page: each converts the name to UTF-16 and calls the wide
// system function. Times are 64-bit milliseconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// Attribute sums answered by FileAttributesByName.
constexpr uint32_t kFileAttrReadOnly = 1;
constexpr uint32_t kFileAttrHidden = 2;
constexpr uint32_t kFileAttrSystem = 4;
constexpr uint32_t kFileAttrDirectory = 16;
constexpr uint32_t kFileAttrArchive = 32;

int64_t FileSizeByName(const char* name, uint32_t codePage);
uint32_t FileAttributesByName(const char* name, uint32_t codePage);
bool PathExistsW(const char* name, uint32_t codePage);
bool ClearReadOnlyByName(const char* name, uint32_t codePage);
int GetFullPathByName(const char* name, ByteString& target, uint32_t codePage);
int OpenForReadByName(FileHandle& file, const char* name, uint32_t codePage, int64_t offset);
int OpenForWriteByName(FileHandle& file, const char* name, uint32_t codePage, int64_t offset);
int SetFileTimesByName(const char* name, int64_t modified, int64_t accessed, int64_t created,
                       uint32_t codePage);
int GetFileTimesByName(const char* name, int64_t* modified, int64_t* accessed, int64_t* created,
                       uint32_t codePage);
// Empties the list, then lists every match of the pattern except "." and ".."; a pattern ending
// in a separator lists the whole folder. 0, or the conversion's error.
int FindFilesByPattern(const char* pattern, StringList& list, uint32_t codePage);
// 0 or the system error.
uint32_t CreateDirectoryByName(const char* name, uint32_t codePage);

// FILETIME <-> Unix milliseconds.
constexpr int64_t kFileTimeEpochOffsetMs = 11644473600000LL;
inline uint64_t FileTimeFromUnixMs(int64_t ms) {
  return static_cast<uint64_t>(ms + kFileTimeEpochOffsetMs) * 10000u;
}
inline int64_t UnixMsFromFileTime(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / 10000u) - kFileTimeEpochOffsetMs;
}

}  // namespace tavrel
