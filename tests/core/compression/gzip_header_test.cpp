/*
 * Pins the exact bytes of gzip headers and trailers, and the deflate layer that works beside them.
 * The header tests use fixed arrays and compare positions and bytes, with no compressor involved.
 * The writer tests send data through DeflateWriter into a MemoryStream and read it back with a
 * raw-inflate ZStream, so both halves have to agree on headerless deflate.
 */
#include "core/compression/gzip_header.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/compression/deflate_writer.h"
#include "core/compression/zstream.h"
#include "core/stream.h"

namespace tavrel {
namespace {

// position goes in as the start and comes out just past the header, so it is set back to 0 before
// each call.
TEST(ParseGzipHeader, WalksTheOptionalFieldsAndNeedsThemWhole) {
  const uint8_t plain[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  int64_t position = 0;
  EXPECT_TRUE(ParseGzipHeader(plain, 10, position));
  EXPECT_EQ(position, 10);
  position = 0;
  EXPECT_FALSE(ParseGzipHeader(plain, 9, position));

  uint8_t named[12] = {0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 3, 'a', 'b'};
  position = 0;
  // The name flag is set but no zero byte ends "ab", so the header counts as incomplete.
  EXPECT_FALSE(ParseGzipHeader(named, 12, position));

  // FEXTRA (2 bytes), FNAME "n", FCOMMENT "c", FHCRC.
  const uint8_t all[] = {0x1F, 0x8B, 8, 4 | 8 | 16 | 2, 0,    0,   0, 0, 0, 3, 2, 0, 'x', 'y', 'n',
                         0,    'c',  0, 0xAA,           0xBB, 0x99};
  position = 0;
  EXPECT_TRUE(ParseGzipHeader(all, sizeof all, position));
  // 10 fixed bytes, 4 of extra field, 2 of name, 2 of comment and 2 of header CRC. The 0x99 after
  // them is already body and must not be consumed.
  EXPECT_EQ(position, 20);
  position = 0;
  // One byte less cuts the header CRC in half.
  EXPECT_FALSE(ParseGzipHeader(all, 19, position));
}

TEST(WriteGzipHeader, WritesFlagsOnlyForTheFieldsGiven) {
  ByteString bare;
  // A null name and an empty comment both leave their flag clear. The time is in milliseconds and
  // is cut to seconds, not rounded: 1700000000999 gives 1700000000 = 0x6553F100, stored low byte
  // first.
  ASSERT_EQ(WriteGzipHeader(nullptr, "", 1700000000999LL, bare), 0);
  ASSERT_EQ(bare.Length(), 10);
  const uint8_t expected[10] = {0x1F, 0x8B, 8, 0, 0x00, 0xF1, 0x53, 0x65, 0, 255};
  EXPECT_EQ(std::memcmp(bare.Data(), expected, 10), 0);

  ByteString named;
  WriteGzipHeader("a.txt", "note", 0, named);
  ASSERT_EQ(named.Length(), 10 + 6 + 5);
  EXPECT_EQ(named.Bytes()[3], 8 | 16);
  EXPECT_EQ(std::string(named.Data() + 10, 6), std::string("a.txt\0", 6));
  EXPECT_EQ(std::string(named.Data() + 16, 5), std::string("note\0", 5));

  ByteString trailer;
  WriteGzipTrailer(0x352441C2u, 3, trailer);
  const uint8_t words[8] = {0xC2, 0x41, 0x24, 0x35, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(trailer.Data(), words, 8), 0);
}

TEST(ZStream, BufferErrorAfterTheInputRanOutIsNotAFailure) {
  ZStream stream;
  ASSERT_TRUE(RawInflateInit(stream));
  uint8_t out[16];
  uint32_t produced = 99;
  stream.SetInput(nullptr, 0);
  // zlib answers a call that can make no progress with a buffer error, which the wrapper turns
  // into 0. Starting produced at 99 shows that it gets reset.
  EXPECT_EQ(stream.Inflate(out, 0, sizeof out, &produced), 0);
  EXPECT_EQ(produced, 0u);
  EXPECT_FALSE(stream.HasMore());
  const uint8_t junk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  stream.SetInput(junk, 4);
  // The low three bits of 0xFF announce a final block of the reserved type 3, which inflate
  // rejects.
  EXPECT_EQ(stream.Inflate(out, 0, sizeof out, &produced), 1);
}

TEST(DeflateWriter, NothingWrittenStillGivesAValidDeflateStream) {
  ByteString compressed;
  MemoryStream sink(&compressed);
  DeflateWriter writer(&sink, 6);
  ASSERT_EQ(writer.OpenWrite(), 0);
  EXPECT_EQ(writer.Close(), 0);
  ASSERT_GT(compressed.Length(), 0);

  ZStream inflater;
  ASSERT_TRUE(RawInflateInit(inflater));
  inflater.SetInput(compressed.Data(), static_cast<uint32_t>(compressed.Length()));
  uint8_t out[16];
  uint32_t produced = 0;
  EXPECT_EQ(inflater.Inflate(out, 0, sizeof out, &produced), 0);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(inflater.Finished, 1u);
}

TEST(DeflateWriter, LargeInputRoundTripsThroughInflate) {
  std::string input;
  // 177800 bytes, so 36 writes below, the last of 2800. The largest product, 19999 * 7919, still
  // fits an int.
  for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i * 7919 % 1000) + "\n";
  ByteString compressed;
  MemoryStream sink(&compressed);
  DeflateWriter writer(&sink, 9);
  ASSERT_EQ(writer.OpenWrite(), 0);
  for (size_t at = 0; at < input.size(); at += 5000) {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(5000, input.size() - at));
    ASSERT_EQ(writer.Write(input.data() + at, n), 0);
  }
  ASSERT_EQ(writer.Finish(), 0);
  // Both totals describe the uncompressed input and are read after Finish and before Close.
  EXPECT_EQ(writer.Deflate().TotalIn, input.size());
  EXPECT_EQ(writer.Deflate().Crc.Value, crc32(0, reinterpret_cast<const Bytef*>(input.data()),
                                              static_cast<uInt>(input.size())));
  writer.Close();

  ZStream inflater;
  ASSERT_TRUE(RawInflateInit(inflater));
  inflater.SetInput(compressed.Data(), static_cast<uint32_t>(compressed.Length()));
  std::string output;
  uint8_t block[4096];
  do {
    uint32_t produced = 0;
    ASSERT_EQ(inflater.Inflate(block, 0, sizeof block, &produced), 0);
    output.append(reinterpret_cast<char*>(block), produced);
  } while (inflater.HasMore());
  EXPECT_EQ(output, input);
}

}  // namespace
}  // namespace tavrel
