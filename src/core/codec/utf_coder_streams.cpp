#include "core/codec/utf_coder_streams.h"

#include "core/codec/stream_coder_rules.h"
#include "core/codec/utf7_coder.h"
#include "core/codec/utf8_coder.h"
#include "platform/codepage.h"

namespace tavrel {
namespace {

int WriteAll(CodecStream& sink, const ByteString& bytes) {
  // A length of 0 would mean a zero-terminated text to the sink.
  return bytes.IsEmpty() ? 0 : sink.Write(bytes.CStr(), bytes.Length());
}

int ReadWhole(CodecStream& source, ByteString& all) {
  char block[4096];
  for (;;) {
    int32_t n = source.ReadBlock(block, sizeof block);
    if (n <= 0) return 0;
    int result = all.Append(block, n);
    if (result) return result;
  }
}

using PieceCoder = int (*)(const void*, int32_t, int32_t, ByteString&);

// Reads the source in pieces of at most kUTF8CoderPiece bytes (lines, or whole UTF-16 units for
// code page 1200) and codes each. A piece the limit cuts inside a character leaves that
// character's first bytes to the next piece.
int CodePieces(CodecStream& source, CodecStream& sink, int32_t readPage, int32_t codePage,
               PieceCoder code, bool decoder) {
  source.FinalReports = 1;
  const bool units = readPage == static_cast<int32_t>(plat::kCodePageUTF16LE);
  uint8_t buffer[kUTF8CoderPiece + 1];
  int32_t carried = 0;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, decoder);
    int32_t room = kUTF8CoderPiece - carried;
    if (units) room &= ~1;
    int32_t n = units ? source.ReadBlock(buffer + carried, room)
                      : source.ReadLine(buffer + carried, room + 1);
    if (n < 0) n = 0;
    int32_t length = carried + n;
    if (length == 0) break;
    // A full read may have stopped inside a character; at the end what is left goes as it is.
    int32_t whole = length;
    uint8_t last = buffer[length - 1];
    if (n > 0 && n == room && (units || (last != '\n' && last != 0)))
      whole = length - UnfinishedTail(buffer, length, readPage);
    ByteString out;
    int result = code(buffer, whole, codePage, out);
    if (!result) result = WriteAll(sink, out);
    if (result) return FailCoding(source, result);
    carried = length - whole;
    for (int32_t i = 0; i < carried; ++i) buffer[i] = buffer[whole + i];
    if (n == 0) break;
  }
  return FinishCoding(source, sink, decoder);
}

}  // namespace

int UTF8EncodeStream(CodecStream& source, CodecStream& sink, int32_t codePage) {
  return CodePieces(source, sink, codePage, codePage, &UTF8Encode, false);
}

int UTF8DecodeStream(CodecStream& source, CodecStream& sink, int32_t codePage) {
  return CodePieces(source, sink, static_cast<int32_t>(plat::kCodePageUTF8), codePage, &UTF8Decode,
                    true);
}

int UTF7EncodeStream(CodecStream& source, CodecStream& sink, bool modified, int32_t codePage) {
  source.FinalReports = 1;
  ByteString all, out;
  int result = ReadWhole(source, all);
  if (!result) result = UTF7Encode(all.CStr(), all.Length(), modified, codePage, out);
  if (!result && !sink.ErrorCode) result = WriteAll(sink, out);
  if (result) return FailCoding(source, result);
  return FinishCoding(source, sink, false);
}

int UTF7DecodeStream(CodecStream& source, CodecStream& sink, bool modified, int32_t codePage) {
  source.FinalReports = 1;
  ByteString all, out;
  int result = ReadWhole(source, all);
  if (!result) result = UTF7Decode(all.CStr(), all.Length(), modified, codePage, out);
  if (!result && !sink.ErrorCode) result = WriteAll(sink, out);
  if (result) return FailCoding(source, result);
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
