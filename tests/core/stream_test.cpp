/*
 * Covers two families of streams and the adapters between them. Stream and its kinds answer a read
 * or write with a result code and move whole counts, whereas data streams answer with the number
 * of bytes moved, which may be fewer than asked. FileOrStream and StreamOverDataStream put the
 * first behaviour on top of the second. The rules for seeking differ between the classes, so each
 * one has its own cases.
 */
#include "core/stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data_stream.h"
#include "core/file_names.h"
#include "core/file_or_stream.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

struct SeekCase {
  int origin;  // 0 begin, 1 current, 2 end
  int64_t offset;
  int64_t expected;  // the answer; -1 refused (position unchanged)
};

int64_t SeekStream(Stream& stream, const SeekCase& c) {
  switch (c.origin) {
    case 0:
      return stream.SeekBegin(c.offset);
    case 1:
      return stream.SeekCurrent(c.offset);
    default:
      return stream.SeekEnd(c.offset);
  }
}

TEST(MemoryStream, SeeksStayInsideTheData) {
  ByteString data("0123456789");
  MemoryStream stream(&data);
  // The cases share one stream, so each starts where the one before left it: 9 - 9 = 0, then 0 + 3
  // = 3, then 3 + 7 = 10 is refused. Valid positions are 0 to 9; the end itself cannot be sought.
  const SeekCase cases[] = {
      {0, 9, 9},  {0, 10, -1}, {0, -1, -1}, {1, -9, 0},  {1, 3, 3},
      {1, 7, -1}, {2, -1, 9},  {2, 0, -1},  {2, -10, 0}, {2, -11, -1},
  };
  for (const SeekCase& c : cases) {
    int64_t before = stream.Position();
    EXPECT_EQ(SeekStream(stream, c), c.expected) << c.origin << " " << c.offset;
    EXPECT_EQ(stream.Position(), c.expected < 0 ? before : c.expected);
  }
}

TEST(MemoryStream, ReadsWholeCountsAndWritesOnlyAtTheEnd) {
  ByteString empty;
  MemoryStream fresh(&empty);
  // Empty data has no valid position, so even 0 is refused. Writing still works, as position 0 is
  // the end.
  EXPECT_EQ(fresh.SeekBegin(0), -1);
  EXPECT_EQ(fresh.SeekEnd(0), -1);
  EXPECT_EQ(fresh.Write("ab", 2), 0);
  EXPECT_EQ(fresh.WriteByte('c'), 0);
  EXPECT_STREQ(empty.CStr(), "abc");
  EXPECT_EQ(fresh.Position(), 3);

  ByteString data("\x01\x02\x03\x04\x05\x06", 6);
  MemoryStream stream(&data);
  // Bytes 01 02 read as 0x0201: the low byte comes first.
  EXPECT_EQ(stream.ReadUInt16(), 0x0201);
  EXPECT_EQ(stream.ReadUInt32(), 0x06050403u);
  EXPECT_EQ(stream.ReadByte(), -1);
  stream.SeekBegin(4);
  char buffer[4];
  // Two bytes are left from offset 4, too few for a read of three.
  EXPECT_EQ(stream.Read(buffer, 3), kFileShortRead);
  // The position is still short of the end after that failed read, so a write is refused.
  EXPECT_EQ(stream.Write("x", 1), kStreamWriteBeforeEnd);
}

TEST(MemoryDataStream, SeekCountsBackFromTheEndAndWritesOverwriteThenAppend) {
  MemoryDataStream stream("0123456789", 10);
  // From origin 2 a positive offset counts backwards: 10 - 3 = 7. The end, 10, is allowed here,
  // unlike in MemoryStream.
  EXPECT_EQ(stream.Seek(3, 2), 7);
  EXPECT_EQ(stream.Seek(11, 2), -1);
  EXPECT_EQ(stream.Seek(0, 2), 10);
  EXPECT_EQ(stream.Seek(-11, 1), -1);
  // 9 is no known origin: the offset is ignored and the current position comes back.
  EXPECT_EQ(stream.Seek(4, 9), 10);
  EXPECT_EQ(stream.Seek(8, 0), 8);
  // From position 8 two bytes are overwritten and three appended, which makes 13.
  EXPECT_EQ(stream.Write("abcde", 5), 5);
  EXPECT_EQ(stream.Size(), 13);
  EXPECT_STREQ(stream.Content().CStr(), "01234567abcde");
  // Only the low 32 bits of the offset count, so this goes to 2 and leaves 13 - 2 = 11 bytes to
  // read.
  EXPECT_EQ(stream.Seek(0x100000002LL, 0), 2);
  char buffer[20];
  EXPECT_EQ(stream.Read(buffer, 20), 11);
  EXPECT_EQ(stream.Read(buffer, 20), 0);
}

// A stream that hands out at most a few bytes per call, as host streams may.
class TrickleStream : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  int32_t Read(void* buffer, int32_t n) override {
    return MemoryDataStream::Read(buffer, n < 3 ? n : 3);
  }
  int32_t Write(const void* data, int32_t n) override {
    if (refuseWrites) return 0;
    return MemoryDataStream::Write(data, n < 2 ? n : 2);
  }
  int Close() override {
    ++closed;
    return 0;
  }
  bool refuseWrites = false;
  int closed = 0;
};

TEST(FileOrStream, LoopsOverShortStreamCallsAndClosesOnAShortRead) {
  TrickleStream stream("abcdefgh", 8);
  FileOrStream source;
  source.AttachStream(&stream, true);
  EXPECT_TRUE(source.IsOpen());
  char buffer[16] = {};
  // Seven bytes take three calls: 3, 3 and 1.
  ASSERT_EQ(source.ReadExact(buffer, 7), 0);
  EXPECT_STREQ(buffer, "abcdefg");
  // One byte is left where two are wanted. The short read closes the source, and because the
  // stream was attached as owned, its Close runs too.
  EXPECT_EQ(source.ReadExact(buffer, 2), kFileShortRead);
  EXPECT_FALSE(source.IsOpen());
  EXPECT_EQ(stream.closed, 1);

  TrickleStream sink;
  FileOrStream target;
  target.AttachStream(&sink, false);
  ASSERT_EQ(target.WriteAll("12345", 5), 0);
  EXPECT_STREQ(sink.Content().CStr(), "12345");
  sink.refuseWrites = true;
  // A write that takes 0 bytes has to end the loop as a failure; trying again would never finish.
  EXPECT_EQ(target.WriteAll("6", 1), kFileWriteFailed);
  target.Close();
  EXPECT_EQ(sink.closed, 0);  // not owned: never closed
}

TEST(StreamOverDataStream, SeeksAndReadsThroughTheDataStream) {
  // Passing false leaves ownership with the test, hence the delete at the end.
  MemoryDataStream* inner = new MemoryDataStream("hello world", 11);
  StreamOverDataStream stream(inner, false);
  EXPECT_EQ(stream.Size(), 11);
  // The offset is signed here, 11 - 5 = 6, so the adapter has to turn it into the backwards count
  // that the data stream expects.
  EXPECT_EQ(stream.SeekEnd(-5), 6);
  char buffer[6] = {};
  ASSERT_EQ(stream.Read(buffer, 5), 0);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(stream.SeekBegin(0), 0);
  EXPECT_EQ(stream.SeekCurrent(2), 2);
  delete inner;
}

TEST(FileStream, SeeksReadsAndWrites) {
  std::string dir = test::PeerTempDir(test::CurrentTestName());
  std::string path = (std::filesystem::path(dir) / "f.bin").string();
  FileStream writer(path.c_str(), true, 65001);
  ASSERT_EQ(writer.OpenWrite(), 0);
  ASSERT_EQ(writer.Write("abcdef", 6), 0);
  writer.Close();

  FileStream appender(path.c_str(), false, 65001);
  ASSERT_EQ(appender.OpenWrite(), 0);
  // Opening with false has kept the six bytes, and a file stream may seek to its end, ready to
  // append.
  EXPECT_EQ(appender.SeekEnd(0), 6);
  ASSERT_EQ(appender.Write("gh", 2), 0);
  appender.Close();

  FileStream reader(path.c_str(), false, 65001);
  ASSERT_EQ(reader.OpenRead(), 0);
  EXPECT_EQ(reader.Size(), 8);
  EXPECT_EQ(reader.SeekBegin(2), 2);
  EXPECT_EQ(reader.SeekCurrent(1), 3);
  // Position 2 + 1 = 3 holds "d".
  EXPECT_EQ(reader.ReadByte(), 'd');
  EXPECT_EQ(reader.SeekEnd(-1), 7);
  EXPECT_EQ(reader.ReadByte(), 'h');
  // The read of byte 7 reached the end of the 8 bytes; -1 cannot be mistaken for a byte value.
  EXPECT_EQ(reader.ReadByte(), -1);
  FileStream missing((path + ".none").c_str(), false, 65001);
  EXPECT_EQ(missing.OpenRead(), kFileOpenReadFailed);
  // With false, opening for writing does not create the file either.
  EXPECT_EQ(missing.OpenWrite(), kFileOpenWriteFailed);
}

}  // namespace
}  // namespace tavrel
