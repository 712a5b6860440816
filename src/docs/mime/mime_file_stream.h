// MIMEFileStream: a binary CodecStream over a file, read or written in blocks of 64 KiB. Reading
// may be limited to a range of the file, so that a part's body is decoded straight from the
// message file. Progress is reported per block.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "core/file_handle.h"
#include "core/text/byte_string.h"

namespace tavrel {

class MIMEFileStream : public CodecStream {
 public:
  static constexpr int32_t kBlock = 65536;

  explicit MIMEFileStream(CodecProgressCallback callback = nullptr, void* context = nullptr,
                          uint16_t step = 0);
  ~MIMEFileStream() override;

  // The bytes [offset, offset + length) of the file; length -1 reads to its end. 0, or 4 when
  // the file cannot be opened (or is shorter than the range).
  int OpenRead(const char* name, uint32_t codePage, int64_t offset = 0, int64_t length = -1);
  // Creates the file or empties it; 0, or 3.
  int OpenWrite(const char* name, uint32_t codePage);

  int32_t ReadBlock(void* buffer, int32_t n) override;
  // Up to max - 1 bytes, ending after the first LF.
  int32_t ReadLine(void* buffer, int32_t max) override;
  int PutChar(uint8_t byte) override;
  int Write(const void* data, int32_t length) override;
  int Flush() override;
  int Close() override;

 private:
  int32_t Fill();

  FileHandle file_;
  ByteString buffer_;
  int32_t used_ = 0;
  int32_t position_ = 0;
  int64_t left_ = 0;  // bytes of the range not yet read into the buffer
  bool writing_ = false;
};

}  // namespace tavrel
