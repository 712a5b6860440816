// MIMECodec: one MIME message held as its header text, its body source (a text, a file named by
// Message, or a host stream) and an ordered list of parts. Encoding turns the parts into a
// message (actions 3 file, 4 memory, 7 stream); decoding turns a message into parts (actions 0
// and 2 memory, 1 file, 6 stream) that only record where their bodies lie, so that any size
// decodes in constant memory; a part's body is decoded on demand.
//
// Part file names and names decoded from a message come from outside and are untrusted: the
// codec never writes a file under them. Decoded files ("mim2" temporary files) are deleted when
// their part goes; a caller keeps one by moving it.
#pragma once

#include <cstdint>

#include "core/data_stream.h"
#include "core/engine_base.h"
#include "core/events/event_sink.h"
// GCC 12 at -O3 sees the slot index of the list's inlined loops as possibly negative and
// reports a write before the slot string (-Wstringop-overflow); the index never is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
#include "core/text/ptr_list_counted.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include "docs/mime/mime_part.h"

namespace tavrel {

class CodecStream;

// Result codes of the codec.
constexpr int kMIMEInvalidPart = 280;
constexpr int kMIMEUnknownType = 281;
constexpr int kMIMENoBoundary = 282;
constexpr int kMIMEFileNotFound = 283;
constexpr int kMIMEBusy = 284;
constexpr int kMIMETempFileFailed = 285;
constexpr int kMIMEMessageFileUnreadable = 286;
constexpr int kMIMETooManyParts = 287;
constexpr int kMIMEHeaderIndex = 432;

// The most parts a decoded message may have unless MaxPartCount says otherwise: every part costs
// a record, so a small message of empty parts must not claim the memory of a large one.
constexpr int32_t kMIMEDefaultMaxParts = 5000;

constexpr const char kTextInvalidPartIdx[] = "Invalid PartIdx";
// A part is read from regular files only (never a directory, device, FIFO or pipe): 283 and this
// text with the path.
constexpr int kResultNotRegularFile = kMIMEFileNotFound;
constexpr const char kTextNotRegularFile[] = "Not a regular file: ";

// Actions of DoAction.
constexpr int kMIMEDecodeText = 0;
constexpr int kMIMEDecodeFile = 1;
constexpr int kMIMEDecodeTextNoBusyCheck = 2;
constexpr int kMIMEEncodeFile = 3;
constexpr int kMIMEEncodeText = 4;
constexpr int kMIMEClear = 5;
constexpr int kMIMEDecodeStream = 6;
constexpr int kMIMEEncodeStream = 7;

// The codec's events. The sink receives the codec's code page before each event.
class MIMECodecEvents : public EventSink {
 public:
  virtual int OnCountEvent(int32_t* /*a*/, int32_t* /*b*/, int64_t* /*count*/) { return 0; }
  virtual int OnProgress(int32_t* percent) = 0;
  // value is NUL-terminated for the call; length is its byte count.
  virtual int OnHeader(int32_t* part, const char* name, const char* value, int32_t* length) = 0;
  virtual int OnTextEvent(int32_t* /*n*/, const char* /*text*/) { return 0; }
};

using MIMEPartList = CountedPtrList<MIMEPart, Deletion::kVirtualDestroy>;

class MIMECodec : public EngineBase {
 public:
  MIMECodec();
  ~MIMECodec() override;

  int Config(ConfigSetting& setting, const char** answer) override;
  void AttachEvents(MIMECodecEvents* events) {
    Events = events;
    Sink = events;
  }

  void Reset();
  void ResetKeepCounter();
  int DoAction(int action);
  int GetMessageText(const char** data, int32_t* length);

  // ---- parts (index 0-based; 280 "Invalid PartIdx" outside the list)
  int32_t PartCount() const { return Parts.Count(); }
  int SetPartCount(int32_t n) { return Parts.SetCount(n); }
  MIMEPart* Part(int32_t index) const;
  int SetPartContentType(int32_t index, const char* text);
  int SetPartContentDisposition(int32_t index, const char* text);
  int SetPartContentId(int32_t index, const char* text);
  int SetPartFilename(int32_t index, const char* text);
  int SetPartName(int32_t index, const char* text);
  int SetPartEncoding(int32_t index, int32_t code);
  int SetPartHeaders(int32_t index, const char* text);
  const char* GetPartContentType(int32_t index);
  const char* GetPartFilename(int32_t index);
  int32_t GetPartEncoding(int32_t index);
  int SetPartDecodedString(int32_t index, const void* bytes, int32_t length);
  int SetPartFromStream(int32_t index, DataStream* stream);
  int SetPartInputStream(int32_t index, DataStream* stream);
  int SetPartFile(int32_t index, const char* path);
  int SetAttachmentDefaults(int32_t index, const char* fileName);

  // ---- part content (decoded on demand from the message source)
  int GetPartRawData(int32_t index, ByteString& out);
  int GetPartDecodedData(int32_t index, const char** data, int32_t* length);
  // The decoded file's path; an empty text after a decoding error; null for a bad index or an
  // unreadable source.
  const char* GetPartDecodedFile(int32_t index);

  // ---- message header fields by index
  int32_t GetMessageHeaderCount();
  const char* GetMessageHeaderName(int32_t index);
  const char* GetMessageHeaderValue(int32_t index);
  int CheckMessageHeaderIndex(int32_t index);
  int SetMessageHeaderName(int32_t index, const char* name);
  int SetMessageHeaderValue(int32_t index, const char* value);

  int FireProgress(int32_t percent);
  int FireHeader(int32_t part, const char* name, ByteString& value);

  // ---- state
  uint8_t SourceKind = 0;
  uint8_t MultipartAlways = 1;
  uint8_t IncludeHeaders = 0;
  uint8_t SpaceAroundBoundary = 0;
  uint8_t RequireVersionHeader = 0;
  uint8_t IgnoreInvalidQPEncoding = 0;
  uint8_t AllowMissingBoundary = 0;
  TextString Boundary;
  TextString Message;
  TextString MessageHeaders;
  TextString ContentType;
  TextString ContentTypeAttr;
  TextString TempFilePath;
  TextString HeaderValueBuffer;
  int32_t BoundaryCounter = 0;
  TextString Charset;
  int32_t SanitizeFilename = 0;
  int32_t DecodeMessageHeaders = 0;
  int32_t MaxPartCount = kMIMEDefaultMaxParts;  // config key; a decoded message with more fails
  DataStream* InputStream = nullptr;            // not owned
  DataStream* OutputStream = nullptr;           // not owned
  uint8_t RunningAction = 0;
  const char* BoundaryPrefix = "--boundary";
  MIMEPartList Parts;
  int32_t CurrentPart = 0;
  // The message the parts were decoded from, kept apart from Message and InputStream, which the
  // owner points at the output before it re-encodes them: a copy of the text (SourceKind 0 and
  // 2), the file name (1) or the stream (6, not owned).
  TextString DecodedSource;
  DataStream* DecodedStream = nullptr;
  TextString HeaderNameBuffer;
  MIMECodecEvents* Events = nullptr;

  // The progress callback of every stream an action reads.
  static void ReportCodecProgress(void* codec, int percent);

 private:
  MIMEPart* CheckPart(int32_t index);
  int Rebuild(MIMEPart& part);
  // Stores the text in the part's field and rebuilds the part's headers.
  int SetPartText(int32_t index, PartText MIMEPart::*field, const char* text);
  // Turns a file part back into an in-memory part.
  int ClearFilePart(int32_t index);
  int Encode(int action);
  // Decodes the part's body from the decoded message into out. False when the source cannot be
  // read (the codec's error set); else true with the decoder's code and text in result and text.
  bool DecodeFromSource(const MIMEPart& part, ByteString& out, int& result, const char*& text);
  int Decode(int action);
  int GenerateBoundary();
};

// The transfer encoding code of a Content-Transfer-Encoding value (0 to 6).
int32_t ParseTransferEncoding(const char* text);

// Decodes a part body by its transfer encoding. 0, the coder's code (errorText its text), or
// 286 when the output reaches 2 GB.
int DecodePartBody(int32_t encoding, bool ignoreInvalidQP, CodecStream& input, CodecStream& output,
                   const char** errorText);

// The size of the decoded data estimated from n encoded bytes; -1 for codes without one.
int64_t EstimateDecodedSize(int32_t encoding, int64_t n);

}  // namespace tavrel
