#include "core/file_or_stream.h"

namespace tavrel {

FileOrStream::~FileOrStream() {
  if (File && OwnsFile) delete File;
}

void FileOrStream::AttachStream(DataStream* stream, bool owns) {
  AttachedStream = stream;
  OwnsStream = owns;
}

void FileOrStream::AttachFile(FileHandle* file, bool owns) {
  if (File && OwnsFile && File != file) delete File;
  File = file;
  OwnsFile = owns;
}

bool FileOrStream::IsOpen() const {
  if (File) return File->IsOpen();
  return AttachedStream != nullptr;
}

int FileOrStream::Close() {
  if (File) {
    File->Close();
    if (OwnsFile) delete File;
    File = nullptr;
    OwnsFile = false;
  } else if (AttachedStream && OwnsStream) {
    AttachedStream->Close();
  }
  AttachedStream = nullptr;
  return 0;
}

int64_t FileOrStream::Size() {
  if (File) return File->Size();
  if (AttachedStream) return AttachedStream->Size();
  return 0;
}

int64_t FileOrStream::Seek(int64_t offset, int origin) {
  if (File) return File->Seek(offset, origin);
  if (AttachedStream) return AttachedStream->Seek(offset, origin);
  return 0;
}

int FileOrStream::WriteAll(const void* data, uint32_t length) {
  if (File) return File->WriteAll(data, length);
  if (!AttachedStream) return kFileNotOpen;
  const uint8_t* rest = static_cast<const uint8_t*>(data);
  while (length > 0) {
    int32_t chunk = length > 0x40000000u ? 0x40000000 : static_cast<int32_t>(length);
    int32_t written = AttachedStream->Write(rest, chunk);
    if (written <= 0) return kFileWriteFailed;
    if (written > chunk) written = chunk;
    rest += written;
    length -= static_cast<uint32_t>(written);
  }
  return 0;
}

int FileOrStream::ReadExact(void* buffer, uint32_t n) {
  if (File) return File->ReadExact(buffer, n);
  if (!AttachedStream) return kFileNotOpen;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  while (got < n) {
    uint32_t left = n - got;
    int32_t chunk = left > 0x40000000u ? 0x40000000 : static_cast<int32_t>(left);
    int32_t read = AttachedStream->Read(out + got, chunk);
    if (read <= 0) break;
    if (read > chunk) read = chunk;
    got += static_cast<uint32_t>(read);
  }
  if (got < n) {
    Close();
    return kFileShortRead;
  }
  return 0;
}

int FileOrStream::ReadSome(void* buffer, uint32_t n, uint32_t* count) {
  if (File) return File->ReadSome(buffer, n, count);
  if (count) *count = 0;
  if (!AttachedStream) return kFileNotOpen;
  int32_t read =
      AttachedStream->Read(buffer, n > 0x40000000u ? 0x40000000 : static_cast<int32_t>(n));
  if (read < 0) return kFileReadFailed;
  if (count) *count = static_cast<uint32_t>(read);
  return 0;
}

}  // namespace tavrel
