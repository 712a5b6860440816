// CodecStream: the buffered character stream the encoder's codings run on, with text-mode line
// ends (an LF written becomes CR LF; a CR LF read becomes LF and a final Ctrl-Z read is dropped)
// and percentage progress reports. The kinds here work over a DataStream, a fixed memory block
// and a byte string; the file kind is in codec_file_stream.h.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

// Open failures of the file kind: writing 3, reading 4.
constexpr int kCodecOpenWriteFailed = 3;
constexpr int kCodecOpenReadFailed = 4;
constexpr int kCodecReadFailed = 5;
constexpr int kCodecWriteFailed = 6;
constexpr int kCodecOpenExists = 8;
constexpr int kCodecMemoryFull = 9;
constexpr int kCodecNameTooLong = 16;
constexpr int kCodecNoMoreParts = 17;

constexpr int kCodecAccessRead = 0;
constexpr int kCodecAccessWrite = 1;

using CodecProgressCallback = void (*)(void* context, int percent);

class CodecStream {
 public:
  CodecStream(CodecProgressCallback callback, void* context, uint16_t step);
  CodecStream(const CodecStream&) = delete;
  CodecStream& operator=(const CodecStream&) = delete;
  virtual ~CodecStream();

  virtual int Open(const char* name, int access, int binary, int64_t sizeHint);
  // True when Open creates or opens a file of the given name.
  virtual bool OpensFiles() const { return false; }
  // Up to n bytes; 0 at the end.
  virtual int32_t ReadBlock(void* buffer, int32_t n) = 0;
  // Up to max - 1 bytes ending after the first LF or zero byte (the line end included).
  virtual int32_t ReadLine(void* buffer, int32_t max) = 0;
  virtual int NextPart() { return kCodecNoMoreParts; }
  // 0, or -1 once an error is set.
  virtual int PutChar(uint8_t byte) = 0;
  virtual int Flush() { return ErrorCode; }
  // Length 0 means a zero-terminated text.
  virtual int Write(const void* data, int32_t length);
  virtual int Close() { return 0; }
  virtual int32_t TotalSize32() { return static_cast<int32_t>(TotalSize_); }
  virtual int64_t TotalSize() { return TotalSize_; }

  void ReportProgress(int64_t n);
  // The length of the line at data as ReadLine takes it: up to max - 1 of the available bytes,
  // ending after the first LF or zero byte.
  static int32_t LineLength(const uint8_t* data, int64_t available, int32_t max);
  int WriteText(const void* text, int32_t length) { return CodecStream::Write(text, length); }
  bool AtEnd() const { return Processed >= TotalSize_; }
  // Keeps the first error.
  void SetError(int code) {
    if (ErrorCode == 0) ErrorCode = code;
  }

  int64_t TotalSize_ = 0;
  int64_t Processed = 0;
  uint16_t NextPercent = 0;
  uint16_t PercentStep = 0;
  int32_t ErrorCode = 0;
  int32_t Completed = 0;
  CodecProgressCallback ProgressCallback = nullptr;
  void* CallbackContext = nullptr;
  int32_t Overwrite = 0;
  int32_t FinalReports = 0;
  int32_t Binary = 1;
};

// Over a DataStream, owned (closed by Close) or not.
class CodecStreamOverStream : public CodecStream {
 public:
  CodecStreamOverStream(DataStream* stream, bool owns, CodecProgressCallback callback = nullptr,
                        void* context = nullptr, uint16_t step = 0);
  ~CodecStreamOverStream() override;
  int32_t ReadBlock(void* buffer, int32_t n) override;
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t byte) override;
  int Write(const void* data, int32_t length) override;
  int Close() override;

 private:
  int PutRaw(const void* data, int32_t length);
  // Up to n bytes of the stream, the byte kept back by the last text-mode read first.
  int32_t ReadRaw(uint8_t* out, int32_t n);
  // The next byte, or -1 at the end.
  int NextRawByte();

  DataStream* Inner;
  bool OwnsInner;
  // A byte read ahead to decide about the CR or Ctrl-Z before it; -1 when none.
  int Pending = -1;
};

// Over a fixed memory block of the caller's; binary.
class CodecMemoryStream : public CodecStream {
 public:
  CodecMemoryStream(void* block, int64_t size, CodecProgressCallback callback = nullptr,
                    void* context = nullptr, uint16_t step = 0);
  int32_t ReadBlock(void* buffer, int32_t n) override;
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t byte) override;
  int64_t BytesWritten() const { return Written; }

 private:
  uint8_t* Block;
  int64_t BlockSize;
  int64_t Written = 0;
};

// Over a byte string of the caller's; binary; writes append.
class CodecBufferStream : public CodecStream {
 public:
  explicit CodecBufferStream(ByteString* text, CodecProgressCallback callback = nullptr,
                             void* context = nullptr, uint16_t step = 0);
  ~CodecBufferStream() override { Close(); }
  // A sink that replaces the content: writing starts over the old bytes (reusing their memory),
  // room for sizeHint bytes is made at once, and Close cuts the string to what was written.
  static constexpr struct ReplaceTag {
  } kReplace{};
  CodecBufferStream(ByteString* text, ReplaceTag, int64_t sizeHint);
  int32_t ReadBlock(void* buffer, int32_t n) override;
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t byte) override;
  // Stores the bytes at once.
  int Write(const void* data, int32_t length) override;
  int Close() override;

 private:
  ByteString* Text;
  // Replacing: the bytes written so far; -1 when appending.
  int64_t Written = -1;
};

}  // namespace tavrel
