// Quoted-printable between codec streams.
#include <cstring>

#include "core/codec/stream_coder_rules.h"
#include "core/codec/stream_coders.h"
#include "core/text/text_utils.h"

namespace tavrel {
namespace {

constexpr int32_t kEncodePiece = 1021;
constexpr int32_t kDecodePiece = 1022;

int PutHexEscape(CodecStream& sink, uint8_t byte) {
  return sink.PutChar('=') != 0 ? -1 : PutHexByte(sink, byte);
}

int SoftBreak(CodecStream& sink, int32_t& column) {
  column = 0;
  return sink.Write("=\r\n", 3);
}

}  // namespace

int QPEncodeStream(CodecStream& source, CodecStream& sink, int32_t limit) {
  BeginCoding(source);
  uint8_t piece[kEncodePiece + 1];
  int32_t column = 0;
  for (;;) {
    if (sink.ErrorCode) break;
    if (int result = NextPartPast(sink, limit, int64_t{limit} - 76))
      return FailCoding(source, result);
    int32_t n = source.ReadLine(piece, kEncodePiece + 1);
    if (n <= 0) break;
    int failed = 0;
    for (int32_t i = 0; i < n && !failed;) {
      uint8_t c = piece[i];
      if (column > 74) {
        failed = SoftBreak(sink, column);
        continue;
      }
      if (c == '\r' && i + 1 < n && piece[i + 1] == '\n') {
        failed = sink.Write("\r\n", 2);
        column = 0;
        i += 2;
        continue;
      }
      if (c >= 33 && c <= 126 && c != '=') {
        failed = sink.PutChar(c);
        ++column;
      } else if (c == ' ' || c == '\t') {
        bool beforeLineEnd = i + 2 < n && piece[i + 1] == '\r' && piece[i + 2] == '\n';
        bool lastOfAll = i + 1 == n && source.AtEnd();
        if (beforeLineEnd || lastOfAll) {
          // Its escape must still fit the 76 characters of the line.
          if (column > 72 && (failed = SoftBreak(sink, column)) != 0) break;
          failed = PutHexEscape(sink, c);
        } else {
          failed = sink.PutChar(c);
          ++column;
        }
      } else {
        if (column > 72 && (failed = SoftBreak(sink, column)) != 0) break;
        failed = PutHexEscape(sink, c);
        column += 3;
      }
      ++i;
    }
    if (failed) break;
  }
  return FinishCoding(source, sink, false);
}

// A line is decoded whole however many pieces it comes in: an escape cut by a piece's end is
// carried to the next piece, and so are blanks, which RFC 2045 6.7 (3) drops at the line's end
// (a transport may have added them, also after a soft line break's "=").
int QPDecodeStream(CodecStream& source, CodecStream& sink, bool lenient) {
  BeginCoding(source);
  constexpr int32_t kCarried = 2;
  uint8_t buffer[kCarried + kDecodePiece + 1];
  int32_t carried = 0;  // bytes of a cut escape at the front of buffer
  ByteString blanks;    // blanks not yet known to be inside their line
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    uint8_t* piece = buffer + carried;
    int32_t n = source.ReadLine(piece, kDecodePiece + 1);
    if (n <= 0) break;
    const bool hadLineEnd = piece[n - 1] == '\n';
    if (hadLineEnd) --n;
    // A source read in binary mode keeps the CR of CR LF.
    if (hadLineEnd && n > 0 && piece[n - 1] == '\r') --n;
    const bool lineEnds = hadLineEnd || source.AtEnd();
    n += carried;
    carried = 0;
    if (lineEnds) {
      while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t')) --n;
      if (n == 0) blanks.Clear();
    }
    bool softBreak = false;
    int failed = 0;
    for (int32_t i = 0; i < n && !failed; ++i) {
      const uint8_t c = buffer[i];
      if (c == ' ' || c == '\t') {
        if (blanks.AppendByte(c) != 0) return FailCoding(source, kResultOutOfMemory);
        continue;
      }
      if (!blanks.IsEmpty()) {
        failed = sink.Write(blanks.Data(), blanks.Length());
        blanks.Clear();
        if (failed) break;
      }
      if (c != '=') {
        failed = sink.PutChar(c);
        continue;
      }
      const int32_t after = n - i - 1;
      if (!lineEnds && after < 2) {
        // The escape goes on in the next piece of this line.
        carried = after + 1;
        std::memmove(buffer, buffer + i, static_cast<size_t>(carried));
        break;
      }
      if (after == 0) {
        softBreak = true;
        break;
      }
      if (after == 1 && buffer[i + 1] == '=') {
        // "==" ending a line: the escape's two digits begin the next line.
        buffer[0] = '=';
        carried = 1;
        softBreak = true;
        break;
      }
      const int v = after >= 2 ? HexPairValue(reinterpret_cast<const char*>(buffer + i + 1)) : -1;
      if (v >= 0) {
        failed = sink.PutChar(static_cast<uint8_t>(v));
        i += 2;
      } else if (!lenient) {
        return FailCoding(source, -1);
      } else {
        failed = sink.PutChar(c);
      }
    }
    if (failed) break;
    if (!lineEnds) continue;
    blanks.Clear();
    if (!softBreak && hadLineEnd && sink.Write("\r\n", 2) != 0) break;
  }
  if (carried > 0 && !lenient) return FailCoding(source, -1);
  if (carried > 0 && sink.Write(buffer, carried) != 0) return FinishCoding(source, sink, true);
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
