/*
 * Checks the LZW coder of the Unix compress format, first directly on memory streams and then
 * through FileArchive. Encode and Decode wrap the coder for round trips, PackNineBitCodes builds
 * small streams with chosen codes that an encoder would not produce, and NoisyText supplies data
 * that compresses badly. The archive tests exchange files with the external compress and
 * uncompress commands in both directions and check which error text each kind of bad input gives.
 */
#include "core/archive/unix_compress.h"

#include <gtest/gtest.h>

#include <string>

#include "core/archive/archive_test_support.h"
#include "core/archive/file_archive.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

using test::Join;
using test::ReadFile;
using test::WriteFile;

// Codes packed the way the format packs them: little-endian, in groups of eight that are padded
// out when the width changes (the tests below stay within the first group).
std::string PackNineBitCodes(const std::vector<uint32_t>& codes) {
  // Two magic bytes, then 0x90: the block mode bit 0x80 plus a maximum code width of 16.
  std::string out("\x1F\x9D\x90", 3);
  uint64_t accumulator = 0;
  int filled = 0;
  for (uint32_t code : codes) {
    // New codes go in above the bits still waiting, and full bytes leave from the low end. For 'a'
    // (0x61) and 257 (0x101) this gives 61 02 02.
    accumulator |= static_cast<uint64_t>(code) << filled;
    filled += 9;
    while (filled >= 8) {
      out += static_cast<char>(accumulator & 0xFF);
      accumulator >>= 8;
      filled -= 8;
    }
  }
  // Fewer than 8 bits are left here, and their zero padding is too short to be read as another
  // 9-bit code.
  if (filled) out += static_cast<char>(accumulator & 0xFF);
  return out;
}

int Decode(const std::string& data, std::string& out) {
  ByteString in(data.data(), static_cast<int32_t>(data.size()));
  ByteString result;
  MemoryStream input(&in), output(&result);
  LzwSink sink;
  int stop = 0;
  int status = static_cast<int>(LzwDecompress(input, output, sink, &stop));
  // Copied whatever the status, so out holds the bytes decoded before a failure.
  out.assign(result.Data(), static_cast<size_t>(result.Length()));
  return status;
}

std::string Encode(const std::string& data) {
  ByteString in(data.data(), static_cast<int32_t>(data.size()));
  ByteString result;
  MemoryStream input(&in), output(&result);
  LzwSink sink;
  int stop = 0;
  // An ASSERT needs a void function, so this helper uses EXPECT and returns its result even after
  // a failure.
  EXPECT_EQ(LzwCompress(input, output, sink, &stop), LzwStatus::kOK);
  return std::string(result.Data(), static_cast<size_t>(result.Length()));
}

TEST(UnixCompress, RoundTripsThroughEveryCodeWidth) {
  // Size 0 matters too: an empty text still has to give the three header bytes.
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}, size_t{600000}}) {
    std::string text = test::VariedText(size);
    std::string packed = Encode(text);
    EXPECT_EQ(packed.substr(0, 3), std::string("\x1F\x9D\x90", 3));
    std::string back;
    ASSERT_EQ(Decode(packed, back), static_cast<int>(LzwStatus::kOK)) << size;
    EXPECT_TRUE(back == text) << size;
  }
  // A run of one letter makes the encoder use each entry right after defining it: 'a', then 257
  // for "aa", then 258 for "aaa". The decoder meets these codes before it has completed the entry.
  std::string repeated(100000, 'a');
  std::string back;
  ASSERT_EQ(Decode(Encode(repeated), back), static_cast<int>(LzwStatus::kOK));
  EXPECT_TRUE(back == repeated);
}

// Bytes of little redundancy: the dictionary fills, the ratio stalls and the coder clears it.
std::string NoisyText(size_t size) {
  std::string text;
  // A constant, nonzero start value for the xorshift generator: the text is the same in each run,
  // and zero would never change.
  uint64_t state = 88172645463325252ull;
  while (text.size() < size) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    text += "0123456789abcdef"[state & 15];
    // Six bits must be zero, so about one draw in 64 adds a stretch of 200 bytes. The text can
    // therefore end up to 200 bytes longer than asked.
    if ((state & 0x3F0) == 0) text += test::VariedText(200);
  }
  return text;
}

TEST(UnixCompress, ClearsTheFullDictionaryAndStillRoundTrips) {
  // The decoder has to drop its entries at the same point as the encoder; if they got out of step,
  // the text would differ or a code would be rejected.
  std::string text = NoisyText(3000000);
  std::string packed = Encode(text);
  std::string back;
  ASSERT_EQ(Decode(packed, back), static_cast<int>(LzwStatus::kOK));
  EXPECT_TRUE(back == text);
}

TEST(UnixCompress, CodesBeyondTheNextFreeEntryFailCleanly) {
  std::string out;
  // 'a', then the entry being defined (257: fine), then 300, far past the next free entry.
  EXPECT_EQ(Decode(PackNineBitCodes({'a', 257}), out), static_cast<int>(LzwStatus::kOK));
  // 257 is not complete when it arrives, so it stands for the previous string plus its own first
  // letter, "aa". With the first 'a' that makes three.
  EXPECT_EQ(out, "aaa");
  EXPECT_EQ(Decode(PackNineBitCodes({'a', 257, 300}), out), static_cast<int>(LzwStatus::kBadCode));
  EXPECT_EQ(Decode(PackNineBitCodes({'a', 511}), out), static_cast<int>(LzwStatus::kBadCode));
  // A first code above 255.
  EXPECT_EQ(Decode(PackNineBitCodes({300, 'a'}), out), static_cast<int>(LzwStatus::kBadCode));
  // Clear code first: not a byte either.
  EXPECT_EQ(Decode(PackNineBitCodes({256}), out), static_cast<int>(LzwStatus::kBadCode));
}

TEST(UnixCompress, HeaderChecks) {
  struct Case {
    std::string data;
    LzwStatus status;
  };
  // The low five bits of the third byte hold the maximum width, so 0x91 asks for 17 bits. 0xB0 and
  // 0xD0 keep 16 and add bit 0x20 or 0x40. A bare valid header decodes to nothing without error.
  const Case cases[] = {
      {std::string("\x1F", 1), LzwStatus::kNoMagic},
      {std::string("\x1F\x8B\x90", 3), LzwStatus::kBadMagic},
      {std::string("\x1F\x9D", 2), LzwStatus::kNoHeader},
      {std::string("\x1F\x9D\x91", 3), LzwStatus::kTooManyBits},
      {std::string("\x1F\x9D\xB0", 3), LzwStatus::kExtensionBit},
      {std::string("\x1F\x9D\xD0", 3), LzwStatus::kBit6Set},
      {std::string("\x1F\x9D\x90", 3), LzwStatus::kOK},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.data, out), static_cast<int>(c.status));
  }
}

class UnixCompressArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::PeerTempDir(test::CurrentTestName()); }
  std::string Path(const std::string& name) const { return Join(dir_, name); }
  // Paths inside shell commands go through here, while calls in this process use Path.
  std::string Peer(const std::string& name) const { return test::PeerPath(Path(name)); }
  std::string dir_;
};

TEST_F(UnixCompressArchiveTest, FilesMadeByCompressExtract) {
  const std::string text = test::VariedText(400000) + NoisyText(2000000);
  WriteFile(Path("made.txt"), text);
  ASSERT_EQ(test::RunPeerCommand("compress -c " + Peer("made.txt") + " > " + Peer("made.txt.Z")),
            0);
  FileArchive archive;
  archive.SetCompressionMethod(kArchiveMethodUnixCompress);
  archive.SetArchiveFileName(Path("made.txt.Z").c_str());
  archive.SetTargetDirectory(Path("out").c_str());
  ASSERT_EQ(archive.ExtractAll(), 0) << archive.LastErrorText.CStr();
  // The format stores no file name, so the output is named after the archive without its ".Z".
  EXPECT_TRUE(ReadFile(Path("out/made.txt")) == text);
}

TEST_F(UnixCompressArchiveTest, OursExtractWithUncompress) {
  const std::string text = test::VariedText(400000) + NoisyText(2000000);
  WriteFile(Path("ours.txt"), text);
  FileArchive archive;
  archive.SetCompressionMethod(kArchiveMethodUnixCompress);
  archive.SetInputFile(Path("ours.txt").c_str());
  archive.SetArchiveFileName(Path("ours.txt.Z").c_str());
  ASSERT_EQ(archive.Compress(false), 0) << archive.LastErrorText.CStr();
  ASSERT_EQ(test::RunPeerCommand("uncompress -c " + Peer("ours.txt.Z") + " > " + Peer("back.txt")),
            0);
  EXPECT_TRUE(ReadFile(Path("back.txt")) == text);
  // The archive already exists here, so the refusal comes from the method and not from a missing
  // file.
  EXPECT_EQ(archive.Compress(true), 112);
  EXPECT_STREQ(archive.LastErrorText.CStr(),
               "Append is not supported by the UnixCompress compression method.");
}

TEST_F(UnixCompressArchiveTest, BadHeadersAndCodesReportTheirTexts) {
  struct Case {
    std::string data;
    const char* text;
  };
  const Case cases[] = {
      {std::string("\x1F\x9D\xB0", 3), "Header extension bit set."},
      {std::string("\x1F\x9D\xD0", 3), "Header bit 6 set."},
      {std::string("\x1F\x9D\x91", 3), "Data compressed with maxBits > 16."},
      {std::string("\x1E\x9D\x90", 3), "Invalid input magic number."},
      {PackNineBitCodes({'a', 400}), "Error while decompressing content."},
  };
  // Each bad input gives the same code, 102, so only the text tells them apart. In the last case
  // the header is valid and code 400 lies beyond the next free entry, 257.
  for (const Case& c : cases) {
    WriteFile(Path("bad.Z"), c.data);
    FileArchive archive;
    archive.SetCompressionMethod(kArchiveMethodUnixCompress);
    archive.SetArchiveFileName(Path("bad.Z").c_str());
    archive.SetTargetDirectory(Path("out").c_str());
    EXPECT_EQ(archive.ExtractAll(), 102) << c.text;
    EXPECT_STREQ(archive.LastErrorText.CStr(), c.text);
  }
}

}  // namespace
}  // namespace tavrel
