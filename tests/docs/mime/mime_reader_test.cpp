/*
 * Checks MIMEReader over a SplitStream, which hands out and takes data in small pieces or fails on
 * demand. Reading tests loop on ReadLine until it returns 0 or less, so a line's length is also
 * the loop condition; writing tests look at what reached the stream and whether it was closed.
 */
#include "docs/mime/mime_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/mime/mime_test_support.h"

namespace tavrel {
namespace {

std::vector<int32_t> LineLengths(MIMEReader& reader, int32_t max) {
  std::vector<int32_t> lengths;
  std::vector<char> buffer(static_cast<size_t>(max));
  for (int32_t n; (n = reader.ReadLine(buffer.data(), max)) > 0;) lengths.push_back(n);
  return lengths;
}

TEST(MIMEReader, LinesWithoutAFinalLineBreak) {
  // Pieces of 3 bytes put the first line break at the start of the second piece, so a line has to
  // be joined across reads.
  test::SplitStream stream("one\ntwo\r\nthree", 3);
  MIMEReader reader(&stream, false);
  std::vector<char> buffer(100);
  std::vector<std::string> lines;
  for (int32_t n; (n = reader.ReadLine(buffer.data(), 100)) > 0;)
    lines.emplace_back(buffer.data(), n);
  EXPECT_EQ((std::vector<std::string>{"one\n", "two\r\n", "three"}), lines);
}

TEST(MIMEReader, LongLinesComeInPieces) {
  const std::string line = std::string(4999, 'x') + "\n";
  // The line has 5000 bytes with its break: 2046 + 2046 + 908, then 5 for the next line.
  test::SplitStream stream(line + "next\n", 1000);
  MIMEReader reader(&stream, false);
  // Pieces of at most max - 1 bytes, like every CodecStream line.
  EXPECT_EQ((std::vector<int32_t>{2046, 2046, 908, 5}), LineLengths(reader, 2047));
}

TEST(MIMEReader, FailedReadsKeepWhatWasBuffered) {
  // Reads fail after 6 bytes, so the reader gets "abc" with its break and then "de", which still
  // comes out as a line of 2.
  test::SplitStream stream("abc\ndef\nghi", 100, 6);
  MIMEReader reader(&stream, false);
  EXPECT_EQ((std::vector<int32_t>{4, 2}), LineLengths(reader, 100));
  EXPECT_EQ(5, reader.ErrorCode);
  char block[10];
  EXPECT_EQ(0, reader.ReadBlock(block, 10));
}

TEST(MIMEReader, WritesGoThroughInFullAndCloseFollowsTheFlag) {
  std::string payload;
  for (int i = 0; i < 10000; ++i) payload += static_cast<char>('a' + i % 26);
  for (bool close : {false, true}) {
    test::SplitStream stream;
    {
      MIMEReader writer(&stream, close);
      ASSERT_EQ(0, writer.Write(payload.data(), 100));
      ASSERT_EQ(0, writer.PutChar('!'));
      ASSERT_EQ(0, writer.Write(payload.data(), static_cast<int32_t>(payload.size())));
      // A length of 0 makes Write take the text up to its terminating null, so "zt" is expected at
      // the end.
      ASSERT_EQ(0, writer.Write("zt", 0));
      EXPECT_EQ(0, writer.Close());
    }
    // The stream takes 5 bytes a call, so the full text arrives only if the writer keeps offering
    // the rest.
    EXPECT_EQ(payload.substr(0, 100) + std::string("!") + payload + "zt", stream.written);
    EXPECT_EQ(close ? 1 : 0, stream.closes);
  }
  // A stream that takes nothing fails the write; destroying the reader never closes it.
  test::SplitStream stuck;
  stuck.writePiece = 0;
  {
    MIMEReader writer(&stuck, true);
    EXPECT_EQ(-1, writer.Write(payload.data(), 5000));
  }
  EXPECT_EQ(0, stuck.closes);
}

}  // namespace
}  // namespace tavrel
