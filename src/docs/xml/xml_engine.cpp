// XMLEngine: settings, reset, error texts, the input path with its transcoder and the check
// at the end of the input.
#include "docs/xml/xml_engine.h"

#include <cstring>

#include "core/codec/charset_document_encoding.h"
#include "docs/xml/xml_scan_runs.h"
#include "platform/codepage.h"

namespace tavrel {

namespace {

struct ErrorEntry {
  int code;
  const char* text;
};

constexpr ErrorEntry kErrors[] = {
    {200, "Out of memory."},
    {201, "Unbalanced element tag."},
    {202, "Unknown element prefix (can't find namespace)."},
    {203, "Unknown attribute prefix (can't find namespace)."},
    {204, "Invalid XML markup."},
    {205, "Invalid end state for parser."},
    {206, "Document contains unbalanced elements."},
    {207, "Invalid XPath."},
    {208, "No such child."},
    {209, "Top element does not match start of path."},
    {210, "DOM tree unavailable (set BuildDOM to TRUE and reparse)."},
    {211, "Invalid XML: the document has more than one root element."},
    {212, "Invalid XML: the document contains text outside the root element."},
    {214, "Subtree not available unless KeepOriginalText is set."},
};

constexpr const char kUTF16Text[] = "UTF-16 support not currently available.";

bool IsNameByteValue(uint8_t b) {
  return b == '-' || b == '.' || (b >= '0' && b <= '9') || b == ':' || (b >= 'A' && b <= 'Z') ||
         b == '_' || (b >= 'a' && b <= 'z') || b == 0xB7 || (b >= 0xC0 && b <= 0xD6) ||
         (b >= 0xD8 && b <= 0xF6) || b >= 0xF8;
}

bool IsAsciiNameStart(uint8_t b) {
  return b == ':' || (b >= 'A' && b <= 'Z') || b == '_' || (b >= 'a' && b <= 'z');
}

}  // namespace

bool IsXMLNameStartChar(uint32_t cp) {
  if (cp < 0x80) return IsAsciiNameStart(static_cast<uint8_t>(cp));
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) ||
         (cp >= 0x200C && cp <= 0x200D) || (cp >= 0x2070 && cp <= 0x218F) ||
         (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
         (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsXMLNameChar(uint32_t cp) {
  if (cp < 0x80) return IsNameByteValue(static_cast<uint8_t>(cp));
  return IsXMLNameStartChar(cp) || cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) ||
         (cp >= 0x203F && cp <= 0x2040);
}

XMLEngine::XMLEngine() {
  for (int b = 0; b < 256; ++b) {
    const uint8_t v = static_cast<uint8_t>(b);
    // Bytes beyond ASCII are taken into names as they stand: in the input encoding 0 they are
    // bytes of an unknown code page, such as the UTF-8 of a name; other input encodings bring
    // such characters as references, which the name scan reads itself.
    nameByte_[b] = IsNameByteValue(v) || v >= 0x80 ? 1 : 0;
    refByte_[b] = (IsNameByteValue(v) || v == '#') ? 1 : 0;
    nameStart_[b] = IsAsciiNameStart(v) || v >= 0x80 ? 1 : 0;
  }
  Reset();
}

int32_t XMLEngine::NameCharLength(const uint8_t* b, int32_t p, int32_t end, bool start) const {
  if (b[p] == '&') return NameReferenceLength(b, p, end, start);
  if (b[p] < 0x80) return 0;
  const uint8_t lead = b[p];
  const int32_t need = lead >= 0xF0 && lead <= 0xF4   ? 4
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                                                      : 0;
  if (need == 0) return 1;
  uint32_t cp = lead & (need == 2 ? 0x1Fu : need == 3 ? 0x0Fu : 0x07u);
  for (int32_t k = 1; k < need; ++k) {
    if (p + k >= end) return -1;
    if ((b[p + k] & 0xC0) != 0x80) return 1;
    cp = cp << 6 | (b[p + k] & 0x3Fu);
  }
  const bool shortest = need == 2 || (need == 3 && cp >= 0x800) || (need == 4 && cp >= 0x10000);
  if (!shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  const bool allowed = start ? IsXMLNameStartChar(cp) : IsXMLNameChar(cp);
  return allowed ? need : 0;
}

int32_t XMLEngine::NameReferenceLength(const uint8_t* b, int32_t p, int32_t end, bool start) const {
  // Only the references the transcoder writes ("&#" decimal ";") stand for name characters.
  if (InputEncoding == 0 || b[p] != '&') return 0;
  if (p + 1 >= end) return -1;
  if (b[p + 1] != '#') return 0;
  uint32_t cp = 0;
  int32_t q = p + 2;
  for (; q < end && b[q] >= '0' && b[q] <= '9' && q - p < 10; ++q) cp = cp * 10 + (b[q] - '0');
  if (q >= end) return q - p < 10 ? -1 : 0;
  if (q == p + 2 || b[q] != ';') return 0;
  const bool allowed = start ? IsXMLNameStartChar(cp) : IsXMLNameChar(cp);
  return allowed ? q + 1 - p : 0;
}

int XMLEngine::AssignName(ByteString& name, const uint8_t* data, int32_t length) const {
  const void* amp = std::memchr(data, '&', static_cast<size_t>(length));
  if (!amp || InputEncoding == 0) return name.Assign(data, length);
  // The name's references become its characters in the code page, as text does; one the code
  // page cannot write stays as it was written.
  name.Clear();
  for (int32_t i = 0; i < length;) {
    const int32_t n = NameReferenceLength(data, i, length, false);
    if (n > 0) {
      uint32_t cp = 0;
      for (int32_t k = i + 2; k < i + n - 1; ++k) cp = cp * 10 + (data[k] - '0');
      const int32_t before = name.Length();
      if (AppendCharacter(cp, name)) {
        i += n;
        continue;
      }
      if (name.SetLength(before)) return 200;
      if (name.Append(data + i, n)) return 200;
      i += n;
      continue;
    }
    if (name.AppendByte(data[i])) return 200;
    ++i;
  }
  return 0;
}

void XMLEngine::SetAllowLeadingDigit(bool on) {
  AllowLeadingDigit = on;
  for (int d = '0'; d <= '9'; ++d) nameStart_[d] = on ? 1 : 0;
}

void XMLEngine::Reset() {
  state_ = kScanText;
  valueState_ = kScanText;
  pos_ = 0;
  dropped_ = 0;
  textStart_ = textEnd_ = tagStart_ = tokenStart_ = refStart_ = keywordEnd_ = 0;
  contentStart_ = endTagEnd_ = 0;
  declQuote_ = 0;
  declBrackets_ = 0;
  starved_ = false;
  rawText_ = false;
  attrPending_ = false;
  valueHasRefs_ = false;
  elementStarted_ = false;
  whiteOnly_ = false;
  inStartElementEvent_ = false;
  attributes_.Clear(false);
  open_.Clear(false);
  openText_.Clear();
  textTop_ = 0;
  namespaces_.Clear(false);
  input_.ClearKeepCapacity(kKeptBufferBytes);
  ErrorText.Clear();
  path_.Clear();
  valueBuffer_.Clear();
  elementName_.Clear();
  attrName_.Clear();
  endName_.Clear();
  pendingCount_ = pendingNeed_ = 0;
  highSurrogate_ = 0;
  sawFirstUnit_ = false;
  InputEncoding = 0;
  EncodingRecognised = true;
  markupSeen_ = false;
  lastTagWasStart_ = false;

  // The store starts with the empty namespace record, so that offset 0 means "none".
  records_.ClearKeepCapacity(kKeptBufferBytes);
  const uint8_t empty[16] = {kRecordNamespace, 0, 0, 0, 16, 0, 0, 0};
  records_.Append(empty, sizeof empty);
  cursor_ = root_ = firstRecord_ = tagRecords_ = 0;
  depth_ = topLevel_ = 0;
  std::memset(depthTable_, 0, sizeof depthTable_);
  std::memset(nsRecords_, 0, sizeof nsRecords_);
  std::memset(nsDepth_, 0, sizeof nsDepth_);
}

int XMLEngine::SetError(int code) {
  const char* text = "xmlpimpl: unknown error";
  for (const ErrorEntry& e : kErrors) {
    if (e.code == code) text = e.text;
  }
  ErrorText.AssignCStr(text);
  return code;
}

int XMLEngine::SetErrorText(int code, const char* text, const char* detail, int32_t detailLength) {
  ErrorText.AssignCStr(text);
  if (detail) {
    ErrorText.Append(detail,
                     detailLength < 0 ? static_cast<int32_t>(std::strlen(detail)) : detailLength);
  }
  return code;
}

// ---------------------------------------------------------------- encodings

void XMLEngine::UseEncoding(const char* name, int32_t length) {
  ByteString n;
  n.Assign(name, length < 0 ? static_cast<int32_t>(std::strlen(name)) : length);
  DocumentEncoding encoding;
  encoding.id = InputEncoding;
  SetDocumentEncoding(encoding, n.CStr());
  InputEncoding = encoding.id;
  EncodingRecognised = !encoding.unknown;
}

const char* XMLEngine::EncodingName() const {
  DocumentEncoding encoding;
  encoding.id = InputEncoding;
  return DocumentEncodingName(encoding);
}

// ---------------------------------------------------------------- input

// "&#" decimal ";" for a code point of 128 or more, the byte itself below; the length.
static int32_t FormatCharacterReference(uint32_t cp, char* text) {
  if (cp < 0x80) {
    text[0] = static_cast<char>(cp);
    return 1;
  }
  int32_t n = 0;
  text[n++] = '&';
  text[n++] = '#';
  char digits[12];
  int d = 0;
  do {
    digits[d++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp);
  while (d) text[n++] = digits[--d];
  text[n++] = ';';
  return n;
}

// The code point of a UTF-8 sequence of need bytes (2 to 4) whose continuation bytes are
// checked; the lead byte's bits are taken as they come.
static uint32_t DecodeSequence(const uint8_t* bytes, int32_t need) {
  if (need == 2) return ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
  if (need == 3) {
    return ((bytes[0] & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
  }
  return ((bytes[0] & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) |
         (bytes[3] & 0x3Fu);
}

int XMLEngine::AppendCodePoint(uint32_t cp) {
  const bool atStart = !sawFirstUnit_;
  sawFirstUnit_ = true;
  // A byte-order mark at the very start is not part of the document.
  if (atStart && cp == 0xFEFF) return 0;
  char text[16];
  return input_.Append(text, FormatCharacterReference(cp, text));
}

// Every character beyond ASCII becomes its reference. The output of a chunk of the piece is
// written straight into the input buffer, which is given room for the chunk's largest output
// first (four bytes a byte: "&#2047;" for two bytes, "&#1114111;" for four).
int XMLEngine::AppendUTF8(const uint8_t* data, int32_t length) {
  constexpr int32_t kChunk = 16384;
  int32_t i = 0;
  while (i < length) {
    if (pendingNeed_ > 0) {
      // A sequence that an earlier piece or a chunk's end left open, completed byte by byte.
      const uint8_t b = data[i];
      if ((b & 0xC0) == 0x80) {
        pendingBytes_[pendingCount_++] = b;
        ++i;
        if (pendingCount_ == pendingNeed_) {
          const uint32_t cp = DecodeSequence(pendingBytes_, pendingNeed_);
          pendingNeed_ = pendingCount_ = 0;
          if (int r = AppendCodePoint(cp)) return r;
        }
        continue;
      }
      // A sequence cut short: its bytes pass unchanged and this byte starts afresh.
      if (int r = input_.Append(pendingBytes_, pendingCount_)) return r;
      pendingNeed_ = pendingCount_ = 0;
      continue;
    }
    const int32_t chunkEnd = length - i > kChunk ? i + kChunk : length;
    const int32_t base = input_.Length();
    const int32_t room = 4 * (chunkEnd - i) + 16;
    if (room > INT32_MAX - base) return 200;
    if (int r = input_.SetData(base + room, nullptr)) return r;
    char* out = input_.Data() + base;
    int32_t used = 0;
    while (i < chunkEnd) {
      const uint8_t b = data[i];
      if (b < 0x80) {
        const int32_t j = xmlscan::CopyAscii(data, i, chunkEnd, out + used);
        used += j - i;
        sawFirstUnit_ = true;
        i = j;
        continue;
      }
      if (b < 0xC0) {
        out[used++] = static_cast<char>(b);  // a stray continuation byte
        sawFirstUnit_ = true;
        ++i;
        continue;
      }
      const int32_t need = b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2);
      if (need <= length - i && (data[i + 1] & 0xC0) == 0x80 &&
          (need < 3 || (data[i + 2] & 0xC0) == 0x80) &&
          (need < 4 || (data[i + 3] & 0xC0) == 0x80)) {
        // A whole sequence inside the piece (it may end up to three bytes past the chunk).
        const uint32_t cp = DecodeSequence(data + i, need);
        i += need;
        const bool atStart = !sawFirstUnit_;
        sawFirstUnit_ = true;
        // A byte-order mark at the very start is not part of the document.
        if (atStart && cp == 0xFEFF) continue;
        if (cp < 0x80) {
          used += FormatCharacterReference(cp, out + used);  // an overlong form
          continue;
        }
        FormattedReference& ref = formatted_[cp % kDecodedCacheSize];
        if (ref.codePoint != cp) {
          ref.codePoint = cp;
          ref.length = static_cast<uint8_t>(FormatCharacterReference(cp, ref.text));
        }
        // All 11 bytes at once: the room holds them (at most 3.5 output bytes per input byte
        // so far, and 16 spare at the chunk's end); the next output overwrites the rest.
        std::memcpy(out + used, ref.text, sizeof ref.text);
        used += ref.length;
        continue;
      }
      // The sequence goes on in a later piece or is cut short: read byte by byte.
      pendingNeed_ = need;
      pendingBytes_[0] = b;
      pendingCount_ = 1;
      ++i;
      break;
    }
    input_.TruncateKeepCapacity(base + used);
  }
  return 0;
}

int XMLEngine::AppendTranscoded(const uint8_t* data, int32_t length) {
  const int32_t encoding = InputEncoding;
  if (encoding == 0 || encoding >= 6) {
    sawFirstUnit_ = sawFirstUnit_ || length > 0;
    return input_.Append(data, length);
  }
  int r = 0;
  if (encoding == 1) return AppendUTF8(data, length);
  const int32_t width = encoding <= 3 ? 2 : 4;
  const bool little = encoding == 2 || encoding == 4;
  for (int32_t i = 0; i < length && r == 0; ++i) {
    pendingBytes_[pendingCount_++] = data[i];
    if (pendingCount_ < width) continue;
    pendingCount_ = 0;
    uint32_t unit;
    if (width == 2) {
      unit = little ? (pendingBytes_[0] | (pendingBytes_[1] << 8))
                    : ((pendingBytes_[0] << 8) | pendingBytes_[1]);
      if (!sawFirstUnit_ && unit == 0xFFFE) {
        // The mark of the other byte order: read on in that one.
        InputEncoding = encoding == 2 ? 3 : 2;
        sawFirstUnit_ = true;
        return AppendTranscoded(data + i + 1, length - i - 1);
      }
      if (highSurrogate_) {
        const uint32_t high = highSurrogate_;
        highSurrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          r = AppendCodePoint(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
          continue;
        }
        r = AppendCodePoint(high);
        if (r) break;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        highSurrogate_ = unit;
        continue;
      }
    } else {
      unit = little ? (pendingBytes_[0] | (pendingBytes_[1] << 8) | (pendingBytes_[2] << 16) |
                       (static_cast<uint32_t>(pendingBytes_[3]) << 24))
                    : ((static_cast<uint32_t>(pendingBytes_[0]) << 24) | (pendingBytes_[1] << 16) |
                       (pendingBytes_[2] << 8) | pendingBytes_[3]);
    }
    r = AppendCodePoint(unit);
  }
  return r;
}

void XMLEngine::DropConsumedInput() {
  int32_t need = pos_;
  auto keep = [&need](int32_t marker) {
    if (marker < need) need = marker;
  };
  switch (state_) {
    case kScanText:
    case kScanAfterTag:
    case kScanTrailByte:
      keep(textStart_);
      break;
    case kScanTextEntity:
      keep(textStart_);
      keep(refStart_ - 1);
      break;
    case kScanTagOpen:
    case kScanTagName:
    case kScanEndTagName:
      keep(textStart_);
      keep(tagStart_);
      break;
    default:
      keep(tagStart_);
      break;
  }
  if (need <= 0) return;
  input_.DeleteLeftKeepCapacity(need);
  dropped_ += need;
  auto shift = [need](int32_t& marker) { marker = marker >= need ? marker - need : 0; };
  shift(pos_);
  shift(textStart_);
  shift(tagStart_);
  shift(tokenStart_);
  shift(refStart_);
  shift(keywordEnd_);
}

int XMLEngine::ScanPiece(const uint8_t* data, int32_t length) {
  if (int r = AppendTranscoded(data, length)) return SetError(r == 200 ? 200 : r);
  return Feed(input_.Length());
}

int XMLEngine::ParseBuffer(const void* data, int32_t length) {
  if (length < 0) length = 0;
  if (!KeepOriginalText) DropConsumedInput();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Until the first element starts, the input is scanned up to each ">" before the rest is
  // transcoded, so that an encoding declaration applies to the bytes right after it however
  // the document is split into pieces.
  while (!elementStarted_ && length > 0) {
    const void* gt = std::memchr(bytes, '>', static_cast<size_t>(length));
    const int32_t n =
        gt ? static_cast<int32_t>(static_cast<const uint8_t*>(gt) - bytes) + 1 : length;
    if (int r = ScanPiece(bytes, n)) return r;
    bytes += n;
    length -= n;
  }
  if (length == 0) return 0;
  return ScanPiece(bytes, length);
}

int XMLEngine::ParseText(const char* text) {
  if (InputEncoding == 2 || InputEncoding == 3) {
    return SetErrorText(kXMLErrorUTF16Text, kUTF16Text);
  }
  return ParseBuffer(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

int XMLEngine::CheckEndState(bool treeCheck) {
  textEnd_ = pos_;
  if (state_ == kScanText) {
    if (int r = FlushText(kFlushBeforeTag)) return r;
  } else if (state_ == kScanAfterTag) {
    if (int r = FlushText(kFlushWhitespace)) return r;
  }
  if (StrictXML && open_.Count() > 0) return SetError(kXMLErrorUnbalancedDocument);
  if (BuildDOM) {
    if (treeCheck && root_ == 0) {
      return SetErrorText(kXMLErrorNoTree,
                          "DOM tree unavailable: no XML markup was found in input text.");
    }
    if (!(PrefixFlags & kAllowMoreThanOneRoot) && topLevel_ != 1) {
      return SetError(kXMLErrorMoreThanOneRoot);
    }
  }
  if (state_ != kScanText && state_ != kScanAfterTag) return SetError(kXMLErrorEndState);
  if (StrictXML && !markupSeen_) {
    return SetErrorText(kXMLErrorEndState, "no XML markup was found in input text.");
  }
  markupSeen_ = false;
  return 0;
}

}  // namespace tavrel
