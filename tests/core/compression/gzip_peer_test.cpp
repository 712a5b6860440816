// gzip members against the peers: ours read by gzip and Python, theirs (gzip, pigz, Python with
// every optional header field, several members) read by the archive engine and the block engine.
#include <gtest/gtest.h>

#include <string>

#include "core/archive/archive_test_support.h"
#include "core/archive/file_archive.h"
#include "core/compression/decompressor.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Join;
using test::ReadFile;
using test::WriteFile;

// Writes a gzip member of a file with FEXTRA, FNAME, FCOMMENT and FHCRC set.
const char kAllFieldsScript[] =
    "import struct, sys, zlib\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
    "body = c.compress(data) + c.flush()\n"
    "head = b'\\x1f\\x8b\\x08' + bytes([4 | 8 | 16 | 2]) + struct.pack('<I', 1600000000) + "
    "b'\\x00\\xff'\n"
    "head += struct.pack('<H', 5) + b'AB\\x03\\x00z' + b'named.txt\\x00' + b'a comment\\x00'\n"
    "head += struct.pack('<H', zlib.crc32(head) & 0xffff)\n"
    "out = head + body + struct.pack('<II', zlib.crc32(data), len(data) & 0xffffffff)\n"
    "open(sys.argv[2], 'wb').write(out)\n";

// Exits 0 when the gzip file decompresses (all members) to the expected file.
const char kCheckScript[] =
    "import gzip, sys\n"
    "sys.exit(0 if gzip.decompress(open(sys.argv[1], 'rb').read()) == open(sys.argv[2], "
    "'rb').read() else 1)\n";

// Gives each test its own directory with the sample text and the two Python scripts in it. Tests
// pass files between this process and outside commands through that directory, and text_ stays in
// memory as the expected content.
class GzipPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::PeerTempDir(test::CurrentTestName());
    text_ = test::VariedText(300000);
    WriteFile(Path("input.txt"), text_);
    WriteFile(Path("allfields.py"), kAllFieldsScript);
    WriteFile(Path("check.py"), kCheckScript);
  }
  std::string Path(const std::string& name) const { return Join(dir_, name); }
  // Path names a file for calls in this process, Peer the same file for a command line. Mixing
  // them up would hand a command a path in the wrong form.
  std::string Peer(const std::string& name) const { return test::PeerPath(Path(name)); }

  // Extracts with the archive engine and checks every member's file.
  void ExpectExtracts(const std::string& archiveName, const std::string& memberName,
                      const std::string& expected) {
    // Each archive gets an output directory of its own, as several of them hold a file called
    // input.txt and would otherwise overwrite each other's result. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    FileArchive archive;
    archive.SetArchiveFileName(Path(archiveName).c_str());
    archive.SetTargetDirectory(Path("out-" + archiveName).c_str());
    ASSERT_EQ(archive.ExtractAll(), 0) << archiveName << ": " << archive.LastErrorText.CStr();
    EXPECT_TRUE(ReadFile(Path("out-" + archiveName + "/" + memberName)) == expected) << archiveName;
  }

  // Decompresses the first member with the block engine, in chunks.
  void ExpectBlockEngineReads(const std::string& archiveName, size_t chunk) {
    // Fits only archives of input.txt, since the output is compared with text_. The chunk has to
    // be above zero for the loop to advance.
    std::string gz = ReadFile(Path(archiveName));
    Decompressor engine;
    engine.Mode = kModeGzip;
    std::string out;
    for (size_t at = 0; at < gz.size(); at += chunk) {
      const uint8_t* produced;
      int32_t length;
      ASSERT_EQ(engine.DecompressBlock(gz.data() + at,
                                       static_cast<int32_t>(std::min(chunk, gz.size() - at)),
                                       &produced, &length),
                0)
          << archiveName << " " << engine.LastErrorText.CStr();
      out.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
    }
    EXPECT_TRUE(out == text_) << archiveName;
  }

  std::string dir_;
  std::string text_;
};

TEST_F(GzipPeerTest, OurMembersPassGzipAndPython) {
  FileArchive archive;
  archive.SetInputFile(Path("input.txt").c_str());
  archive.SetArchiveFileName(Path("ours.gz").c_str());
  const char* answer;
  archive.ConfigText("FileComment=made here", &answer);
  ASSERT_EQ(archive.Compress(false), 0) << archive.LastErrorText.CStr();
  // gzip -t proves only that the member is consistent in itself; the Python check then compares
  // the content with the input.
  EXPECT_EQ(test::RunPeerCommand("gzip -t " + Peer("ours.gz")), 0);
  EXPECT_EQ(test::RunPeerCommand("/usr/bin/python3 " + Peer("check.py") + " " + Peer("ours.gz") +
                                 " " + Peer("input.txt")),
            0);
  // Appending makes a second member; both readers see the data twice.
  ASSERT_EQ(archive.Compress(true), 0) << archive.LastErrorText.CStr();
  // A reader joins the members of a file, so the expected content after appending is the text
  // followed by itself.
  WriteFile(Path("twice.txt"), text_ + text_);
  EXPECT_EQ(test::RunPeerCommand("gzip -t " + Peer("ours.gz")), 0);
  EXPECT_EQ(test::RunPeerCommand("/usr/bin/python3 " + Peer("check.py") + " " + Peer("ours.gz") +
                                 " " + Peer("twice.txt")),
            0);

  Decompressor engine;
  engine.Mode = kModeGzip;
  std::string block;
  const uint8_t* out;
  int32_t length;
  // The sample is split into 1000 bytes and the rest, with the final flag on the second call only.
  // The first call may return little or nothing, because the compressor can hold data back, so
  // both outputs have to be joined.
  ASSERT_EQ(engine.ProcessBlock(text_.data(), 1000, false, &out, &length), 0);
  block.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  ASSERT_EQ(engine.ProcessBlock(text_.data() + 1000, static_cast<int32_t>(text_.size() - 1000),
                                true, &out, &length),
            0);
  block.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  WriteFile(Path("block.gz"), block);
  EXPECT_EQ(test::RunPeerCommand("gzip -t " + Peer("block.gz")), 0);
  EXPECT_EQ(test::RunPeerCommand("/usr/bin/python3 " + Peer("check.py") + " " + Peer("block.gz") +
                                 " " + Peer("input.txt")),
            0);
}

TEST_F(GzipPeerTest, MembersMadeByThePeersAreRead) {
  ASSERT_EQ(
      test::RunPeerCommand("cd " + test::PeerPath(dir_) +
                           " && gzip -c -N input.txt > gzip.gz && pigz -c input.txt > pigz.gz"),
      0);
  ASSERT_EQ(test::RunPeerCommand("/usr/bin/python3 " + Peer("allfields.py") + " " +
                                 Peer("input.txt") + " " + Peer("python.gz")),
            0);
  ExpectExtracts("gzip.gz", "input.txt", text_);
  ExpectExtracts("pigz.gz", "input.txt", text_);
  // The script stores the name named.txt although its input is input.txt, so finding the file
  // under that name shows that it comes from the header.
  ExpectExtracts("python.gz", "named.txt", text_);
  // Chunks of 1 split every header field and the trailer over several calls, 7 puts the cuts at
  // odd places, and 65536 lets a single call hold header and data together.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{65536}}) {
    ExpectBlockEngineReads("python.gz", chunk);
    ExpectBlockEngineReads("pigz.gz", chunk);
  }

  // Each gzip call stores the name of its own input, so the two members unpack to two files, a and
  // b. printf adds no newline, which keeps the contents exactly "first" and "second".
  ASSERT_EQ(test::RunPeerCommand("cd " + test::PeerPath(dir_) +
                                 " && printf first > a && printf second > b && gzip -c a > multi.gz"
                                 " && gzip -c b >> multi.gz"),
            0);
  FileArchive archive;
  archive.SetArchiveFileName(Path("multi.gz").c_str());
  archive.SetTargetDirectory(Path("multi").c_str());
  ASSERT_EQ(archive.ExtractAll(), 0) << archive.LastErrorText.CStr();
  EXPECT_EQ(archive.MemberCount, 2);
  EXPECT_EQ(ReadFile(Path("multi/a")), "first");
  EXPECT_EQ(ReadFile(Path("multi/b")), "second");
}

// The block engine in gzip framing decodes every member of a stream, as gzip -d joins them.
TEST_F(GzipPeerTest, TheBlockEngineDecodesEveryMemberAsGzipDoes) {
  const std::string sh = "cd " + test::PeerPath(dir_) + " && ";
  // In mixed.gz an empty member stands between two others. It adds no output, but its end must not
  // be taken for the end of the whole stream.
  ASSERT_EQ(test::RunPeerCommand(sh + "head -c 70000 input.txt > a && printf 'second part' > b && "
                                      ": > empty && gzip -c a > two.gz && gzip -c b >> two.gz && "
                                      "pigz -c a > mixed.gz && gzip -c empty >> mixed.gz && "
                                      "pigz -c b >> mixed.gz"),
            0);
  // Three members followed by nine zero bytes, one fewer than the shortest gzip header. The script
  // uses bare file names and so has to run inside the test directory.
  WriteFile(Path("pad.py"),
            "import gzip\nopen('padded.gz', 'wb').write(gzip.compress(open('b', 'rb').read()) * 3"
            " + bytes(9))\n");
  ASSERT_EQ(test::RunPeerCommand(sh + "/usr/bin/python3 pad.py"), 0);
  // Both members are intact and only the tail is wrong, so all of their data must still come out
  // before the error.
  WriteFile(Path("junk.gz"), ReadFile(Path("two.gz")) + "junk");
  struct Case {
    const char* file;
    int expected;  // the code of the call that holds the end
  };
  // Zero padding after the last member is accepted, other bytes are taken for a bad header and
  // give 204.
  const Case cases[] = {{"two.gz", 0}, {"mixed.gz", 0}, {"padded.gz", 0}, {"junk.gz", 204}};
  for (const Case& c : cases) {
    // gzip's own output is the reference for the engine. For junk.gz it exits with 2, a warning
    // about ignored trailing bytes, yet still writes the data; the redirect hides the message.
    ASSERT_EQ(test::RunPeerCommand(sh + "gzip -dc " + c.file + " > " + c.file + ".out 2>/dev/null"),
              c.expected == 0 ? 0 : 2)
        << c.file;
    const std::string expected = ReadFile(Path(std::string(c.file) + ".out"));
    const std::string gz = ReadFile(Path(c.file));
    // With gz.size() as the chunk, members, padding and junk all arrive in a single call, so one
    // call has to cross every member boundary.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, gz.size()}) {
      SCOPED_TRACE(std::string(c.file) + " in chunks of " + std::to_string(chunk));
      Decompressor engine;
      engine.Mode = kModeGzip;
      std::string out;
      int result = 0;
      // Stops at the first error, so the code compared below is that of the failing call and not
      // of a later one.
      for (size_t at = 0; at < gz.size() && result == 0; at += chunk) {
        const uint8_t* produced = nullptr;
        int32_t length = 0;
        result = engine.DecompressBlock(gz.data() + at,
                                        static_cast<int32_t>(std::min(chunk, gz.size() - at)),
                                        &produced, &length);
        // Appended even when the call failed. With the whole of junk.gz in one call, that call
        // returns 204 and also carries the 70011 bytes of both members; checking the result first
        // would lose them.
        out.append(reinterpret_cast<const char*>(produced), static_cast<size_t>(length));
      }
      EXPECT_EQ(result, c.expected) << engine.LastErrorText.CStr();
      // The error text must stay empty after success, also when a stream ends in padding.
      EXPECT_STREQ(engine.LastErrorText.CStr(), c.expected != 0 ? "Invalid file header." : "");
      EXPECT_TRUE(out == expected) << out.size() << " bytes of " << expected.size();
    }
  }
}

// There is no plain copy to compare with, so the test relies on the return code, which covers the
// CRC and length in the trailer. The length check rules out a file that decodes to nothing.
TEST(GzipVectors, PublicGzipFilesInflate) {
  for (const char* name : {"ML-KEM-512.txt.gz", "ML-KEM-768.txt.gz"}) {
    std::string path = test::VectorPath(std::string("cctv/ML-KEM/modulus/") + name);
    std::string gz;
    ASSERT_TRUE(test::ReadFile(path, gz)) << path;
    Decompressor engine;
    engine.Mode = kModeGzip;
    const uint8_t* out;
    int32_t length;
    ASSERT_EQ(engine.DecompressBlock(gz.data(), static_cast<int32_t>(gz.size()), &out, &length), 0)
        << name << " " << engine.LastErrorText.CStr();
    EXPECT_GT(length, 0);
  }
}

}  // namespace
}  // namespace tavrel
