// The queue folder's names, path texts and state steps over platform/file.h: natively and under
// Wine, in a folder of their own per test, with a recording sender in place of an engine.
#include "components/tavreler/portable/mail_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// Each object makes its own directory and removes it at the end. The name joins gtest's seed, a
// process-wide counter and the test name, so two Folder objects in one test never share a path.
// The constructor dereferences current_test_info(), so an object can be made only while a test
// runs.
struct Folder {
  Folder() {
    static std::atomic<int> n{0};
    path = fs::temp_directory_path() /
           ("tavreler-queue-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(n++) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover directory of the same name would add files to the listings the tests compare
    // whole.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string Text() const { return path.string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them
    // with literal lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next call reads it. Binary mode keeps line ends untouched on Windows.
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path path;
};

class RecordingSender : public QueuedMessageSender {
 public:
  int SendQueuedMessage(const ByteString& raw) override {
    // The explicit length keeps zero bytes inside a message; building the string from the pointer
    // alone would cut it at the first one.
    sent.emplace_back(raw.CStr(), static_cast<size_t>(raw.Length()));
    // The message is recorded before onSend runs, so a send that is made to fail still counts in
    // sent. The value onSend returns is what the walk gets as the send's result.
    if (onSend) return onSend(sent.back());
    return 0;
  }
  const char* FailureText() override { return text.c_str(); }
  std::vector<std::string> sent;
  std::function<int(const std::string&)> onSend;
  std::string text;
};

ByteString Bytes(const std::string& s) {
  ByteString b;
  b.Assign(s.data(), static_cast<int32_t>(s.size()));
  return b;
}

TEST(MailQueueNames, FoldersEndInOneSeparatorAndNamesCountFromAaToZz) {
  const char* const folders[][2] = {
      {"C:\\q", "C:\\q\\"}, {"C:\\q\\\\", "C:\\q\\"},           {"", "\\"},
      {nullptr, "\\"},      {"\\\\?\\C:\\q", "\\\\?\\C:\\q\\"}, {"\\\\", "\\"}};
  for (const auto& c : folders) {
    TextString out;
    ASSERT_EQ(QueueFolderWithSeparator(c[0], out), 0);
    EXPECT_STREQ(out.CStr(), c[1]) << (c[0] ? c[0] : "null");
  }
  // The attempt number becomes two letters in base 26, attempt / 26 and then attempt % 26. So 25
  // gives az, 26 gives ba, and 675 = 25 * 26 + 25 gives zz, the last name there is.
  const struct {
    int32_t attempt;
    const char* name;
  } names[] = {{0, "305l_77laa.queued"},
               {1, "305l_77lab.queued"},
               {25, "305l_77laz.queued"},
               {26, "305l_77lba.queued"},
               {675, "305l_77lzz.queued"}};
  for (const auto& c : names) {
    TextString out;
    ASSERT_EQ(QueueFileName(305, 77, c.attempt, out), 0);
    EXPECT_STREQ(out.CStr(), c.name);
  }
  // 4294967295 is the largest 32-bit unsigned value; a signed conversion would print -1 here.
  TextString big;
  ASSERT_EQ(QueueFileName(4294967295u, 4294967295u, 0, big), 0);
  EXPECT_STREQ(big.CStr(), "4294967295l_4294967295laa.queued");
}

TEST(MailQueueWrite, TheFirstFreeNameTakesTheWholeMessage) {
  Folder q;
  EngineBase errors;
  TextString path;
  const std::string raw = "From: a@b.example\r\n\r\nbody\r\n";
  ASSERT_EQ(WriteQueueFile(q.Text().c_str(), 305, 77, Bytes(raw), path, errors), 0);
  EXPECT_EQ(std::string(path.CStr()), q.Text() + "\\305l_77laa.queued");
  // The same two numbers are used again, so the aa name is taken and the writer moves on to ab.
  // The trailing separator must lead to the same folder without doubling in the returned path.
  ASSERT_EQ(WriteQueueFile((q.Text() + "\\").c_str(), 305, 77, Bytes(raw + "2"), path, errors), 0);
  EXPECT_EQ(std::string(path.CStr()), q.Text() + "\\305l_77lab.queued");
  EXPECT_EQ(q.Names(), (std::vector<std::string>{"305l_77laa.queued", "305l_77lab.queued"}));
  EXPECT_EQ(q.Read("305l_77laa.queued"), raw);
  EXPECT_EQ(q.Read("305l_77lab.queued"), raw + "2");
}

TEST(MailQueueWrite, AllNamesTakenGives302AndDeletesNothing) {
  Folder q;
  // Every name the writer could try for the pair 9 and 9 exists beforehand, so each attempt meets
  // a taken name.
  for (int32_t i = 0; i < kQueueNameSpan; ++i) {
    TextString name;
    ASSERT_EQ(QueueFileName(9, 9, i, name), 0);
    q.Write(name.CStr(), "old");
  }
  EngineBase errors;
  TextString path;
  EXPECT_EQ(WriteQueueFile(q.Text().c_str(), 9, 9, Bytes("new"), path, errors), kResultQueueFile);
  EXPECT_STREQ(errors.LastErrorText.CStr(), "Can't open queue file [0xb7].");
  // The unchanged count shows that no file was removed to make room, and the old text in the last
  // name shows that it was not overwritten.
  EXPECT_EQ(q.Names().size(), static_cast<size_t>(kQueueNameSpan));
  EXPECT_EQ(q.Read("9l_9lzz.queued"), "old");
}

TEST(MailQueueWrite, AMissingOrOverlongFolderGives302WithNothingWritten) {
  Folder q;
  EngineBase errors;
  TextString path;
  const std::string missing = q.Text() + "\\none";
  EXPECT_EQ(WriteQueueFile(missing.c_str(), 1, 1, Bytes("x"), path, errors), kResultQueueFile);
  // rfind with position 0 tests for a prefix only. The code after "0x" is left open, since the
  // test fixes just the form of the message.
  EXPECT_EQ(std::string(errors.LastErrorText.CStr()).rfind("Can't open queue file [0x", 0), 0u);
  const std::string longName = q.Text() + "\\" + std::string(300, 'd');
  EXPECT_EQ(WriteQueueFile(longName.c_str(), 1, 1, Bytes("x"), path, errors), kResultQueueFile);
  EXPECT_EQ(q.Names(), std::vector<std::string>{});
}

TEST(MailQueueWalk, EmptyAndMissingFolders) {
  Folder q;
  RecordingSender sender;
  EngineBase errors;
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), 0);
  q.Write("a.sending", "x");
  q.Write("b.failed", "x");
  q.Write("c.sent", "x");
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), 0);
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(q.Names(), (std::vector<std::string>{"a.sending", "b.failed", "c.sent"}));
}

// No folder name (an empty text or none) names no folder: neither the writer nor the walk falls
// back on the root of the current drive.
TEST(MailQueueWalk, NoFolderNameGives302AndTouchesNothing) {
  // The cast gives both list entries the type const char*, without which the loop's list type
  // could not be deduced.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    RecordingSender sender;
    EngineBase errors;
    TextString path;
    EXPECT_EQ(WriteQueueFile(none, 1, 1, Bytes("x"), path, errors), kResultQueueFile);
    EXPECT_STREQ(errors.LastErrorText.CStr(), "Can't open queue folder");
    EXPECT_TRUE(path.IsEmpty());
    // Clearing the text makes sure the next check sees what the walk itself wrote and not the
    // writer's identical message.
    errors.LastErrorText.Clear();
    EXPECT_EQ(ProcessQueueFolder(none, false, sender, errors), kResultQueueFile);
    EXPECT_STREQ(errors.LastErrorText.CStr(), "Can't open queue folder");
    EXPECT_TRUE(sender.sent.empty());
  }
}

TEST(MailQueueWalk, SentFilesGoOrAreKeptAndTheFirstFailureEndsTheWalk) {
  for (const bool keep : {false, true}) {
    Folder q;
    // The length 19 is counted by hand: 9 for "hand made", 2 for the line end, 1 for the zero
    // byte, 6 for "binary" and 1 for the last byte. Without it the string would end at the zero
    // byte.
    q.Write("x.queued", std::string("hand made\r\n\0binary\xFF", 19));
    RecordingSender sender;
    EngineBase errors;
    ASSERT_EQ(ProcessQueueFolder((q.Text() + "\\\\").c_str(), keep, sender, errors), 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], std::string("hand made\r\n\0binary\xFF", 19));
    EXPECT_EQ(q.Names(), keep ? std::vector<std::string>{"x.sent"} : std::vector<std::string>{});
  }
  Folder q;
  // Each file holds its own name as its message, so the sender can tell from the bytes which file
  // the walk has reached.
  for (const char* n : {"a.queued", "b.queued", "c.queued"}) q.Write(n, n);
  RecordingSender sender;
  sender.text = "MessageRejected:no";
  std::vector<std::string> order;
  sender.onSend = [&](const std::string& m) {
    order.push_back(m);
    return order.size() == 2 ? 601 : 0;
  };
  EngineBase errors;
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), 601);
  EXPECT_STREQ(errors.LastErrorText.CStr(), "MessageRejected:no");
  ASSERT_EQ(order.size(), 2u);
  // The walk's order is not assumed. The second message sent is the one that fails, so its first
  // letter gives the expected name: "b.queued" leads to "b.failed". Two files remain, this one and
  // the one not reached, because the first was deleted after its send.
  const std::string failed = order[1].substr(0, 1) + ".failed";
  std::vector<std::string> names = q.Names();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), failed), names.end());
  // The one not reached is still queued.
  for (const char* n : {"a", "b", "c"}) {
    const bool reached = order[0][0] == n[0] || order[1][0] == n[0];
    if (!reached) {
      EXPECT_NE(std::find(names.begin(), names.end(), std::string(n) + ".queued"), names.end());
    }
  }
}

TEST(MailQueueWalk, AnInterruptedSendSays301AndAFileTakenByAnotherWalkIsSkipped) {
  Folder q;
  q.Write("a.queued", "a");
  q.Write("b.queued", "b");
  RecordingSender sender;
  // The rename happens inside the first send, while the walk is still running. The walk must pass
  // over the name that has gone and still return 0, so one message is sent and only the other
  // walk's .sending file is left.
  sender.onSend = [&](const std::string& m) {
    // While the first is sent, another walk takes the other one.
    const std::string other = m == "a" ? "b" : "a";
    fs::rename(q.path / (other + ".queued"), q.path / (other + ".sending"));
    return 0;
  };
  EngineBase errors;
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), 0);
  EXPECT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(q.Names().size(), 1u);
  q.Write("c.queued", "c");
  // The sender's own text is empty here, so the expected message has to come from the walk. The
  // file ends as .failed with its content intact.
  sender.onSend = [](const std::string&) { return kResultInterrupted; };
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), kResultInterrupted);
  EXPECT_STREQ(errors.LastErrorText.CStr(), kTextInterrupted);
  EXPECT_EQ(q.Read("c.failed"), "c");
}

TEST(MailQueueWalk, BigFilesAreReadWholeInAnySplit) {
  Folder q;
  std::string big;
  // The 12305 bytes run through all 256 values, since 7 and 256 share no factor, so zero bytes
  // occur throughout. The size is 17 more than a multiple of 4096, which leaves a short rest for a
  // reader working in such blocks.
  for (int i = 0; i < 3 * 4096 + 17; ++i) big += static_cast<char>(i * 7);
  q.Write("big.queued", big);
  // An empty file still counts as a message and is sent as an empty text, which sorts first below.
  q.Write("empty.queued", "");
  RecordingSender sender;
  EngineBase errors;
  EXPECT_EQ(ProcessQueueFolder(q.Text().c_str(), false, sender, errors), 0);
  ASSERT_EQ(sender.sent.size(), 2u);
  std::sort(sender.sent.begin(), sender.sent.end());
  EXPECT_EQ(sender.sent[0], "");
  EXPECT_EQ(sender.sent[1], big);
}

// Each thread has its own sender and error object, so the folder is all the two walks share. A
// file both of them took would appear twice in the merged list, and one that neither took would be
// missing.
TEST(MailQueueWalk, TwoWalksOfOneFolderSendEachFileOnce) {
  Folder q;
  for (int i = 0; i < 20; ++i) {
    // Built by appending: g++ warns of a false overlap for a literal joined to a short string.
    std::string name("m");
    name += std::to_string(i);
    name += ".queued";
    q.Write(name, std::to_string(i));
  }
  RecordingSender senders[2];
  int results[2] = {-1, -1};
  {
    std::thread walks[2];
    for (int w = 0; w < 2; ++w) {
      // The index w is captured by value because the loop changes it while the threads are
      // running.
      walks[w] = std::thread([&, w] {
        EngineBase errors;
        results[w] = ProcessQueueFolder(q.Text().c_str(), false, senders[w], errors);
      });
    }
    for (std::thread& t : walks) t.join();
  }
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  std::vector<std::string> all = senders[0].sent;
  all.insert(all.end(), senders[1].sent.begin(), senders[1].sent.end());
  std::sort(all.begin(), all.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  // Both lists are sorted as text, where "10" comes before "2", so the numbers must be sorted the
  // same way to compare equal.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  EXPECT_EQ(q.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavrel
