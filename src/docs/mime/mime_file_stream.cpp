#include "docs/mime/mime_file_stream.h"

#include <cstring>

namespace tavrel {

MIMEFileStream::MIMEFileStream(CodecProgressCallback callback, void* context, uint16_t step)
    : CodecStream(callback, context, step) {
  Binary = 1;
}

MIMEFileStream::~MIMEFileStream() {
  Close();
}

int MIMEFileStream::OpenRead(const char* name, uint32_t codePage, int64_t offset, int64_t length) {
  Close();
  writing_ = false;
  Processed = 0;
  if (!name || file_.OpenForRead(name, 0, codePage) != 0) return kCodecOpenReadFailed;
  // Only a regular file has an end to read to.
  if (plat::GetFileType(file_.Handle()) != plat::kFileTypeDisk) {
    file_.Close();
    return kCodecOpenReadFailed;
  }
  const int64_t size = file_.Size();
  if (size < 0 || offset < 0 || offset > size) return kCodecOpenReadFailed;
  if (length < 0) length = size - offset;
  if (offset + length > size || (offset > 0 && file_.Seek(offset, 0) != offset)) {
    file_.Close();
    return kCodecOpenReadFailed;
  }
  if (buffer_.SetLength(kBlock) != 0) return kResultOutOfMemory;
  TotalSize_ = length;
  left_ = length;
  used_ = position_ = 0;
  return 0;
}

int MIMEFileStream::OpenWrite(const char* name, uint32_t codePage) {
  Close();
  writing_ = true;
  Processed = 0;
  if (!name || file_.OpenForWrite(name, 0, codePage, true) != 0) return kCodecOpenWriteFailed;
  if (buffer_.SetLength(kBlock) != 0) return kResultOutOfMemory;
  used_ = 0;
  return 0;
}

int32_t MIMEFileStream::Fill() {
  position_ = used_ = 0;
  if (left_ <= 0 || !file_.IsOpen()) return 0;
  const uint32_t want = static_cast<uint32_t>(left_ < kBlock ? left_ : kBlock);
  uint32_t got = 0;
  if (file_.ReadSome(buffer_.Data(), want, &got) != 0 || got == 0) {
    // The file became shorter than the range it was opened for.
    SetError(kCodecReadFailed);
    left_ = 0;
    return 0;
  }
  left_ -= got;
  used_ = static_cast<int32_t>(got);
  ReportProgress(got);
  return used_;
}

int32_t MIMEFileStream::ReadBlock(void* buffer, int32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < n) {
    if (position_ >= used_ && Fill() == 0) break;
    int32_t take = used_ - position_;
    if (take > n - count) take = n - count;
    std::memcpy(out + count, buffer_.Data() + position_, static_cast<size_t>(take));
    position_ += take;
    count += take;
  }
  return count;
}

int32_t MIMEFileStream::ReadLine(void* buffer, int32_t max) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < max - 1) {
    if (position_ >= used_ && Fill() == 0) break;
    const uint8_t* data = buffer_.Bytes() + position_;
    int32_t take = used_ - position_;
    if (take > max - 1 - count) take = max - 1 - count;
    const void* lf = std::memchr(data, '\n', static_cast<size_t>(take));
    if (lf) take = static_cast<int32_t>(static_cast<const uint8_t*>(lf) - data) + 1;
    std::memcpy(out + count, data, static_cast<size_t>(take));
    position_ += take;
    count += take;
    if (lf) break;
  }
  return count;
}

int MIMEFileStream::PutChar(uint8_t byte) {
  if (ErrorCode || !writing_) return -1;
  if (used_ >= kBlock && Flush() != 0) return -1;
  buffer_.Data()[used_++] = static_cast<char>(byte);
  return 0;
}

int MIMEFileStream::Write(const void* data, int32_t length) {
  if (ErrorCode || !writing_) return -1;
  if (length == 0 && data)
    length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    if (used_ >= kBlock && Flush() != 0) return -1;
    int32_t take = kBlock - used_;
    if (take > length) take = length;
    std::memcpy(buffer_.Data() + used_, bytes, static_cast<size_t>(take));
    used_ += take;
    bytes += take;
    length -= take;
  }
  return 0;
}

int MIMEFileStream::Flush() {
  if (!writing_ || used_ == 0) return ErrorCode ? -1 : 0;
  const int result = file_.WriteAll(buffer_.Data(), static_cast<uint32_t>(used_));
  ReportProgress(used_);
  used_ = 0;
  if (result != 0) {
    SetError(kCodecWriteFailed);
    return -1;
  }
  return 0;
}

int MIMEFileStream::Close() {
  int result = 0;
  if (writing_ && file_.IsOpen()) result = Flush();
  file_.Close();
  writing_ = false;
  return result;
}

}  // namespace tavrel
