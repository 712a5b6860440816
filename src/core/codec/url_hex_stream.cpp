// URL encoding and hex between codec streams.
#include <cstring>

#include "core/codec/hex.h"
#include "core/codec/stream_coder_rules.h"
#include "core/codec/stream_coders.h"
#include "core/codec/url_coding.h"
#include "core/text/text_utils.h"

namespace tavrel {
namespace {

constexpr int32_t kURLPiece = 1022;
constexpr int32_t kHexPiece = 1021;

// Drops the line end of a piece (LF, or the CR LF a binary source keeps); true when it had one.
bool DropLineEnd(const uint8_t* piece, int32_t& n) {
  if (n == 0 || piece[n - 1] != '\n') return false;
  --n;
  if (n > 0 && piece[n - 1] == '\r') --n;
  return true;
}

uint8_t PlusAsSpace(uint8_t c) {
  return c == '+' ? ' ' : c;
}

}  // namespace

int URLEncodeStream(CodecStream& source, CodecStream& sink, const char* extraSafe) {
  uint8_t safe[96];
  std::memcpy(safe, URLUnreservedTable(), sizeof safe);
  safe['*' - 32] = 0;
  for (const char* p = extraSafe; p && *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c >= 32 && c < 128) safe[c - 32] = 1;
  }
  safe[0] = 0;  // a space is always escaped
  BeginCoding(source);
  char piece[kURLPiece];
  char text[kURLPiece * 3];
  for (;;) {
    if (sink.ErrorCode) break;
    int32_t n = source.ReadBlock(piece, kURLPiece);
    if (n <= 0) break;
    URLEncodeInto(text, piece, n, safe);
    if (sink.Write(text, static_cast<int32_t>(URLEncodedLength(piece, n, safe))) != 0) break;
  }
  return FinishCoding(source, sink, false);
}

int URLDecodeStream(CodecStream& source, CodecStream& sink) {
  BeginCoding(source);
  uint8_t piece[kURLPiece + 1];
  // An escape being collected: "%" seen, and the characters after it.
  bool escaping = false;
  char escape[2];
  int32_t collected = 0;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t n = source.ReadLine(piece, kURLPiece + 1);
    if (n <= 0) break;
    DropLineEnd(piece, n);
    int failed = 0;
    for (int32_t i = 0; i < n && !failed; ++i) {
      uint8_t c = piece[i];
      if (escaping) {
        escape[collected++] = static_cast<char>(c);
        if (collected < 2) continue;
        escaping = false;
        int v = HexPairValue(escape);
        if (v >= 0) {
          failed = sink.PutChar(static_cast<uint8_t>(v));
        } else {
          failed = sink.PutChar(PlusAsSpace(static_cast<uint8_t>(escape[0])));
          if (!failed) failed = sink.PutChar(PlusAsSpace(static_cast<uint8_t>(escape[1])));
        }
      } else if (c == '%') {
        escaping = true;
        collected = 0;
      } else {
        failed = sink.PutChar(PlusAsSpace(c));
      }
    }
    if (failed) break;
  }
  if (escaping && collected == 1 && !sink.ErrorCode)
    sink.PutChar(PlusAsSpace(static_cast<uint8_t>(escape[0])));
  return FinishCoding(source, sink, true);
}

int HexEncodeStream(CodecStream& source, CodecStream& sink, int32_t /*limit*/, bool upperCase) {
  BeginCoding(source);
  uint8_t piece[kHexPiece + 1];
  char text[kHexPiece * 2];
  for (;;) {
    if (sink.ErrorCode) break;
    int32_t n = source.ReadLine(piece, kHexPiece + 1);
    if (n <= 0) break;
    HexEncodeInto(text, piece, n, upperCase);
    if (sink.Write(text, n * 2) != 0) break;
  }
  return FinishCoding(source, sink, false);
}

int HexDecodeStream(CodecStream& source, CodecStream& sink) {
  BeginCoding(source);
  uint8_t piece[kHexPiece + 1];
  uint8_t out[kHexPiece];
  // A digit whose partner is still to come; pairs run on across pieces.
  int pending = -1;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t n = source.ReadLine(piece, kHexPiece + 1);
    if (n <= 0) break;
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
      const char digit[2] = {'0', static_cast<char>(piece[i])};
      int v = HexPairValue(digit);
      if (v < 0) continue;
      if (pending < 0) {
        pending = v;
      } else {
        out[written++] = static_cast<uint8_t>(pending * 16 + v);
        pending = -1;
      }
    }
    if (WriteBytes(sink, out, written) != 0) break;
  }
  if (pending >= 0 && !source.ErrorCode && !sink.ErrorCode)
    return FailCoding(source, kCoderOddHexDigits);
  return FinishCoding(source, sink, true);
}

int EncodeStreamInChunks(CodecStream& source, CodecStream& sink) {
  uint8_t piece[2048];
  for (;;) {
    int32_t n = source.ReadBlock(piece, sizeof piece);
    if (n <= 0) return 0;
    if (int result = sink.Write(piece, n)) return result;
  }
}

}  // namespace tavrel
