// A decoded part's body on demand: its raw encoded bytes, its decoded bytes in memory, or its
// decoded bytes in a temporary file. A body in a message file is read in place; one in a stream
// is copied to a temporary file ("mim1", always deleted again) and decoded from there. The
// decoded file ("mim2") belongs to its part.
#include <memory>
#include <new>

#include "core/codec/encoder_sizes.h"
#include "core/codec/stream_coders.h"
#include "core/codec/uu_coding.h"
#include "core/file_handle.h"
#include "core/file_names.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_file_stream.h"

namespace tavrel {

namespace {

constexpr int32_t kCopyBlock = 16384;
constexpr int64_t kMaxDecoded = 0x80000000LL;
constexpr const char kTextTempFailed[] = "Could not create a temporary file to decode the data";
constexpr const char kTextMessageUnreadable[] = "Can't read from Message file";
constexpr const char kTextFileTooBig[] = "The file size too big(>0x7FFFFFFF).";
constexpr const char kTextPartTooBig[] =
    "The size of the part is larger than the maximum value (0x7FFFFFFF).";
constexpr const char kTextBadQP[] = "Invalid quoted-printable data.";

// The encoded body of one part as a readable stream; the temporary copy goes with it.
class PartSource {
 public:
  PartSource(MIMECodec& codec) : codec_(codec) {}
  ~PartSource() {
    stream_.reset();
    if (!copy_.IsEmpty()) DeleteFileNamed(copy_.CStr(), static_cast<uint32_t>(codec_.CodePage));
  }
  // False with the codec's error set.
  bool Open(const MIMEPart& part);
  CodecStream& Stream() { return *stream_; }

 private:
  bool Fail(int code, const char* text) {
    codec_.SetLastErrorAndCode(code, text);
    return false;
  }
  bool CopyToTemporary(const MIMEPart& part);

  MIMECodec& codec_;
  std::unique_ptr<CodecStream> stream_;
  TextString copy_;
};

bool PartSource::Open(const MIMEPart& part) {
  if (part.SourceOffset < 0 || part.SourceLength < 0)
    return Fail(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
  TextString& message = codec_.DecodedSource;
  if (codec_.SourceKind == 0 || codec_.SourceKind == 2) {
    if (part.SourceOffset + part.SourceLength > message.Length())
      return Fail(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
    stream_.reset(new (std::nothrow)
                      CodecMemoryStream(message.Data() + part.SourceOffset, part.SourceLength));
    if (!stream_) return Fail(kResultOutOfMemory, kTextOutOfMemory);
    return true;
  }
  const uint32_t codePage = static_cast<uint32_t>(codec_.CodePage);
  std::unique_ptr<MIMEFileStream> file(new (std::nothrow) MIMEFileStream());
  if (!file) return Fail(kResultOutOfMemory, kTextOutOfMemory);
  if (codec_.SourceKind == kMIMEDecodeStream) {
    // A stream is copied aside first: its position belongs to its owner.
    if (!CopyToTemporary(part)) return false;
    if (file->OpenRead(copy_.CStr(), codePage) != 0)
      return Fail(kMIMETempFileFailed, kTextTempFailed);
  } else if (file->OpenRead(message.CStr(), codePage, part.SourceOffset, part.SourceLength) != 0) {
    // The body is read in place from the message file.
    return Fail(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
  }
  stream_ = std::move(file);
  return true;
}

bool PartSource::CopyToTemporary(const MIMEPart& part) {
  const uint32_t codePage = static_cast<uint32_t>(codec_.CodePage);
  const char* directory = codec_.TempFilePath.IsEmpty() ? nullptr : codec_.TempFilePath.CStr();
  if (MakeTempFileName(copy_, "mim1", directory, codePage) != 0) {
    copy_.Clear();
    return Fail(kMIMETempFileFailed, kTextTempFailed);
  }
  DataStream* stream = codec_.DecodedStream;
  if (!stream || stream->Seek(part.SourceOffset, 0) != part.SourceOffset)
    return Fail(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
  FileHandle copy;
  if (copy.OpenForWrite(copy_.CStr(), 0, codePage, false) != 0)
    return Fail(kMIMETempFileFailed, kTextTempFailed);
  uint8_t block[kCopyBlock];
  int64_t left = part.SourceLength;
  while (left > 0) {
    const int32_t want = static_cast<int32_t>(left < kCopyBlock ? left : kCopyBlock);
    const int32_t got = stream->Read(block, want);
    if (got < 0) return Fail(kCodecReadFailed, EncoderErrorText(kCodecReadFailed));
    if (got == 0) return Fail(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
    if (copy.WriteAll(block, static_cast<uint32_t>(got)) != 0)
      return Fail(kMIMETempFileFailed, kTextTempFailed);
    left -= got;
  }
  return true;
}

}  // namespace

int DecodePartBody(int32_t encoding, bool ignoreInvalidQP, CodecStream& input, CodecStream& output,
                   const char** errorText) {
  if (errorText) *errorText = "";
  int result = 0;
  switch (encoding) {
    case kEncodingQuotedPrintable:
      input.Binary = 0;
      result = QPDecodeStream(input, output, ignoreInvalidQP);
      break;
    case kEncodingBase64:
      result = Base64DecodeStream(input, output, false, false);
      break;
    case kEncodingUUEncode: {
      TextString decodedName;
      TextString fileName;
      char mode[12] = {};
      result = UUDecoder(input, output, decodedName, fileName, false, mode, true);
      break;
    }
    default:
      // 7bit, 8bit, binary and unknown encodings: the body as it is.
      result = EncodeStreamInChunks(input, output);
      break;
  }
  if (input.ErrorCode == kCodecReadFailed) result = kCodecReadFailed;
  if (result == 0 && output.ErrorCode) result = output.ErrorCode;
  if (result < 0) {
    if (errorText) *errorText = kTextBadQP;
    return result;
  }
  if (errorText && result)
    *errorText = result == kResultOutOfMemory ? kTextOutOfMemory : EncoderErrorText(result);
  return result;
}

int MIMECodec::GetPartRawData(int32_t index, ByteString& out) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  PartSource source(*this);
  if (!source.Open(*part)) return LastErrorCode;
  const int64_t size = source.Stream().TotalSize();
  if (size >= kMaxDecoded) {
    SetLastErrorAndCode(kResultOutOfMemory, kTextPartTooBig);
    return kResultOutOfMemory;
  }
  if (int r = out.SetLength(static_cast<int32_t>(size))) {
    SetLastErrorAndCode(r, kTextOutOfMemory);
    return r;
  }
  int32_t done = 0;
  while (done < size) {
    const int32_t got =
        source.Stream().ReadBlock(out.Data() + done, static_cast<int32_t>(size) - done);
    if (got <= 0) break;
    done += got;
  }
  out.SetLength(done);
  if (done != size) {
    SetLastErrorAndCode(kMIMEMessageFileUnreadable, kTextMessageUnreadable);
    return kMIMEMessageFileUnreadable;
  }
  return 0;
}

bool MIMECodec::DecodeFromSource(const MIMEPart& part, ByteString& out, int& result,
                                 const char*& text) {
  PartSource source(*this);
  if (!source.Open(part)) return false;
  CodecBufferStream sink(&out);
  text = nullptr;
  result =
      DecodePartBody(part.Encoding, IgnoreInvalidQPEncoding != 0, source.Stream(), sink, &text);
  sink.Close();
  return true;
}

int MIMECodec::GetPartDecodedData(int32_t index, const char** data, int32_t* length) {
  MIMEPart* part = CheckPart(index);
  if (!part) return kMIMEInvalidPart;
  if (part->DecodedData.IsEmpty()) {
    TextString decoded;
    int result = 0;
    const char* text = nullptr;
    if (!DecodeFromSource(*part, decoded, result, text)) return LastErrorCode;
    SetLastErrorAndCode(result, text);
    // Only a whole body is kept: a later call must not take a cut one for the part's data.
    if (result == 0) {
      if (int r = part->DecodedData.TakeString(decoded))
        SetLastErrorAndCode(r, kTextOutOfMemory);
      else
        part->Size = part->DecodedData.Length();
    }
  }
  if (data) *data = part->DecodedData.CStr();
  if (length) *length = part->DecodedData.Length();
  return LastErrorCode;
}

const char* MIMECodec::GetPartDecodedFile(int32_t index) {
  MIMEPart* part = CheckPart(index);
  if (!part) return nullptr;
  if (!part->File.IsEmpty()) return part->File.CStr();
  PartSource source(*this);
  if (!source.Open(*part)) return nullptr;
  const uint32_t codePage = static_cast<uint32_t>(CodePage);
  TextString decoded;
  const char* directory = TempFilePath.IsEmpty() ? nullptr : TempFilePath.CStr();
  if (MakeTempFileName(decoded, "mim2", directory, codePage) != 0) {
    SetLastErrorAndCode(kMIMETempFileFailed, kTextTempFailed);
    return nullptr;
  }
  std::unique_ptr<MIMEFileStream> sink(new (std::nothrow) MIMEFileStream());
  if (!sink) {
    DeleteFileNamed(decoded.CStr(), codePage);
    SetLastErrorAndCode(kResultOutOfMemory, kTextOutOfMemory);
    return nullptr;
  }
  if (int open = sink->OpenWrite(decoded.CStr(), codePage)) {
    DeleteFileNamed(decoded.CStr(), codePage);
    SetLastErrorAndCode(open, EncoderErrorText(open));
    return nullptr;
  }
  sink->Binary = 1;
  const char* text = nullptr;
  int result =
      DecodePartBody(part->Encoding, IgnoreInvalidQPEncoding != 0, source.Stream(), *sink, &text);
  if (sink->Close() != 0 && result == 0) {
    result = kCodecWriteFailed;
    text = EncoderErrorText(result);
  }
  sink.reset();
  FileHandle check;
  int64_t size = 0;
  if (check.OpenForRead(decoded.CStr(), 0, codePage) == 0) size = check.Size();
  check.Close();
  if (result == 0 && size >= kMaxDecoded) {
    result = kMIMEMessageFileUnreadable;
    text = kTextFileTooBig;
  }
  SetLastErrorAndCode(result, text);
  if (result != 0) {
    // A cut body is no decoded file: the next call decodes again and reports the fault again.
    DeleteFileNamed(decoded.CStr(), codePage);
    return "";
  }
  PartText file;
  PartText owned;
  if (file.AssignString(decoded) != 0 || owned.AssignString(decoded) != 0) {
    DeleteFileNamed(decoded.CStr(), codePage);
    SetLastErrorAndCode(kResultOutOfMemory, kTextOutOfMemory);
    return nullptr;
  }
  part->File = std::move(file);
  part->DecodedFile = std::move(owned);
  part->DecodedFileCodePage = codePage;
  part->Size = size;
  return part->File.CStr();
}

}  // namespace tavrel
