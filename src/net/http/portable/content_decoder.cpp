#include "net/http/portable/content_decoder.h"

#include <zlib.h>

#include "core/compression/crc32.h"
#include "core/compression/gzip_header.h"

namespace tavrel {

namespace {

constexpr const char* kDecompressText = "Could not decompress content.";
constexpr int32_t kMaxGzipHeader = 65536 + 4096;

uint32_t ReadLE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t ReadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

int ContentDecoder::Fail(int code, const char* text) {
  error_.AssignCStr(text);
  stage_ = kDone;
  return code;
}

void ContentDecoder::Reset() {
  kind_ = kNone;
  stage_ = kHeader;
  zlibWrapped_ = false;
  sawInput_ = false;
  stream_.Reset();
  pending_.Clear();
  error_.Clear();
}

int ContentDecoder::Start(Kind kind) {
  Reset();
  kind_ = kind;
  if (kind == kNone) return 0;
  if (!output_) output_.reset(new (std::nothrow) uint8_t[kOutputStep]);
  if (!output_) return Fail(kResultDecodeFailed, "Could not initialize decompressor.");
  stage_ = kind == kGzip ? kHeader : kZlibHeader;
  crc_ = 0;
  adler_ = 1;
  size_ = 0;
  return 0;
}

int ContentDecoder::BeginMember() {
  if (!RawInflateInit(stream_))
    return Fail(kResultDecodeFailed, "Could not initialize decompressor.");
  crc_ = 0;
  adler_ = static_cast<uint32_t>(adler32(0, nullptr, 0));
  size_ = 0;
  stage_ = kInflate;
  return 0;
}

int ContentDecoder::Inflate(const uint8_t*& data, int32_t& length, ByteSink& sink) {
  stream_.SetInput(data, static_cast<uint32_t>(length));
  do {
    uint32_t before = stream_.Record.avail_in;
    uint32_t produced = 0;
    if (stream_.Inflate(output_.get(), 0, kOutputStep, &produced))
      return Fail(kResultDecodeFailed, kDecompressText);
    if (produced) {
      crc_ = Crc32Update(crc_, output_.get(), produced);
      adler_ = static_cast<uint32_t>(adler32(adler_, output_.get(), produced));
      size_ += produced;
      if (int result = sink.OnBytes(output_.get(), static_cast<int32_t>(produced))) return result;
    } else if (stream_.Record.avail_in == before && !stream_.Finished) {
      break;  // no progress: the stream waits for more input
    }
  } while (stream_.HasMore());
  int32_t used = length - static_cast<int32_t>(stream_.Record.avail_in);
  data += used;
  length -= used;
  if (stream_.Finished) {
    stage_ = kTrailer;
    pending_.Clear();
  }
  return 0;
}

int ContentDecoder::CheckTrailer() {
  const uint8_t* t = pending_.Bytes();
  if (kind_ == kGzip) {
    if (ReadLE32(t) != crc_ || ReadLE32(t + 4) != size_)
      return Fail(kResultDecodeFailed, kDecompressText);
    stage_ = kBetween;
  } else {
    if (zlibWrapped_ && ReadBE32(t) != adler_) return Fail(kResultDecodeFailed, kDecompressText);
    stage_ = kDone;
  }
  pending_.Clear();
  return 0;
}

int ContentDecoder::Write(const uint8_t* data, int32_t length, ByteSink& sink) {
  if (kind_ == kNone) return length > 0 ? sink.OnBytes(data, length) : 0;
  if (length > 0) sawInput_ = true;
  while (length > 0) {
    switch (stage_) {
      case kBetween:
        // Another member may follow; anything else after a member is not gzip.
        stage_ = kHeader;
        [[fallthrough]];
      case kHeader: {
        int32_t take = length;
        if (pending_.Length() + take > kMaxGzipHeader) take = kMaxGzipHeader - pending_.Length();
        if (pending_.Append(data, take)) return Fail(200, "Out of memory.");
        const uint8_t* h = pending_.Bytes();
        int32_t n = pending_.Length();
        if ((n >= 1 && h[0] != 0x1F) || (n >= 2 && h[1] != 0x8B) || (n >= 3 && h[2] != 8))
          return Fail(kResultBadGzipHeader, "The GZIP header is invalid.");
        int64_t position = 0;
        if (n < 10 || !ParseGzipHeader(h, n, position)) {
          if (n >= kMaxGzipHeader) return Fail(kResultBadGzipHeader, "The GZIP header is invalid.");
          data += take;
          length -= take;
          break;
        }
        // Bytes of this piece past the header are the start of the deflate data.
        int32_t pastHeader = n - static_cast<int32_t>(position);
        data += take - pastHeader;
        length -= take - pastHeader;
        pending_.Clear();
        if (int result = BeginMember()) return result;
        break;
      }
      case kZlibHeader: {
        int32_t need = 2 - pending_.Length();
        int32_t take = length < need ? length : need;
        pending_.Append(data, take);
        data += take;
        length -= take;
        if (pending_.Length() < 2) break;
        const uint8_t* h = pending_.Bytes();
        zlibWrapped_ = (h[0] & 0x0F) == 8 && (h[0] >> 4) <= 7 && ((h[0] << 8) | h[1]) % 31 == 0;
        if (zlibWrapped_ && (h[1] & 0x20))
          return Fail(kResultDecodeFailed, kDecompressText);  // a preset dictionary
        if (int result = BeginMember()) return result;
        if (!zlibWrapped_) {
          // Raw deflate: the two bytes are data.
          ByteString first(pending_);
          pending_.Clear();
          const uint8_t* p = first.Bytes();
          int32_t n = first.Length();
          if (int result = Inflate(p, n, sink)) return result;
          if (stage_ == kTrailer) stage_ = kDone;
        } else {
          pending_.Clear();
        }
        break;
      }
      case kInflate:
        if (int result = Inflate(data, length, sink)) return result;
        if (stage_ == kTrailer && kind_ == kDeflate && !zlibWrapped_) stage_ = kDone;
        if (stage_ == kInflate) return 0;
        break;
      case kTrailer: {
        int32_t need = (kind_ == kGzip ? 8 : 4) - pending_.Length();
        int32_t take = length < need ? length : need;
        pending_.Append(data, take);
        data += take;
        length -= take;
        if (take == need) {
          if (int result = CheckTrailer()) return result;
        }
        break;
      }
      case kDone:
        return error_.IsEmpty() ? 0 : kResultDecodeFailed;  // bytes after the stream are ignored
    }
  }
  if (stage_ == kTrailer && kind_ == kDeflate && !zlibWrapped_) stage_ = kDone;
  return 0;
}

int ContentDecoder::Finish() {
  if (kind_ == kNone || !sawInput_) return 0;
  if (!error_.IsEmpty()) return kResultDecodeFailed;
  if (stage_ == kBetween || stage_ == kDone) return 0;
  return Fail(kResultDecodeFailed, kDecompressText);
}

}  // namespace tavrel
