/*
 * Turns the "=?charset?letter?text?=" words of a received header into plain bytes of one code
 * page. DecodeHeaderValue does the work: at each "=?" FindEncodedWord measures the word and
 * SplitEncodedWord unpacks it, then the bytes are converted and added to a separate output, so the
 * caller's text changes only on success. The other decoding functions copy or unfold their input
 * first and pass it through the same path.
 */
#include "docs/mime/encoded_words.h"

#include <cstring>

#include "core/codec/base64.h"
#include "core/codec/charset_table.h"
#include "core/codec/code_page_convert.h"
#include "core/codec/iso2022jp.h"
#include "core/codec/quoted_printable.h"
#include "core/engine_base.h"

namespace tavrel {

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int32_t IndexOf(const char* text, int32_t length, char c, int32_t from) {
  for (int32_t i = from; i < length; ++i)
    if (text[i] == c) return i;
  return -1;
}

}  // namespace

// Only positions are found here; charset and letter are not judged. In "=?UTF-8?B?QQ==?=" the "?"
// bytes at 7 and 9 give CharsetLength 5, Letter 'B' and TextStart 10, and the "?=" at 14 gives
// TextEnd 14 and End 16.
bool FindEncodedWord(const char* text, int32_t length, EncodedWordLayout& layout) {
  if (length < 2 || text[0] != '=' || text[1] != '?') return false;
  // A word is at most 75 bytes by RFC 2047; longer ones occur, but not beyond this bound, which
  // keeps a text full of unterminated "=?" from costing the square of its length.
  constexpr int32_t kMaxWord = 4096;
  if (length > kMaxWord) length = kMaxWord;
  const int32_t charsetEnd = IndexOf(text, length, '?', 2);
  if (charsetEnd < 0) return false;
  const int32_t letterEnd = IndexOf(text, length, '?', charsetEnd + 1);
  if (letterEnd < 0) return false;
  int32_t close = -1;
  // Starting after the letter's "?" matters for Q text such as "=?x?Q?=41?=": that "?" and the "="
  // behind it would otherwise pass for the closing "?=".
  for (int32_t i = letterEnd + 1; i + 1 < length; ++i) {
    if (text[i] == '?' && text[i + 1] == '=') {
      close = i;
      break;
    }
  }
  if (close < 0) return false;
  layout.CharsetLength = charsetEnd - 2;
  // A letter field that is not exactly one byte long gives 0, which SplitEncodedWord rejects.
  layout.Letter = letterEnd == charsetEnd + 2 ? text[charsetEnd + 1] : 0;
  layout.TextStart = letterEnd + 1;
  layout.TextEnd = close;
  layout.End = close + 2;
  return true;
}

bool SplitEncodedWord(ByteString& word) {
  EncodedWordLayout layout;
  if (!FindEncodedWord(word.Data(), word.Length(), layout) || layout.End != word.Length())
    return false;
  const char letter = layout.Letter;
  if (letter != 'B' && letter != 'b' && letter != 'Q' && letter != 'q') return false;
  ByteString text(word.Data() + layout.TextStart, layout.TextEnd - layout.TextStart);
  if (letter == 'B' || letter == 'b') {
    // The text is decoded over its own input, which works because base64 output is shorter than
    // its source. A negative result counts as no bytes, so the word becomes empty and is not
    // refused.
    const int64_t n =
        Base64DecodeInto(text.Bytes(), text.CStr(), text.Length(), false, false, true);
    text.SetData(static_cast<int32_t>(n < 0 ? 0 : n), nullptr);
  } else {
    // Underscores go first: "_" stands for a space, while a real underscore arrives as "=5F" and
    // only becomes "_" in the next step.
    for (int32_t i = 0; i < text.Length(); ++i)
      if (text[i] == '_') text[i] = ' ';
    const int64_t n = EqualsSignDecodeInto(text.Data(), text.CStr(), text.Length());
    text.SetData(static_cast<int32_t>(n), nullptr);
  }
  word = std::move(text);
  return true;
}

namespace {

// The charset name of a word without an RFC 2231 language ("UTF-8*en").
ByteString WordCharset(const char* word, const EncodedWordLayout& layout) {
  ByteString charset(word + 2, layout.CharsetLength);
  const int32_t star = charset.FindChar('*', 0);
  if (star >= 0) charset.SetLength(star);
  return charset;
}

// The decoded bytes of the word at text (false when it is no decodable word).
bool DecodeWordAt(const char* text, int32_t length, EncodedWordLayout& layout, ByteString& bytes) {
  if (!FindEncodedWord(text, length, layout)) return false;
  // After a failure bytes may still hold the raw word, so it may be used only when the result is
  // true.
  bytes.Assign(text, layout.End);
  return SplitEncodedWord(bytes);
}

}  // namespace

int DecodeHeaderValue(ByteString& text, int32_t codePage) {
  const char* t = text.Data();
  const int32_t n = text.Length();
  ByteString out;
  // Blanks after a word wait here until the next bytes decide: another word discards them,
  // ordinary text gets them back, so "=?x?Q?a?= b" gives "a b". Blanks still waiting at the end
  // are not written.
  ByteString held;
  bool afterWord = false;
  int32_t i = 0;
  while (i < n) {
    if (t[i] == '=' && i + 1 < n && t[i + 1] == '?') {
      EncodedWordLayout layout;
      ByteString bytes;
      if (DecodeWordAt(t + i, n - i, layout, bytes)) {
        const int32_t charsetLength = layout.CharsetLength;
        const char* charsetText = t + i + 2;
        int32_t j = i + layout.End;
        // Words that touch or are one fold apart, with the same charset field byte for byte, are
        // gathered before conversion: a sender may split a multibyte character between two words,
        // and neither half would convert alone.
        for (;;) {
          int32_t k = j;
          if (k + 1 < n && t[k] == '\r' && t[k + 1] == '\n') {
            k += 2;
            if (k < n && (t[k] == ' ' || t[k] == '\t'))
              ++k;
            else
              break;
          } else if (k < n && t[k] == '\n') {
            ++k;
            if (k < n && (t[k] == ' ' || t[k] == '\t'))
              ++k;
            else
              break;
          }
          EncodedWordLayout nextLayout;
          ByteString nextBytes;
          if (!DecodeWordAt(t + k, n - k, nextLayout, nextBytes) ||
              nextLayout.CharsetLength != charsetLength ||
              std::memcmp(t + k + 2, charsetText, static_cast<size_t>(charsetLength)) != 0)
            break;
          if (int r = bytes.AppendString(nextBytes)) return r;
          j = k + nextLayout.End;
        }
        const ByteString charset = WordCharset(t + i, layout);
        int32_t source = CodePageFromCharsetName(charset.CStr());
        if (source >= 50220 && source <= 50222 && codePage >= 0 && source != codePage) {
          // ISO-2022-JP through its Shift_JIS form: not every system converts 5022x itself.
          ByteString shiftJIS;
          if (int r = ISO2022JPDecode(shiftJIS, bytes.CStr())) return r;
          bytes = std::move(shiftJIS);
          source = static_cast<int32_t>(kCodePageShiftJIS);
        }
        // A negative codePage asks for the bytes as they are, and a charset without a known code
        // page leaves them so too.
        if (source >= 0 && codePage >= 0 && source != codePage && bytes.Length() > 0) {
          ByteString converted;
          if (int r = ConvertCodePage(bytes.CStr(), bytes.Length(), source, codePage, converted))
            return r;
          // The conversion counts the terminating zero.
          if (converted.Length() > 0 && converted[converted.Length() - 1] == 0)
            converted.SetLength(converted.Length() - 1);
          bytes = std::move(converted);
        }
        if (int r = out.AppendString(bytes)) return r;
        held.Clear();
        afterWord = true;
        i = j;
        continue;
      }
      // No decodable word starts here: only the "=" is passed on and scanning resumes at the "?",
      // so a word that begins a little later is still found.
      int r = out.AppendString(held);
      if (!r) r = out.AppendByte('=');
      if (r) return r;
      held.Clear();
      afterWord = false;
      ++i;
      continue;
    }
    if (afterWord && IsWhite(t[i])) {
      if (int r = held.AppendByte(static_cast<uint8_t>(t[i]))) return r;
      ++i;
      continue;
    }
    if (afterWord) {
      if (int r = out.AppendString(held)) return r;
      held.Clear();
      afterWord = false;
    }
    if (int r = out.AppendByte(static_cast<uint8_t>(t[i]))) return r;
    ++i;
  }
  text = std::move(out);
  return 0;
}

// Null counts as empty text. Because of the copy, text may point into target, which is replaced
// only after decoding succeeded.
int DecodeHeaderValueInto(ByteString& target, const char* text, int32_t codePage) {
  ByteString copy(text ? text : "");
  if (int r = DecodeHeaderValue(copy, codePage)) return r;
  target = std::move(copy);
  return 0;
}

int AppendDecodedHeaderValue(ByteString& target, const char* text, int32_t codePage) {
  ByteString copy(text ? text : "");
  if (int r = DecodeHeaderValue(copy, codePage)) return r;
  return target.AppendString(copy);
}

int DecodeHeaderBytes(ByteString& target, const char* bytes, int32_t length, int32_t codePage) {
  ByteString unfolded;
  for (int32_t i = 0; i < length; ++i) {
    if (bytes[i] == '\r' && i + 1 < length && bytes[i + 1] == '\n') {
      int32_t k = i + 2;
      while (k < length && (bytes[k] == ' ' || bytes[k] == '\t')) ++k;
      // For CR LF, space, TAB, "b" at i = 0, k stops at 4: byte 3, the TAB, is kept, and i = 3
      // lets the loop go on with "b".
      int r = k > i + 2 ? unfolded.AppendByte(static_cast<uint8_t>(bytes[k - 1]))
                        : unfolded.AppendByte('\n');
      if (r) return r;
      i = k - 1;
      continue;
    }
    if (int r = unfolded.AppendByte(static_cast<uint8_t>(bytes[i]))) return r;
  }
  if (int r = DecodeHeaderValue(unfolded, codePage)) return r;
  target = std::move(unfolded);
  return 0;
}

}  // namespace tavrel
