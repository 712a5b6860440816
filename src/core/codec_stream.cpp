/*
 * Holds what the codec streams share, namely progress, the first-error rule and line measuring,
 * and three kinds of stream over a DataStream, a memory block and a byte string. Bytes read or
 * written through these kinds pass ReportProgress, which advances Processed. The memory and string
 * kinds also use Processed as their read position, so one object should serve either reading or
 * writing. Line ends are converted only in the DataStream kind here; the other two move bytes
 * unchanged. After an error is set, PutChar refuses further bytes.
 */
#include "core/codec_stream.h"

#include <cstring>

namespace tavrel {

CodecStream::CodecStream(CodecProgressCallback callback, void* context, uint16_t step)
    : PercentStep(step), ProgressCallback(callback), CallbackContext(context) {}

// Sends the percentages still outstanding, but only if the owner set both FinalReports and
// Completed and some data was processed.
CodecStream::~CodecStream() {
  if (!FinalReports || PercentStep == 0 || Processed == 0 || !Completed || !ProgressCallback)
    return;
  while (NextPercent <= 100) {
    ProgressCallback(CallbackContext, NextPercent);
    NextPercent = static_cast<uint16_t>(NextPercent + PercentStep);
  }
  // A step that doesn't divide 100 never lands on it: step 30 ends at 90, so 100 is sent
  // separately. Step 25 has already sent it in the loop.
  if (100 % PercentStep != 0) ProgressCallback(CallbackContext, 100);
}

// A stream that opens no file takes only the mode from this call; name, access and size are
// ignored.
int CodecStream::Open(const char*, int, int binary, int64_t) {
  Binary = binary;
  return 0;
}

// Sends each byte through the virtual PutChar, so a derived class's line-end conversion applies.
// PutChar only says -1; the stored code is returned in its place. Bytes before the failing one
// stay written.
int CodecStream::Write(const void* data, int32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (length == 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  for (int32_t i = 0; i < length; ++i)
    if (PutChar(bytes[i]) != 0) return ErrorCode ? ErrorCode : -1;
  return 0;
}

int32_t CodecStream::LineLength(const uint8_t* data, int64_t available, int32_t max) {
  int64_t limit = max - 1;
  if (available < limit) limit = available;
  // Covers an exhausted source as well as a max of 1 or less, before the limit is turned into an
  // unsigned size.
  if (limit <= 0) return 0;
  const size_t n = static_cast<size_t>(limit);
  const void* lf = std::memchr(data, '\n', n);
  // The zero is searched for only in front of the LF, so the earlier of the two ends the line. For
  // "ab", zero, "cd", LF the LF is at 5 and the zero at 2, giving a length of 3.
  const void* zero =
      std::memchr(data, 0, lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) : n);
  const void* end = zero ? zero : lf;
  return end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - data + 1)
             : static_cast<int32_t>(limit);
}

// Counts the bytes even when no reports are wanted, because AtEnd and the read positions depend on
// Processed. With a total of 1000 and step 10, a first call with 250 sends 0, 10 and 20 and leaves
// NextPercent at 30.
void CodecStream::ReportProgress(int64_t n) {
  Processed += n;
  if (PercentStep == 0) return;
  // With an unknown total the percentage stays 0, which also avoids dividing by zero.
  int64_t percent = TotalSize_ ? Processed * 100 / TotalSize_ : 0;
  // The bound of 100 holds even if more bytes pass than the total announced.
  while (NextPercent <= percent && NextPercent <= 100) {
    if (ProgressCallback) ProgressCallback(CallbackContext, NextPercent);
    NextPercent = static_cast<uint16_t>(NextPercent + PercentStep);
  }
}

// ---------------------------------------------------------------- over a DataStream

CodecStreamOverStream::CodecStreamOverStream(DataStream* stream, bool owns,
                                             CodecProgressCallback callback, void* context,
                                             uint16_t step)
    : CodecStream(callback, context, step), Inner(stream), OwnsInner(owns) {
  // A missing stream or a negative size counts as a total of 0, so ReportProgress gets no further
  // than 0 percent.
  int64_t size = stream ? stream->Size() : 0;
  TotalSize_ = size > 0 ? size : 0;
}

CodecStreamOverStream::~CodecStreamOverStream() {
  Close();
}

// Asks again after a short read until n bytes are there, so fewer than n means the end of the data
// or an error. ReadBlock relies on this.
int32_t CodecStreamOverStream::ReadRaw(uint8_t* out, int32_t n) {
  int32_t got = 0;
  // The kept-back byte was counted when it was first read, so it isn't reported again.
  if (Pending >= 0 && n > 0) {
    out[got++] = static_cast<uint8_t>(Pending);
    Pending = -1;
  }
  while (got < n) {
    int32_t read = Inner->Read(out + got, n - got);
    if (read < 0) SetError(kCodecReadFailed);
    if (read <= 0) break;
    ReportProgress(read);
    got += read;
  }
  return got;
}

int CodecStreamOverStream::NextRawByte() {
  uint8_t byte;
  return ReadRaw(&byte, 1) == 1 ? byte : -1;
}

int32_t CodecStreamOverStream::ReadBlock(void* buffer, int32_t n) {
  if (!Inner || n <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (Binary) return ReadRaw(out, n);
  // Text mode, as the file kind reads: CR LF becomes LF and a final Ctrl-Z is dropped. A CR or
  // Ctrl-Z at the end of what was read needs the byte after it, which is kept for the next read.
  int32_t count = 0;
  while (count < n) {
    int32_t start = count;
    int32_t got = ReadRaw(out + count, n - count);
    if (got == 0) break;
    int32_t end = count + got;
    // Compacts in place: count never passes i, so no unread byte is overwritten. Dropped bytes
    // leave room, which the outer loop fills with another read.
    for (int32_t i = start; i < end; ++i) {
      uint8_t byte = out[i];
      if (byte == '\r' || byte == 26) {
        bool last = i + 1 == end;
        // Pending is free here, because the ReadRaw above has already used up any earlier byte.
        // With n = 2 and "a", CR, LF, the LF is read ahead and kept, the CR dropped, and the next
        // pass fetches the LF to give "a", LF.
        int next = last ? NextRawByte() : out[i + 1];
        if (last && next >= 0) Pending = next;
        if (byte == '\r' && next == '\n') continue;
        // Leaves only the inner loop; the outer one then ends on the short read or on an empty
        // one.
        if (byte == 26 && next < 0) break;
      }
      out[count++] = byte;
    }
    if (got < n - start) break;  // the end of the data
  }
  return count;
}

int32_t CodecStreamOverStream::ReadLine(void* buffer, int32_t max) {
  if (!Inner || max <= 1) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t count = 0;
  while (count < max - 1) {
    int byte = NextRawByte();
    if (byte < 0) break;
    if (!Binary && byte == 26) {
      // The read above has emptied Pending, so the looked-ahead byte can't displace another one.
      int next = NextRawByte();
      if (next < 0) break;  // a final Ctrl-Z
      Pending = next;
    }
    out[count++] = static_cast<uint8_t>(byte);
    if (byte == '\n' || byte == 0) break;
  }
  if (!Binary && count >= 2 && out[count - 1] == '\n' && out[count - 2] == '\r') {
    out[count - 2] = '\n';
    --count;
  }
  return count;
}

// Repeats until the stream has taken everything, as it may accept only part at a time. A count of
// 0 is treated as an error, or the loop would never end; a closed stream fails the same way.
int CodecStreamOverStream::PutRaw(const void* data, int32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    int32_t written = Inner ? Inner->Write(bytes, length) : -1;
    if (written <= 0) {
      SetError(1);
      return 1;
    }
    ReportProgress(written);
    bytes += written;
    length -= written;
  }
  return 0;
}

int CodecStreamOverStream::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  if (!Binary && byte == '\n') {
    static const uint8_t kLineEnd[2] = {'\r', '\n'};
    return PutRaw(kLineEnd, 2) ? -1 : 0;
  }
  return PutRaw(&byte, 1) ? -1 : 0;
}

int CodecStreamOverStream::Write(const void* data, int32_t length) {
  if (length == 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  // In text mode each byte has to pass PutChar so that an LF gains its CR; binary data goes out in
  // one piece.
  if (!Binary) return CodecStream::Write(data, length);
  return PutRaw(data, length);
}

// Only an owned stream is closed and deleted. Clearing the pointer keeps the destructor's second
// call from deleting it again.
int CodecStreamOverStream::Close() {
  if (Inner && OwnsInner) {
    Inner->Close();
    delete Inner;
  }
  Inner = nullptr;
  return 0;
}

// ---------------------------------------------------------------- over a memory block

CodecMemoryStream::CodecMemoryStream(void* block, int64_t size, CodecProgressCallback callback,
                                     void* context, uint16_t step)
    : CodecStream(callback, context, step), Block(static_cast<uint8_t*>(block)), BlockSize(size) {
  TotalSize_ = size;
}

// Processed is the read position, and TotalSize_, set to the block size by the constructor, is the
// end.
int32_t CodecMemoryStream::ReadBlock(void* buffer, int32_t n) {
  int64_t left = TotalSize_ - Processed;
  if (n <= 0 || left <= 0) return 0;
  int32_t count = left < n ? static_cast<int32_t>(left) : n;
  std::memcpy(buffer, Block + Processed, static_cast<size_t>(count));
  ReportProgress(count);
  return count;
}

int32_t CodecMemoryStream::ReadLine(void* buffer, int32_t max) {
  int32_t count = LineLength(Block + Processed, TotalSize_ - Processed, max);
  if (count > 0) {
    std::memcpy(buffer, Block + Processed, static_cast<size_t>(count));
    ReportProgress(count);
  }
  return count;
}

int CodecMemoryStream::PutChar(uint8_t byte) {
  if (ErrorCode) return -1;
  // Tested before storing, so the block is never overrun. BytesWritten still gives the count that
  // fitted.
  if (Written >= BlockSize) {
    SetError(kCodecMemoryFull);
    return -1;
  }
  Block[Written++] = byte;
  ReportProgress(1);
  return 0;
}

// ---------------------------------------------------------------- over a byte string

CodecBufferStream::CodecBufferStream(ByteString* text, CodecProgressCallback callback,
                                     void* context, uint16_t step)
    : CodecStream(callback, context, step), Text(text) {
  TotalSize_ = text->Length();
}

// Asks the string for its length on each call, so the end follows a string whose length has
// changed since the stream was made.
int32_t CodecBufferStream::ReadBlock(void* buffer, int32_t n) {
  int64_t left = Text->Length() - Processed;
  if (n <= 0 || left <= 0) return 0;
  int32_t count = left < n ? static_cast<int32_t>(left) : n;
  std::memcpy(buffer, Text->Data() + Processed, static_cast<size_t>(count));
  ReportProgress(count);
  return count;
}

int32_t CodecBufferStream::ReadLine(void* buffer, int32_t max) {
  const uint8_t* at = Text->Bytes() + Processed;
  int32_t count = LineLength(at, Text->Length() - Processed, max);
  if (count > 0) {
    std::memcpy(buffer, at, static_cast<size_t>(count));
    ReportProgress(count);
  }
  return count;
}

// Starts writing at offset 0 instead of appending. Until Close the string may be longer than the
// valid data: with a hint of 100 and 40 bytes written, Close cuts it to 40.
CodecBufferStream::CodecBufferStream(ByteString* text, ReplaceTag, int64_t sizeHint)
    : CodecStream(nullptr, nullptr, 0), Text(text), Written(0) {
  // The hint only saves growing; a string that cannot have it yet grows as it is written.
  if (sizeHint > text->Length() && sizeHint < INT32_MAX)
    text->SetData(static_cast<int32_t>(sizeHint), nullptr);
}

// Does nothing when appending, where Written is -1. The destructor calls this too, so the string
// has to outlive the stream.
int CodecBufferStream::Close() {
  if (Written >= 0 && Written < Text->Length())
    Text->SetData(static_cast<int32_t>(Written), nullptr);
  return 0;
}

int CodecBufferStream::PutChar(uint8_t byte) {
  // Replacing shares the bounds check and growth in Write; only appending goes on below.
  if (Written >= 0) return Write(&byte, 1) ? -1 : 0;
  if (ErrorCode) return -1;
  if (Text->AppendByte(byte) != 0) {
    SetError(kResultOutOfMemory);
    return -1;
  }
  TotalSize_ = Text->Length();
  ReportProgress(1);
  return 0;
}

int CodecBufferStream::Write(const void* data, int32_t length) {
  if (length == 0) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
  if (ErrorCode) return ErrorCode;
  if (Written >= 0) {
    // Added in 64 bits, so a sum beyond the string's 32-bit length is caught below instead of
    // wrapping.
    const int64_t end = Written + length;
    // Old bytes are overwritten first and the string grows only past its end: length 10, Written 8
    // and 5 new bytes give end 13, so it is set to 13.
    if (end > Text->Length()) {
      if (end > INT32_MAX || Text->SetData(static_cast<int32_t>(end), nullptr) != 0) {
        SetError(kResultOutOfMemory);
        return ErrorCode;
      }
    }
    // Data is asked for after the resize, in case growing moved the bytes.
    std::memcpy(Text->Data() + Written, data, static_cast<size_t>(length));
    Written = end;
    TotalSize_ = Written;
    ReportProgress(length);
    return 0;
  }
  if (Text->Append(data, length) != 0) {
    SetError(kResultOutOfMemory);
    return ErrorCode;
  }
  TotalSize_ = Text->Length();
  ReportProgress(length);
  return 0;
}

}  // namespace tavrel
