/*
 * Writes header text with bytes outside ASCII as base64 encoded words, folded with CR LF and a
 * blank. On the general path EncodeWordsChunked cuts text into words of a given charset, and the
 * functions above it decide, by line length or by token, which text it gets. A second path, chosen
 * by mode, reads the value as Shift_JIS and writes ISO-2022-JP words. Functions for a whole header
 * value replace out, while those for single words or parameters append to their output.
 */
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
  // Half-width katakana, 0xA1 to 0xDF, lie between the two ranges because they are single bytes.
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
    // data[end] is the first byte after the cut, so the cut moves back until that byte starts a
    // character. With chunk 4 and "ab" before the bytes E2 82 AC, end goes 4, 3, 2 and the piece
    // is "ab".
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
    // Trail bytes can have the values of lead bytes, so boundaries are found only by walking from
    // the start, and data must begin on one. A character wider than the chunk goes whole, which
    // keeps the result above 0.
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

// Folds of CR LF and a blank stay; other CR and LF bytes become spaces one for one. The length is
// kept, and no line after the first can begin with a non-blank: "a", CR LF, "b" becomes "a", two
// spaces, "b".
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
  // chunk counts bytes before base64. For "UTF-8" this gives (64 - 5) * 3 / 4 = 44, which become
  // 60 base64 characters and, with the 12 around them, a word of 72, within the 75 that RFC 2047
  // allows.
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
      // The cut goes after the last byte below 0x80 if there is one: in UTF-8 that is a whole
      // character, in the double-byte sets a single byte or a trail byte, so a character ends
      // there. Stopping at i = 2 gives such a piece at least 3 bytes. Otherwise the code page
      // decides.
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
    // Readers drop the white space between two encoded words, so this fold adds nothing to the
    // decoded text.
    if (!first) {
      if (int result = out.AppendCStr(kFold)) return result;
    }
    first = false;
    if (int result = AppendEncodedWord(out, charset, data + at, piece)) return result;
    at += piece;
  }
  return 0;
}

// lineLimit is measured in bytes of the value, before encoding. Text gathers in a segment until
// the limit is reached and a blank follows; the segment is then written plain or encoded as a
// whole. The scan stops at a zero byte even when length goes further.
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
        // The fold's space stands for b, which is therefore not kept.
        if (!r) r = result.AppendCStr(kFold);
        encoded = false;
        segment.Clear();
      } else {
        if (!r) r = EncodeWordsChunked(result, segment.Data(), segment.Length(), charset, 0);
        encoded = true;
        segment.Clear();
        // Here b must be kept: if the next segment is encoded too, readers drop the fold between
        // the words, so the blank has to travel inside the next one. If that segment is plain,
        // flushPlain removes it again. With a limit of 1, "Ä b" gives the word for "Ä", a fold and
        // "b".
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
      // Only the last segment uses the caller's chunk; earlier ones take the size derived from the
      // charset name.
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

// The text becomes one word whatever its length, so any limit is up to the caller. Converting
// before the first append leaves out unchanged when the conversion fails.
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

// Unless mode is 0, the value is read as Shift_JIS in three kinds of parts: runs of double-byte
// characters, quoted strings, and other bytes, which are copied. Folding comes last, over the
// finished text.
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
      // A plain byte test is enough: Shift_JIS trail bytes begin at 0x40, so 0x22 is never half of
      // a character.
      if (b == '"') {
        inQuote = false;
        // An encoded word may not stand inside a quoted string, so its quotes are left out; plain
        // text gets them back.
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
      // The trail byte is taken along untested: many lie in the ASCII range, 0x5C for instance,
      // and would end the run in the middle of a character.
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
  // At most one of the two is pending, because opening a quote closes the run. The text of an
  // unclosed quote is written as a word.
  int r = inQuote ? EncodeISO2022JPWord(result, quoted.CStr()) : closeRun();
  if (r) return r;
  return PlainFold(out, result.Data(), result.Length(), lineLimit);
}

int EncodeTextHeader(ByteString& out, const char* value, int32_t lineLimit, int32_t mode,
                     const char* charset) {
  const int32_t length = value ? static_cast<int32_t>(std::strlen(value)) : 0;
  if (mode == 0 || !HasHighByte(value, length))
    return EncodeHeaderWords(out, value, lineLimit, charset);
  // The limit applies to segment bytes before encoding: a lineLimit of 76 gives 26, and 60 gives
  // 10.
  const int32_t limit = lineLimit < 51 ? 10 : lineLimit - 50;
  ByteString result;
  ByteString segment;
  auto endSegment = [&](uint8_t ending) -> int {
    int r = AppendJapaneseSegment(result, segment);
    // A comma is already in the segment when this runs, so only a blank is left to write. At or
    // above the limit the fold replaces that blank, and any other byte, not stored yet, starts the
    // new line.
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
      // Tested before the lead byte goes in, so that lead and trail end up in the same word.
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
      // Lead and trail were added together, so words end between characters. The first word, which
      // shares its line with the name, closes at 36 or 37 bytes, later ones at 46 or 47.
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
    // Passing length as the line limit turns segments off: before byte i a segment holds at most i
    // bytes, always less than length. The value is so cut by chunk alone. EncodeFoldedWords
    // replaces its output, hence the separate string.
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

namespace {

// Before an encoded word the output gets a fold unless it ends with one: a blank it ends with
// becomes the fold's blank, else a TAB is used. An encoded word so never touches the text before
// it.
int OpenFoldBeforeWord(ByteString& output) {
  if (output.IsEmpty() || EndsWithFold(output)) return 0;
  char blank = '\t';
  const char last = output[output.Length() - 1];
  int r = 0;
  if (last == ' ' || last == '\t') {
    blank = last;
    r = output.DropLast();
  }
  if (!r) r = output.AppendCStr("\r\n");
  if (!r) r = output.AppendByte(static_cast<uint8_t>(blank));
  return r;
}

bool IsPrintableWord(const char* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t b = static_cast<uint8_t>(data[i]);
    // Control bytes such as ESC, and DEL, call for encoding just as high bytes do; CR and LF pass
    // because a fold may be part of the text.
    if (!((b >= 32 && b <= 126) || b == '\r' || b == '\n' || b == '\t')) return false;
  }
  return true;
}

bool IsLineBlank(uint8_t b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n';
}

// Bytes that stand alone between the words of an address list.
bool IsAddressSpecial(uint8_t b) {
  return b == '<' || b == '>' || b == ',' || b == ';' || b == '(' || b == ')';
}

// One token of a header value: a run of text, a quoted string (address syntax) or an address
// special, followed by its blanks.
struct HeaderToken {
  int32_t start = 0;
  int32_t end = 0;        // the token's bytes end here
  int32_t blanksEnd = 0;  // and its blanks here
  bool quoted = false;
  bool encode = false;
};

// at must be on a byte that is not blank; the token then has at least one byte and the caller's
// loop advances. Tokens may touch: with address syntax, `a"b"<c>` gives `a`, `"b"`, `<`, `c` and
// `>`.
HeaderToken ReadHeaderToken(const ByteString& text, int32_t at, bool addressSyntax) {
  const uint8_t* t = text.Bytes();
  const int32_t n = text.Length();
  HeaderToken token;
  token.start = at;
  int32_t i = at;
  if (addressSyntax && t[i] == '"') {
    token.quoted = true;
    for (++i; i < n && t[i] != '"'; ++i) {
      // Steps over the escaped byte, so that `\"` does not close the string.
      if (t[i] == '\\' && i + 1 < n) ++i;
    }
    if (i < n) ++i;
  } else if (addressSyntax && IsAddressSpecial(t[i])) {
    ++i;
  } else {
    while (i < n && !IsLineBlank(t[i]) &&
           !(addressSyntax && (t[i] == '"' || IsAddressSpecial(t[i]))))
      ++i;
  }
  token.end = i;
  while (i < n && IsLineBlank(t[i])) ++i;
  token.blanksEnd = i;
  token.encode = !IsPrintableWord(text.Data() + token.start, token.end - token.start);
  return token;
}

// Appends what an encoded token stands for: a quoted string's content without its quotes and
// quoting backslashes, other tokens as they are; then, when blanksInside, its blanks (folds
// unfolded).
int AppendEncodedTokenText(const ByteString& text, const HeaderToken& token, bool blanksInside,
                           ByteString& out) {
  const char* t = text.Data();
  int r = 0;
  if (token.quoted) {
    // The first test keeps a lone `"` from being taken as its own closing quote.
    const int32_t close =
        token.end - 1 > token.start && t[token.end - 1] == '"' ? token.end - 1 : token.end;
    for (int32_t i = token.start + 1; !r && i < close; ++i) {
      if (t[i] == '\\' && i + 1 < close) ++i;
      r = out.AppendByte(static_cast<uint8_t>(t[i]));
    }
  } else {
    r = out.Append(t + token.start, token.end - token.start);
  }
  for (int32_t i = token.end; !r && blanksInside && i < token.blanksEnd; ++i) {
    if (t[i] != '\r' && t[i] != '\n') r = out.AppendByte(static_cast<uint8_t>(t[i]));
  }
  return r;
}

}  // namespace

int EncodeHeaderWord(ByteString& output, ByteString& word, const char* charset) {
  if (word.IsEmpty()) return 0;
  NeutraliseLineBreaks(word);
  int r = 0;
  if (IsPrintableWord(word.Data(), word.Length())) {
    r = output.AppendString(word);
  } else {
    ShortString fold;
    // A fold at the end of the word stays out of the encoding and is put back behind it. The next
    // encoded word then finds output ending with a fold and adds none.
    if (EndsWithFold(word)) {
      r = fold.Assign(word.Data() + word.Length() - 3, 3);
      if (!r) r = word.SetLength(word.Length() - 3);
    }
    if (!r) r = OpenFoldBeforeWord(output);
    if (!r) r = EncodeWordsChunked(output, word.Data(), word.Length(), charset ? charset : "", 0);
    if (!r) r = output.AppendString(fold);
  }
  // The word is emptied on failure too, so the caller can start filling it again.
  word.Clear();
  return r;
}

int EncodeHeaderValueByWords(ByteString& out, const char* value, int32_t length,
                             const char* charset, bool addressSyntax) {
  ByteString text(value ? value : "", value ? length : 0);
  NeutraliseLineBreaks(text);
  const int32_t n = text.Length();
  ByteString output;
  ByteString run;
  int32_t at = 0;
  while (at < n && IsLineBlank(text.Bytes()[at])) ++at;
  int r = output.Append(text.Data(), at);
  bool afterEncoded = false;
  // "a é ü b" becomes "a", a fold, one encoded text for "é ü", then " b": the blank before the run
  // turns into the fold's blank, and the one after it stays plain.
  while (!r && at < n) {
    HeaderToken token = ReadHeaderToken(text, at, addressSyntax);
    if (!token.encode) {
      // Text right after an encoded word would be read as part of it.
      if (afterEncoded && !IsLineBlank(output.Bytes()[output.Length() - 1]))
        r = output.AppendByte(' ');
      if (!r) r = output.Append(text.Data() + token.start, token.blanksEnd - token.start);
      afterEncoded = false;
      at = token.blanksEnd;
      continue;
    }
    // Neighbouring tokens to encode are one run: a reader drops the blanks between two encoded
    // words, so the blanks between them are encoded too.
    run.Clear();
    for (;;) {
      const bool more = token.blanksEnd < n;
      HeaderToken next;
      if (more) next = ReadHeaderToken(text, token.blanksEnd, addressSyntax);
      const bool joined = more && next.encode;
      // The last token of a run leaves its blanks out here; they are written unencoded after the
      // words.
      r = AppendEncodedTokenText(text, token, joined, run);
      if (r || !joined) break;
      token = next;
    }
    if (!r) r = OpenFoldBeforeWord(output);
    if (!r) r = EncodeWordsChunked(output, run.Data(), run.Length(), charset, 0);
    if (!r) r = output.Append(text.Data() + token.end, token.blanksEnd - token.end);
    afterEncoded = true;
    at = token.blanksEnd;
  }
  if (r) return r;
  out = std::move(output);
  return 0;
}

}  // namespace tavrel
