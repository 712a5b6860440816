// Stream: a positioned byte stream whose reads and writes succeed or fail as a whole. The
// compression code and the archive engine work on it. MemoryStream, FileStream and
// StreamOverDataStream are its plain implementations.
#pragma once

#include <cstdint>

#include "core/file_handle.h"
#include "core/file_or_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kStreamWriteBeforeEnd = -99;

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int OpenRead() = 0;
  virtual int OpenWrite() = 0;
  virtual int Close() = 0;
  virtual int64_t Size() = 0;
  virtual int64_t Position() = 0;
  // The new position, or -1 when refused.
  virtual int64_t SeekCurrent(int64_t offset) = 0;
  virtual int64_t SeekEnd(int64_t offset) = 0;
  virtual int64_t SeekBegin(int64_t offset) = 0;
  // Exactly n bytes, or an error code.
  virtual int Read(void* buffer, uint32_t n) = 0;
  virtual int Write(const void* data, uint32_t n) = 0;
  // Ends what a writer holds back (the compressing writers); plain streams have nothing to do.
  virtual int Finish() { return 0; }

  // -1 when the read fails.
  int ReadByte();
  // Little-endian; 0 when the read fails.
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  int WriteByte(uint8_t b) { return Write(&b, 1); }
};

// Over a byte string owned by the caller; writes only append.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(ByteString* data) : Data(data) {}
  int OpenRead() override { return 0; }
  int OpenWrite() override { return 0; }
  int Close() override { return 0; }
  int64_t Size() override { return Data->Length(); }
  int64_t Position() override { return Position_; }
  int64_t SeekCurrent(int64_t offset) override { return MoveTo(Position_ + offset); }
  int64_t SeekEnd(int64_t offset) override { return MoveTo(Data->Length() + offset); }
  int64_t SeekBegin(int64_t offset) override { return MoveTo(offset); }
  int Read(void* buffer, uint32_t n) override;
  int Write(const void* data, uint32_t n) override;

 private:
  int64_t MoveTo(int64_t position);

  ByteString* Data;
  int64_t Position_ = 0;
};

class FileStream : public Stream {
 public:
  FileStream(const char* name, bool createOnWrite, uint32_t codePage = 0);
  int OpenRead() override;
  int OpenWrite() override;
  int Close() override { return File.Close(); }
  int64_t Size() override { return File.Size(); }
  int64_t Position() override { return File.Seek(0, plat::kFileCurrent); }
  int64_t SeekCurrent(int64_t offset) override { return File.Seek(offset, plat::kFileCurrent); }
  int64_t SeekEnd(int64_t offset) override { return File.Seek(offset, plat::kFileEnd); }
  int64_t SeekBegin(int64_t offset) override { return File.Seek(offset, plat::kFileBegin); }
  int Read(void* buffer, uint32_t n) override { return File.ReadExact(buffer, n); }
  int Write(const void* data, uint32_t n) override { return File.WriteAll(data, n); }
  // Cuts the file back to length bytes; a file that a failed write closed is opened again.
  int Truncate(int64_t length);

 private:
  TextString FileName;
  bool CreateOnWrite;
  FileHandle File;
  uint32_t CodePage;
};

class StreamOverDataStream : public Stream {
 public:
  StreamOverDataStream(DataStream* stream, bool owns);
  int OpenRead() override { return 0; }
  int OpenWrite() override { return 0; }
  int Close() override { return Source.Close(); }
  int64_t Size() override { return Source.Size(); }
  int64_t Position() override { return Source.Seek(0, plat::kFileCurrent); }
  int64_t SeekCurrent(int64_t offset) override { return Source.Seek(offset, plat::kFileCurrent); }
  int64_t SeekEnd(int64_t offset) override {
    return Source.Seek(Source.Size() + offset, plat::kFileBegin);
  }
  int64_t SeekBegin(int64_t offset) override { return Source.Seek(offset, plat::kFileBegin); }
  int Read(void* buffer, uint32_t n) override { return Source.ReadExact(buffer, n); }
  int Write(const void* data, uint32_t n) override { return Source.WriteAll(data, n); }

 private:
  FileOrStream Source;
};

}  // namespace tavrel
