#include "net/http/portable/response_parser.h"

#include <cstring>

#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

constexpr const char* kBadChunkSize =
    "Illegal or missing hexadecimal sequence in chunked-encoding.";
constexpr const char* kMalformedChunk = "Malformed encoding found in chunked-encoding.";
constexpr const char* kChunkedCut =
    "Connection was closed before all chunked data was received. Chunked data is incomplete.";
constexpr const char* kBodyCut =
    "Connection was closed before all data was received. Http response data is incomplete.";
constexpr int64_t kMaxContentLength = int64_t{1} << 62;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Trim(const char*& text, int32_t& length) {
  while (length > 0 && IsBlank(*text)) ++text, --length;
  while (length > 0 && IsBlank(text[length - 1])) --length;
}

// Calls visit(token, length) for every comma-separated, trimmed element of a list value.
template <class Visit>
void ForEachListElement(const char* value, int32_t length, Visit visit) {
  int32_t start = 0;
  while (start <= length) {
    int32_t end = start;
    while (end < length && value[end] != ',') ++end;
    const char* token = value + start;
    int32_t tokenLength = end - start;
    Trim(token, tokenLength);
    visit(token, tokenLength);
    start = end + 1;
  }
}

bool HasToken(const char* value, int32_t length, const char* token) {
  bool found = false;
  int32_t tokenLength = static_cast<int32_t>(std::strlen(token));
  ForEachListElement(value, length, [&](const char* t, int32_t n) {
    if (http::EqualsNoCase(t, n, token, tokenLength)) found = true;
  });
  return found;
}

}  // namespace

void ResponseParser::Begin(bool headRequest, bool decodeContent) {
  state_ = kStatusLine;
  headRequest_ = headRequest;
  decodeContent_ = decodeContent;
  started_ = sawCR_ = lastWasFraming_ = chunked_ = transferEncoding_ = false;
  transferCoding_ = ContentDecoder::kNone;
  transferCodings_ = 0;
  transferUnsupported_ = false;
  serverCloses_ = keepAliveHeader_ = closeHeader_ = false;
  framing_ = kNoBody;
  interimCount_ = headBytes_ = statusCode_ = 0;
  contentLength_ = -1;
  remaining_ = received_ = decoded_ = 0;
  coding_ = ContentDecoder::kNone;
  decoder_.Reset();
  line_.Clear();
  statusLine_.Clear();
  version_.Clear();
  reason_.Clear();
  errorCode_ = 0;
  errorText_.Clear();
}

int ResponseParser::Fail(int code, const char* text) {
  if (state_ != kFailed) {
    errorCode_ = code;
    errorText_.AssignCStr(text ? text : "");
    state_ = kFailed;
  }
  return errorCode_;
}

int ResponseParser::Feed(const void* data, int32_t length, int32_t* consumed) {
  const char* begin = static_cast<const char*>(data);
  const char* p = begin;
  const char* end = begin + (length > 0 ? length : 0);
  if (p < end) started_ = true;
  while (p < end && state_ != kComplete && state_ != kFailed) {
    switch (state_) {
      case kStatusLine:
        if (line_.IsEmpty() && *p != 'H') {
          // No status line: everything up to the close is the body.
          framing_ = kUntilClose;
          state_ = kBody;
          break;
        }
        [[fallthrough]];
      case kInterim:
      case kHeaders:
      case kChunkSize:
      case kTrailers: {
        bool haveLine = false;
        if (TakeLine(p, end, haveLine) || (haveLine && OnLine())) return errorCode_;
        break;
      }
      case kBody: {
        int64_t n = end - p;
        if (framing_ == kLength && n > remaining_) n = remaining_;
        int32_t count = static_cast<int32_t>(n);
        if (Deliver(reinterpret_cast<const uint8_t*>(p), count)) return errorCode_;
        p += count;
        if (framing_ == kLength) {
          remaining_ -= count;
          if (remaining_ == 0 && CompleteResponse()) return errorCode_;
        }
        break;
      }
      case kChunkData: {
        int64_t n = end - p;
        if (n > remaining_) n = remaining_;
        int32_t count = static_cast<int32_t>(n);
        if (Deliver(reinterpret_cast<const uint8_t*>(p), count)) return errorCode_;
        p += count;
        remaining_ -= count;
        if (remaining_ == 0) {
          state_ = kChunkDataEnd;
          sawCR_ = false;
        }
        break;
      }
      case kChunkDataEnd:
        if (*p == '\r' && !sawCR_) {
          sawCR_ = true;
          ++p;
        } else if (*p == '\n') {
          ++p;
          state_ = kChunkSize;
        } else {
          return Fail(kResultChunkedEncoding, kMalformedChunk);
        }
        break;
      case kComplete:
      case kFailed:
        break;
    }
  }
  if (consumed) *consumed = static_cast<int32_t>(p - begin);
  return state_ == kFailed ? errorCode_ : 0;
}

int ResponseParser::TakeLine(const char*& p, const char* end, bool& haveLine) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
  const char* stop = lf ? lf : end;
  int32_t count = static_cast<int32_t>(stop - p);
  bool inHead = state_ != kChunkSize;
  if (line_.Length() + count > limits_.maxLine)
    return Fail(kResultHTTPProtocol, "A line of the response is longer than the maximum.");
  if (inHead) {
    headBytes_ += count + (lf ? 1 : 0);
    if (headBytes_ > limits_.maxHead)
      return Fail(kResultHTTPProtocol, "The response head is longer than the maximum.");
  }
  if (line_.Append(p, count)) return Fail(200, "Out of memory.");
  p = lf ? lf + 1 : end;
  haveLine = lf != nullptr;
  if (haveLine && line_.Length() > 0 && line_[line_.Length() - 1] == '\r') line_.DropLast();
  return 0;
}

int ResponseParser::OnLine() {
  int result = 0;
  switch (state_) {
    case kStatusLine:
      result = OnStatusLine();
      break;
    case kInterim:
      if (line_.IsEmpty())
        state_ = kStatusLine;
      else if (line_.StartsWith("HTTP/"))
        result = OnStatusLine();
      break;
    case kHeaders:
      result = line_.IsEmpty() ? OnHeadDone() : OnHeaderLine();
      break;
    case kChunkSize:
      result = OnChunkSizeLine();
      break;
    case kTrailers:
      // Trailer fields are read past, not taken as headers.
      if (line_.IsEmpty()) result = CompleteResponse();
      break;
    default:
      break;
  }
  line_.Clear();
  return result;
}

int ResponseParser::OnStatusLine() {
  if (statusLine_.Assign(line_.Data(), line_.Length())) return Fail(200, "Out of memory.");
  const char* text = line_.Data();
  int32_t length = line_.Length();
  int32_t first = 0;
  while (first < length && text[first] != ' ') ++first;
  int32_t codeStart = first < length ? first + 1 : length;
  int32_t second = codeStart;
  while (second < length && text[second] != ' ') ++second;
  int64_t code = 0;
  for (int32_t i = codeStart; i < second && text[i] >= '0' && text[i] <= '9'; ++i)
    if (code < 100000) code = code * 10 + (text[i] - '0');
  statusCode_ = static_cast<int32_t>(code);
  int result = version_.Assign(text, first);
  if (!result)
    result = reason_.Assign(text + (second < length ? second + 1 : length),
                            second < length ? length - second - 1 : 0);
  if (result) return Fail(result, "Out of memory.");
  if (statusCode_ >= 100 && statusCode_ <= 199 && statusCode_ != 101) {
    if (++interimCount_ > limits_.maxInterim)
      return Fail(kResultHTTPProtocol, "Too many interim responses were received.");
    state_ = kInterim;
    result = listener_.OnInterim(statusCode_);
    return result ? Fail(result, nullptr) : 0;
  }
  state_ = kHeaders;
  result = listener_.OnStatus(version_.CStr(), statusCode_, reason_.CStr());
  return result ? Fail(result, nullptr) : 0;
}

int ResponseParser::OnHeaderLine() {
  char* text = line_.Data();
  int32_t length = line_.Length();
  // A NUL would cut the field short wherever it is read as text; a bare CR is a blank (RFC 9112
  // section 2.2), never a line break a caller could be handed.
  if (std::memchr(text, '\0', static_cast<size_t>(length)))
    return Fail(kResultHTTPProtocol, "A header field of the response holds a NUL byte.");
  for (char* cr = static_cast<char*>(std::memchr(text, '\r', static_cast<size_t>(length))); cr;
       cr = static_cast<char*>(std::memchr(cr, '\r', static_cast<size_t>(text + length - cr))))
    *cr = ' ';
  if (static_cast<uint8_t>(text[0]) < 33) {
    // A folded line continues the previous field, which must not decide the framing.
    if (lastWasFraming_)
      return Fail(kResultHTTPProtocol, "A folded line continues a framing header of the response.");
    const char* value = text + 1;
    int32_t valueLength = length - 1;
    Trim(value, valueLength);
    int result = listener_.OnHeader("", 0, value, valueLength);
    return result ? Fail(result, nullptr) : 0;
  }
  bool quoted = false;
  int32_t colon = 0;
  for (; colon < length; ++colon) {
    if (text[colon] == '"') quoted = !quoted;
    if (text[colon] == ':' && !quoted) break;
  }
  for (int32_t i = 0; i < colon; ++i)
    if (IsBlank(text[i]))
      return Fail(kResultHTTPProtocol, "A header name of the response holds a blank.");
  const char* value = colon < length ? text + colon + 1 : text + length;
  int32_t valueLength = colon < length ? length - colon - 1 : 0;
  Trim(value, valueLength);
  if (int result = NoteFraming(text, colon, value, valueLength)) return result;
  int result = listener_.OnHeader(text, colon, value, valueLength);
  return result ? Fail(result, nullptr) : 0;
}

int ResponseParser::NoteFraming(const char* name, int32_t nameLength, const char* value,
                                int32_t valueLength) {
  lastWasFraming_ = false;
  if (http::EqualsNoCase(name, nameLength, "Content-Length", 14)) {
    lastWasFraming_ = true;
    bool valid = true;
    int64_t agreed = contentLength_;
    ForEachListElement(value, valueLength, [&](const char* t, int32_t n) {
      int64_t v = 0;
      if (n == 0) valid = false;
      for (int32_t i = 0; i < n && valid; ++i) {
        if (t[i] < '0' || t[i] > '9' || v > kMaxContentLength / 10) {
          valid = false;
          break;
        }
        v = v * 10 + (t[i] - '0');
      }
      if (!valid) return;
      if (agreed >= 0 && agreed != v) agreed = -2;
      if (agreed != -2) agreed = v;
    });
    if (!valid)
      return Fail(kResultHTTPProtocol, "The response carries an invalid Content-Length value.");
    if (agreed == -2)
      return Fail(kResultHTTPProtocol, "The response carries differing Content-Length values.");
    contentLength_ = agreed;
  } else if (http::EqualsNoCase(name, nameLength, "Transfer-Encoding", 17)) {
    lastWasFraming_ = true;
    transferEncoding_ = true;
    ForEachListElement(value, valueLength, [&](const char* t, int32_t n) {
      // identity changes nothing, wherever it stands.
      if (n == 0 || http::EqualsNoCase(t, n, "identity", 8)) return;
      // Only chunked may come last; a coding after it (here or in a later line) is not read.
      if (chunked_) transferUnsupported_ = true;
      if (http::EqualsNoCase(t, n, "chunked", 7)) {
        chunked_ = true;
      } else if (http::EqualsNoCase(t, n, "gzip", 4) || http::EqualsNoCase(t, n, "x-gzip", 6)) {
        transferCoding_ = ContentDecoder::kGzip;
        ++transferCodings_;
      } else if (http::EqualsNoCase(t, n, "deflate", 7)) {
        transferCoding_ = ContentDecoder::kDeflate;
        ++transferCodings_;
      } else {
        transferUnsupported_ = true;
      }
    });
  } else if (http::EqualsNoCase(name, nameLength, "Content-Encoding", 16)) {
    if (decodeContent_) {
      if (http::EqualsNoCase(value, valueLength, "gzip", 4) ||
          http::EqualsNoCase(value, valueLength, "x-gzip", 6))
        coding_ = ContentDecoder::kGzip;
      else if (http::EqualsNoCase(value, valueLength, "deflate", 7))
        coding_ = ContentDecoder::kDeflate;
    }
  } else if (http::EqualsNoCase(name, nameLength, "Connection", 10)) {
    if (HasToken(value, valueLength, "close")) closeHeader_ = true;
    if (HasToken(value, valueLength, "keep-alive")) keepAliveHeader_ = true;
  }
  return 0;
}

int ResponseParser::OnHeadDone() {
  serverCloses_ =
      closeHeader_ || (http::EqualsNoCase(version_.CStr(), "HTTP/1.0") && !keepAliveHeader_);
  bool noBody = headRequest_ || statusCode_ == 204 || statusCode_ == 304 || statusCode_ == 101;
  if (!noBody && transferEncoding_) {
    // Every listed coding is undone, in order: one decoder serves, so a transfer coding and
    // a content coding to decode both are more than it can apply.
    if (transferUnsupported_ || transferCodings_ > 1 ||
        (transferCodings_ == 1 && coding_ != ContentDecoder::kNone))
      return Fail(kResultHTTPProtocol,
                  "The response uses a transfer coding that is not supported.");
    if (transferCodings_ == 1) coding_ = transferCoding_;
  }
  if (noBody) {
    framing_ = kNoBody;
  } else if (transferEncoding_ && contentLength_ >= 0) {
    return Fail(kResultHTTPProtocol,
                "The response carries both Transfer-Encoding and Content-Length.");
  } else if (chunked_) {
    framing_ = kChunked;
    state_ = kChunkSize;
  } else if (transferEncoding_ || contentLength_ < 0) {
    framing_ = kUntilClose;
    state_ = kBody;
  } else {
    framing_ = kLength;
    remaining_ = contentLength_;
    state_ = kBody;
  }
  if (!noBody && coding_ != ContentDecoder::kNone) {
    if (int result = decoder_.Start(coding_)) return Fail(result, decoder_.ErrorText());
  }
  if (int result = listener_.OnHeadEnd()) return Fail(result, nullptr);
  if (noBody || (framing_ == kLength && remaining_ == 0)) return CompleteResponse();
  return 0;
}

int ResponseParser::OnChunkSizeLine() {
  const char* text = line_.Data();
  int32_t length = line_.Length();
  if (length == 0 || HexValue(text[0]) < 0) return Fail(kResultChunkedEncoding, kBadChunkSize);
  int64_t size = 0;
  for (int32_t i = 0; i < length && HexValue(text[i]) >= 0; ++i) {
    size = size * 16 + HexValue(text[i]);
    if (size > 0x7FFFFFFF)
      return Fail(kResultChunkedEncoding,
                  "The chunk size in chunked-encoding is larger than 31 bits.");
  }
  remaining_ = size;
  state_ = size > 0 ? kChunkData : kTrailers;
  return 0;
}

int ResponseParser::Deliver(const uint8_t* data, int32_t length) {
  if (length <= 0) return 0;
  received_ += length;
  int result = decoder_.Write(data, length, *this);
  if (!result) return 0;
  if (state_ == kFailed) return errorCode_;  // the listener's failure, recorded in OnBytes
  return Fail(result, decoder_.ErrorText());
}

int ResponseParser::OnBytes(const uint8_t* data, int32_t length) {
  decoded_ += length;
  int result = listener_.OnBody(data, length);
  return result ? Fail(result, nullptr) : 0;
}

int ResponseParser::CompleteResponse() {
  if (int result = decoder_.Finish()) return Fail(result, decoder_.ErrorText());
  state_ = kComplete;
  return 0;
}

int ResponseParser::OnClose() {
  switch (state_) {
    case kComplete:
      return 0;
    case kFailed:
      return errorCode_;
    case kStatusLine:
      if (!started_) {
        state_ = kComplete;  // nothing arrived: no status line
        return 0;
      }
      return Fail(kResultIncompleteBody, kBodyCut);
    case kBody:
      if (framing_ == kUntilClose) return CompleteResponse();
      return Fail(kResultIncompleteBody, kBodyCut);
    case kChunkSize:
    case kChunkData:
    case kChunkDataEnd:
      return Fail(kResultChunkedEncoding, kChunkedCut);
    case kTrailers:
      return CompleteResponse();
    case kInterim:
    case kHeaders:
      return Fail(kResultIncompleteBody, kBodyCut);
  }
  return 0;
}

}  // namespace tavrel
