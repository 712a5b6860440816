#include "docs/mime/mime_reader.h"

#include <cstring>

namespace tavrel {

MIMEReader::MIMEReader(DataStream* stream, bool closeStream, CodecProgressCallback callback,
                       void* context, uint16_t step)
    : CodecStream(callback, context, step), stream_(stream), closeStream_(closeStream ? 1 : 0) {
  TotalSize_ = stream_ ? stream_->Size() : 0;
  if (TotalSize_ < 0) TotalSize_ = 0;
  // Only a stream read from its start can be measured against its size.
  startedAtZero_ = stream_ && stream_->CanSeek() ? stream_->Seek(0, 1) == 0 : false;
  Binary = 1;
  if (callback) ReportProgress(0);
}

MIMEReader::~MIMEReader() {
  Flush();
  lookAhead_.Clear();
}

int32_t MIMEReader::Fill() {
  lookAhead_.SetLength(kBlock);
  int32_t got = stream_ ? stream_->Read(lookAhead_.Data(), kBlock) : 0;
  if (got < 0) {
    SetError(kCodecReadFailed);
    got = 0;
  }
  if (got > kBlock) got = kBlock;
  streamRead_ += got;
  if (got == 0) CheckComplete();
  lookAhead_.SetLength(got);
  lookAt_ = 0;
  return got;
}

int32_t MIMEReader::ReadBlock(void* buffer, int32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  const int32_t buffered = lookAhead_.Length() - lookAt_;
  if (buffered > 0 && n > 0) {
    count = buffered < n ? buffered : n;
    std::memcpy(out, lookAhead_.Data() + lookAt_, static_cast<size_t>(count));
    lookAt_ += count;
  }
  while (count < n && stream_ && ErrorCode == 0) {
    int32_t got = stream_->Read(out + count, n - count);
    if (got < 0) {
      SetError(kCodecReadFailed);
      break;
    }
    if (got == 0) {
      CheckComplete();
      break;
    }
    streamRead_ += got;
    count += got;
  }
  ReportProgress(count);
  return count;
}

int32_t MIMEReader::ReadLine(void* buffer, int32_t max) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  const int32_t room = max - 1;
  while (count < room) {
    if (lookAt_ >= lookAhead_.Length()) {
      if (ErrorCode != 0 || Fill() == 0) break;
    }
    const uint8_t* data = lookAhead_.Bytes() + lookAt_;
    const int32_t available = lookAhead_.Length() - lookAt_;
    int32_t take = room - count < available ? room - count : available;
    const void* lf = std::memchr(data, '\n', static_cast<size_t>(take));
    if (lf) take = static_cast<int32_t>(static_cast<const uint8_t*>(lf) - data) + 1;
    std::memcpy(out + count, data, static_cast<size_t>(take));
    count += take;
    lookAt_ += take;
    if (lf) break;
  }
  ReportProgress(count);
  return count;
}

void MIMEReader::CheckComplete() {
  // A stream that ends before the size it gave was cut short: a host stream reports a failed
  // read as the end of its data.
  if (TotalSize_ > 0 && streamRead_ < TotalSize_ && startedAtZero_) SetError(kCodecReadFailed);
}

int MIMEReader::WriteThrough(const uint8_t* data, int32_t length) {
  while (length > 0) {
    const int32_t took = stream_ ? stream_->Write(data, length) : -1;
    if (took <= 0) {
      SetError(kCodecWriteFailed);
      return -1;
    }
    data += took;
    length -= took;
  }
  return 0;
}

int MIMEReader::Flush() {
  if (pending_.IsEmpty()) return ErrorCode ? -1 : 0;
  const int result = WriteThrough(pending_.Bytes(), pending_.Length());
  pending_.SetLength(0);
  return result;
}

int MIMEReader::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  if (pending_.Length() >= kBlock && Flush() != 0) return -1;
  return pending_.AppendByte(byte) ? -1 : 0;
}

int MIMEReader::Write(const void* data, int32_t length) {
  if (ErrorCode) return -1;
  if (length == 0 && data)
    length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  if (length <= 0) return 0;
  if (pending_.Length() + length <= kBlock) return pending_.Append(data, length) ? -1 : 0;
  if (Flush() != 0) return -1;
  return WriteThrough(static_cast<const uint8_t*>(data), length);
}

int MIMEReader::Close() {
  Flush();
  if (closeStream_ && stream_) stream_->Close();
  return 0;
}

}  // namespace tavrel
