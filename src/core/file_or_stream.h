// FileOrStream: a source or sink that is either a file or a DataStream, so that loggers,
// encoders and body readers work on a file or a host stream alike. It never deletes a stream it
// was given; an owned stream is only closed.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/file_handle.h"

namespace tavrel {

class FileOrStream {
 public:
  FileOrStream() = default;
  FileOrStream(const FileOrStream&) = delete;
  FileOrStream& operator=(const FileOrStream&) = delete;
  ~FileOrStream();

  void AttachStream(DataStream* stream, bool owns);
  // A file handle of the caller's (not owned) or one made here (owned, deleted on Close).
  void AttachFile(FileHandle* file, bool owns = false);

  bool IsOpen() const;
  int Close();
  int64_t Size();
  int64_t Seek(int64_t offset, int origin);
  // 7 when something is left.
  int WriteAll(const void* data, uint32_t length);
  // 10 (and the source closed) when fewer than n bytes came.
  int ReadExact(void* buffer, uint32_t n);
  int ReadSome(void* buffer, uint32_t n, uint32_t* count);

  DataStream* AttachedStream = nullptr;
  FileHandle* File = nullptr;
  bool OwnsStream = false;

 private:
  bool OwnsFile = false;
};

}  // namespace tavrel
