/*
 * Exercises FileHandle and the functions that work on files by name, using real files in a
 * directory made for the running test. The fixture builds the paths and converts them for the
 * functions that take UTF-16 names. Many checks write through one route and read back through
 * another, so both must agree on which file a name means. Others pin down result codes, what a
 * failure does to an open handle, and how a missing file is told from a present one.
 */
#include "core/file_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_by_name.h"
#include "core/file_names.h"
#include "core/text/string_list_pairs.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

class FileHandleTest : public ::testing::Test {
 protected:
  // The directory is keyed by the test's name, so tests do not meet each other's files.
  void SetUp() override { dir_ = test::PeerTempDir(test::CurrentTestName()); }
  // Plain concatenation: the names carry bytes that a path object would re-encode.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  WideName Wide(const std::string& path) const {
    WideName wide;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which only a void function
    // allows.
    EXPECT_EQ(wide.Convert(path.c_str(), 65001), 0);
    return wide;
  }
  void Write(const std::string& name, const std::string& content) {
    // A failure here ends this helper alone; the calling test goes on.
    ASSERT_EQ(
        WriteBytesToFile(Path(name).c_str(), content.data(), static_cast<uint32_t>(content.size())),
        0);
  }
  std::string dir_;
};

TEST_F(FileHandleTest, ResultCodesOfOpenReadAndWrite) {
  FileHandle file;
  EXPECT_EQ(file.OpenForReadW(Wide(Path("missing")).Text(), 0), kFileOpenReadFailed);
  // The same missing file gives another code once an offset is asked for: a seek failure in place
  // of an open failure.
  EXPECT_EQ(file.OpenForReadW(Wide(Path("missing")).Text(), 5), kFileSeekFailed);
  EXPECT_EQ(file.OpenForRead(Path("missing").c_str(), 0, 0), kFileOpenReadFailed);
  // With false the file must already exist; nothing is created.
  EXPECT_EQ(file.OpenForWriteW(Wide(Path("missing")).Text(), 10, false), kFileOpenWriteFailed);
  char byte;
  // The failed opens above have left the handle closed.
  EXPECT_EQ(file.ReadExact(&byte, 1), kFileNotOpen);
  EXPECT_EQ(file.WriteAll("x", 1), kFileNotOpen);

  Write("sixty", std::string(60, 'a'));
  ASSERT_EQ(file.OpenForRead(Path("sixty").c_str(), 0, 0), 0);
  EXPECT_EQ(file.Size(), 60);
  char buffer[100];
  // Only 60 of the 100 bytes exist. A short exact read is an error that also closes the handle, so
  // the next read reports that no file is open.
  EXPECT_EQ(file.ReadExact(buffer, 100), kFileShortRead);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReadExact(buffer, 1), kFileNotOpen);

  ASSERT_EQ(file.OpenForReadW(Wide(Path("sixty")).Text(), 50), 0);
  uint32_t count = 0;
  // From offset 50, 10 of the 60 bytes are left. Unlike ReadExact, ReadSome takes what is there
  // and calls it a success.
  EXPECT_EQ(file.ReadSome(buffer, 100, &count), 0);
  EXPECT_EQ(count, 10u);
  // Opening as new refuses a name already in use.
  EXPECT_EQ(file.OpenForWriteNew(Path("sixty").c_str()), kFileOpenWriteFailed);
}

TEST_F(FileHandleTest, AppendCreatesAMissingFileAndAppendsToAnExistingOne) {
  FileHandle file;
  ASSERT_EQ(file.OpenForAppend(Path("log").c_str()), 0);
  ASSERT_EQ(file.WriteAll("one", 3), 0);
  file.Close();
  // The second open goes by the wide name, and must find the same file and start at its end.
  ASSERT_EQ(file.OpenForAppendW(Wide(Path("log")).Text()), 0);
  ASSERT_EQ(file.WriteAll("two", 3), 0);
  file.Close();
  ByteString content;
  ASSERT_EQ(ReadFileToBytes(Path("log").c_str(), content), 0);
  EXPECT_STREQ(content.CStr(), "onetwo");
}

TEST_F(FileHandleTest, SeekAndWriteAtAnOffset) {
  Write("data", "0123456789");
  FileHandle file;
  ASSERT_EQ(file.OpenForWriteW(Wide(Path("data")).Text(), 4, false), 0);
  // A move by 0 from the current position is a way to ask where the file stands.
  EXPECT_EQ(file.Seek(0, 1), 4);
  ASSERT_EQ(file.WriteAll("xy", 2), 0);
  // Overwriting two bytes in the middle left the size at 10, so one back from the end is 9.
  EXPECT_EQ(file.Seek(-1, 2), 9);
  EXPECT_EQ(file.Seek(-100, 0), -1);
  file.Close();
  ByteString content;
  ReadFileToBytes(Path("data").c_str(), content);
  EXPECT_STREQ(content.CStr(), "0123xy6789");
  // With true an existing file is emptied.
  ASSERT_EQ(file.OpenForWriteW(Wide(Path("data")).Text(), 0, true), 0);
  EXPECT_EQ(file.Size(), 0);
}

TEST_F(FileHandleTest, NameRoutingTellsUTF8FromAnsiNames) {
  WideName wide;
  EXPECT_TRUE(IsUTF8Name("caf\xC3\xA9.txt", wide));
  EXPECT_EQ(wide.Text()[3], u'\u00E9');
  // Nine bytes become eight units, because the accented letter takes two bytes but one unit. The
  // terminator is therefore at index 8.
  EXPECT_EQ(wide.Text()[8], 0);
  EXPECT_FALSE(IsUTF8Name("caf\xE9.txt", wide));
  // Plain ASCII is valid UTF-8 but answers false: a name has to hold a letter beyond ASCII to
  // count.
  EXPECT_FALSE(IsUTF8Name("plain.txt", wide));
  // 0xC3 opens a two-byte sequence and "(" cannot continue it.
  EXPECT_FALSE(IsUTF8Name("\xC3(", wide));

  // A UTF-8 name reaches the file the wide functions made under that name.
  std::string utf8 = Path("caf\xC3\xA9.txt");
  FileHandle file;
  ASSERT_EQ(file.OpenForWriteW(Wide(utf8).Text(), 0, true), 0);
  ASSERT_EQ(file.WriteAll("wide", 4), 0);
  file.Close();
  EXPECT_TRUE(FileExistsNamed(utf8.c_str()));
  ByteString content;
  ASSERT_EQ(ReadFileToBytes(utf8.c_str(), content), 0);
  EXPECT_STREQ(content.CStr(), "wide");

  // The same letter in an ANSI code page goes through the ANSI functions, in both directions.
  std::string ansi = Path("caf\xE9-ansi.txt");
  // 0xE9 would need continuation bytes after it and "-" is not one, so this name cannot pass for
  // UTF-8.
  ASSERT_EQ(WriteBytesToFile(ansi.c_str(), "ansi", 4), 0);
  EXPECT_TRUE(FileExistsNamed(ansi.c_str()));
  ASSERT_EQ(ReadFileToBytes(ansi.c_str(), content), 0);
  EXPECT_STREQ(content.CStr(), "ansi");
}

TEST_F(FileHandleTest, TemporaryFilesAreCreatedWithThePrefix) {
  for (uint32_t codePage : {0u, 65001u}) {
    ByteString name;
    ASSERT_EQ(MakeTempFileName(name, "tvl", dir_.c_str(), codePage), 0);
    std::string path = name.CStr();
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("tvl", 0), 0u) << path;
    EXPECT_TRUE(FileExistsNamed(name.CStr()));
    ByteString other;
    // The first file still exists, so the second call has to find another name.
    ASSERT_EQ(MakeTempFileName(other, "tvl", dir_.c_str(), codePage), 0);
    EXPECT_STRNE(name.CStr(), other.CStr());
  }
  ByteString system;
  // With no directory given, the file lands outside the test's own directory, so the test deletes
  // it itself. Deleting it again gives 1, as the file is gone.
  ASSERT_EQ(MakeTempFileName(system, "tvl", nullptr, 0), 0);
  EXPECT_TRUE(FileExistsNamed(system.CStr()));
  EXPECT_EQ(DeleteFileNamed(system.CStr(), 0), 0);
  EXPECT_EQ(DeleteFileNamed(system.CStr(), 0), 1);
  EXPECT_EQ(MakeTempFileName(system, "tvl", Path("no/such/dir").c_str(), 0), kFileNoTempName);
}

TEST_F(FileHandleTest, FileTimesRoundTripInMilliseconds) {
  Write("timed", "x");
  std::string path = Path("timed");
  // The last three digits are not zero, so times cut to whole seconds would fail the comparison.
  const int64_t modified = 1600000000123LL, accessed = 1500000000456LL;
  ASSERT_EQ(SetFileTimesByName(path.c_str(), modified, accessed, 0, 65001), 0);
  int64_t m = 0, a = 0, c = 0;
  ASSERT_EQ(GetFileTimesByName(path.c_str(), &m, &a, &c, 65001), 0);
  EXPECT_EQ(m, modified);
  EXPECT_EQ(a, accessed);
  // All three left alone: nothing is opened, so even a missing file succeeds.
  EXPECT_EQ(SetFileTimesByName(Path("missing").c_str(), 0, -5, 0, 65001), 0);
  // One time to set is enough to make the call open the file, and then a missing file is an error.
  EXPECT_EQ(SetFileTimesByName(Path("missing").c_str(), modified, 0, 0, 65001), 3);
  EXPECT_EQ(GetFileTimesByName(Path("missing").c_str(), &m, &a, &c, 65001), 3);
}

TEST_F(FileHandleTest, AttributesExistenceAndDirectories) {
  std::string sub = Path("sub");
  EXPECT_FALSE(PathExistsW(sub.c_str(), 65001));
  EXPECT_EQ(CreateDirectoryByName(sub.c_str(), 65001), 0u);
  // A directory that already exists counts as success.
  EXPECT_EQ(CreateDirectoryByName(sub.c_str(), 65001), 0u);
  EXPECT_TRUE(PathExistsW(sub.c_str(), 65001));
  EXPECT_NE(FileAttributesByName(sub.c_str(), 65001) & kFileAttrDirectory, 0u);
  // Only the last part of a path is created; missing parents are an error.
  EXPECT_NE(CreateDirectoryByName(Path("no/such/deep").c_str(), 65001), 0u);

  Write("sub/a.txt", "aaa");
  Write("sub/b.txt", "b");
  EXPECT_EQ(FileSizeByName(Path("sub/a.txt").c_str(), 65001), 3);
  // A missing file has size 0, just like an empty one, so the size cannot tell whether a file
  // exists.
  EXPECT_EQ(FileSizeByName(Path("sub/none").c_str(), 65001), 0);
  EXPECT_EQ(FileAttributesByName(Path("sub/none").c_str(), 65001), 0u);

  // Taking the owner's write permission away is what has to show up as the read-only attribute.
  std::filesystem::permissions(Path("sub/b.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_NE(FileAttributesByName(Path("sub/b.txt").c_str(), 65001) & kFileAttrReadOnly, 0u);
  EXPECT_TRUE(ClearReadOnlyByName(Path("sub/b.txt").c_str(), 65001));
  EXPECT_EQ(FileAttributesByName(Path("sub/b.txt").c_str(), 65001) & kFileAttrReadOnly, 0u);

  StringList list;
  // A pattern that ends in a separator lists the whole directory, with bare names and no path. The
  // order is up to the file system, so both orders are accepted.
  ASSERT_EQ(FindFilesByPattern((sub + "/").c_str(), list, 65001), 0);
  ASSERT_EQ(list.Count(), 2);
  std::string first = list.Item(0), second = list.Item(1);
  EXPECT_TRUE((first == "a.txt" && second == "b.txt") || (first == "b.txt" && second == "a.txt"));
  // The list still holds two names from the call before; a count of 1 shows that it is refilled,
  // not added to.
  ASSERT_EQ(FindFilesByPattern((sub + "/a*").c_str(), list, 65001), 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_STREQ(list.Item(0), "a.txt");

  ByteString full;
  ASSERT_EQ(GetFullPathByName(sub.c_str(), full, 65001), 0);
  // A directory's full path gets a closing backslash although the name passed in had none.
  EXPECT_EQ(full[full.Length() - 1], '\\');
}

TEST_F(FileHandleTest, MoveNeverReplacesAnExistingTarget) {
  Write("from", "1");
  Write("to", "2");
  // The move has to fail and leave the target's content alone; the source stays and can still be
  // moved elsewhere below.
  EXPECT_NE(MoveFileNamed(Path("from").c_str(), Path("to").c_str()), 0u);
  ByteString content;
  ReadFileToBytes(Path("to").c_str(), content);
  EXPECT_STREQ(content.CStr(), "2");
  EXPECT_EQ(MoveFileNamed(Path("from").c_str(), Path("moved").c_str()), 0u);
  EXPECT_TRUE(FileExistsNamed(Path("moved").c_str()));
  EXPECT_FALSE(FileExistsNamed(Path("from").c_str()));
  EXPECT_EQ(DeleteFileByName(Path("moved").c_str(), 65001), 0u);
  EXPECT_NE(DeleteFileByName(Path("moved").c_str(), 65001), 0u);
}

TEST_F(FileHandleTest, DualStringNamesPickTheWideOrTheAnsiFunctions) {
  DualString wide;
  const std::string path = Path("dual-w.txt");  // ASCII: each byte is one UTF-16 unit
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(wide.AssignWide(name.c_str()), 0);
  FileHandle file;
  ASSERT_EQ(file.OpenTextNameForWrite(wide, 0, true), 0);
  ASSERT_EQ(file.WriteAll("ab", 2), 0);
  // The handle is reused without a Close: opening lets go of the file opened before.
  ASSERT_EQ(file.OpenTextNameForAppend(wide), 0);
  ASSERT_EQ(file.WriteAll("cd", 2), 0);
  // The file holds "abcd", so offset 1 leaves exactly three bytes. The fourth, zeroed byte of the
  // buffer ends the string.
  ASSERT_EQ(file.OpenTextNameForReadAt(wide, 1), 0);
  char buffer[4] = {};
  ASSERT_EQ(file.ReadExact(buffer, 3), 0);
  EXPECT_STREQ(buffer, "bcd");

  DualString ansi;
  ansi.AssignCStr(Path("dual-a.txt").c_str());
  // Nothing has made this file yet; the open for writing below does.
  EXPECT_EQ(file.OpenTextNameForRead(ansi), kFileOpenReadFailed);
  ASSERT_EQ(file.OpenTextNameForWrite(ansi, 0, true), 0);
  file.Close();
  EXPECT_EQ(file.OpenTextNameForRead(ansi), 0);
}

TEST(AnsiToUTF8, ConvertsThroughUTF16) {
  ByteString target;
  // ASCII letters are used so that the outcome does not depend on the machine's ANSI code page.
  ASSERT_EQ(AnsiToUTF8(target, "abc"), 0);
  EXPECT_STREQ(target.CStr(), "abc");
  ASSERT_EQ(AppendAnsiAsUTF8(target, "d"), 0);
  EXPECT_STREQ(target.CStr(), "abcd");
}

}  // namespace
}  // namespace tavrel
