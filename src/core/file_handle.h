// FileHandle: an owned Win32 file handle with the numbered file results below. A failed read or
// write closes the handle, so the next operation reports kFileNotOpen.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace tavrel {

constexpr int kFileOpenReadFailed = 3;
constexpr int kFileOpenWriteFailed = 4;
constexpr int kFileNotOpen = 5;
constexpr int kFileReadFailed = 6;
constexpr int kFileWriteFailed = 7;
constexpr int kFileSeekFailed = 8;
constexpr int kFileShortRead = 10;
constexpr int kFileNoTempDirectory = 11;
constexpr int kFileNoTempName = 12;

class DualString;

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  virtual ~FileHandle() { Close(); }

  bool IsOpen() const { return handle_ != plat::kInvalidFile; }
  plat::FileRef Handle() const { return handle_; }

  int Close();
  // 64-bit size, or -1 when it cannot be read.
  int64_t Size();
  // Origin 0 start, 1 current, 2 end; the new position or -1.
  int64_t Seek(int64_t offset, int origin);

  // ANSI names.
  int OpenForWriteNew(const char* name);
  int OpenForAppend(const char* name);
  // UTF-16 names.
  int OpenForWriteNewW(const char16_t* name);
  int OpenForAppendW(const char16_t* name);
  int OpenForReadW(const char16_t* name, int64_t offset);
  int OpenForWriteW(const char16_t* name, int64_t offset, bool createNew);
  int OpenForWriteFlagsW(const char16_t* name, uint32_t flags);
  // Code page 0: the name is ANSI; otherwise it is converted from the code page to UTF-16.
  int OpenForRead(const char* name, int64_t offset, uint32_t codePage);
  int OpenForWrite(const char* name, int64_t offset, uint32_t codePage, bool createNew);
  int OpenForWriteFlags(const char* name, uint32_t flags);
  // A name that is UTF-16 or ANSI by its own flag.
  int OpenTextNameForRead(DualString& name);
  int OpenTextNameForReadAt(DualString& name, int64_t offset);
  int OpenTextNameForWrite(DualString& name, int64_t offset, bool createNew);
  int OpenTextNameForAppend(DualString& name);

  int WriteAll(const void* data, uint32_t length);
  int ReadExact(void* buffer, uint32_t n);
  int ReadSome(void* buffer, uint32_t n, uint32_t* count);

 private:
  int OpenForReadA(const char* name, int64_t offset);
  int OpenForWriteA(const char* name, int64_t offset, bool createNew);
  int SeekOpened(int64_t offset, int origin);
  int OpenedForRead(plat::FileRef file, int64_t offset);
  int OpenedForWrite(plat::FileRef file, int64_t offset, int origin);

  plat::FileRef handle_ = plat::kInvalidFile;
};

}  // namespace tavrel
