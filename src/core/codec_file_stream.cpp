/*
 * Moves bytes between callers and one file, or a numbered set of part files, through a single heap
 * buffer. Open settles the name, opens the first file and allocates the buffer, so it has to come
 * before any read or write. Reads draw single bytes from NextRawByte, which refills the buffer and
 * steps on to the next part; writes pass through StoreByte, which flushes a full buffer.
 * BufferUsed is shared by both directions: when reading it counts the bytes loaded, when writing
 * the bytes still waiting for the file.
 */
#include "core/codec_file_stream.h"

#include <cstdio>
#include <cstring>

#include "core/file_names.h"
#include "platform/heap.h"

namespace tavrel {

CodecFileStream::CodecFileStream(CodecProgressCallback callback, void* context, uint16_t step,
                                 int32_t* partCounter, int32_t format, uint32_t codePage)
    : CodecStream(callback, context, step),
      PartCounter(partCounter),
      Format(format),
      CodePage(codePage) {}

// Close called here runs this class's version; the base destructor sends the closing progress
// reports afterwards.
CodecFileStream::~CodecFileStream() {
  Close();
}

// Fills Name from Pattern and the current counter: pattern "out%03d.B64" with counter 7 gives
// "out007.B64". Without a split, Open has already set Name and nothing changes.
int CodecFileStream::BuildName() {
  if (!Split) return 0;
  char name[kMaxPath + 32];
  int n = std::snprintf(name, sizeof name, Pattern.CStr(), *PartCounter);
  // snprintf returns the length the full name would need, so a cut-off name is refused here rather
  // than opened.
  if (n < 0 || n > kMaxPath) return kCodecNameTooLong;
  return Name.AssignCStr(name);
}

int CodecFileStream::OpenCurrent(bool sequential) {
  WideName wide;
  if (wide.Convert(Name.CStr(), CodePage) != 0)
    return Access == kCodecAccessWrite ? kCodecOpenWriteFailed : kCodecOpenReadFailed;
  if (Access == kCodecAccessWrite) {
    File = plat::CreateFileW(wide.Text(), plat::kGenericWrite, 0,
                             Overwrite ? plat::kCreateAlways : plat::kCreateNew,
                             plat::kAttributeNormal);
    if (File != plat::kInvalidFile) return 0;
    // The error is read at once, before another system call can replace it. It separates "already
    // there" from every other failure, and only matters while Overwrite is off.
    uint32_t error = plat::GetLastError();
    bool exists = error == plat::kErrorFileExists || error == plat::kErrorAlreadyExists;
    return !Overwrite && exists ? kCodecOpenExists : kCodecOpenWriteFailed;
  }
  File = plat::CreateFileW(wide.Text(), plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                           plat::kOpenExisting,
                           sequential ? plat::kFlagSequentialScan : plat::kAttributeNormal);
  return File != plat::kInvalidFile ? 0 : kCodecOpenReadFailed;
}

// Clamps the wish to the buffer limits, then halves it for as long as the heap refuses. A wish of
// 5000 is tried as 5000 and 2500; the next half, 1250, is below 2048 and ends in out of memory.
int CodecFileStream::AllocateBuffer(int64_t size) {
  if (size < kMinBuffer) size = kMinBuffer;
  if (size > kMaxBuffer) size = kMaxBuffer;
  for (;;) {
    Buffer = static_cast<uint8_t*>(plat::HeapAlloc(static_cast<size_t>(size)));
    if (Buffer) {
      BufferSize = static_cast<int32_t>(size);
      return 0;
    }
    size /= 2;
    if (size < 2048) return kResultOutOfMemory;
  }
}

int CodecFileStream::Open(const char* name, int access, int binary, int64_t sizeHint) {
  // Writes out and releases whatever an earlier Open left, while Access still describes that
  // earlier file.
  Close();
  Processed = 0;  // a stream opened again counts from the start
  Access = access;
  Binary = binary;
  if (!name || std::strlen(name) > static_cast<size_t>(kMaxPath)) return kCodecNameTooLong;
  const char* mark = std::strchr(name, '?');
  // A "?" splits only when the caller gave a counter; otherwise the name is used literally.
  Split = mark && PartCounter;
  if (Split) {
    int32_t digits = 0;
    while (mark[digits] == '?') ++digits;
    const char* extension = (Format == 1 || Format == 14) ? ".B64" : Format == 0 ? ".UUE" : ".Q_P";
    // The prefix may itself hold "%": it is doubled so that it stays literal in the pattern.
    Pattern.Clear();
    for (const char* p = name; p < mark; ++p) {
      if (*p == '%') Pattern.AppendByte('%');
      Pattern.AppendByte(static_cast<uint8_t>(*p));
    }
    char number[16];
    // Builds the number's own format: three question marks give "%03d".
    std::snprintf(number, sizeof number, "%%0%dd", digits);
    Pattern.AppendCStr(number);
    Pattern.AppendCStr(extension);
  } else {
    Name.AssignCStr(name);
  }
  int64_t total = 0;
  if (Split && access == kCodecAccessRead) {
    // The total of every part that exists, for progress; then part 0 again.
    for (*PartCounter = 0;; ++*PartCounter) {
      // Parts are probed from 0 upwards until one can't be opened, so a gap in the numbers ends
      // the set. If part 0 is missing, the total stays 0 and the open below reports the failure.
      if (int result = BuildName()) return result;
      if (OpenCurrent(false) != 0) break;
      int64_t size = 0;
      plat::GetFileSizeEx(File, &size);
      total += size;
      plat::CloseHandle(File);
      File = plat::kInvalidFile;
    }
    *PartCounter = 0;
  } else if (Split) {
    *PartCounter = 0;
  }
  if (int result = BuildName()) return result;
  if (int result = OpenCurrent(false)) return result;
  if (access == kCodecAccessRead) {
    if (!Split) plat::GetFileSizeEx(File, &total);
    TotalSize_ = total;
    // When reading, the real size replaces the caller's hint, so a file of 3000 bytes gets a
    // buffer of 3000.
    sizeHint = total;
  }
  return AllocateBuffer(sizeHint);
}

// Returns the next byte of the file or part set, or -1 at the end and on failure; ErrorCode tells
// the two apart.
int CodecFileStream::NextRawByte() {
  // The size measured by Open ends the data, so bytes added to a file later are not read.
  if (Processed >= TotalSize_) return -1;
  // This is a loop because a part may be empty: NextPart resets both positions and the following
  // part is then read.
  while (BufferPosition >= BufferUsed) {
    uint32_t read = 0;
    if (File == plat::kInvalidFile ||
        !plat::ReadFile(File, Buffer, static_cast<uint32_t>(BufferSize), &read)) {
      SetError(kCodecReadFailed);
      return -1;
    }
    BufferUsed = static_cast<int32_t>(read);
    BufferPosition = 0;
    if (read > 0) break;
    // The end of one file of a split set: reading goes on with the next part, and the last
    // part ends the data with 17.
    if (!Split) return -1;
    if (int result = NextPart()) {
      SetError(result);
      return -1;
    }
  }
  ReportProgress(1);
  return Buffer[BufferPosition++];
}

// Reads a byte and steps back over it. A byte just returned lies in the buffer before
// BufferPosition, so this holds even after a refill. A percentage reported by the peek is not sent
// twice, as NextPercent stays advanced.
int CodecFileStream::PeekRawByte() {
  int byte = NextRawByte();
  if (byte >= 0) {
    --BufferPosition;
    --Processed;
  }
  return byte;
}

int32_t CodecFileStream::ReadBlock(void* buffer, int32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < n) {
    int byte = NextRawByte();
    if (byte < 0) break;
    if (!Binary) {
      // Only the CR is skipped; the LF is still unread and the next pass stores it. The peek can
      // cross into the next part, so a pair divided between two files is joined too.
      if (byte == '\r' && PeekRawByte() == '\n') continue;
      // The byte is already counted, so this test holds only for a Ctrl-Z that is the last byte of
      // all: "A", CR, LF, "B", Ctrl-Z comes out as "A", LF, "B".
      if (byte == 26 && Processed >= TotalSize_) break;
    }
    out[count++] = static_cast<uint8_t>(byte);
  }
  return count;
}

// No terminating zero is added; the returned count is the only mark of the line's length.
int32_t CodecFileStream::ReadLine(void* buffer, int32_t max) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < max - 1) {
    int byte = NextRawByte();
    if (byte < 0) break;
    if (!Binary && byte == 26 && Processed >= TotalSize_) break;
    out[count++] = static_cast<uint8_t>(byte);
    if (byte == '\n' || byte == 0) break;
  }
  // A line "ab" CR LF of 4 bytes becomes "ab" LF of 3. Binary mode keeps both bytes.
  if (!Binary && count >= 2 && out[count - 1] == '\n' && out[count - 2] == '\r') {
    out[count - 2] = '\n';
    --count;
  }
  return count;
}

int CodecFileStream::StoreByte(uint8_t byte) {
  if (!Buffer || File == plat::kInvalidFile) {
    SetError(kCodecWriteFailed);
    return -1;
  }
  // A full buffer is emptied before the byte is stored, which keeps BufferUsed within BufferSize.
  if (BufferUsed >= BufferSize && Flush() != 0) return -1;
  Buffer[BufferUsed++] = byte;
  ReportProgress(1);
  return 0;
}

int CodecFileStream::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  // The added CR passes through StoreByte as well, so an LF in text mode adds 2 to Processed.
  if (!Binary && byte == '\n' && StoreByte('\r') != 0) return -1;
  return StoreByte(byte);
}

int CodecFileStream::Flush() {
  // The access test matters: when reading, BufferUsed counts loaded bytes, which must not be
  // written back.
  if (Access == kCodecAccessWrite && BufferUsed > 0 && File != plat::kInvalidFile) {
    uint32_t written = 0;
    // A short write counts as a failure. The buffer is emptied either way, so the same bytes are
    // not written again.
    if (!plat::WriteFile(File, Buffer, static_cast<uint32_t>(BufferUsed), &written) ||
        written != static_cast<uint32_t>(BufferUsed))
      SetError(kCodecWriteFailed);
    BufferUsed = 0;
  }
  return ErrorCode;
}

// Flushes before closing the handle, since the waiting bytes belong to the old part. Processed
// restarts for each written part, but runs on when reading because TotalSize_ covers the whole
// set.
int CodecFileStream::NextPart() {
  Flush();
  if (Access == kCodecAccessWrite) Processed = 0;
  if (File != plat::kInvalidFile) plat::CloseHandle(File);
  File = plat::kInvalidFile;
  BufferUsed = BufferPosition = 0;
  if (!Split) return kCodecNoMoreParts;
  ++*PartCounter;
  if (int result = BuildName()) return result;
  int result = OpenCurrent(true);
  if (result != 0 && Access == kCodecAccessRead) {
    // The counter returns to the last part that was opened.
    --*PartCounter;
    return kCodecNoMoreParts;
  }
  return result;
}

// Returns 0 whatever happens; a failed last write shows in ErrorCode. The reset fields leave a
// second Close nothing to flush.
int CodecFileStream::Close() {
  Flush();
  if (File != plat::kInvalidFile) plat::CloseHandle(File);
  File = plat::kInvalidFile;
  plat::HeapFree(Buffer);
  Buffer = nullptr;
  BufferSize = BufferUsed = BufferPosition = 0;
  return 0;
}

}  // namespace tavrel
