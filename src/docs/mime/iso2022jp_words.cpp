// The decoding side of the Japanese header words: ISO-2022-JP encoded words to Shift_JIS, and
// the recognition of one encoded word of a given charset.
#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/iso2022jp.h"
#include "core/text/text_utils.h"
#include "docs/mime/encoded_words.h"
#include "docs/mime/header_words.h"

namespace tavrel {

namespace {

// The Q form's prefix has the same length, so both decoders skip their prefix with this one
// constant.
constexpr int32_t kPrefixLength = 16;  // "=?ISO-2022-JP?B?"

// Gives -1 for a character that is no hex digit, which the Q decoder needs to tell it from the
// digit 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The encoded text of the word: from the prefix to the closing "?=" (or the end).
ByteString WordText(const char* word, int32_t length) {
  int32_t end = length;
  // The closing "?=" is cut only from 18 bytes up, so the "?" that ends the prefix is never taken
  // for half of it. A 22-byte word "=?ISO-2022-JP?B?GyRC?=" gives end 20 and the 4 bytes "GyRC".
  if (end >= kPrefixLength + 2 && word[end - 2] == '?' && word[end - 1] == '=') end -= 2;
  if (end < kPrefixLength) end = kPrefixLength;
  if (length < kPrefixLength) return ByteString();
  return ByteString(word + kPrefixLength, end - kPrefixLength);
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

int DecodeISO2022JPBWord(ByteString& out, const char* word, int32_t length) {
  ByteString text = WordText(word, length);
  // Base64 turns 4 characters into at most 3 bytes, so the output can overwrite its own input
  // without overtaking it.
  const int64_t n = Base64DecodeInto(text.Bytes(), text.CStr(), text.Length(), false, false, true);
  // A negative result counts as no bytes.
  text.SetData(static_cast<int32_t>(n < 0 ? 0 : n), nullptr);
  return ISO2022JPDecode(out, text.CStr());
}

int DecodeISO2022JPQWord(ByteString& out, const char* word, int32_t length) {
  const ByteString text = WordText(word, length);
  ByteString bytes;
  for (int32_t i = 0; i < text.Length(); ++i) {
    char c = text[i];
    int r = 0;
    if (c == '_') {
      r = bytes.AppendByte(' ');
    } else if (c == '=' && HexValue(text.CharAt(i + 1)) >= 0 && HexValue(text.CharAt(i + 2)) >= 0) {
      // "=1B" becomes 1 * 16 + 11 = 27, the escape byte that starts an ISO-2022-JP shift.
      r = bytes.AppendByte(
          static_cast<uint8_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else if (c == '=') {
      // An "=" without two hex digits stays as text, and the byte after it is copied unexamined:
      // "=_" stays "=_", the underscore not turned into a space.
      r = bytes.AppendByte('=');
      if (!r && i + 1 < text.Length()) r = bytes.AppendByte(static_cast<uint8_t>(text[++i]));
    } else {
      r = bytes.AppendByte(static_cast<uint8_t>(c));
    }
    if (r) return r;
  }
  return ISO2022JPDecode(out, bytes.CStr());
}

int DecodeISO2022JPWords(ByteString& out, const char* text) {
  if (!text) return 0;
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  int32_t i = 0;
  // The first "?=" at or after the last search start; searches start further on each time, so
  // one found beyond the new start is still the first.
  const char* nextClose = nullptr;
  // Set once a search finds no "?=" in the rest of the text. Later word starts then skip the
  // search, so text full of openings is not scanned to its end for each one.
  bool noClose = false;
  while (i < n) {
    if (text[i] == '=' && i + 1 < n && text[i + 1] == '?') {
      const char* close = nullptr;
      if (!noClose && n - i >= 2 + 12 && StrNICmp(text + i + 2, "ISO-2022-JP?", 12) == 0 &&
          n - i > kPrefixLength) {
        // The search starts behind the prefix because a Q word may begin with "=": in "?Q?=1B" the
        // prefix's last "?" and that "=" would pass for the close.
        const char* from = text + i + kPrefixLength;
        if (!nextClose || nextClose < from) nextClose = std::strstr(from, "?=");
        noClose = nextClose == nullptr;
        close = nextClose;
      }
      if (close) {
        const int32_t end = static_cast<int32_t>(close - text) + 2;
        const char letter = text[i + 14];
        int r = 0;
        if (letter == 'Q' || letter == 'q') {
          r = DecodeISO2022JPQWord(out, text + i, end - i);
        } else if (letter == 'B' || letter == 'b') {
          r = DecodeISO2022JPBWord(out, text + i, end - i);
        }
        if (r) return r;
        i = end;
        // j looks past the blanks without taking them. Blanks that run to the end of the text are
        // kept, since j has then reached n.
        int32_t j = i;
        while (j < n && IsWhite(text[j])) ++j;
        if (j > i && j < n && (text[j] == '=' || (j + 1 < n && text[j + 1] == '?'))) i = j;
        continue;
      }
      // With no word decoded, just the "=" is copied and the scan goes on at the "?", so words of
      // other charsets and unclosed ones pass through unchanged.
      if (int r = out.AppendByte('=')) return r;
      ++i;
      continue;
    }
    if (int r = out.AppendByte(static_cast<uint8_t>(text[i]))) return r;
    ++i;
  }
  return 0;
}

int DecodeISO2022JPWordsInto(ByteString& out, const char* text) {
  out.Clear();
  return DecodeISO2022JPWords(out, text);
}

int MatchEncodedWord(const char* text, const char* charset, int32_t& counter, ByteString& out) {
  out.Clear();
  if (!text || !charset || (text[0] != '=' && text[0] != '\r' && text[0] != '\n')) return 0;
  int32_t skip = 0;
  // The tests run left to right and stop at the first mismatch, so a short text is not read past
  // its terminating zero.
  if (text[0] == '\r' && text[1] == '\n' && (text[2] == ' ' || text[2] == '\t') && text[3] == '=' &&
      text[4] == '?') {
    skip = 3;
  } else if (text[0] == '\n' && (text[1] == ' ' || text[1] == '\t') && text[2] == '=' &&
             text[3] == '?') {
    skip = 2;
  } else if (!(text[0] == '=' && text[1] == '?')) {
    return 0;
  }
  const char* word = text + skip;
  const size_t charsetLength = std::strlen(charset);
  if (std::strncmp(word + 2, charset, charsetLength) != 0 || word[2 + charsetLength] != '?')
    return 0;
  const char* letter = word + 3 + charsetLength;
  if (!*letter) return 0;
  const char* close = std::strstr(letter + 1, "?=");
  if (!close) return 0;
  const int32_t length = static_cast<int32_t>(close + 2 - word);
  // The split works on a copy, so out receives the word with its delimiters as it stands in the
  // text.
  ByteString check(word, length);
  if (!SplitEncodedWord(check)) return 0;
  if (out.Assign(word, length)) return 0;
  // The fold is counted but not stored: CR LF TAB before a 22-byte word adds 25. On a return of 0
  // the counter is unchanged.
  counter += skip + length;
  return 1;
}

}  // namespace tavrel
