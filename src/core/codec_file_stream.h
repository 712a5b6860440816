// CodecFileStream: a CodecStream over a file, with a buffer of 1024 to 524288 bytes. With a part
// counter and a name holding "?", the output is split into numbered part files: the first run of
// n question marks becomes the part number in n digits, and the extension follows the format
// (".B64" for 1 and 14, ".UUE" for 0, ".Q_P" otherwise), so "out???.txt" gives "out000.B64".
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "platform/file.h"

namespace tavrel {

class CodecFileStream : public CodecStream {
 public:
  static constexpr int32_t kMinBuffer = 1024;
  static constexpr int32_t kMaxBuffer = 524288;
  static constexpr int32_t kMaxPath = 1023;

  CodecFileStream(CodecProgressCallback callback, void* context, uint16_t step,
                  int32_t* partCounter, int32_t format, uint32_t codePage);
  ~CodecFileStream() override;

  // access kCodecAccessRead or kCodecAccessWrite. Writing: 8 when the file exists and Overwrite
  // is off, 3 for any other failure; reading: 4.
  int Open(const char* name, int access, int binary, int64_t sizeHint) override;
  bool OpensFiles() const override { return true; }
  int32_t ReadBlock(void* buffer, int32_t n) override;
  int32_t ReadLine(void* buffer, int32_t max) override;
  int NextPart() override;
  int PutChar(uint8_t byte) override;
  int Flush() override;
  int Close() override;

  const TextString& CurrentName() const { return Name; }

 private:
  int BuildName();
  int OpenCurrent(bool sequential);
  int AllocateBuffer(int64_t size);
  int NextRawByte();
  int PeekRawByte();
  int StoreByte(uint8_t byte);

  int32_t* PartCounter;
  int32_t Format;
  uint32_t CodePage;
  int Access = kCodecAccessRead;
  bool Split = false;
  TextString Pattern;
  TextString Name;
  plat::FileRef File = plat::kInvalidFile;
  uint8_t* Buffer = nullptr;
  int32_t BufferSize = 0;
  int32_t BufferUsed = 0;
  int32_t BufferPosition = 0;
};

}  // namespace tavrel
