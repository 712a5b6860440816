// Interrupts at every step of an operation, failures inside a member and where extracted members
// land: what the operation answers and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/archive/archive_test_support.h"
#include "core/archive/file_archive.h"
#include "core/compression/decompressor.h"
#include "core/compression/gzip_header.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Exists;
using test::Join;
using test::ReadFile;
using test::RecordingSink;
using test::WriteFile;

// A gzip member of the data with the name given (none when null).
std::string Member(const std::string& data, const char* name) {
  Decompressor engine;
  const uint8_t* out;
  int32_t length;
  // Despite the type's name, this call compresses: its output becomes the body between the gzip
  // header and trailer. The whole input goes in at once.
  engine.ProcessBlock(data.data(), static_cast<int32_t>(data.size()), true, &out, &length);
  ByteString member;
  WriteGzipHeader(name, nullptr, 1600000000000LL, member);
  member.Append(out, length);
  // The gzip trailer holds the CRC-32 and the length of the uncompressed data, so both are taken
  // from data and not from out.
  CRC32Object crc;
  crc.Update(data.data(), 0, static_cast<int64_t>(data.size()));
  WriteGzipTrailer(crc.Value, static_cast<uint32_t>(data.size()), member);
  return std::string(member.Data(), static_cast<size_t>(member.Length()));
}

// A host stream that refuses every read after the first `good` bytes.
class FailingReadStream : public MemoryDataStream {
 public:
  FailingReadStream(const std::string& data, int32_t good)
      : MemoryDataStream(data.data(), static_cast<int32_t>(data.size())), good_(good) {}
  int32_t Read(void* buffer, int32_t n) override {
    if (CurrentPosition() >= good_) return -1;
    // A read across the limit is shortened, so exactly good_ bytes arrive before the failure. With
    // a limit of 150000, a read of 65536 at position 131072 gets 18928 bytes and the next one gets
    // -1.
    if (n > good_ - CurrentPosition()) n = good_ - CurrentPosition();
    return MemoryDataStream::Read(buffer, n);
  }

 private:
  int32_t good_;
};

// A host stream whose first `failing` writes are refused.
class FailingWriteStream : public MemoryDataStream {
 public:
  explicit FailingWriteStream(int failing) : failing_(failing) {}
  int32_t Write(const void* data, int32_t n) override {
    // Counts down and then answers -1 without storing anything. With 1, the first write is lost
    // and the second one reaches the memory stream.
    if (failing_ > 0) return --failing_, -1;
    return MemoryDataStream::Write(data, n);
  }

 private:
  int failing_;
};

class FileArchiveAbortTest : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests do not meet each other's files.
  void SetUp() override { dir_ = test::PeerTempDir(test::CurrentTestName()); }
  std::string Path(const std::string& name) const { return Join(dir_, name); }
  std::string dir_;
};

// Where the interrupt is asked for, counted in the operation's events.
enum class When { kFileStart, kFirstProgress, kThirdProgress };

TEST_F(FileArchiveAbortTest, AnInterruptedCompressAnswers301AndRemovesOnlyWhatItWrote) {
  // Short enough that the compressed data comes out in one piece at the end, so the first progress
  // event is already the late one.
  const std::string small = "a short text that is written out by the final flush only";
  // Long enough for at least three progress events, which the cases that interrupt at the third
  // one need.
  const std::string big = test::VariedText(2000000);
  const std::string earlier = Member("the earlier member", "earlier.txt");
  struct Case {
    const char* label;
    bool append;
    When when;
    bool deleteOnAbort;
    const std::string* input;
    // What the archive holds afterwards.
    enum { kAbsent, kUntouched, kUntouchedPlusMore } left;
  };
  // An interrupt in FileStart comes before the archive is touched, so even create mode leaves the
  // old file. Later on, DeleteOnAbort decides: create mode removes the file, append mode cuts it
  // back to the earlier member. Without DeleteOnAbort the partial output stays.
  const Case cases[] = {
      {"late interrupt in the final flush", false, When::kFirstProgress, true, &small,
       Case::kAbsent},
      {"late interrupt kept", false, When::kFirstProgress, false, &small, Case::kUntouchedPlusMore},
      {"interrupt between blocks", false, When::kThirdProgress, true, &big, Case::kAbsent},
      {"interrupt in FileStart", false, When::kFileStart, true, &big, Case::kUntouched},
      {"append, interrupt between blocks", true, When::kThirdProgress, true, &big,
       Case::kUntouched},
      {"append, late interrupt", true, When::kFirstProgress, true, &small, Case::kUntouched},
      {"append, interrupt in FileStart", true, When::kFileStart, true, &small, Case::kUntouched},
      {"append, interrupt kept", true, When::kThirdProgress, false, &big, Case::kUntouchedPlusMore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string archiveName = Path("a.gz");
    // In create mode the file is only there to show whether the operation touched it.
    WriteFile(archiveName, earlier);
    // Declared before the archive, which keeps a pointer to it, so it is destroyed after the
    // archive.
    RecordingSink sink;
    FileArchive archive;
    archive.SetEvents(&sink);
    archive.SetInputData(c.input->data(), static_cast<int32_t>(c.input->size()));
    archive.SetArchiveFileName(archiveName.c_str());
    archive.DeleteOnAbort = c.deleteOnAbort ? 1 : 0;
    int progress = 0;
    if (c.when == When::kFileStart)
      sink.onFileStart = [&](int32_t*) { archive.Interrupt(); };
    else
      sink.onProgress = [&] {
        // The comparison is for equality, so Interrupt is called once, at the first or third
        // event, and later events do not repeat it.
        if (++progress == (c.when == When::kFirstProgress ? 1 : 3)) archive.Interrupt();
      };
    EXPECT_EQ(archive.Compress(c.append), 301);
    EXPECT_STREQ(archive.LastErrorText.CStr(), "Interrupted");
    // The member that was started still gets its FileDone, so a host can pair the two events after
    // an interrupt too.
    EXPECT_EQ(sink.events.back(), "done 0");
    EXPECT_EQ(archive.State, kArchiveFinished);
    switch (c.left) {
      case Case::kAbsent:
        // The earlier archive does not come back: create mode had already replaced it when the
        // interrupt came.
        EXPECT_FALSE(Exists(archiveName));
        break;
      case Case::kUntouched:
        // Compared inside EXPECT_TRUE, so a failure does not print the binary content.
        EXPECT_TRUE(ReadFile(archiveName) == earlier);
        break;
      case Case::kUntouchedPlusMore: {
        std::string left = ReadFile(archiveName);
        // In create mode this holds because the member made from the short text is larger than the
        // earlier one. Anyone who shortens that text has to keep this in mind.
        EXPECT_GT(left.size(), earlier.size());
        // Appended: the earlier member is still in front; created: the old file was replaced.
        EXPECT_EQ(left.substr(0, earlier.size()) == earlier, c.append);
        break;
      }
    }
  }
}

TEST_F(FileArchiveAbortTest, AFailedAppendLeavesTheArchiveAsItWas) {
  const std::string earlier = Member("the earlier member", "earlier.txt");
  WriteFile(Path("a.gz"), earlier);
  const std::string data = test::VariedText(300000);
  // Half of the input can be read, so the failure comes in the middle of the member and not at its
  // start. DeleteOnAbort is left at its default here, and the archive is still restored.
  FailingReadStream input(data, 150000);
  FileArchive archive;
  archive.SetInputStream(&input);
  archive.SetArchiveFileName(Path("a.gz").c_str());
  EXPECT_EQ(archive.Compress(true), 112);
  EXPECT_STREQ(archive.LastErrorText.CStr(), "Could not read file for compression.");
  EXPECT_TRUE(ReadFile(Path("a.gz")) == earlier);

  // The archive is still whole for a peer, and a later append works.
  archive.SetInputData("more", 4);
  // The same object is used again after its failed call, now with input from memory in place of
  // the stream.
  ASSERT_EQ(archive.Compress(true), 0) << archive.LastErrorText.CStr();
  // gzip writes the contents of joined members one after the other. It exits with 0 only without
  // errors or warnings, so leftovers of the failed append between the two members would show up
  // here.
  EXPECT_EQ(test::RunPeerCommand("gzip -dc " + test::PeerPath(Path("a.gz")) + " > " +
                                 test::PeerPath(Path("joined"))),
            0);
  EXPECT_EQ(ReadFile(Path("joined")), "the earlier membermore");
}

TEST_F(FileArchiveAbortTest, AnInterruptedExtractionAnswers301AndKeepsNoPartialMember) {
  const std::string big = test::VariedText(1000000);
  // The first member gives one progress event and the big one several, so the third event of the
  // operation falls inside second.txt, when first.txt is already complete.
  WriteFile(Path("two.gz"), Member("first", "first.txt") + Member(big, "second.txt"));
  struct Case {
    const char* label;
    When when;
    bool firstLeft;  // first.txt is on disk afterwards
  };
  const Case cases[] = {
      {"interrupt in the first FileStart", When::kFileStart, false},
      // The first member fits one block: its only progress event is its last.
      {"interrupt in the first member's last block", When::kFirstProgress, false},
      {"interrupt in the second member", When::kThirdProgress, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Output of the case before would spoil the checks for missing files. A folder that does not
    // exist yet is no error for remove_all.
    std::filesystem::remove_all(Path("out"));
    RecordingSink sink;
    FileArchive archive;
    archive.SetEvents(&sink);
    archive.SetArchiveFileName(Path("two.gz").c_str());
    archive.SetTargetDirectory(Path("out").c_str());
    int progress = 0;
    if (c.when == When::kFileStart)
      sink.onFileStart = [&](int32_t*) { archive.Interrupt(); };
    else
      sink.onProgress = [&] {
        if (++progress == (c.when == When::kFirstProgress ? 1 : 3)) archive.Interrupt();
      };
    EXPECT_EQ(archive.ExtractAll(), 301);
    EXPECT_STREQ(archive.LastErrorText.CStr(), "Interrupted");
    // In the second case the data of first.txt was already unpacked when the interrupt came, yet
    // the file goes, because its member was not finished.
    EXPECT_EQ(Exists(Path("out/first.txt")), c.firstLeft);
    EXPECT_FALSE(Exists(Path("out/second.txt")));
    EXPECT_EQ(archive.State, kArchiveFinished);
  }
}

TEST_F(FileArchiveAbortTest, FailuresInsideAMemberGoThroughTheErrorEvent) {
  const std::string good = Member("the good member", "good.txt");
  std::string corrupt = Member(test::VariedText(5000), "bad.txt");
  // The header with the name "bad.txt" takes 18 bytes, ten fixed ones and eight for the name with
  // its zero, so the damage starts inside the compressed data and the name stays readable.
  for (size_t i = 30; i < 60; ++i) corrupt[i] = static_cast<char>(0xFF);
  std::string longName = Member("long", std::string(600, 'n').c_str());
  // After the ten fixed header bytes, 16 bytes leave "cut-sh" of the name and no closing zero.
  std::string cutName = Member("cut", "cut-short-name.txt").substr(0, 16);
  std::string cutData = Member(test::VariedText(5000), "cut.txt");
  // Half of the member ends inside the compressed data, so the input runs out before the content
  // and the trailer are complete.
  cutData.resize(cutData.size() / 2);
  struct Case {
    const char* label;
    std::string archive;
    int code;
    const char* text;
    std::string landsAs;  // what is extracted when the error is passed over
  };
  // A name that is too long does not lose the member when the error is passed over: it lands as
  // "a", the archive name a.gz without its ending. For the corrupt member landsAs is empty, so
  // nothing is said about what is on disk.
  const Case cases[] = {
      {"name too long", longName + good, 102, "File name unreadable.", "a"},
      {"name cut short", good + cutName, 102, "File name unreadable.", "good.txt"},
      {"inflate failure", corrupt, 111, "Error while decompressing content.", ""},
      {"read failure", good + cutData, 111, "Error while reading gzip file content.", "good.txt"},
  };
  for (const Case& c : cases) {
    // The error event is expected in all three modes. They differ in who lets the operation go on:
    // nobody, the sink through its ignore value, or the archive's own setting.
    for (int mode = 0; mode < 3; ++mode) {  // 0 stop, 1 the sink ignores, 2 ContinueOnError
      SCOPED_TRACE(std::string(c.label) + " mode " + std::to_string(mode));
      std::filesystem::remove_all(Path("out"));
      WriteFile(Path("a.gz"), c.archive);
      RecordingSink sink;
      sink.ignoreErrors = mode == 1;
      FileArchive archive;
      archive.SetEvents(&sink);
      archive.ContinueOnError = mode == 2 ? 1 : 0;
      archive.SetArchiveFileName(Path("a.gz").c_str());
      archive.SetTargetDirectory(Path("out").c_str());
      int result = archive.ExtractAll();
      // An assertion that ends the test, because the next line reads the first entry. Further
      // errors after the first are allowed.
      ASSERT_FALSE(sink.errors.empty());
      EXPECT_EQ(sink.errors[0], std::to_string(c.code) + " " + c.text);
      if (mode == 0) {
        EXPECT_EQ(result, c.code);
        EXPECT_STREQ(archive.LastErrorText.CStr(), c.text);
      } else {
        EXPECT_EQ(result, 0) << archive.LastErrorText.CStr();
        EXPECT_TRUE(c.landsAs.empty() || Exists(Path("out/" + c.landsAs)));
        // Where the intact member comes first, a later broken one must not change what was already
        // extracted. The check passes by itself for the other cases.
        EXPECT_TRUE(c.landsAs != "good.txt" || ReadFile(Path("out/good.txt")) == "the good member");
      }
    }
  }
}

TEST_F(FileArchiveAbortTest, AWriteFailurePassedOverStillReadsTheMemberToItsEnd) {
  WriteFile(Path("two.gz"), Member("lost", "one.txt") + Member("kept", "two.txt"));
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    // One refused write hits the member "lost"; the write for "kept" then succeeds.
    FailingWriteStream output(1);
    RecordingSink sink;
    sink.ignoreErrors = mode == 1;
    FileArchive archive;
    archive.SetEvents(&sink);
    archive.ContinueOnError = mode == 2 ? 1 : 0;
    archive.SetArchiveFileName(Path("two.gz").c_str());
    archive.SetOutputStream(&output);
    int result = archive.ExtractAll();
    // The whole list is compared, so a second error event for the same member would fail the test.
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"7 Error while writing decompressed file."}));
    if (mode == 0) {
      EXPECT_EQ(result, 7);
      EXPECT_STREQ(archive.LastErrorText.CStr(), "Error while writing decompressed file.");
    } else {
      EXPECT_EQ(result, 0) << archive.LastErrorText.CStr();
      // The lost member is counted too. Reaching the second one requires reading the first to the
      // end of its compressed data and trailer, although its output was given up.
      EXPECT_EQ(archive.MemberCount, 2);
      EXPECT_STREQ(output.Content().CStr(), "kept");
    }
  }
}

// Runs the body with the current folder set to the directory, and restores it.
class ScopedCurrentFolder {
 public:
  // The old folder is saved before the switch. If the switch throws, the destructor does not run,
  // and the current folder has not changed.
  explicit ScopedCurrentFolder(const std::string& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Also runs when an ASSERT inside the block leaves the test early. The current folder belongs to
  // the whole process, so later tests would otherwise run in the wrong place.
  ~ScopedCurrentFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

TEST_F(FileArchiveAbortTest, WithoutATargetDirectoryMembersLandInTheCurrentFolder) {
  std::filesystem::create_directories(Path("store"));
  std::filesystem::create_directories(Path("work"));
  // Three ways to get a target name: one from the header, one made up because the header has none,
  // and one whose folder parts must not be followed.
  WriteFile(Path("store/data.gz"), Member("named", "named.txt") + Member("nameless", nullptr) +
                                       Member("escaping", "../../up.txt"));
  {
    // Declared before the archive, so the archive is destroyed first and the folder is restored
    // after that. Path() must give absolute paths here, since relative ones would now start in
    // work.
    ScopedCurrentFolder folder(Path("work"));
    FileArchive archive;
    archive.SetArchiveFileName(Path("store/data.gz").c_str());
    ASSERT_EQ(archive.ExtractAll(), 0) << archive.LastErrorText.CStr();
  }
  EXPECT_EQ(ReadFile(Path("work/named.txt")), "named");
  // A member without a name gets the archive's file name, its index counted from 0 and a fixed
  // ending; it is the second member, hence the 1.
  EXPECT_EQ(ReadFile(Path("work/data.gz.1.unzipped")), "nameless");
  // Of "../../up.txt" just the last part is used, so the file stays in the current folder.
  EXPECT_EQ(ReadFile(Path("work/up.txt")), "escaping");
  EXPECT_FALSE(Exists(Path("store/named.txt")));
  EXPECT_FALSE(Exists(Path("up.txt")));
}

}  // namespace
}  // namespace tavrel
