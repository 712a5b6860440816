#include "docs/mime/header_words.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/charset_table.h"
#include "core/codec/iso2022jp.h"
#include "platform/codepage.h"

namespace tavrel {

namespace {

constexpr const char kFold[] = "\r\n ";

bool IsBlank(uint8_t b) {
  return b == ' ' || b == '\t';
}
bool IsHigh(uint8_t b) {
  return b >= 0x80;
}
bool IsShiftJISLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool HasHighByte(const char* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (IsHigh(static_cast<uint8_t>(data[i]))) return true;
  return false;
}

template <class S>
bool HasHighByte(const S& text) {
  return HasHighByte(text.Data(), text.Length());
}

// True when the text ends with CR LF and a blank.
template <class S>
bool EndsWithFold(const S& text) {
  const int32_t n = text.Length();
  return n >= 3 && text[n - 3] == '\r' && text[n - 2] == '\n' &&
         IsBlank(static_cast<uint8_t>(text[n - 1]));
}

int AppendEncodedWord(ByteString& out, const char* charset, const char* data, int32_t length) {
  int result = out.AppendCStr("=?");
  if (!result) result = out.AppendCStr(charset);
  if (!result) result = out.AppendCStr("?B?");
  if (!result) result = Base64Encode(out, data, length, false, 0, false);
  if (!result) result = out.AppendCStr("?=");
  return result;
}

// The length of the piece that starts at data: at most chunk bytes and never ending inside a
// character of the code page (UTF-8 sequences, double-byte characters).
int32_t WholeCharacterPiece(const uint8_t* data, int32_t available, int32_t chunk,
                            int32_t codePage) {
  if (available <= chunk) return available;
  if (codePage == static_cast<int32_t>(plat::kCodePageUTF8)) {
    int32_t end = chunk;
    while (end > 0 && (data[end] & 0xC0) == 0x80) --end;
    if (end > 0) return end;
    // One character longer than the chunk: it goes whole.
    end = 1;
    while (end < available && (data[end] & 0xC0) == 0x80) ++end;
    return end;
  }
  // The EUC forms of the Korean and Simplified Chinese sets share their lead bytes.
  if (codePage == 51949) codePage = 949;
  if (codePage == 51936) codePage = 936;
  if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) {
    int32_t at = 0;
    for (;;) {
      const int32_t width =
          (plat::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), data[at]) && at + 1 < available)
              ? 2
              : 1;
      if (at + width > chunk) return at > 0 ? at : width;
      at += width;
      if (at >= chunk) return at;
    }
  }
  return chunk;
}

}  // namespace

namespace {

// Plain folding; a line limit of 0 copies the value, but still no CR or LF outside a fold.
int PlainFold(ByteString& out, const char* data, int32_t length, int32_t lineLimit) {
  int r = out.AssignFolded(data, length, lineLimit);
  if (!r && lineLimit <= 0) NeutraliseLineBreaks(out);
  return r;
}

}  // namespace

void NeutraliseLineBreaks(ByteString& text) {
  char* p = text.Data();
  const int32_t n = text.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '\r' && i + 2 < n && p[i + 1] == '\n' && IsBlank(static_cast<uint8_t>(p[i + 2]))) {
      i += 2;
      continue;
    }
    if (p[i] == '\r' || p[i] == '\n') p[i] = ' ';
  }
}

int AppendQuotedPairs(ByteString& out, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '"' || text[i] == '\\') {
      if (int result = out.AppendByte('\\')) return result;
    }
    if (int result = out.AppendByte(static_cast<uint8_t>(text[i]))) return result;
  }
  return 0;
}

int EncodeWordsChunked(ByteString& out, const char* data, int32_t length, const char* charset,
                       int32_t chunk) {
  if (!data || length <= 0) return 0;
  if (!charset || !*charset) return out.Append(data, length);
  const int32_t nameLength = static_cast<int32_t>(std::strlen(charset));
  if (chunk < 1) chunk = (64 - nameLength) * 3 / 4;
  if (chunk < 1) chunk = 1;
  const int32_t codePage = CodePageFromCharsetName(charset);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  int32_t at = 0;
  bool first = true;
  while (at < length) {
    const int32_t rest = length - at;
    int32_t piece = rest < chunk ? rest : chunk;
    if (piece < rest) {
      int32_t lastAscii = -1;
      if (chunk >= 3) {
        for (int32_t i = piece - 1; i >= 2; --i) {
          if (!IsHigh(bytes[at + i])) {
            lastAscii = i;
            break;
          }
        }
      }
      piece =
          lastAscii >= 0 ? lastAscii + 1 : WholeCharacterPiece(bytes + at, rest, chunk, codePage);
    }
    if (!first) {
      if (int result = out.AppendCStr(kFold)) return result;
    }
    first = false;
    if (int result = AppendEncodedWord(out, charset, data + at, piece)) return result;
    at += piece;
  }
  return 0;
}

int EncodeFoldedWords(ByteString& out, const char* value, int32_t length, int32_t lineLimit,
                      const char* charset, int32_t chunk) {
  if (!value) length = 0;
  if (length < 0) length = 0;
  if (!charset || !*charset || !HasHighByte(value, length))
    return PlainFold(out, value, length, lineLimit);
  ByteString result;
  ByteString segment;
  bool encoded = false;
  // Writes the pending segment; dropFirst removes the blank that a fold replaces.
  auto flushPlain = [&]() -> int {
    const int32_t skip = encoded && segment.Length() > 0 ? 1 : 0;
    return result.Append(segment.Data() + skip, segment.Length() - skip);
  };
  for (int32_t i = 0; i < length && value[i] != 0; ++i) {
    uint8_t b = static_cast<uint8_t>(value[i]);
    if (b == '\r' || b == '\n') b = ' ';
    uint8_t next = i + 1 < length ? static_cast<uint8_t>(value[i + 1]) : 0;
    if (next == '\r' || next == '\n') next = ' ';
    if (segment.Length() >= lineLimit && IsBlank(b) && !IsBlank(next)) {
      int r = encoded ? result.AppendCStr(kFold) : 0;
      if (!HasHighByte(segment)) {
        if (!r) r = flushPlain();
        if (!r) r = result.AppendCStr(kFold);
        encoded = false;
        segment.Clear();
      } else {
        if (!r) r = EncodeWordsChunked(result, segment.Data(), segment.Length(), charset, 0);
        encoded = true;
        segment.Clear();
        if (!r) r = segment.AppendByte(b);
      }
      if (r) return r;
      continue;
    }
    if (int r = segment.AppendByte(b)) return r;
  }
  if (segment.Length() > 0) {
    int r = encoded ? result.AppendCStr(kFold) : 0;
    if (!r) {
      r = HasHighByte(segment)
              ? EncodeWordsChunked(result, segment.Data(), segment.Length(), charset, chunk)
              : flushPlain();
    }
    if (r) return r;
  }
  out = std::move(result);
  return 0;
}

int EncodeHeaderWords(ByteString& out, const char* value, int32_t lineLimit, const char* charset) {
  const int32_t length = value ? static_cast<int32_t>(std::strlen(value)) : 0;
  return EncodeFoldedWords(out, value, length, lineLimit, charset, 0);
}

int EncodeISO2022JPWord(ByteString& out, const char* text) {
  ByteString converted;
  if (int result = ISO2022JPEncode(converted, text ? text : "")) return result;
  int result = out.AppendCStr("=?ISO-2022-JP?B?");
  if (!result) result = Base64Encode(out, converted.Data(), converted.Length(), false, 0, false);
  if (!result) result = out.AppendCStr("?=");
  return result;
}

namespace {

// Appends the text as one ISO-2022-JP word when it holds a high byte, else unchanged.
int AppendJapaneseSegment(ByteString& out, const ByteString& segment) {
  if (HasHighByte(segment)) return EncodeISO2022JPWord(out, segment.CStr());
  return out.AppendString(segment);
}

}  // namespace

int EncodeAddressHeader(ByteString& out, const char* value, int32_t lineLimit, int32_t mode,
                        const char* charset) {
  const int32_t length = value ? static_cast<int32_t>(std::strlen(value)) : 0;
  if (mode == 0 || !HasHighByte(value, length))
    return EncodeHeaderWords(out, value, lineLimit, charset);
  ByteString result;
  ByteString run;
  ByteString quoted;
  bool inRun = false;
  bool inQuote = false;
  auto closeRun = [&]() -> int {
    if (!inRun) return 0;
    inRun = false;
    int r = EncodeISO2022JPWord(result, run.CStr());
    run.Clear();
    return r;
  };
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(value[i]);
    int r = 0;
    if (inQuote) {
      if (b == '"') {
        inQuote = false;
        if (HasHighByte(quoted)) {
          r = EncodeISO2022JPWord(result, quoted.CStr());
        } else {
          r = result.AppendByte('"');
          if (!r) r = result.AppendString(quoted);
          if (!r) r = result.AppendByte('"');
        }
        quoted.Clear();
      } else {
        r = quoted.AppendByte(b);
      }
    } else if (IsShiftJISLead(b)) {
      inRun = true;
      r = run.AppendByte(b);
      if (!r && i + 1 < length) r = run.AppendByte(static_cast<uint8_t>(value[++i]));
    } else {
      r = closeRun();
      if (!r && b == '"') {
        inQuote = true;
      } else if (!r) {
        r = result.AppendByte(b);
      }
    }
    if (r) return r;
  }
  int r = inQuote ? EncodeISO2022JPWord(result, quoted.CStr()) : closeRun();
  if (r) return r;
  return PlainFold(out, result.Data(), result.Length(), lineLimit);
}

int EncodeTextHeader(ByteString& out, const char* value, int32_t lineLimit, int32_t mode,
                     const char* charset) {
  const int32_t length = value ? static_cast<int32_t>(std::strlen(value)) : 0;
  if (mode == 0 || !HasHighByte(value, length))
    return EncodeHeaderWords(out, value, lineLimit, charset);
  const int32_t limit = lineLimit < 51 ? 10 : lineLimit - 50;
  ByteString result;
  ByteString segment;
  auto endSegment = [&](uint8_t ending) -> int {
    int r = AppendJapaneseSegment(result, segment);
    if (!r && segment.Length() < limit) {
      if (IsBlank(ending)) r = result.AppendByte(ending);
    } else if (!r) {
      r = result.AppendCStr("\r\n\t");
      if (!r && !IsBlank(ending) && ending != ',') r = result.AppendByte(ending);
    }
    segment.Clear();
    return r;
  };
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = static_cast<uint8_t>(value[i]);
    int r = 0;
    if (IsShiftJISLead(b)) {
      if (segment.Length() > limit) {
        r = AppendJapaneseSegment(result, segment);
        if (!r) r = result.AppendCStr("\r\n\t");
        segment.Clear();
      }
      if (!r) r = segment.AppendByte(b);
      if (!r && i + 1 < length) r = segment.AppendByte(static_cast<uint8_t>(value[++i]));
    } else {
      if (b == '\r' || b == '\n') b = ' ';
      if (b == ',') {
        r = segment.AppendByte(b);
        if (!r) r = endSegment(b);
      } else if (IsBlank(b) || segment.Length() >= limit) {
        r = endSegment(b);
      } else {
        r = segment.AppendByte(b);
      }
    }
    if (r) return r;
  }
  if (segment.Length() > 0) {
    if (int r = AppendJapaneseSegment(result, segment)) return r;
  }
  out = std::move(result);
  return 0;
}

int EncodeHeaderParameter(ByteString& out, const char* name, const char* value, int32_t length,
                          int32_t mode, const char* charset, int32_t chunk) {
  if (!value) length = 0;
  if (length < 0) length = 0;
  const bool high = HasHighByte(value, length);
  if (mode == 1 && high) {
    int r = out.AppendCStr("\r\n\t");
    if (!r) r = out.AppendCStr(name);
    if (!r) r = out.AppendCStr("=\"");
    ByteString piece;
    bool first = true;
    auto emit = [&]() -> int {
      int e = first ? 0 : out.AppendCStr("\r\n\t");
      first = false;
      if (!e) e = EncodeISO2022JPWord(out, piece.CStr());
      piece.Clear();
      return e;
    };
    for (int32_t i = 0; !r && i < length; ++i) {
      const uint8_t b = static_cast<uint8_t>(value[i]);
      r = piece.AppendByte(b);
      if (!r && IsShiftJISLead(b) && i + 1 < length)
        r = piece.AppendByte(static_cast<uint8_t>(value[++i]));
      if (!r && piece.Length() > (first ? 35 : 45)) r = emit();
    }
    if (!r && piece.Length() > 0) r = emit();
    if (!r) r = out.AppendByte('"');
    return r;
  }
  int r = out.AppendByte(' ');
  if (!r) r = out.AppendCStr(name);
  if (!r) r = out.AppendCStr("=\"");
  if (!r && high && charset && *charset) {
    ByteString words;
    r = EncodeFoldedWords(words, value, length, length, charset, chunk);
    if (!r) r = out.AppendString(words);
  } else if (!r) {
    ByteString plain(value, length);
    NeutraliseLineBreaks(plain);
    r = AppendQuotedPairs(out, plain.Data(), plain.Length());
  }
  if (!r) r = out.AppendByte('"');
  return r;
}

int EncodeHeaderWord(ByteString& output, ByteString& word, const char* charset) {
  if (word.IsEmpty()) return 0;
  NeutraliseLineBreaks(word);
  bool printable = true;
  for (int32_t i = 0; i < word.Length() && printable; ++i) {
    const uint8_t b = word.Bytes()[i];
    printable = (b >= 32 && b <= 126) || b == '\r' || b == '\n' || b == '\t';
  }
  int r = 0;
  if (printable) {
    r = output.AppendString(word);
  } else {
    ShortString fold;
    if (EndsWithFold(word)) {
      r = fold.Assign(word.Data() + word.Length() - 3, 3);
      if (!r) r = word.SetLength(word.Length() - 3);
    }
    if (!r && !output.IsEmpty() && !EndsWithFold(output)) {
      char blank = '\t';
      const char last = output[output.Length() - 1];
      if (last == ' ' || last == '\t') {
        blank = last;
        r = output.DropLast();
      }
      if (!r) r = output.AppendCStr("\r\n");
      if (!r) r = output.AppendByte(static_cast<uint8_t>(blank));
    }
    if (!r) r = AppendEncodedWord(output, charset ? charset : "", word.Data(), word.Length());
    if (!r) r = output.AppendString(fold);
  }
  word.Clear();
  return r;
}

int EncodeHeaderValueByWords(ByteString& out, const char* value, int32_t length,
                             const char* charset) {
  ByteString text(value ? value : "", value ? length : 0);
  NeutraliseLineBreaks(text);
  ByteString output;
  ByteString word;
  const int32_t n = text.Length();
  auto isBlankByte = [](uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; };
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = text.Bytes()[i];
    int r = 0;
    if (b == '"') {
      r = EncodeHeaderWord(output, word, charset);
      if (!r) r = output.AppendByte('"');
      if (r) return r;
      continue;
    }
    if (int e = word.AppendByte(b)) return e;
    if (!isBlankByte(b)) continue;
    const bool opensWord = word.Length() == 1;
    while (!EndsWithFold(word) && i + 1 < n && isBlankByte(text.Bytes()[i + 1])) {
      if (int e = word.AppendByte(text.Bytes()[++i])) return e;
    }
    if (!opensWord) r = EncodeHeaderWord(output, word, charset);
    if (r) return r;
  }
  if (int r = EncodeHeaderWord(output, word, charset)) return r;
  out = std::move(output);
  return 0;
}

}  // namespace tavrel
