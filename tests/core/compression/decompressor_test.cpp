/*
 * Checks the block engine and the streams built on it in both directions, with zlib as an
 * independent judge. Compress feeds a Decompressor block by block and closes it with an empty
 * final block, Decompress makes the way back, and ZlibInflate decodes the same bytes without the
 * engine. Because of that second reader, a framing mistake made alike when writing and when
 * reading still shows up. An engine gets its Mode before its first block and carries state from
 * call to call, so each helper call builds its own.
 */
#include "core/compression/decompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/codec_stream.h"
#include "core/compression/codec_compression_streams.h"
#include "core/compression/gzip_header.h"

namespace tavrel {
namespace {

std::string SampleText() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "sample " + std::to_string(i % 97) + " text\n";
  return text;
}

// Empty input skips the loop, so the engine then sees nothing but the final call. For other input
// blockSize must be above zero, or the loop would not advance.
std::string Compress(int32_t mode, const std::string& input, size_t blockSize) {
  Decompressor engine;
  engine.Mode = mode;
  std::string out;
  const uint8_t* produced;
  int32_t length;
  for (size_t at = 0; at < input.size(); at += blockSize) {
    size_t n = std::min(blockSize, input.size() - at);
    EXPECT_EQ(
        engine.ProcessBlock(input.data() + at, static_cast<int32_t>(n), false, &produced, &length),
        0);
    // Taken over before the next call, so the result does not depend on how long an earlier output
    // pointer stays valid.
    out.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
  }
  // The final block may carry no data. It ends the deflate stream and adds the footer, so its
  // output belongs to the result as much as that of the loop.
  EXPECT_EQ(engine.ProcessBlock(nullptr, 0, true, &produced, &length), 0);
  out.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
  return out;
}

// Decompresses in chunks of the given size; the result code of the first failing call.
int Decompress(int32_t mode, const std::string& input, size_t chunkSize, std::string& out) {
  Decompressor engine;
  engine.Mode = mode;
  out.clear();
  for (size_t at = 0; at < input.size(); at += chunkSize) {
    size_t n = std::min(chunkSize, input.size() - at);
    const uint8_t* produced = nullptr;
    int32_t length = 0;
    int result =
        engine.DecompressBlock(input.data() + at, static_cast<int32_t>(n), &produced, &length);
    // Output of earlier chunks stays in out on failure, but that of the failing call is dropped.
    if (result != 0) return result;
    out.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
  }
  return 0;
}

// The sign and size of windowBits choose the framing: 15 reads zlib, -15 raw deflate and 16 + 15
// gzip. Decoding stops at the first stream end, so bytes after it go unnoticed here.
std::string ZlibInflate(const std::string& data, int windowBits) {
  // Zeroed because inflateInit2 reads the allocator and input fields; null allocators select
  // zlib's own.
  z_stream z{};
  inflateInit2(&z, windowBits);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[4096];
  int result;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (result == Z_OK);
  inflateEnd(&z);
  // Truncated input ends the loop with a buffer error instead of Z_STREAM_END. The marker text
  // then makes the comparison fail, even where the expected text is empty.
  return result == Z_STREAM_END ? out : "<inflate failed>";
}

TEST(Decompressor, AnEmptyFinalBlockIsACompleteGzipMember) {
  std::string member = Compress(kModeGzip, "", 1);
  // 10 header bytes, at least 2 for an empty deflate stream and 8 for the trailer.
  ASSERT_GE(member.size(), 20u);
  EXPECT_EQ(static_cast<uint8_t>(member[0]), 0x1F);
  EXPECT_EQ(static_cast<uint8_t>(member[1]), 0x8B);
  EXPECT_EQ(member[3], 0);
  EXPECT_EQ(static_cast<uint8_t>(member[9]), 255);
  // The CRC-32 of no data is 0 and so is its length, hence eight zero bytes.
  EXPECT_EQ(member.substr(member.size() - 8), std::string(8, '\0'));
  EXPECT_EQ(ZlibInflate(member, 16 + 15), "");
}

TEST(Decompressor, OneBlockOrManyGiveTheSameDataToAnyReader) {
  const std::string text = SampleText();
  // One call, 45 calls and 6385 calls for the same text, before the final one. The compressed
  // bytes may differ between them; what must agree is the decoded data.
  for (size_t block : {text.size(), size_t{1000}, size_t{7}}) {
    std::string gzip = Compress(kModeGzip, text, block);
    EXPECT_TRUE(ZlibInflate(gzip, 16 + 15) == text) << block;
    std::string ours;
    ASSERT_EQ(Decompress(kModeGzip, gzip, gzip.size(), ours), 0);
    EXPECT_TRUE(ours == text);
    std::string raw = Compress(kModeRawDeflate, text, block);
    EXPECT_TRUE(ZlibInflate(raw, -15) == text);
    ASSERT_EQ(Decompress(kModeRawDeflate, raw, 100, ours), 0);
    EXPECT_TRUE(ours == text);
  }
}

// Read as one big-endian number, 0x789C is 30876 = 31 * 996; zlib readers require that the two
// header bytes divide by 31.
TEST(Decompressor, ZlibFramingStartsWith789CAndEndsWithTheAdler32) {
  const std::string text = SampleText();
  std::string framed = Compress(kModeZlib, text, 4096);
  EXPECT_EQ(static_cast<uint8_t>(framed[0]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(framed[1]), 0x9C);
  uLong adler =
      adler32(1, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  // The checksum is stored high byte first, unlike the little-endian gzip trailer. Each byte is
  // widened before its shift, as tail[0] << 24 could overflow an int.
  const uint8_t* tail = reinterpret_cast<const uint8_t*>(framed.data() + framed.size() - 4);
  EXPECT_EQ((uLong{tail[0]} << 24) | (uLong{tail[1]} << 16) | (uLong{tail[2]} << 8) | tail[3],
            adler);
  EXPECT_TRUE(ZlibInflate(framed, 15) == text);
  std::string ours;
  // Chunks of 3 always split the 4-byte checksum over at least two calls, so the reader has to
  // keep a partial one.
  ASSERT_EQ(Decompress(kModeZlib, framed, 3, ours), 0);
  EXPECT_TRUE(ours == text);
}

// A member with every optional header field, built by hand.
std::string MemberWithAllFields(const std::string& text) {
  // The layout is 10 fixed bytes, 6 of extra field, 9 of name, 10 of comment and 2 of header CRC,
  // 37 before the deflate data. Flag byte 0x1E is 2 + 4 + 8 + 16. The explicit string lengths keep
  // the embedded zero bytes, which a plain literal conversion would cut at.
  std::string raw = Compress(kModeRawDeflate, text, text.size());
  std::string member("\x1F\x8B\x08\x1E\0\0\0\0\0\xFF", 10);
  member += std::string("\x04\0ABCD", 6);
  member += std::string("name.txt\0", 9);
  member += std::string("a comment\0", 10);
  uLong headerCrc =
      crc32(0, reinterpret_cast<const Bytef*>(member.data()), static_cast<uInt>(member.size()));
  // The header CRC is the low 16 bits of the CRC-32 over the 35 bytes so far, low byte first. It
  // has to be computed before these two bytes are added.
  member += static_cast<char>(headerCrc & 0xFF);
  member += static_cast<char>((headerCrc >> 8) & 0xFF);
  member += raw;
  ByteString trailer;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  WriteGzipTrailer(static_cast<uint32_t>(crc), static_cast<uint32_t>(text.size()), trailer);
  return member + std::string(trailer.Data(), static_cast<size_t>(trailer.Length()));
}

TEST(Decompressor, OneBytePerCallGivesTheSameOutputAsOneCall) {
  const std::string text = SampleText();
  const std::string member = MemberWithAllFields(text);
  // zlib has to accept the handmade member first; otherwise a failure below could come from the
  // fixture and not from the engine.
  ASSERT_TRUE(ZlibInflate(member, 16 + 15) == text);
  std::string whole, bytewise;
  ASSERT_EQ(Decompress(kModeGzip, member, member.size(), whole), 0);
  ASSERT_EQ(Decompress(kModeGzip, member, 1, bytewise), 0);
  EXPECT_TRUE(whole == text);
  EXPECT_TRUE(bytewise == text);

  // The calls that only complete header parts answer nothing.
  Decompressor engine;
  engine.Mode = kModeGzip;
  // 37 is the header size of MemberWithAllFields, so the last pass delivers the second header CRC
  // byte. Starting length at -1 shows that the engine itself writes the 0. A change to the fields
  // there must change this count too.
  for (size_t i = 0; i < 37; ++i) {
    const uint8_t* produced = nullptr;
    int32_t length = -1;
    ASSERT_EQ(engine.DecompressBlock(member.data() + i, 1, &produced, &length), 0);
    EXPECT_EQ(length, 0);
  }
  EXPECT_TRUE(engine.HeaderDone);
}

// Each case patches one byte of an otherwise good member: the two magic bytes, the method and the
// flags. 32 sets the lowest reserved flag bit and 0xE0 all three of them.
TEST(Decompressor, BadHeadersFailWith204) {
  const std::string text = "abc";
  std::string member = Compress(kModeGzip, text, 3);
  struct Case {
    size_t at;
    char value;
  };
  const Case cases[] = {{0, 0x1E}, {1, 0x00}, {2, 0x07}, {3, 32}, {3, static_cast<char>(0xE0)}};
  for (const Case& c : cases) {
    std::string bad = member;
    bad[c.at] = c.value;
    std::string out;
    Decompressor engine;
    engine.Mode = kModeGzip;
    const uint8_t* produced;
    int32_t length;
    EXPECT_EQ(
        engine.DecompressBlock(bad.data(), static_cast<int32_t>(bad.size()), &produced, &length),
        kDecompressBadHeader);
    EXPECT_STREQ(engine.LastErrorText.CStr(), "Invalid file header.");
  }
}

TEST(Decompressor, ACorruptedBodyIsReportedNotAccepted) {
  const std::string text = SampleText();
  std::string member = Compress(kModeGzip, text, text.size());
  std::string out;
  std::string badCrc = member;
  // The trailer is the last 8 bytes, CRC first and then length, so this hits the lowest CRC byte
  // while the data still inflates.
  badCrc[badCrc.size() - 8] ^= 1;
  EXPECT_EQ(Decompress(kModeGzip, badCrc, 100, out), kDecompressInflateFailed);
  std::string badLength = member;
  // The highest length byte: 44690 is 0x0000AE92 and becomes 0x0100AE92, with the CRC still right.
  badLength[badLength.size() - 1] ^= 1;
  EXPECT_EQ(Decompress(kModeGzip, badLength, badLength.size(), out), kDecompressInflateFailed);
  std::string badAdler = Compress(kModeZlib, text, 1000);
  badAdler[badAdler.size() - 1] ^= 1;
  // With one byte per call the checksum can be judged only on the very last call, so the error
  // must come from there.
  EXPECT_EQ(Decompress(kModeZlib, badAdler, 1, out), kDecompressInflateFailed);
  std::string badData = member;
  badData[20] ^= 0x55;
  badData[21] ^= 0x55;
  // Depending on where the damage lands, the deflate data breaks or the checksum fails later, so
  // only a nonzero code is required.
  EXPECT_NE(Decompress(kModeGzip, badData, badData.size(), out), 0);
}

// Collects what the data events carry, checking that each block arrives terminated.
class CollectingSink : public DecompressorSink {
 public:
  void SetEventCodePage(int32_t codePage) override { lastCodePage = codePage; }
  int CompressedData(const char** data, int32_t* length) override {
    return Take(compressed, *data, *length);
  }
  int DecompressedData(const char** data, int32_t* length) override {
    return Take(decompressed, *data, *length);
  }
  // Reads the byte just past the block, so an event must pass a buffer with a zero after its
  // length bytes. One unterminated block leaves terminated false for good.
  int Take(std::string& to, const char* data, int32_t length) {
    to.append(data, static_cast<size_t>(length));
    terminated = terminated && data[length] == 0;
    ++events;
    return answer;
  }
  std::string compressed, decompressed;
  bool terminated = true;
  int events = 0;
  int32_t lastCodePage = -1;
  // What each data event hands back to the engine; nonzero plays a failing handler.
  int answer = 0;
};

TEST(DecompressorEvents, EachDirectionReportsTheBytesItProduces) {
  const std::string text = SampleText();
  CollectingSink sink;
  Decompressor engine;
  engine.SetEvents(&sink);
  engine.Mode = kModeGzip;
  engine.CodePage = 65001;
  std::string returned;
  const uint8_t* produced;
  int32_t length;
  for (size_t at = 0; at < text.size(); at += 10000) {
    size_t n = std::min<size_t>(10000, text.size() - at);
    // The last data block is itself the final one, with no empty call after it: four blocks of
    // 10000 bytes and one of 4690.
    ASSERT_EQ(engine.ProcessBlock(text.data() + at, static_cast<int32_t>(n), at + n == text.size(),
                                  &produced, &length),
              0);
    returned.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
  }
  EXPECT_EQ(sink.compressed, returned);  // header, deflate data and footer all reported
  EXPECT_TRUE(sink.decompressed.empty());
  EXPECT_EQ(sink.lastCodePage, 65001);

  // The same sink serves the reader, so the check of terminated at the end covers the events of
  // both directions.
  Decompressor reader;
  reader.SetEvents(&sink);
  reader.Mode = kModeGzip;
  ASSERT_EQ(reader.DecompressBlock(returned.data(), static_cast<int32_t>(returned.size()),
                                   &produced, &length),
            0);
  EXPECT_EQ(sink.decompressed, text);
  EXPECT_TRUE(sink.terminated);
}

// Event errors and engine errors are kept apart: the handler's 9 goes to EventErrorCode, while the
// call returns 0, LastErrorCode stays 0 and the output is complete.
TEST(DecompressorEvents, AFailingSinkLeavesTheEventErrorAndTheCallGoesOn) {
  const std::string text = SampleText();
  CollectingSink sink;
  sink.answer = 9;
  Decompressor engine;
  engine.SetEvents(&sink);
  engine.Mode = kModeZlib;
  const uint8_t* produced;
  int32_t length;
  ASSERT_EQ(
      engine.ProcessBlock(text.data(), static_cast<int32_t>(text.size()), true, &produced, &length),
      0);
  std::string out(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
  EXPECT_EQ(ZlibInflate(out, 15), text);
  EXPECT_GT(sink.events, 1);  // the events after the failing one still fired
  EXPECT_EQ(sink.compressed, out);
  EXPECT_EQ(engine.EventErrorCode, 9);
  EXPECT_STREQ(engine.EventErrorText.CStr(),
               "An unhandled error occurred in the CompressedData event handler");
  EXPECT_EQ(engine.LastErrorCode, 0);

  Decompressor reader;
  reader.SetEvents(&sink);
  reader.Mode = kModeZlib;
  ASSERT_EQ(
      reader.DecompressBlock(out.data(), static_cast<int32_t>(out.size()), &produced, &length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(produced), static_cast<size_t>(length)),
            text);
  EXPECT_STREQ(reader.EventErrorText.CStr(),
               "An unhandled error occurred in the DecompressedData event handler");
}

// The streams take the mode one higher than the engine's constant, hence the + 1.
TEST(CodecCompressStream, AnEmptySourceGivesOneEmptyFinalBlock) {
  ByteString empty;
  CodecCompressStream stream(new CodecBufferStream(&empty), kModeGzip + 1);
  char buffer[64];
  int32_t n = stream.ReadBlock(buffer, sizeof buffer);
  EXPECT_EQ(ZlibInflate(std::string(buffer, static_cast<size_t>(n)), 16 + 15), "");
  // A second read has to return 0. A stream that closed the engine again here would produce a
  // second member, and readers that loop until 0 would not stop.
  EXPECT_EQ(stream.ReadBlock(buffer, sizeof buffer), 0);
}

TEST(CodecStreams, CompressAndDecompressThroughStreams) {
  const std::string text = SampleText();
  ByteString source(text.data(), static_cast<int32_t>(text.size()));
  CodecCompressStream compress(new CodecBufferStream(&source), kModeZlib + 1);
  std::string compressed;
  char buffer[5000];
  while (int32_t n = compress.ReadBlock(buffer, sizeof buffer))
    compressed.append(buffer, static_cast<size_t>(n));
  EXPECT_TRUE(ZlibInflate(compressed, 15) == text);

  ByteString result;
  CodecDecompressStream decompress(new CodecBufferStream(&result), kModeZlib + 1);
  for (size_t at = 0; at < compressed.size(); at += 700)
    ASSERT_EQ(decompress.Write(compressed.data() + at,
                               static_cast<int32_t>(std::min<size_t>(700, compressed.size() - at))),
              0);
  // The result is compared only after Flush has succeeded, not straight after the last Write.
  ASSERT_EQ(decompress.Flush(), 0);
  EXPECT_TRUE(std::string(result.Data(), static_cast<size_t>(result.Length())) == text);
}

}  // namespace
}  // namespace tavrel
