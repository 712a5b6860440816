// Quoted-printable between codec streams.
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

int QPDecodeStream(CodecStream& source, CodecStream& sink, bool lenient) {
  BeginCoding(source);
  uint8_t piece[kDecodePiece + 1];
  // Set when a piece ended in "==": its escape digits begin the next line.
  bool escapeAcrossLines = false;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t n = source.ReadLine(piece, kDecodePiece + 1);
    if (n <= 0) break;
    bool hadLineEnd = piece[n - 1] == '\n';
    if (hadLineEnd) --n;
    // A source read in binary mode keeps the CR of CR LF.
    if (hadLineEnd && n > 0 && piece[n - 1] == '\r') --n;
    int32_t i = 0;
    int failed = 0;
    if (escapeAcrossLines) {
      escapeAcrossLines = false;
      int v = n >= 2 ? HexPairValue(reinterpret_cast<const char*>(piece)) : -1;
      if (v < 0) return FailCoding(source, -1);
      failed = sink.PutChar(static_cast<uint8_t>(v));
      i = 2;
    }
    bool softBreak = false;
    for (; i < n && !failed; ++i) {
      uint8_t c = piece[i];
      if (c != '=') {
        failed = sink.PutChar(c);
        continue;
      }
      if (i + 1 == n) {
        softBreak = true;
        break;
      }
      if (i + 2 == n && piece[i + 1] == '=') {
        escapeAcrossLines = softBreak = true;
        break;
      }
      int v = i + 2 < n ? HexPairValue(reinterpret_cast<const char*>(piece + i + 1)) : -1;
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
    bool lastPiece = source.AtEnd() && !hadLineEnd;
    if (!softBreak && !lastPiece && sink.Write("\r\n", 2) != 0) break;
  }
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
