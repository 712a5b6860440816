#include "core/stream.h"

#include <cstring>

#include "core/file_names.h"
#include "platform/codepage.h"

namespace tavrel {

int Stream::ReadByte() {
  uint8_t b = 0;
  return Read(&b, 1) == 0 ? b : -1;
}

uint16_t Stream::ReadUInt16() {
  uint8_t b[2];
  if (Read(b, 2) != 0) return 0;
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Stream::ReadUInt32() {
  uint32_t low = ReadUInt16();
  uint32_t high = ReadUInt16();
  return low | (high << 16);
}

int64_t MemoryStream::MoveTo(int64_t position) {
  if (position < 0 || position >= Data->Length()) return -1;
  Position_ = position;
  return Position_;
}

int MemoryStream::Read(void* buffer, uint32_t n) {
  if (Position_ + n > Data->Length()) return kFileShortRead;
  std::memcpy(buffer, Data->Data() + Position_, n);
  Position_ += n;
  return 0;
}

int MemoryStream::Write(const void* data, uint32_t n) {
  if (Position_ < Data->Length()) return kStreamWriteBeforeEnd;
  if (Data->Append(data, n) != 0) return kResultOutOfMemory;
  Position_ += n;
  return 0;
}

FileStream::FileStream(const char* name, bool createOnWrite, uint32_t codePage)
    : FileName(name), CreateOnWrite(createOnWrite), CodePage(codePage) {}

int FileStream::OpenRead() {
  File.Close();
  WideName wide;
  if (wide.Convert(FileName.CStr(), CodePage ? CodePage : plat::GetACP()) != 0)
    return kFileOpenReadFailed;
  return File.OpenForReadW(wide.Text(), 0);
}

int FileStream::OpenWrite() {
  File.Close();
  WideName wide;
  if (wide.Convert(FileName.CStr(), CodePage ? CodePage : plat::GetACP()) != 0)
    return kFileOpenWriteFailed;
  return File.OpenForWriteW(wide.Text(), 0, CreateOnWrite);
}

int FileStream::Truncate(int64_t length) {
  if (!File.IsOpen()) {
    bool create = CreateOnWrite;
    CreateOnWrite = false;
    int result = OpenWrite();
    CreateOnWrite = create;
    if (result != 0) return result;
  }
  if (SeekBegin(length) != length) return kFileSeekFailed;
  return plat::SetEndOfFile(File.Handle()) ? 0 : kFileWriteFailed;
}

StreamOverDataStream::StreamOverDataStream(DataStream* stream, bool owns) {
  Source.AttachStream(stream, owns);
}

}  // namespace tavrel
