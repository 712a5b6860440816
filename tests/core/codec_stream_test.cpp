/*
 * Checks the codec streams over memory, over a host stream and over files: progress reports,
 * errors that stick, split files and text mode. Text mode turns a line feed into CRLF on writing
 * and CRLF into a line feed on reading, where it also drops a closing 1A byte. The file tests
 * share a fixture that gives each a folder named after the test. The last test reads the same raw
 * bytes in many piece sizes and expects one text.
 */
#include "core/codec_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/codec_file_stream.h"
#include "core/file_names.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

void Record(void* context, int percent) {
  static_cast<std::vector<int>*>(context)->push_back(percent);
}

TEST(CodecStream, ReportsEachStepAndTheClosingHundred) {
  std::vector<int> reports;
  {
    ByteString data;
    data.SetLength(100);
    CodecBufferStream stream(&data, Record, &reports, 30);
    stream.FinalReports = 1;
    // Seven bytes at a time do not land on any multiple of 30, yet the reports name the steps
    // themselves, not the position reached.
    char buffer[7];
    while (stream.ReadBlock(buffer, sizeof buffer) > 0) {
    }
    EXPECT_EQ(reports, (std::vector<int>{0, 30, 60, 90}));
    // All data has been read, but 100 is still missing: it arrives once Completed is set and the
    // stream goes out of scope.
    stream.Completed = 1;
  }
  EXPECT_EQ(reports, (std::vector<int>{0, 30, 60, 90, 100}));

  reports.clear();
  {
    ByteString data;
    data.SetLength(100);
    CodecBufferStream stream(&data, Record, &reports, 25);
    stream.FinalReports = 1;
    char buffer[50];
    // Only half of the data is read, so closing the completed stream has to bring the reports
    // still due, 75 as well as 100.
    stream.ReadBlock(buffer, 50);
    stream.Completed = 1;
  }
  EXPECT_EQ(reports, (std::vector<int>{0, 25, 50, 75, 100}));
}

TEST(CodecStream, TextModeWritesCRLFAndReadsLF) {
  MemoryDataStream* sink = new MemoryDataStream();
  // The false leaves the sink with the test, which reads it through its own pointer and deletes it
  // at the end; the source below is handed over with true.
  CodecStreamOverStream out(sink, false);
  out.Binary = 0;
  EXPECT_EQ(out.PutChar('a'), 0);
  EXPECT_EQ(out.PutChar('\n'), 0);
  EXPECT_STREQ(sink->Content().CStr(), "a\r\n");
  // A length of 0 makes Write take the text up to its terminator.
  ASSERT_EQ(out.Write("b\n", 0), 0);
  EXPECT_STREQ(sink->Content().CStr(), "a\r\nb\r\n");

  MemoryDataStream* source = new MemoryDataStream("first\r\nsecond\n", 14);
  CodecStreamOverStream in(source, true);
  in.Binary = 0;
  EXPECT_EQ(in.TotalSize(), 14);
  char line[32] = {};
  EXPECT_EQ(in.ReadLine(line, sizeof line), 6);
  EXPECT_EQ(std::string(line, 6), "first\n");
  EXPECT_EQ(in.ReadLine(line, sizeof line), 7);
  EXPECT_EQ(in.ReadLine(line, sizeof line), 0);
  delete sink;
}

TEST(CodecStream, AFullMemoryBlockKeepsItsFirstError) {
  char block[3];
  CodecMemoryStream stream(block, sizeof block);
  EXPECT_EQ(stream.Write("abc", 3), 0);
  EXPECT_EQ(stream.PutChar('d'), -1);
  EXPECT_EQ(stream.ErrorCode, kCodecMemoryFull);
  // The first error stays: Flush and later writes go on failing, and the block keeps the three
  // bytes that fitted.
  EXPECT_EQ(stream.Flush(), kCodecMemoryFull);
  EXPECT_EQ(stream.PutChar('e'), -1);
  EXPECT_EQ(std::string(block, 3), "abc");
}

class CodecFileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::PeerTempDir(test::CurrentTestName()); }
  std::string Path(const std::string& name) {
    return (std::filesystem::path(dir_) / name).string();
  }
  std::string dir_;
};

TEST_F(CodecFileStreamTest, SplitOutputNumbersItsPartFiles) {
  int32_t counter = 0;
  CodecFileStream out(nullptr, nullptr, 0, &counter, 1, 65001);
  // Three question marks give a three-digit part number, and .txt gives way to .B64, so the parts
  // are out000.B64 and out001.B64.
  ASSERT_EQ(out.Open(Path("out???.txt").c_str(), kCodecAccessWrite, 1, 100), 0);
  EXPECT_EQ(out.Write("part zero", 9), 0);
  ASSERT_EQ(out.NextPart(), 0);
  EXPECT_EQ(out.Processed, 0);
  EXPECT_EQ(out.Write("part one", 8), 0);
  out.Close();
  ByteString content;
  ASSERT_EQ(ReadFileToBytes(Path("out000.B64").c_str(), content), 0);
  EXPECT_STREQ(content.CStr(), "part zero");
  ASSERT_EQ(ReadFileToBytes(Path("out001.B64").c_str(), content), 0);
  EXPECT_STREQ(content.CStr(), "part one");

  // Reading the set: the total covers every part, NextPart moves on until none is left, and
  // reads go on from one part into the next by themselves.
  CodecFileStream in(nullptr, nullptr, 0, &counter, 1, 65001);
  // The number of marks has to match the set: two of them do not find files with three digits.
  ASSERT_EQ(in.Open(Path("out??.txt").c_str(), kCodecAccessRead, 1, 0), kCodecOpenReadFailed);
  ASSERT_EQ(in.Open(Path("out???.txt").c_str(), kCodecAccessRead, 1, 0), 0);
  EXPECT_EQ(in.TotalSize(), 17);
  char buffer[32];
  EXPECT_EQ(in.ReadBlock(buffer, 9), 9);
  ASSERT_EQ(in.NextPart(), 0);
  EXPECT_EQ(in.ReadBlock(buffer, 32), 8);
  EXPECT_EQ(in.NextPart(), kCodecNoMoreParts);
  EXPECT_EQ(counter, 1);
  ASSERT_EQ(in.Open(Path("out???.txt").c_str(), kCodecAccessRead, 1, 0), 0);
  EXPECT_EQ(in.ReadBlock(buffer, 32), 17);
  EXPECT_EQ(std::string(buffer, 17), "part zeropart one");
  EXPECT_EQ(counter, 1);
}

TEST_F(CodecFileStreamTest, OverwriteOffRefusesAnExistingFileAndTextModeTranslates) {
  std::string path = Path("plain.txt");
  CodecFileStream out(nullptr, nullptr, 0, nullptr, 2, 65001);
  ASSERT_EQ(out.Open(path.c_str(), kCodecAccessWrite, 0, 10), 0);
  EXPECT_EQ(out.Write("a\nb\n", 4), 0);
  EXPECT_EQ(out.NextPart(), kCodecNoMoreParts);
  out.Close();
  ByteString content;
  ReadFileToBytes(path.c_str(), content);
  EXPECT_STREQ(content.CStr(), "a\r\nb\r\n");

  CodecFileStream again(nullptr, nullptr, 0, nullptr, 2, 65001);
  EXPECT_EQ(again.Open(path.c_str(), kCodecAccessWrite, 1, 10), kCodecOpenExists);
  again.Overwrite = 1;
  EXPECT_EQ(again.Open(path.c_str(), kCodecAccessWrite, 1, 10), 0);
  // Opened with 1 as the third argument, the stream writes these seven bytes as they are; the 0
  // used for reading below selects text mode.
  EXPECT_EQ(again.Write("x\r\ny\r\n\x1A", 7), 0);
  again.Close();

  CodecFileStream in(nullptr, nullptr, 0, nullptr, 2, 65001);
  ASSERT_EQ(in.Open(path.c_str(), kCodecAccessRead, 0, 0), 0);
  char buffer[16];
  int32_t n = in.ReadBlock(buffer, 16);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "x\ny\n");
  std::string tooLong(1100, 'a');
  EXPECT_EQ(in.Open(tooLong.c_str(), kCodecAccessRead, 0, 0), kCodecNameTooLong);
}

// Reads the whole stream with ReadBlock in pieces of the given size (0: with ReadLine).
std::string ReadAll(CodecStream& stream, int32_t piece) {
  std::string all;
  char buffer[128];
  for (;;) {
    int32_t n = piece ? stream.ReadBlock(buffer, piece) : stream.ReadLine(buffer, sizeof buffer);
    if (n <= 0) return all;
    all.append(buffer, static_cast<size_t>(n));
  }
}

// A host stream that hands out at most two bytes per read.
class TrickleStream : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  // Two bytes at a time can split a CR from its LF and hide whether a 1A byte is the last one, so
  // the stream above cannot decide from a single read. A request for one byte still gets at most
  // one.
  int32_t Read(void* buffer, int32_t n) override {
    return MemoryDataStream::Read(buffer, n < 2 ? n : 2);
  }
};

TEST_F(CodecFileStreamTest, TextModeReadsAlikeOverAFileAndOverAStream) {
  struct Case {
    std::string raw;
    std::string text;
  };
  // A CR goes only when an LF follows directly, so "a\r\r\n" keeps its first one. A 1A byte goes
  // only as the very last byte of the input: of two at the end one stays, and one before a final
  // CRLF stays too.
  const Case cases[] = {
      {"a\r\nb\r\n\x1A", "a\nb\n"},
      {"x\x1Ay", "x\x1Ay"},
      {"\x1A", ""},
      {"a\x1A\x1A", "a\x1A"},
      {"a\r", "a\r"},
      {"a\r\r\n", "a\r\n"},
      {"\r\n\r\n", "\n\n"},
      {"line\r\n\x1A\r\n", "line\n\x1A\n"},
      {"no line end", "no line end"},
  };
  for (const Case& c : cases) {
    std::ofstream(Path("text.txt"), std::ios::binary) << c.raw;
    const int32_t size = static_cast<int32_t>(c.raw.size());
    for (int32_t piece : {0, 1, 2, 3, 5, 64}) {
      SCOPED_TRACE(::testing::PrintToString(c.raw) + " in pieces of " + std::to_string(piece));
      CodecFileStream file(nullptr, nullptr, 0, nullptr, 2, 65001);
      ASSERT_EQ(file.Open(Path("text.txt").c_str(), kCodecAccessRead, 0, 0), 0);
      EXPECT_EQ(ReadAll(file, piece), c.text);
      for (bool trickle : {false, true}) {
        CodecStreamOverStream stream(trickle ? new TrickleStream(c.raw.data(), size)
                                             : new MemoryDataStream(c.raw.data(), size),
                                     true);
        stream.Binary = 0;
        EXPECT_EQ(ReadAll(stream, piece), c.text) << (trickle ? "trickling" : "");
        // Processed counts raw bytes, including the dropped ones: 7 for the first case, whose text
        // has 4.
        EXPECT_EQ(stream.Processed, size);
      }
      CodecStreamOverStream binary(new MemoryDataStream(c.raw.data(), size), true);
      EXPECT_EQ(ReadAll(binary, piece), c.raw);
    }
  }
}

}  // namespace
}  // namespace tavrel
