/*
 * Runs the UTF-8 and UTF-7 stream coders over memory streams and checks both the bytes and the
 * result code. The code page argument names the encoding on the side that is not UTF-8 or UTF-7.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/codec/utf_coder_streams.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

using Coder = int (*)(CodecStream&, CodecStream&, int32_t);

int CodeText(Coder coder, const std::string& input, int32_t codePage, std::string& output) {
  ByteString in(input.data(), int32_t(input.size())), out;
  CodecBufferStream source(&in), sink(&out);
  int result = coder(source, sink, codePage);
  // Set only after coding, from a separate buffer, so a caller may pass the same string as input
  // and output.
  output = Str(out);
  return result;
}

TEST(UTF8Streams, CodeLineByLine) {
  std::string out;
  EXPECT_EQ(CodeText(&UTF8EncodeStream, "caf\xE9\r\nna\xEFve", 1252, out), 0);
  EXPECT_EQ(out, "caf\xC3\xA9\r\nna\xC3\xAFve");
  EXPECT_EQ(CodeText(&UTF8DecodeStream, out, 1252, out), 0);
  EXPECT_EQ(out, "caf\xE9\r\nna\xEFve");
  EXPECT_EQ(CodeText(&UTF8DecodeStream, "a\xC3\xA9", 1200, out), 0);
  EXPECT_EQ(out, std::string("a\0\xE9\0", 4));
  EXPECT_EQ(CodeText(&UTF8EncodeStream, "", 1252, out), 0);
  EXPECT_EQ(out, "");
}

// Lines longer than a piece keep their characters whole across the pieces.
TEST(UTF8Streams, LongLinesKeepTheirCharacters) {
  std::string utf8, cp932, utf16, out;
  // No line end occurs, so the coders must cut within a line. Rounds of four bytes (three in code
  // page 932) mix single-byte and multi-byte characters, so a cut at a fixed byte count could
  // split one.
  for (int i = 0; i < 1500; ++i) {
    utf8 += "x\xE6\x97\xA5";
    cp932 += "x\x93\xFA";
    utf16 += std::string("x\0\xE5\x65", 4);
  }
  EXPECT_EQ(CodeText(&UTF8EncodeStream, cp932, 932, out), 0);
  EXPECT_EQ(out, utf8);
  EXPECT_EQ(CodeText(&UTF8DecodeStream, utf8, 932, out), 0);
  EXPECT_EQ(out, cp932);
  EXPECT_EQ(CodeText(&UTF8EncodeStream, utf16, 1200, out), 0);
  EXPECT_EQ(out, utf8);
  EXPECT_EQ(CodeText(&UTF8DecodeStream, utf8, 1200, out), 0);
  EXPECT_EQ(out, utf16);
}

TEST(UTF8Streams, ConversionFailureEndsTheCoding) {
  std::string out;
  // A failed conversion returns 434 and leaves the sink empty.
  EXPECT_EQ(CodeText(&UTF8EncodeStream, "abc", 12000, out), 434);
  EXPECT_EQ(out, "");
}

TEST(UTF7Streams, BothFormsBothWays) {
  ByteString in("A&B"), out;
  {
    CodecBufferStream source(&in), sink(&out);
    // "&" is 0x0026; its 16 bits, filled up to 18, read 0, 2, 24 in base64, hence "ACY" between
    // "+" and "-".
    EXPECT_EQ(UTF7EncodeStream(source, sink, false, 65001), 0);
  }
  EXPECT_EQ(Str(out), "A+ACY-B");
  ByteString back;
  {
    CodecBufferStream source(&out), sink(&back);
    EXPECT_EQ(UTF7DecodeStream(source, sink, false, 65001), 0);
  }
  EXPECT_EQ(Str(back), "A&B");
  ByteString mailbox("INBOX/&ZeVnLIqe-"), name;
  {
    CodecBufferStream source(&mailbox), sink(&name);
    // With true, "&" opens a run instead of "+".
    EXPECT_EQ(UTF7DecodeStream(source, sink, true, 65001), 0);
  }
  EXPECT_EQ(Str(name), "INBOX/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

TEST(UTF7Streams, FullSinkIsReported) {
  char block[3];
  ByteString in("abcdef");
  CodecBufferStream source(&in);
  // Six plain characters cannot fit into three bytes.
  CodecMemoryStream sink(block, sizeof block);
  EXPECT_EQ(UTF7EncodeStream(source, sink, false, 65001), kCodecMemoryFull);
  EXPECT_EQ(source.FinalReports, 0);
}

}  // namespace
}  // namespace tavrel
