/*
 * Exercises FileArchive on gzip data in files, memory and streams, checking return codes, error
 * texts, output and events. The fixture ties one archive to a recording sink that both logs events
 * and steers the run: tests set its answers or callbacks before an operation and read its logs
 * after it. Input comes from Compress or from Member, which builds single gzip members that a test
 * can damage, cut or join. Settings and sink state carry over between runs within a test, so the
 * order of steps matters.
 */
#include "core/archive/file_archive.h"

#include <gtest/gtest.h>

#include <string>

#include "core/archive/archive_test_support.h"
#include "core/compression/decompressor.h"
#include "core/compression/gzip_header.h"
#include "core/file_by_name.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Join;
using test::ReadFile;
using test::RecordingSink;
using test::WriteFile;

class FileArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name goes into the folder, which keeps equal file names in different tests
    // apart.
    dir_ = test::PeerTempDir(test::CurrentTestName());
    archive_.SetEvents(&sink_);
  }
  std::string Path(const std::string& name) const { return Join(dir_, name); }

  // A gzip member compressed by the block engine, with the header fields given.
  static std::string Member(const std::string& data, const char* name, const char* comment) {
    // Raw deflate output has no gzip framing, so header and trailer are added separately. All the
    // data goes in as one block, and the deflate stream must be complete after it because the
    // trailer follows directly.
    Decompressor engine;
    engine.Mode = kModeRawDeflate;
    const uint8_t* out;
    int32_t length;
    engine.ProcessBlock(data.data(), static_cast<int32_t>(data.size()), true, &out, &length);
    ByteString member;
    WriteGzipHeader(name, comment, 1600000000000LL, member);
    member.Append(out, length);
    // The trailer is eight bytes, CRC-32 then length, both taken over the uncompressed data. Tests
    // that alter or cut the end of a member count on this layout.
    CRC32Object crc;
    crc.Update(data.data(), 0, static_cast<int64_t>(data.size()));
    WriteGzipTrailer(crc.Value, static_cast<uint32_t>(data.size()), member);
    return std::string(member.Data(), static_cast<size_t>(member.Length()));
  }

  std::string dir_;
  // Declared before archive_, which is given its address: members are destroyed in reverse order,
  // so the sink outlives the archive.
  RecordingSink sink_;
  FileArchive archive_;
};

TEST_F(FileArchiveTest, CompressesAndExtractsAFileWithItsTime) {
  const std::string text = test::VariedText(200000);
  WriteFile(Path("hello.txt"), text);
  // The time is set by hand before compressing, so finding it again on the extracted file shows
  // that it travelled through the archive and is not just the moment of writing.
  ASSERT_EQ(SetFileTimesByName(Path("hello.txt").c_str(), 1500000000000LL, 0, 0, 65001), 0);
  archive_.SetInputFile(Path("hello.txt").c_str());
  archive_.SetArchiveFileName(Path("hello.txt.gz").c_str());
  archive_.SetFileComment("a note");
  ASSERT_EQ(archive_.Compress(false), 0) << archive_.LastErrorText.CStr();
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"start 0 hello.txt", "done 0"}));
  EXPECT_EQ(sink_.lastPercent, 100);
  std::string gz = ReadFile(Path("hello.txt.gz"));
  ASSERT_GT(gz.size(), 30u);
  // Flag bits 8 and 16 announce a name and a comment. Optional fields start after the 10-byte
  // basic header, so the name and its closing zero, 9 + 1 bytes, fill offsets 10 to 19.
  EXPECT_EQ(gz[3], 8 | 16);
  EXPECT_EQ(gz.substr(10, 10), std::string("hello.txt\0", 10));

  FileArchive extractor;
  extractor.SetEvents(&sink_);
  // The sink also served the compressing archive. Clearing its log makes the count of 2 below
  // cover the extraction alone.
  sink_.events.clear();
  extractor.SetArchiveFileName(Path("hello.txt.gz").c_str());
  extractor.SetTargetDirectory(Path("out").c_str());
  ASSERT_EQ(extractor.ExtractAll(), 0) << extractor.LastErrorText.CStr();
  EXPECT_TRUE(ReadFile(Path("out/hello.txt")) == text);
  EXPECT_STREQ(extractor.MemberComment.CStr(), "a note");
  int64_t modified = 0;
  ASSERT_EQ(GetFileTimesByName(Path("out/hello.txt").c_str(), &modified, nullptr, nullptr, 65001),
            0);
  EXPECT_EQ(modified, 1500000000000LL);
  EXPECT_EQ(sink_.events.size(), 2u);
  const char* answer = nullptr;
  ASSERT_EQ(extractor.ConfigText("FileDecompressedSize", &answer), 0);
  EXPECT_STREQ(answer, "200000");
}

TEST_F(FileArchiveTest, MemoryInputAndStreamOutput) {
  archive_.SetInputData("in memory", 9);
  MemoryDataStream out;
  archive_.SetOutputStream(&out);
  ASSERT_EQ(archive_.Compress(false), 0) << archive_.LastErrorText.CStr();
  // This is a reference into the stream, so out has to stay alive and unchanged while the
  // extractors below read from it.
  TextString& gz = out.Content();
  EXPECT_EQ(gz.Bytes()[3], 0);  // no name, no comment

  // The host's streams are closed afterwards unless the settings say otherwise.
  struct CountingStream : MemoryDataStream {
    // The comma operator counts the call first and then yields 0 as the result.
    int Close() override { return ++closed, 0; }
    int closed = 0;
  };
  for (const char* setting : {"CloseStreamAfterExtract=true", "CloseStreamAfterExtract=false"}) {
    // Archive and stream are new in each pass, so the close count starts at 0 and the first
    // setting does not leak into the second pass.
    FileArchive extractor;
    extractor.SetInputData(gz.Data(), gz.Length());
    CountingStream plain;
    extractor.SetOutputStream(&plain);
    const char* answer;
    extractor.ConfigText(setting, &answer);
    ASSERT_EQ(extractor.ExtractAll(), 0) << extractor.LastErrorText.CStr();
    EXPECT_STREQ(plain.Content().CStr(), "in memory");
    EXPECT_EQ(plain.closed, extractor.CloseStreamAfterExtract ? 1 : 0) << setting;
  }
}

TEST_F(FileArchiveTest, RefusesToCompressAFileIntoItselfOrWithoutOutput) {
  WriteFile(Path("same.gz"), "data");
  archive_.SetInputFile(Path("same.gz").c_str());
  // The extra "./" spells the same file differently, so comparing the two path strings alone would
  // not notice the clash.
  archive_.SetArchiveFileName(Path("./same.gz").c_str());
  EXPECT_EQ(archive_.Compress(false), 112);
  EXPECT_STREQ(archive_.LastErrorText.CStr(), "File cannot be compressed to itself.");
  // The refusal has to come before the output is opened for writing, or the only copy of the data
  // would be truncated.
  EXPECT_EQ(ReadFile(Path("same.gz")), "data");

  // Both directions give 119 when something to work on is missing, but with different texts: here
  // there is input and no output, below there is no archive at all.
  FileArchive none;
  none.SetInputData("x", 1);
  EXPECT_EQ(none.Compress(false), 119);
  EXPECT_STREQ(none.LastErrorText.CStr(),
               "No output would be produced. Specify an archive or enable streaming.");
  FileArchive empty;
  EXPECT_EQ(empty.ExtractAll(), 119);
  EXPECT_STREQ(empty.LastErrorText.CStr(), "A valid archive stream or filename must be specified.");
}

TEST_F(FileArchiveTest, AppendingNeedsAnExistingArchive) {
  archive_.SetInputData("x", 1);
  archive_.SetArchiveFileName(Path("missing.gz").c_str());
  EXPECT_EQ(archive_.Compress(true), 112);
  // Only the text up to "0x" is compared, so the system's error number may differ between
  // platforms.
  std::string expected =
      "Cannot open archive file for writing \"" + Path("missing.gz") + "\". (error 0x";
  EXPECT_EQ(std::string(archive_.LastErrorText.CStr()).substr(0, expected.size()), expected);
  // Appending must not create the archive as a side effect of trying to open it.
  EXPECT_FALSE(test::Exists(Path("missing.gz")));
  // Memory input has no file name, hence the empty name after "start 0 ". The done event fires
  // even though the operation failed.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"start 0 ", "done 0"}));
}

TEST_F(FileArchiveTest, AnAlteredCrcFailsAfterTheDataIsWritten) {
  std::string member = Member("checked data", "c.txt", nullptr);
  // Eight bytes from the end is the first byte of the stored CRC. Flipping one bit there leaves
  // the deflate data intact, so the mismatch can only show once everything is decompressed.
  member[member.size() - 8] ^= 0x40;
  WriteFile(Path("bad.gz"), member);
  archive_.SetArchiveFileName(Path("bad.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  EXPECT_EQ(archive_.ExtractAll(), 127);
  EXPECT_STREQ(archive_.LastErrorText.CStr(), "The CRC-32 checksum is incorrect.");
  // The extracted file stays on disk after a checksum failure, unlike after an interrupt.
  EXPECT_EQ(ReadFile(Path("out/c.txt")), "checked data");
  EXPECT_EQ(sink_.errors, (std::vector<std::string>{"127 The CRC-32 checksum is incorrect."}));
}

TEST_F(FileArchiveTest, TruncatedMembersFailWithTheReadError) {
  std::string member = Member("some data to cut short", "cut.txt", nullptr);
  // Dropping 3 bytes cuts inside the length field of the trailer. Keeping 24 cuts inside the
  // compressed data: the header takes 10 bytes and "cut.txt" with its zero 8, so 6 bytes of
  // deflate data remain.
  for (size_t keep : {member.size() - 3, size_t{24}}) {
    WriteFile(Path("cut.gz"), member.substr(0, keep));
    FileArchive archive;
    archive.SetArchiveFileName(Path("cut.gz").c_str());
    archive.SetTargetDirectory(Path("out").c_str());
    EXPECT_EQ(archive.ExtractAll(), 111) << keep;
    EXPECT_STREQ(archive.LastErrorText.CStr(), "Error while reading gzip file content.");
  }
  // An extra field that claims more bytes than there are.
  std::string extra(
      "\x1F\x8B\x08\x04\0\0\0\0\0\xFF\xFF\x00"
      "ab",
      14);
  // Flag 4 announces the extra field, and its length bytes FF 00 mean 255 while only "ab" follows.
  // The literal is split before "ab" because those letters would otherwise be read as part of the
  // hex escape.
  WriteFile(Path("extra.gz"), extra);
  FileArchive archive;
  archive.SetArchiveFileName(Path("extra.gz").c_str());
  EXPECT_EQ(archive.ExtractAll(), 102);
  EXPECT_STREQ(archive.LastErrorText.CStr(), "The GZIP header is invalid.");
}

TEST_F(FileArchiveTest, TrailingGarbageGoesThroughTheErrorEventWithItsIgnoreFlag) {
  WriteFile(Path("t.gz"), Member("one", "one.txt", nullptr) + "not a member");
  archive_.SetArchiveFileName(Path("t.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  EXPECT_EQ(archive_.ExtractAll(), 102);
  EXPECT_STREQ(archive_.LastErrorText.CStr(), "Trailing garbage data detected.");
  EXPECT_EQ(sink_.errors, (std::vector<std::string>{"102 Trailing garbage data detected."}));
  EXPECT_EQ(ReadFile(Path("out/one.txt")), "one");

  // With the ignore flag set, the same archive gives 0, yet the error event still fires once. The
  // log is cleared so that the count belongs to this run.
  sink_.errors.clear();
  sink_.ignoreErrors = true;
  EXPECT_EQ(archive_.ExtractAll(), 0);
  EXPECT_EQ(sink_.errors.size(), 1u);

  sink_.ignoreErrors = false;
  // With no valid member in front, the same kind of bytes counts as a bad header and not as
  // trailing garbage. The ignore flag is reset first, as it would still apply to this run.
  WriteFile(Path("junk.gz"), "plain text, not gzip");
  archive_.SetArchiveFileName(Path("junk.gz").c_str());
  EXPECT_EQ(archive_.ExtractAll(), 102);
  EXPECT_STREQ(archive_.LastErrorText.CStr(), "The GZIP header is invalid.");
}

TEST_F(FileArchiveTest, SeveralMembersExtractUnderTheirOwnNames) {
  WriteFile(Path("multi.gz"),
            Member("first", "a.txt", nullptr) + Member("second", nullptr, nullptr));
  archive_.SetArchiveFileName(Path("multi.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  ASSERT_EQ(archive_.ExtractAll(), 0) << archive_.LastErrorText.CStr();
  EXPECT_EQ(archive_.MemberCount, 2);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "first");
  // The second member has no stored name, so one is made from the archive's name and the member's
  // index, counted from 0.
  EXPECT_EQ(ReadFile(Path("out/multi.gz.1.unzipped")), "second");
}

TEST_F(FileArchiveTest, MemberNamesNeverLeaveTheTargetDirectory) {
  struct Case {
    const char* headerName;
    const char* landsAs;
  };
  // Only the part after the last slash, backslash or drive colon is kept, on every platform:
  // "sub\..\..\y" gives "y". Names of just dots, with or without a trailing space, leave nothing
  // usable, and the archive's own name takes over.
  const Case cases[] = {{"../../x", "x"},        {"C:\\x2", "x2"},     {"/etc/abs", "abs"},
                        {"sub\\..\\..\\y", "y"}, {"D:drive", "drive"}, {"..", "evil.gz"},
                        {".. ", "evil.gz"},      {"...", "evil.gz"}};
  // The target lies two folders below the test's own, so an escape lands where the test looks
  // (and a leftover of someone else's in the system's temporary folder cannot matter).
  std::filesystem::create_directories(Path("box"));
  for (const Case& c : cases) {
    std::string folder = Path("box/safe");
    WriteFile(Path("evil.gz"), Member("payload", c.headerName, nullptr));
    FileArchive archive;
    archive.SetArchiveFileName(Path("evil.gz").c_str());
    archive.SetTargetDirectory(folder.c_str());
    ASSERT_EQ(archive.ExtractAll(), 0) << c.headerName << ": " << archive.LastErrorText.CStr();
    // In the table "evil.gz" marks the fallback to the archive's name, which lands on disk without
    // its extension as "evil".
    std::string expected = Join(folder, std::string(c.landsAs) == "evil.gz" ? "evil" : c.landsAs);
    EXPECT_EQ(ReadFile(expected), "payload") << c.headerName;
    // Several cases land as "evil", so the folder is removed each time to keep one case from
    // passing on the file of another.
    std::filesystem::remove_all(folder);
  }
  // From box/safe, "../../x" would resolve to x in the test's folder, and a single step up to
  // box/x.
  EXPECT_FALSE(test::Exists(Join(dir_, "x")));
  EXPECT_FALSE(test::Exists(Path("box/x")));
}

TEST_F(FileArchiveTest, SettingsAreRefusedWhileBusy) {
  WriteFile(Path("b.gz"), Member("busy", "b.txt", nullptr));
  archive_.SetArchiveFileName(Path("b.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  int busyResult = -1;
  std::string busyText;
  // The callback runs inside ExtractAll, so every call it makes on archive_ meets a busy
  // component. The locals it captures by reference live until the run has ended.
  sink_.onFileStart = [&](int32_t*) {
    const char* answer;
    busyResult = archive_.ConfigText("WriteToFile=false", &answer);
    // The text is copied at once, because the refused calls that follow and the end of the run can
    // change LastErrorText.
    busyText = archive_.LastErrorText.CStr();
    EXPECT_EQ(archive_.SetArchiveFileName("other"), 125);
    EXPECT_EQ(archive_.ExtractAll(), 125);
  };
  // The refused calls do not disturb the outer extraction, which still returns 0.
  ASSERT_EQ(archive_.ExtractAll(), 0);
  EXPECT_EQ(busyResult, 125);
  EXPECT_EQ(busyText, "Component is busy.");
  const char* answer;
  EXPECT_EQ(archive_.ConfigText("WriteToFile=false", &answer), 0);
  EXPECT_EQ(archive_.WriteToFile, 0);
}

TEST_F(FileArchiveTest, ReplaceQueryDecidesAboutAnExistingFile) {
  WriteFile(Path("r.gz"), Member("new content", "r.txt", nullptr));
  std::filesystem::create_directories(Path("out"));
  WriteFile(Path("out/r.txt"), "old");
  archive_.SetArchiveFileName(Path("r.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  // Answer 0 keeps the existing file. Skipping the member is not an error, so the result is 0.
  sink_.replaceAnswer = 0;
  ASSERT_EQ(archive_.ExtractAll(), 0);
  EXPECT_EQ(ReadFile(Path("out/r.txt")), "old");
  ASSERT_EQ(sink_.queries.size(), 1u);

  sink_.replaceAnswer = 0;
  // A new name from the query wins over the answer 0: the member is written there and the existing
  // file is left alone.
  sink_.renameTo = Path("out/renamed.txt");
  ASSERT_EQ(archive_.ExtractAll(), 0);
  EXPECT_EQ(ReadFile(Path("out/renamed.txt")), "new content");
  EXPECT_EQ(ReadFile(Path("out/r.txt")), "old");

  // The rename has to be cleared, or the content would go to renamed.txt again and never meet the
  // read-only file.
  sink_.renameTo.clear();
  sink_.replaceAnswer = -1;
  std::filesystem::permissions(Path("out/r.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(archive_.ExtractAll(), 112);
  // The error text joins folder and member name with a backslash, whatever separator the folder
  // path itself uses.
  std::string expected = "File " + Path("out") + "\\r.txt exists and is readonly.";
  EXPECT_EQ(archive_.LastErrorText.CStr(), expected);
  const char* answer;
  archive_.ConfigText("OverwriteReadOnlyFiles=true", &answer);
  ASSERT_EQ(archive_.ExtractAll(), 0) << archive_.LastErrorText.CStr();
  EXPECT_EQ(ReadFile(Path("out/r.txt")), "new content");
}

TEST_F(FileArchiveTest, InterruptStopsAndDeletesThePartialFile) {
  const std::string text = test::VariedText(3000000);
  archive_.SetInputData(text.data(), static_cast<int32_t>(text.size()));
  archive_.SetArchiveFileName(Path("big.gz").c_str());
  ASSERT_EQ(archive_.Compress(false), 0);
  FileArchive extractor;
  extractor.SetEvents(&sink_);
  extractor.SetArchiveFileName(Path("big.gz").c_str());
  extractor.SetTargetDirectory(Path("out").c_str());
  // Set only after Compress has finished, as both archives may use this sink. Interrupt is called
  // from within ExtractAll, between two pieces of data.
  sink_.onProgress = [&] { extractor.Interrupt(); };
  EXPECT_EQ(extractor.ExtractAll(), 301);
  // Memory input stores no name in the header, so the member would land as "big", after big.gz.
  EXPECT_FALSE(test::Exists(Path("out/big")));
}

TEST_F(FileArchiveTest, AFailingSinkLeavesTheEventErrorAndTheOperationGoesOn) {
  const std::string text = test::VariedText(50000);
  archive_.SetInputData(text.data(), static_cast<int32_t>(text.size()));
  archive_.SetArchiveFileName(Path("f.gz").c_str());
  archive_.CodePage = 1252;
  // The sink now reports failure 7 from its handlers. That goes to EventErrorCode and
  // EventErrorText, while LastErrorCode and the return value stay 0.
  sink_.answer = 7;
  ASSERT_EQ(archive_.Compress(false), 0) << archive_.LastErrorText.CStr();
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"start 0 ", "done 0"}));
  EXPECT_EQ(sink_.lastPercent, 100);  // every progress event still fired
  EXPECT_EQ(sink_.lastCodePage, 1252);
  EXPECT_EQ(archive_.EventErrorCode, 7);
  // The first failure of the run stays.
  EXPECT_STREQ(archive_.EventErrorText.CStr(),
               "An unhandled error occurred in the FileStart event handler");
  EXPECT_EQ(archive_.LastErrorCode, 0);

  FileArchive extractor;
  extractor.SetEvents(&sink_);
  extractor.SetArchiveFileName(Path("f.gz").c_str());
  extractor.SetTargetDirectory(Path("out").c_str());
  ASSERT_EQ(extractor.ExtractAll(), 0) << extractor.LastErrorText.CStr();
  EXPECT_TRUE(ReadFile(Path("out/f")) == text);
  EXPECT_EQ(extractor.EventErrorCode, 7);
}

TEST_F(FileArchiveTest, ProgressCarriesTheDataOnlyWhenAskedAndTerminated) {
  const std::string text = test::VariedText(100000);
  WriteFile(Path("p.gz"), Member(text, "p.txt", nullptr));
  archive_.SetArchiveFileName(Path("p.gz").c_str());
  archive_.SetTargetDirectory(Path("out").c_str());
  ASSERT_EQ(archive_.ExtractAll(), 0);
  EXPECT_EQ(sink_.progressBytes, 0);  // the empty text of length 0 without the setting
  EXPECT_TRUE(sink_.progressTerminated);

  const char* answer;
  ASSERT_EQ(archive_.ConfigText("WriteToProgressEvent=true", &answer), 0);
  ASSERT_EQ(archive_.ExtractAll(), 0);
  // With the setting on, the sink's byte count comes to the whole decompressed text, 100000 bytes.
  EXPECT_EQ(sink_.progressBytes, static_cast<int64_t>(text.size()));
  EXPECT_TRUE(sink_.progressTerminated);
}

// Uses no fixture, so SetEvents is never called on this archive.
TEST(FileArchiveEvents, WithoutASinkNothingFiresAndTheOperationIsTheSame) {
  FileArchive archive;
  archive.SetInputData("quiet", 5);
  MemoryDataStream out;
  archive.SetOutputStream(&out);
  ASSERT_EQ(archive.Compress(false), 0);
  // The gzip header alone is 10 bytes, so more than 10 means that compressed data followed it.
  EXPECT_GT(out.Content().Length(), 10);
  EXPECT_EQ(archive.EventErrorCode, 0);
}

TEST_F(FileArchiveTest, ConfigurationKeys) {
  const char* answer = nullptr;
  struct Case {
    const char* set;
    const char* query;
    const char* expected;
  };
  // "Key=value" sets and a bare key queries. Answers come back in each key's own form: some
  // booleans read "0" or "1", others "True" or "False", and "no" is accepted as false.
  const Case cases[] = {
      {"DeleteOnAbort=false", "DeleteOnAbort", "0"},
      {"PreserveModifiedTime=True", "PreserveModifiedTime", "1"},
      {"CloseStreamAfterExtract=no", "CloseStreamAfterExtract", "False"},
      {"Encoding=ISO-8859-1", "Encoding", "ISO-8859-1"},
      {"ExcludedAttributes=HS", "ExcludedAttributes", "HS"},
      {"FilenamesCaseSensitive=1", "FilenamesCaseSensitive", "1"},
      {"FileComment=hello", "FileComment", "hello"},
      {"SuggestCompressedName=true", "SuggestCompressedName", "True"},
      {"fileHashAlgorithm=SHA256", "fileHashAlgorithm", "SHA256"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(archive_.ConfigText(c.set, &answer), 0) << c.set;
    ASSERT_EQ(archive_.ConfigText(c.query, &answer), 0) << c.query;
    EXPECT_STREQ(answer, c.expected) << c.query;
  }
  EXPECT_EQ(archive_.ConfigText("NoSuchKey=1", &answer), -1);
  FileArchive fresh;
  ASSERT_EQ(fresh.ConfigText("Encoding", &answer), 0);
  EXPECT_STREQ(answer, "UTF-8");
  // Before any extraction there is no size to report, and the answer is -1.
  ASSERT_EQ(fresh.ConfigText("FileDecompressedSize", &answer), 0);
  EXPECT_STREQ(answer, "-1");
}

TEST_F(FileArchiveTest, NameMatchingFollowsFilenamesCaseSensitive) {
  FileArchive& a = archive_;
  const char* answer;
  // Both 0 and 2 ignore case; only 1, set further down, compares it. That value then holds for the
  // remaining checks.
  for (const char* setting : {"FilenamesCaseSensitive=0", "FilenamesCaseSensitive=2"}) {
    a.ConfigText(setting, &answer);
    EXPECT_TRUE(a.NameMatches("Data.TXT", "data.txt")) << setting;
  }
  a.ConfigText("FilenamesCaseSensitive=1", &answer);
  EXPECT_FALSE(a.NameMatches("Data.TXT", "data.txt"));
  EXPECT_TRUE(a.NameMatches("Data.TXT", "other|Data.TXT"));
  // A pattern ending in a slash takes in everything below that folder, at any depth, as long as
  // IncludeSubfolders is on; the last check turns it off.
  EXPECT_TRUE(a.NameMatches("dir/sub/file.c", "dir/"));
  EXPECT_TRUE(a.NameMatches("report7.log", "*.txt|report?.log"));
  EXPECT_TRUE(a.NameMatches("b.log", "[abc].log"));
  EXPECT_FALSE(a.NameMatches("d.log", "[abc].log"));
  a.IncludeSubfolders = 0;
  EXPECT_FALSE(a.NameMatches("dir/sub/file.c", "dir/"));
}

}  // namespace
}  // namespace tavrel
