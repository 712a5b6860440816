/*
 * Rewrites Shift_JIS as ISO-2022-JP and back, using arithmetic on byte pairs and escape sequences
 * that switch between one-byte and two-byte mode. ISO2022JPEncodeBytes and ISO2022JPDecodeBytes
 * work on a stretch of bytes and report how many they used; the zero-terminated forms call them
 * once, while the stream forms go through ConvertPieces, which moves unused bytes to the front of
 * the next piece. A successful encoder call ends in ASCII mode, so its output stands alone,
 * whereas the decoder's mode is kept by its caller.
 */
#include "core/codec/iso2022jp.h"

#include <cstring>

#include "core/codec/stream_coder_rules.h"

namespace tavrel {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int32_t kPiece = 1021;

// The Shift_JIS codes of the full-width forms of 0xA1-0xDF (JIS X 0201 to JIS X 0208), the two
// sound marks as the spacing marks.
constexpr uint16_t kFullWidth[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

bool IsLeadByte(uint8_t b) {
  // 0xEF is the last lead byte because it yields the JIS rows 0x7D and 0x7E; 0xF0 would give 0x7F,
  // outside the two-byte code. The encoder therefore passes 0xF0 and above on as single bytes.
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool IsTrailByte(uint8_t b) {
  return b >= 0x40 && b <= 0xFC;
}

bool IsHalfWidthKana(uint8_t b) {
  return b >= 0xA1 && b <= 0xDF;
}

int AppendPair(ByteString& target, uint8_t first, uint8_t second) {
  const uint8_t pair[2] = {first, second};
  return target.Append(pair, 2);
}

}  // namespace

void ShiftJISToJIS(uint8_t& first, uint8_t& second) {
  // One lead byte covers two JIS rows: a trail byte below 0x9F means the odd row, any other the
  // even one. 0x82 0xA0 gives 0x24 0x22, and 0x83 0x41 gives 0x25 0x22. Trail bytes above 0x7F
  // lose one more than those below, since Shift_JIS leaves 0x7F out.
  const int a = second < 0x9F ? 1 : 0;
  first = static_cast<uint8_t>((first - (first < 0xA0 ? 0x70 : 0xB0)) * 2 - a);
  if (a == 0)
    second = static_cast<uint8_t>(second - 0x7E);
  else
    second = static_cast<uint8_t>(second > 0x7F ? second - 0x20 : second - 0x1F);
}

void JISToShiftJIS(uint8_t& first, uint8_t& second) {
  // The second byte has to be computed first, because it depends on whether the row still held in
  // first is odd or even. 0x25 0x22 has an odd row and becomes 0x83 0x41.
  if (first % 2 == 0)
    second = static_cast<uint8_t>(second + 0x7E);
  else
    second = static_cast<uint8_t>(second > 0x5F ? second + 0x20 : second + 0x1F);
  first = static_cast<uint8_t>((first + 1) / 2 + (first < 0x5F ? 0x70 : 0xB0));
}

bool HalfWidthKanaToFullWidth(uint8_t& first, uint8_t& second, uint8_t next) {
  const uint8_t kana = first;
  // A byte outside the kana range gets 0x8145, the same code the table holds for 0xA5.
  const uint16_t code = IsHalfWidthKana(kana) ? kFullWidth[kana - 0xA1] : 0x8145;
  first = static_cast<uint8_t>(code >> 8);
  second = static_cast<uint8_t>(code);
  // Only these kana have a voiced form. After any other kana the mark is not merged, and the
  // encoder then writes it as a character of its own from the last two table entries.
  const bool voicedKana =
      (kana >= 0xB6 && kana <= 0xC4) || (kana >= 0xCA && kana <= 0xCE) || kana == 0xB3;
  if (next == 0xDE && voicedKana) {
    // The voiced form normally is the next code, as 0xB6 gives 0x834A and with the mark 0x834B.
    // The kana 0xB3 (0x8345) is the exception: its voiced form is 0x8394, far from the plain one.
    if (first == 0x83 && second == 0x45) {
      second = 0x94;
    } else if ((second >= 0x4A && second <= 0x67) || (second >= 0x6E && second <= 0x7A)) {
      ++second;
    }
    return true;
  }
  if (next == 0xDF && kana >= 0xCA && kana <= 0xCE) {
    // The semi-voiced form comes two codes after the plain one: 0xCA gives 0x836E and with this
    // mark 0x8370.
    if (second >= 0x6E && second <= 0x7A) second = static_cast<uint8_t>(second + 2);
    return true;
  }
  return false;
}

int ISO2022JPEnterKanji(ByteString& target) {
  return target.Append("\x1B$B", 3);
}

int ISO2022JPEnterASCII(ByteString& target) {
  return target.Append("\x1B(B", 3);
}

int ISO2022JPEncodeBytes(ByteString& target, const uint8_t* text, int32_t length, bool more,
                         int32_t* consumed) {
  bool twoByte = false;
  int result = 0;
  int32_t i = 0;
  // enter and leave write an escape sequence only when the mode really changes, so a run of pairs
  // shares a single one.
  auto enter = [&] {
    if (twoByte) return 0;
    twoByte = true;
    return ISO2022JPEnterKanji(target);
  };
  auto leave = [&] {
    if (!twoByte) return 0;
    twoByte = false;
    return ISO2022JPEnterASCII(target);
  };
  while (i < length && !result) {
    uint8_t b = text[i];
    if (b == '\r' || b == '\n') {
      // The switch to ASCII must come before the line end, as the decoder falls back to one-byte
      // mode at every CR or LF.
      result = leave();
      if (!result) result = target.AppendByte(b);
      ++i;
    } else if (IsLeadByte(b)) {
      if (i + 1 >= length) {
        if (more) break;
        ++i;  // a lead byte at the very end is dropped
        continue;
      }
      uint8_t second = text[i + 1];
      if (IsTrailByte(second)) {
        ShiftJISToJIS(b, second);
        result = enter();
        if (!result) result = AppendPair(target, b, second);
      } else {
        result = AppendPair(target, b, second);
      }
      i += 2;
    } else if (IsHalfWidthKana(b)) {
      // The mark that may follow belongs to this kana.
      if (i + 1 >= length && more) break;
      uint8_t next = i + 1 < length ? text[i + 1] : 0;
      uint8_t second = 0;
      bool merged = HalfWidthKanaToFullWidth(b, second, next);
      ShiftJISToJIS(b, second);
      result = enter();
      if (!result) result = AppendPair(target, b, second);
      i += merged ? 2 : 1;
    } else {
      result = leave();
      if (!result) result = target.AppendByte(b);
      ++i;
    }
  }
  // This happens even when more text follows, so no mode has to be carried between calls; the next
  // call enters two-byte mode afresh.
  if (!result) result = leave();
  if (consumed) *consumed = i;
  return result;
}

int ISO2022JPDecodeBytes(ByteString& target, const uint8_t* text, int32_t length, bool more,
                         bool& twoByte, int32_t* consumed) {
  int result = 0;
  int32_t i = 0;
  while (i < length && !result) {
    uint8_t b = text[i];
    if (b == kEsc) {
      if (i + 1 >= length) break;
      uint8_t kind = text[i + 1];
      // The third byte after '$' or '(' is skipped without being looked at. Any other sequence
      // counts as two bytes, and of those only ESC K turns two-byte mode on; all the rest, like
      // ESC ( B, turn it off.
      int32_t size = (kind == '$' || kind == '(') ? 3 : 2;
      if (i + size > length) break;  // cut off by the end of the text
      twoByte = kind == '$' || kind == 'K';
      i += size;
    } else if (b == '\r' || b == '\n') {
      twoByte = false;
      result = target.AppendByte(b);
      ++i;
    } else if (twoByte) {
      if (i + 1 >= length) {
        if (more) break;
        result = target.AppendByte(b);  // a lone first byte stays as it is
        ++i;
        continue;
      }
      uint8_t first = b, second = text[i + 1];
      JISToShiftJIS(first, second);
      result = AppendPair(target, first, second);
      i += 2;
    } else {
      result = target.AppendByte(b);
      ++i;
    }
  }
  // Without more, an escape sequence cut off by the end ends the text.
  if (consumed) *consumed = (more || result) ? i : length;
  return result;
}

int ISO2022JPEncode(ByteString& target, const char* text) {
  if (!text) return 0;
  return ISO2022JPEncodeBytes(target, reinterpret_cast<const uint8_t*>(text),
                              static_cast<int32_t>(std::strlen(text)), false, nullptr);
}

int ISO2022JPDecode(ByteString& target, const char* text) {
  if (!text) return 0;
  bool twoByte = false;
  return ISO2022JPDecodeBytes(target, reinterpret_cast<const uint8_t*>(text),
                              static_cast<int32_t>(std::strlen(text)), false, twoByte, nullptr);
}

namespace {

// Reads line pieces; a piece that fills the buffer without a line end leaves the bytes the coder
// could not finish to the front of the next piece.
template <class Convert>
int ConvertPieces(CodecStream& source, CodecStream& sink, bool decoder, Convert convert) {
  BeginCoding(source);
  // The coders leave at most two bytes over (ESC and '$'), so the carried bytes and a full piece
  // fit together.
  uint8_t buffer[2 * kPiece + 2];
  int32_t carried = 0;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, decoder);
    int32_t n = source.ReadLine(buffer + carried, kPiece + 1);
    if (n < 0) n = 0;
    int32_t length = carried + n;
    if (length == 0) break;
    // Only a full piece without a line end is treated as cut. If the source ends right after one,
    // the next read gives n = 0 and more is false, so the carried bytes go through the coder once
    // more and are finished off.
    const bool more = n == kPiece && buffer[length - 1] != '\n';
    ByteString out;
    int32_t consumed = 0;
    if (int result = convert(out, buffer, length, more, &consumed))
      return FailCoding(source, result);
    if (WriteBytes(sink, out.CStr(), out.Length()) != 0) break;
    carried = length - consumed;
    std::memmove(buffer, buffer + consumed, static_cast<size_t>(carried));
    if (n == 0) break;
  }
  return FinishCoding(source, sink, decoder);
}

}  // namespace

int ISO2022JPEncodeStream(CodecStream& source, CodecStream& sink, int32_t) {
  return ConvertPieces(
      source, sink, false,
      [](ByteString& out, const uint8_t* text, int32_t length, bool more, int32_t* consumed) {
        return ISO2022JPEncodeBytes(out, text, length, more, consumed);
      });
}

int ISO2022JPDecodeStream(CodecStream& source, CodecStream& sink) {
  // Two-byte mode goes on into the next piece only when a line was cut.
  bool twoByte = false;
  return ConvertPieces(
      source, sink, true,
      [&](ByteString& out, const uint8_t* text, int32_t length, bool more, int32_t* consumed) {
        int result = ISO2022JPDecodeBytes(out, text, length, more, twoByte, consumed);
        if (!more) twoByte = false;
        return result;
      });
}

}  // namespace tavrel
