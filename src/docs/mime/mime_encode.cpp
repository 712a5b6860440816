// Composing a message from the codec's parts (actions 3, 4 and 7). Part data is streamed block
// by block from its file, stream or memory; only action 4 holds the whole output.
#include <memory>
#include <new>

#include "core/codec/date_time.h"
#include "core/codec/encoder_sizes.h"
#include "core/codec/stream_coders.h"
#include "core/codec/uu_coding.h"
#include "core/file_handle.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_file_stream.h"
#include "docs/mime/mime_reader.h"
#include "platform/clock.h"

namespace tavrel {

namespace {

constexpr const char kTextEncodedTooLarge[] =
    "The size of the encoded string is larger than the maximum value (0x7FFFFFFF).";
// One more than the largest length an int32_t can hold (0x7FFFFFFF).
constexpr int64_t kMaxInMemory = 0x80000000LL;

template <class T, class... Args>
std::unique_ptr<CodecStream> Make(Args&&... args) {
  return std::unique_ptr<CodecStream>(new (std::nothrow) T(static_cast<Args&&>(args)...));
}

// An empty or negative length writes nothing and succeeds. A sink that fails without setting a
// code still yields kCodecWriteFailed, so a failure never returns 0.
int WriteText(CodecStream& sink, const char* data, int32_t length) {
  if (length <= 0) return 0;
  if (sink.Write(data, length) == 0) return 0;
  return sink.ErrorCode ? sink.ErrorCode : kCodecWriteFailed;
}

template <int N>
int WriteString(CodecStream& sink, const InlineBuffer<N>& text) {
  return WriteText(sink, text.Data(), text.Length());
}

// A code of the stream coders: negative results mean the sink or source failed.
int CoderResult(int result, CodecStream& source, CodecStream& sink) {
  // A positive result is the coder's own code and wins. Otherwise a source error is reported ahead
  // of a sink error, and it counts even if the coder returned 0.
  if (result > 0) return result;
  if (source.ErrorCode) return source.ErrorCode;
  if (sink.ErrorCode) return sink.ErrorCode;
  return result < 0 ? kCodecWriteFailed : 0;
}

}  // namespace

// Joins the prefix, date and time, a stamp and a counter. Year and month have fixed widths, the
// five numbers after them do not: hour 14, minute 7 and second 9 add "1479". The text is only
// meant to differ between messages, not to be parsed back.
int MIMECodec::GenerateBoundary() {
  SYSTEMTIME now{};
  uint64_t fileTime = 0;
  // If the clock cannot be read, the date and time stay zero and a boundary is still made.
  if (plat::GetSystemFileTime(&fileTime)) FileTimeToSystemTime(MakeFileTime(fileTime), &now);
  const uint32_t identity = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  // The product wraps at 32 bits, which does no harm: it only has to vary with time and between
  // codecs.
  const uint32_t stamp = plat::GetTickCount() * identity;
  ByteString b(BoundaryPrefix);
  int r = b.AppendCStr(".ksv.");
  char digits[8];
  digits[0] = static_cast<char>('0' + now.wYear / 1000 % 10);
  digits[1] = static_cast<char>('0' + now.wYear / 100 % 10);
  digits[2] = static_cast<char>('0' + now.wYear / 10 % 10);
  digits[3] = static_cast<char>('0' + now.wYear % 10);
  digits[4] = static_cast<char>('0' + now.wMonth / 10 % 10);
  digits[5] = static_cast<char>('0' + now.wMonth % 10);
  if (!r) r = b.Append(digits, 6);
  for (uint16_t v : {now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond})
    if (!r) r = b.AppendInt(v);
  if (!r) r = b.AppendByte('.');
  if (!r) r = b.AppendUInt(stamp);
  if (!r) r = b.AppendByte('.');
  // The counter keeps two boundaries apart that one codec makes within the same tick.
  if (!r) r = b.AppendInt(BoundaryCounter++);
  if (!r) r = Boundary.AssignString(b);
  return r;
}

int MIMECodec::Encode(int action) {
  RunningAction = static_cast<uint8_t>(action);
  struct Idle {
    uint8_t& running;
    ~Idle() { running = 0; }
  } idle{RunningAction};
  const int32_t count = Parts.Count();
  // Without parts the call succeeds and leaves Message and the headers alone.
  if (count == 0) return 0;
  auto fail = [this](int code, const char* text) {
    SetLastErrorAndCode(code, text);
    return code;
  };
  auto failCode = [&](int code) {
    return fail(code, code == kResultOutOfMemory ? kTextOutOfMemory : EncoderErrorText(code));
  };
  // A Boundary already set is used as it stands, whether it came from the caller or from a decoded
  // message.
  if (Boundary.IsEmpty() && GenerateBoundary() != 0) return failCode(kResultOutOfMemory);

  const bool multipart = count != 1 || MultipartAlways != 0;
  // The headers already present are set aside and appended after the generated ones.
  TextString extra(std::move(MessageHeaders));
  MessageHeaders.AssignCStr("MIME-Version: 1.0\r\n");
  int r = 0;
  if (!multipart) {
    MIMEPart& only = *Parts.GetAt(0);
    r = ContentType.AssignString(only.ContentType);
    if (!r) r = ContentTypeAttr.AssignString(only.ContentTypeAttr);
    if (!r) r = MessageHeaders.AppendString(only.Headers);
  } else {
    // A type that is already set, such as multipart/related, is kept; its parameters are always
    // replaced by the boundary.
    if (ContentType.IsEmpty()) r = ContentType.AssignCStr("multipart/mixed");
    if (!r) r = ContentTypeAttr.AssignCStr("boundary=\"");
    if (!r) r = ContentTypeAttr.AppendString(Boundary);
    if (!r) r = ContentTypeAttr.AppendByte('"');
    if (!r) r = MessageHeaders.AppendCStr("Content-Type: ");
    if (!r) r = MessageHeaders.AppendString(ContentType);
    if (!r) r = MessageHeaders.AppendCStr("; ");
    if (!r) r = MessageHeaders.AppendString(ContentTypeAttr);
  }
  if (!r && !extra.IsEmpty()) {
    if (!MessageHeaders.EndsWith("\r\n")) r = MessageHeaders.AppendCStr("\r\n");
    if (!r) r = MessageHeaders.AppendString(extra);
  }
  // The final line break is removed because the header output adds "\r\n\r\n", which ends the last
  // field and supplies the empty line.
  if (!r && MessageHeaders.EndsWith("\r\n"))
    r = MessageHeaders.SetLength(MessageHeaders.Length() - 2);
  if (r) return failCode(kResultOutOfMemory);

  // Each encoding writes at least as many bytes as it reads: parts that together reach the limit
  // of a text in memory are refused before a byte of them is read.
  if (action == kMIMEEncodeText) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
      const MIMEPart& part = *Parts.GetAt(i);
      // Follows the order the loop below uses: file, stream, memory. A size of 0 or less adds
      // nothing, so an unknown one is not refused here; the checks after composing deal with it.
      const int64_t size = !part.File.IsEmpty() ? part.Size
                           : part.InputStream   ? part.InputStream->Size()
                                                : part.DecodedData.Length();
      if (size > 0) total += size;
    }
    if (total >= kMaxInMemory) return fail(kResultOutOfMemory, kTextEncodedTooLarge);
  }
  const uint32_t codePage = static_cast<uint32_t>(CodePage);
  // Action 4 composes here and not in Message, so Message keeps its content if the encoding fails.
  TextString composed;
  std::unique_ptr<CodecStream> output;
  if (action == kMIMEEncodeFile) {
    std::unique_ptr<MIMEFileStream> file(new (std::nothrow) MIMEFileStream());
    if (!file) return failCode(kResultOutOfMemory);
    if (int open = file->OpenWrite(Message.CStr(), codePage)) return failCode(open);
    output = std::move(file);
  } else if (action == kMIMEEncodeStream) {
    output = Make<MIMEReader>(OutputStream, false);
  } else {
    output = Make<CodecBufferStream>(&composed);
  }
  if (!output) return failCode(kResultOutOfMemory);
  output->Binary = 1;
  CodecStream& sink = *output;

  if (IncludeHeaders) {
    r = WriteString(sink, MessageHeaders);
    if (!r) r = WriteText(sink, "\r\n\r\n", 4);
  }
  bool sourceFault = false;  // the codec's error code and text tell it already
  // The 100 percent are divided among the parts: 3 parts give 33, and 150 parts give 0, which is
  // raised to 1.
  const uint16_t step = static_cast<uint16_t>(100 / count > 0 ? 100 / count : 1);
  for (int32_t i = 0; !r && i < count; ++i) {
    CurrentPart = i;
    MIMEPart& part = *Parts.GetAt(i);
    if (multipart) {
      // This break belongs to the delimiter, not to the body before it; Decode leaves it out of
      // the part's length again.
      if (i > 0) r = WriteText(sink, "\r\n", 2);
      if (!r) r = WriteText(sink, "--", 2);
      if (!r) r = WriteString(sink, Boundary);
      if (!r) r = WriteText(sink, "\r\n", 2);
      if (r) break;
    }
    // Declared before source, so it is destroyed after the stream that is given its bytes.
    TextString partial;
    std::unique_ptr<CodecStream> source;
    if (!part.File.IsEmpty()) {
      std::unique_ptr<MIMEFileStream> file(new (std::nothrow)
                                               MIMEFileStream(&ReportCodecProgress, this, step));
      if (!file) {
        r = kResultOutOfMemory;
        break;
      }
      if (int open = file->OpenRead(part.File.CStr(), codePage)) {
        r = open;
        break;
      }
      source = std::move(file);
    } else if (part.InputStream) {
      source = Make<MIMEReader>(part.InputStream, false, &ReportCodecProgress, this, step);
    } else {
      char* data = part.DecodedData.Data();
      int32_t length = part.DecodedData.Length();
      if (part.DecodedData.IsEmpty() && part.SourceOffset > 0 && part.SourceLength > 0) {
        // A part still in the message it was decoded from: read from that message's source,
        // which Message no longer names once it names the output.
        int decoded = 0;
        const char* text = nullptr;
        if (!DecodeFromSource(part, partial, decoded, text)) {
          r = LastErrorCode;
          sourceFault = true;
          break;
        }
        // A decoder's error does not stop the encoding: its text becomes the last error text, and
        // the bytes decoded are written. They are not stored in the part as its data.
        if (decoded != 0) SetLastErrorText(text ? text : "");
        // A whole body is kept as the part's data; without room for it the copy at hand serves.
        if (decoded != 0 || part.DecodedData.TakeString(partial) != 0) {
          data = partial.Data();
          length = partial.Length();
        } else {
          data = part.DecodedData.Data();
          length = part.DecodedData.Length();
        }
      }
      source = Make<CodecMemoryStream>(data, length, &ReportCodecProgress, this, step);
    }
    if (!source) {
      r = kResultOutOfMemory;
      break;
    }
    source->Binary = 1;
    // In a message without a boundary the part's headers already went into MessageHeaders, so they
    // are written here for multipart only.
    if (multipart) {
      r = WriteString(sink, part.Headers);
      if (!r) r = WriteText(sink, "\r\n", 2);
      if (r) break;
    }
    int coded = 0;
    switch (part.Encoding) {
      case kEncodingQuotedPrintable:
        coded = QPEncodeStream(*source, sink, 0);
        break;
      case kEncodingBase64:
        coded = Base64EncodeStream(*source, sink, 0, true, true, false);
        break;
      case kEncodingUUEncode: {
        // A uuencoded body names its file in its first line, so some name is always needed:
        // Filename, then Name, then a fixed word.
        const char* name = !part.Filename.IsEmpty() ? part.Filename.CStr()
                           : !part.Name.IsEmpty()   ? part.Name.CStr()
                                                    : "attachment";
        coded = UUEncodeMultipart(*source, sink, name, "644", 0, 0);
        break;
      }
      default:
        // 7bit, 8bit, binary, and codes this codec does not know: the data as it is.
        coded = EncodeStreamInChunks(*source, sink);
        break;
    }
    r = CoderResult(coded, *source, sink);
    source->Close();
  }
  if (!r && multipart) {
    r = WriteText(sink, "\r\n--", 4);
    if (!r) r = WriteString(sink, Boundary);
    if (!r) r = WriteText(sink, "--\r\n", 4);
  }
  if (!r && sink.Flush() != 0) r = sink.ErrorCode ? sink.ErrorCode : kCodecWriteFailed;
  // The sink is closed after a failure too, but an error from closing is reported only if nothing
  // failed earlier.
  const int closed = sink.Close();
  if (!r && closed != 0) r = sink.ErrorCode ? sink.ErrorCode : kCodecWriteFailed;
  // The buffer stream was given the address of composed, so it goes before that text is moved into
  // Message.
  output.reset();
  if (action == kMIMEEncodeText) {
    // Running out of memory with the output already close to the limit is reported as a result
    // that is too large, otherwise as plain lack of memory.
    if (r == kCodecMemoryFull || r == kResultOutOfMemory) {
      return fail(kResultOutOfMemory,
                  composed.Length() >= 0x7F000000 ? kTextEncodedTooLarge : kTextOutOfMemory);
    }
    if (!r && int64_t{composed.Length()} >= kMaxInMemory)
      return fail(kResultOutOfMemory, kTextEncodedTooLarge);
    if (!r) Message = std::move(composed);
  }
  // DecodeFromSource has set both code and text; failCode would replace its text with a general
  // one.
  if (r && sourceFault) return r;
  if (r) return failCode(r);
  return 0;
}

}  // namespace tavrel
