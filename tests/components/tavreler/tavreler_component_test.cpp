// The Tavreler component through its exported functions, as a host calls them: the property
// table (kinds, access, start values, UTF-16 forms, attachment ranges), the methods and their
// stream tags, the events of the selected engine, and GetLastError after each kind of failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../amazonses/aws_front_peer.h"
#include "components/tavreler/tavreler_component.h"
#include "platform/file.h"
#include "support/peer_lines.h"
#include "tavrel.h"

namespace tavrel {
namespace {

// Only the low byte of each unit is kept, which is enough for the ASCII texts compared here. A
// null pointer gives an empty string.
std::string Narrow(const char16_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// This is the context given to Create and handed back to OnEvent with each event. Streams and read
// positions are keyed by the tag the component sends, so a wrong tag finds other bytes or none.
struct Host {
  std::vector<int> ids;
  std::vector<std::string> errors;
  std::function<int(int, int, void**, int*)> handler;
  std::map<uint32_t, std::string> streams;
  std::map<uint32_t, size_t> positions;
  std::vector<uint32_t> tagsSeen;
  std::function<void()> onRead;
  bool failReads = false;  // each read fails, as a host whose source broke
};

// Ids 500 to 509 are answered here as stream requests from the host's maps and never reach ids or
// handler. Every other event is recorded first and then passed to handler, whose result goes back
// to the component.
int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Host& host = *static_cast<Host*>(context);
  if (id >= 500 && id <= 509) {
    const uint32_t tag = *static_cast<uint32_t*>(params[0]);
    host.tagsSeen.push_back(tag);
    // The subscript creates an empty stream for a tag no test has set, so an unexpected tag reads
    // as no data instead of failing inside the callback.
    const std::string& data = host.streams[tag];
    size_t& at = host.positions[tag];
    if (id == 500) {
      if (host.onRead) host.onRead();
      if (host.failReads) return 1;
      // lengths[1] is the buffer size on entry and the byte count on return. With room enough, the
      // 13 bytes of "method stream" come in one read and the next read returns 0, the end of the
      // data.
      const size_t n = std::min(static_cast<size_t>(lengths[1]), data.size() - at);
      std::memcpy(params[1], data.data() + at, n);
      at += n;
      lengths[1] = static_cast<int>(n);
    } else if (id == 506) {
      *static_cast<int64_t*>(params[1]) = static_cast<int64_t>(data.size());
    } else if (id == 502) {
      // The position goes back to the start, so a stream can be read again from its first byte.
      at = 0;
      *static_cast<int64_t*>(params[1]) = 0;
    }
    return 0;
  }
  host.ids.push_back(id);
  if (id == kTavrelerError && count > 1) {
    // The error code travels as the pointer value itself, not as the address of a number, while
    // the description is an ordinary text pointer.
    host.errors.push_back(std::to_string(reinterpret_cast<intptr_t>(params[0])) + " " +
                          static_cast<const char*>(params[1]));
  }
  return host.handler ? host.handler(id, count, params, lengths) : 0;
}

// Each test gets a fresh handle with this fixture's host as its event context. The handle is
// destroyed in TearDown, before the members go, so the component never holds a context that no
// longer exists.
class TavrelerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = Tavrel_Tavreler_Create(OnEvent, &host, nullptr, 0);
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override { EXPECT_EQ(Tavrel_Tavreler_Destroy(handle), 0); }
  std::string Text(int index, int arrayIndex = 0) {
    const char* t =
        static_cast<const char*>(Tavrel_Tavreler_Get(handle, index, arrayIndex, nullptr, 0));
    // A null answer becomes the visible text "(null)", so a check for an empty property fails when
    // the component returns no pointer at all.
    return t ? t : "(null)";
  }
  // Numeric properties come back in the pointer value itself, so it is converted and never
  // dereferenced. SetNumber passes values in the same way.
  intptr_t Number(int index, int arrayIndex = 0) {
    return reinterpret_cast<intptr_t>(Tavrel_Tavreler_Get(handle, index, arrayIndex, nullptr, 0));
  }
  int SetText(int index, const char* text, int arrayIndex = 0) {
    return Tavrel_Tavreler_Set(handle, index, arrayIndex, const_cast<char*>(text), 0);
  }
  int SetNumber(int index, intptr_t value, int arrayIndex = 0) {
    return Tavrel_Tavreler_Set(handle, index, arrayIndex, reinterpret_cast<void*>(value), 0);
  }
  // One null entry is added after the parameters but left out of the count, so data() is valid
  // even for a method without any. Do(1) passes count 0 with one spare slot. The array is copied
  // to out after the call, so a result in slot 1 is read as out[1].
  int Do(int method, std::vector<void*> params = {}) {
    std::vector<int> lengths(params.size() + 1, 0);
    params.push_back(nullptr);
    const int rc = Tavrel_Tavreler_Do(handle, method, static_cast<int>(params.size() - 1),
                                      params.data(), lengths.data(), 0);
    out = params;
    return rc;
  }
  // Method 4 takes the setting in slot 0 and puts its answer in slot 1. A null answer becomes an
  // empty string, so callers who must tell failure from an empty value pass code.
  std::string Config(const char* setting, int* code = nullptr) {
    const int rc = Do(4, {const_cast<char*>(setting), nullptr});
    if (code) *code = rc;
    return out[1] ? static_cast<const char*>(out[1]) : "";
  }
  std::string LastError() {
    const char* t = Tavrel_Tavreler_GetLastError(handle);
    return t ? t : "(null)";
  }
  void Compose(const char* from) {
    ASSERT_EQ(SetText(18, from), 0);
    ASSERT_EQ(SetText(45, "to@rcpt.example"), 0);
    ASSERT_EQ(SetText(129, "Hello"), 0);
    ASSERT_EQ(SetText(22, "body"), 0);
  }
  void AimAtFront() {
    // With engine 0 selected, the URL setting points it at the local fake service. A changed
    // provider would send this text to another engine, so call this before any switch.
    ASSERT_EQ(Config(("URL=" + test::FrontURL()).c_str()), "");
    ASSERT_EQ(SetText(1, test::kFrontAccessKey), 0);
    ASSERT_EQ(SetText(2, test::kFrontSecretKey), 0);
  }
  Host host;
  void* handle = nullptr;
  std::vector<void*> out;
};

TEST_F(TavrelerTest, EveryPropertyStartsWithItsValue) {
  EXPECT_EQ(Text(0), "TAVREL_VERSION_24_0_9717");
  EXPECT_EQ(Number(8000), 65001);
  EXPECT_EQ(Number(39), 80);
  EXPECT_EQ(Number(46), 0);
  EXPECT_EQ(Number(19), 1);
  EXPECT_EQ(Number(7), 0);
  EXPECT_EQ(Number(4), 0);
  // 47, 74 and 102 are the first indexes of three certificate groups, and the kCert constants are
  // offsets within a group. The same offset therefore works with each base.
  EXPECT_EQ(Text(47 + kCertStore), "MY");
  EXPECT_EQ(Text(74 + kCertStore), "MY");
  EXPECT_EQ(Number(74 + kCertStoreType), 0);
  EXPECT_EQ(Text(102 + kCertSubject), "");
  for (int i :
       {1, 2, 3, 9, 10, 11, 14, 15, 17, 18, 21, 22, 23, 26, 28, 35, 38, 40, 42, 43, 44, 45, 129}) {
    EXPECT_EQ(Text(i), "") << i;
  }
  for (int i : {12, 13, 16, 20, 27, 29, 31, 36, 37, 41, 101}) EXPECT_EQ(Number(i), 0) << i;
}

// A refused index gives -1, while a writable property given a bad value gives its own code and
// text. The provider accepts 2 and then refuses -1, and the last check shows that the refusal left
// 2 in place.
TEST_F(TavrelerTest, ReadOnlyAndUnknownIndexesRefuseASet) {
  std::vector<int> refused = {19, 35, 130, 131, 0};
  for (int i = 102; i <= 128; ++i) refused.push_back(i);
  for (int i : refused) EXPECT_EQ(SetText(i, "x"), -1) << i;
  EXPECT_EQ(SetNumber(46, 3), 702);
  EXPECT_EQ(LastError(), "Invalid service provider.");
  EXPECT_EQ(SetNumber(46, 2), 0);
  EXPECT_EQ(SetNumber(46, -1), 702);
  EXPECT_EQ(Number(46), 2);
}

TEST_F(TavrelerTest, AttachmentIndexesAreCheckedAndNamesShortened) {
  // With no attachments even index 0 is out of range. A get can only return an empty text, so its
  // failure shows in GetLastErrorCode; a set returns 432 directly, and CheckIndex reports the same
  // condition as 280.
  for (int i : {5, 6, 8}) {
    EXPECT_EQ(Text(i, 0), "") << i;
    EXPECT_EQ(Tavrel_Tavreler_GetLastErrorCode(handle), 432) << i;
  }
  for (int i : {5, 6, 7, 8}) {
    EXPECT_EQ(SetText(i, "x", 0), 432) << i;
    EXPECT_EQ(Tavrel_Tavreler_CheckIndex(handle, i, 0), 280) << i;
  }
  // Property 9 is not an attachment list, so array index 5 passes although there are no
  // attachments.
  EXPECT_EQ(Tavrel_Tavreler_CheckIndex(handle, 9, 5), 0);
  const char* const names[][2] = {
      {"C:\\dir\\a.txt", "a.txt"}, {"a.txt", "a.txt"}, {"\\a.txt", "a.txt"}};
  // Adding by path keeps the full path in property 6 and puts the part after the last backslash in
  // property 8.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Do(2, {const_cast<char*>(names[i][0])}), 0);
    EXPECT_EQ(Text(8, i), names[i][1]);
    EXPECT_EQ(Text(6, i), names[i][0]);
    EXPECT_EQ(Tavrel_Tavreler_CheckIndex(handle, 5, i), 0);
  }
  EXPECT_EQ(Number(4), 3);
  EXPECT_EQ(Do(9, {reinterpret_cast<void*>(7), reinterpret_cast<void*>(1)}), 169);
  EXPECT_EQ(LastError(), "Invalid attachment index (out of range).");
}

TEST_F(TavrelerTest, TextsCrossAsNarrowOrUTF16AndConfigAnswersBuildInfo) {
  ASSERT_EQ(SetText(10, "cc@rcpt.example"), 0);
  // An offset on the property index selects the text form: 20010 and 10010 both read property 10,
  // the first as narrow text and the second as UTF-16.
  EXPECT_EQ(
      std::string(static_cast<const char*>(Tavrel_Tavreler_Get(handle, 20010, 0, nullptr, 0))),
      "cc@rcpt.example");
  EXPECT_EQ(Narrow(static_cast<const char16_t*>(Tavrel_Tavreler_Get(handle, 10010, 0, nullptr, 0))),
            "cc@rcpt.example");
  EXPECT_EQ(Config("buildinfo"), "24.0.9717");
  EXPECT_EQ(Config("MajorVersion"), "24");
  EXPECT_EQ(Do(1), 0);
  EXPECT_EQ(Do(10), 0);
  EXPECT_EQ(Config("KeepQueue"), "False");
  int code = 0;
  // SESVersion is known to engine 0 only. The same setting succeeds while that engine is selected
  // and gives -1 once provider 1 is.
  Config("SESVersion=2", &code);
  EXPECT_EQ(code, 0);
  SetNumber(46, 1);
  Config("SESVersion=2", &code);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(LastError(), "Unknown config setting.");
}

TEST_F(TavrelerTest, OAuthPropertiesShowTheSelectedProvidersSettings) {
  // Provider 0 has no OAuth settings: the set reports success but the value is dropped, and method
  // 3 refuses with 702. Providers 1 and 2 keep their own values, so the client id set for one is
  // not seen through the other.
  EXPECT_EQ(SetText(26, "id-for-ses"), 0);
  EXPECT_EQ(Text(26), "");
  EXPECT_EQ(Do(3), 702);
  SetNumber(46, 1);
  EXPECT_EQ(SetText(26, "gmail-id"), 0);
  EXPECT_EQ(SetNumber(29, 3), 0);
  EXPECT_EQ(Text(26), "gmail-id");
  EXPECT_EQ(Number(29), 3);
  SetNumber(46, 2);
  EXPECT_EQ(Text(26), "");
  EXPECT_EQ(Text(25), kOffice365Scopes);
  EXPECT_EQ(SetText(35, "x"), -1);
  // Reset returns to AmazonSES while OAuthResetData is on, and keeps the provider once it is off.
  EXPECT_EQ(Do(7), 0);
  EXPECT_EQ(Number(46), 0);
  SetNumber(46, 1);
  Config("OAuthResetData=False");
  EXPECT_EQ(Do(7), 0);
  EXPECT_EQ(Number(46), 1);
}

TEST_F(TavrelerTest, StreamsAreTaggedByIndexAndTheirBytesReachTheMessage) {
  ASSERT_EQ(SetNumber(4, 4), 0);
  for (int i = 0; i < 4; ++i) {
    std::string name("s");
    name += std::to_string(i);
    name += ".bin";
    SetText(8, name.c_str(), i);
  }
  // A stream tag is the attachment index shifted left by 16, joined with 9 for a stream set by
  // method 9 or with 0x40000007 for one set through property 7. Attachment 3 by the method is thus
  // 0x30009, and attachment 2 by the property is 0x40020007.
  host.streams[(3u << 16) | 9u] = "method stream";
  host.streams[(2u << 16) | 0x40000007u] = "property stream";
  host.streams[(0u << 16) | 0x40000007u] = "zero";
  host.streams[(1u << 16) | 9u] = "one";
  // Two attachments go through each way and all four hold different bytes, so a swapped index or a
  // wrong low part puts the wrong content under a name.
  ASSERT_EQ(Do(9, {reinterpret_cast<void*>(3), reinterpret_cast<void*>(1)}), 0);
  ASSERT_EQ(SetNumber(7, 1, 2), 0);
  ASSERT_EQ(SetNumber(7, 1, 0), 0);
  ASSERT_EQ(Do(9, {reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)}), 0);
  Compose("a@b.example");
  // The folder name "*" writes no file and returns the composed message in slot 1.
  ASSERT_EQ(Do(6, {const_cast<char*>("*"), nullptr}), 0) << LastError();
  const std::string message = static_cast<const char*>(out[1]);
  std::vector<std::string> lines;
  {
    test::PeerDir dir("tavreler-stream");
    std::ofstream(dir.Host("in"), std::ios::binary) << message;
    lines = test::PeerLines(dir, std::string(TAVREL_PATH_PYTHON) + " " +
                                     test::PeerPath(std::string(TAVREL_SOURCE_DIR) +
                                                    "/tests/peers/tavreler_sent_mail.py") +
                                     " raw " + dir.Unix("in"));
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  auto hex = [](const std::string& s) {
    std::string h;
    char b[3];
    // The loop takes unsigned char so that bytes from 0x80 up print as two digits; a negative char
    // would be widened and overflow the three-byte buffer's two digits.
    for (unsigned char c : s) snprintf(b, sizeof b, "%02x", c), h += b;
    return h;
  };
  EXPECT_NE(text.find("s3.bin " + hex("method stream")), std::string::npos) << text;
  EXPECT_NE(text.find("s2.bin " + hex("property stream")), std::string::npos) << text;
  EXPECT_NE(text.find("s0.bin " + hex("zero")), std::string::npos) << text;
  EXPECT_NE(text.find("s1.bin " + hex("one")), std::string::npos) << text;
}

TEST_F(TavrelerTest, TheAttachmentListStaysWhileAMessageIsComposed) {
  // An empty path adds an entry without a file, which then gets a name and a stream. Its index is
  // 0, so the method's tag is simply 9.
  ASSERT_EQ(Do(2, {const_cast<char*>("")}), 0);
  ASSERT_EQ(SetText(8, "s.bin"), 0);
  host.streams[9u] = "stream bytes";
  ASSERT_EQ(Do(9, {reinterpret_cast<void*>(0), reinterpret_cast<void*>(1)}), 0);
  int inside = -1;
  std::string insideText;
  // The host's stream read runs inside the composition: changing the list there is refused.
  bool once = false;
  Compose("a@b.example");
  // Reads come through OnEvent's stream branch; add the attachment from the first read.
  host.onRead = [&]() {
    if (once) return;
    // The flag is set before the nested call because the hook runs at every read; only the first
    // one tries to change the list. The error text is copied at once, while it still belongs to
    // that refusal.
    once = true;
    inside = Do(2, {const_cast<char*>("late.txt")});
    insideText = LastError();
  };
  ASSERT_EQ(Do(6, {const_cast<char*>("*"), nullptr}), 0) << LastError();
  EXPECT_EQ(inside, 166);
  EXPECT_EQ(insideText, "Busy performing current action.");
  EXPECT_EQ(Number(4), 1);
  // Negative indexes and null texts.
  EXPECT_EQ(Text(6, -1), "");
  EXPECT_EQ(Tavrel_Tavreler_GetLastErrorCode(handle), 432);
  EXPECT_EQ(Tavrel_Tavreler_CheckIndex(handle, 8, -1), 280);
  EXPECT_EQ(Tavrel_Tavreler_Set(handle, 129, 0, nullptr, 0), 0);
  EXPECT_EQ(Text(129), "");
  // A null handle gives 200 from Set and a null text from GetLastError, so neither call
  // dereferences it.
  EXPECT_EQ(Tavrel_Tavreler_Set(nullptr, 1, 0, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_Tavreler_GetLastError(nullptr), nullptr);
}

TEST_F(TavrelerTest, GetLastErrorNamesTheFailureOfEachCall) {
  AimAtFront();
  Compose("stranger@unverified.example");
  EXPECT_EQ(Do(8), 601);
  EXPECT_EQ(
      LastError(),
      "MessageRejected:Did not have authority to send from email stranger@unverified.example");
  EXPECT_EQ(Tavrel_Tavreler_GetLastErrorCode(handle), 601);
  EXPECT_EQ(Number(19), 1);
  // A composition failure: an attachment file that is not there.
  ASSERT_EQ(Do(2, {const_cast<char*>("C:\\no\\such\\file.txt")}), 0);
  const int composed = Do(8);
  EXPECT_NE(composed, 0);
  EXPECT_NE(LastError().find("file.txt"), std::string::npos) << LastError();
  // Setting the count to 0 drops the missing file, so the next failure can come only from the
  // queue folder.
  ASSERT_EQ(SetNumber(4, 0), 0);
  // A queue failure.
  EXPECT_EQ(Do(5, {const_cast<char*>("C:\\no\\such\\folder")}), 302);
  EXPECT_EQ(LastError(), "Can't open queue folder");
}

TEST_F(TavrelerTest, EventsOfTheEngineReachTheHostAndASendInsideOneIsBusy) {
  AimAtFront();
  Compose("stranger@unverified.example");
  Config("LogLevel=3");
  int nested = -1;
  int logs = 0;
  host.handler = [&](int id, int, void**, int*) {
    if (id != kTavrelerLog) return 0;
    // Only the first log event starts the nested send, which is refused with 701. The second
    // returns 5, and the outer send still ends with the service's 601 and goes on logging, so a
    // log handler's result does not stop a send.
    if (++logs == 1) nested = Do(8);
    return logs == 2 ? 5 : 0;
  };
  EXPECT_EQ(Do(8), 601);
  EXPECT_EQ(nested, 701);
  EXPECT_GT(logs, 2);
  int errorEvents = 0;
  // The comparison counts as 0 or 1. The busy refusal must not raise an error event of its own, so
  // exactly one is expected, for the outer failure.
  for (int id : host.ids) errorEvents += id == kTavrelerError;
  EXPECT_EQ(errorEvents, 1);
  for (int id : host.ids) EXPECT_TRUE(id >= 1 && id <= 4) << id;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TavrelerTest, ACountOfZeroReadsNoParameterPastIt) {
  // The array holds one entry; a count of 0 says none is there. Methods that need a text see an
  // empty one: no folder is the current drive's root, no file a path.
  const std::string folder = test::PeerTempDir("tavreler-count0");
  const std::vector<std::string> before = Names(folder);
  struct {
    int method;
    int code;
    const char* text;
  } const cases[] = {
      {4, -1, "Unknown config setting."},
      {5, 302, "Can't open queue folder"},
      {6, 302, "Can't open queue folder"},
      {2, 0, ""},
      {9, 0, ""},
      {3, 702, "[702] (no description available)"},
      {7, 0, ""},
  };
  for (const auto& c : cases) {
    // The value 0x1 is no readable address, so a method that used the entry in spite of the count
    // 0 would fault. The check after the call shows that no result was written into the slot
    // either.
    void* one[1] = {reinterpret_cast<void*>(0x1)};
    int lengths[1] = {0};
    EXPECT_EQ(Tavrel_Tavreler_Do(handle, c.method, 0, one, lengths, 0), c.code) << c.method;
    // A successful call has no error text to compare, so the empty texts in the table are only
    // fillers.
    if (c.code) {
      EXPECT_EQ(LastError(), c.text) << c.method;
    }
    EXPECT_EQ(one[0], reinterpret_cast<void*>(0x1)) << c.method;
  }
  EXPECT_EQ(Names(folder), before);
}

TEST_F(TavrelerTest, NullTextsAndNegativeIndexesGiveCodes) {
  EXPECT_EQ(Do(5, {nullptr}), 302);
  EXPECT_EQ(LastError(), "Can't open queue folder");
  Compose("a@b.example");
  EXPECT_EQ(Do(6, {nullptr, nullptr}), 302);
  EXPECT_EQ(LastError(), "Can't open queue folder");
  EXPECT_EQ(Config(nullptr), "");
  // A null text is accepted for these properties and clears them, as the subject check in the
  // composition test also shows.
  for (int i : {1, 3, 9, 10, 18, 21, 22, 45, 129}) EXPECT_EQ(SetText(i, nullptr), 0) << i;
  EXPECT_EQ(Do(9, {reinterpret_cast<void*>(-1), reinterpret_cast<void*>(1)}), 169);
  EXPECT_EQ(LastError(), "Invalid attachment index (out of range).");
  // A negative count is refused with the code method 9 gives for a bad index, and the list keeps
  // its old size of 0.
  EXPECT_EQ(SetNumber(4, -1), 169);
  EXPECT_EQ(LastError(), "Invalid attachment index (out of range).");
  EXPECT_EQ(Number(4), 0);
  for (int i : {5, 6, 7, 8}) EXPECT_EQ(SetText(i, "x", -5), 432) << i;
}

TEST_F(TavrelerTest, ALongFolderNameGivesTheQueueCodes) {
  Compose("a@b.example");
  // The name is over 300 characters long, so no file can be opened under it. Writing and walking
  // both return 302, but only the writer's message carries a code in brackets.
  const std::string folder = "C:\\" + std::string(300, 'q');
  EXPECT_EQ(Do(6, {const_cast<char*>(folder.c_str()), nullptr}), 302);
  EXPECT_EQ(LastError().rfind("Can't open queue file [0x", 0), 0u) << LastError();
  EXPECT_EQ(Do(5, {const_cast<char*>(folder.c_str())}), 302);
  EXPECT_FALSE(LastError().empty());
}

TEST_F(TavrelerTest, UnreadableAndBinaryQueueFilesFailAloneAndLoseNoOther) {
  AimAtFront();
  const std::string folder = test::PeerTempDir("tavreler-badqueue");
  // A folder under a queue file's name is no file; a file another process holds unshared
  // cannot be taken; a file of binary bytes is no message the service takes.
  std::filesystem::create_directory(folder + "\\a.queued");
  // The length 13 keeps the leading zero byte in the content: 6 bytes up to \x80 and 7 for
  // "garbage".
  std::ofstream(folder + "\\b.queued", std::ios::binary)
      << std::string("\x00\xff\x01\r\n\x80garbage\x00", 13);
  std::ofstream(folder + "\\c.queued", std::ios::binary) << "Subject: held\r\n\r\nbody\r\n";
  const std::string held = folder + "\\c.queued";
  // Share mode 0 bars every other open of the file while the handle lives. It is closed only after
  // the walk, so c.queued is held the whole time.
  plat::FileRef lock =
      plat::CreateFileA(held.c_str(), plat::kGenericRead, 0, plat::kOpenExisting, 0);
  ASSERT_NE(lock, plat::kInvalidFile);
  // Only the binary file is taken and sent, so the walk's result is the service's answer to it.
  // The directory and the held file are passed over without ending the walk or changing its code.
  EXPECT_EQ(Do(5, {const_cast<char*>(folder.c_str())}), 151);
  EXPECT_EQ(LastError(), "HTTP protocol error. 500 Internal Server Error.");
  plat::CloseHandle(lock);
  // Each is where the walk left it, nothing deleted: the binary one "failed", the others queued.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.queued", "b.failed", "c.queued"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "\\a.queued"));
}

TEST_F(TavrelerTest, AHostStreamThatFailsFailsTheCompositionAndNothingIsQueued) {
  ASSERT_EQ(Do(2, {const_cast<char*>("")}), 0);
  ASSERT_EQ(SetText(8, "s.bin"), 0);
  host.streams[9u] = "never read";
  host.failReads = true;
  ASSERT_EQ(Do(9, {reinterpret_cast<void*>(0), reinterpret_cast<void*>(1)}), 0);
  Compose("a@b.example");
  // A failed read is no empty attachment: the message is not composed.
  EXPECT_EQ(Do(6, {const_cast<char*>("*"), nullptr}), 5);
  EXPECT_EQ(LastError(), "Can't read from file");
  // Composition comes before the queue file is made, so a failed read leaves the folder without
  // even an empty file.
  const std::string folder = test::PeerTempDir("tavreler-failstream");
  EXPECT_EQ(Do(6, {const_cast<char*>(folder.c_str()), nullptr}), 5);
  EXPECT_EQ(Names(folder), std::vector<std::string>{});
  // A failed read returns before the position moves, so the same stream then delivers its text
  // from the first byte.
  host.failReads = false;
  ASSERT_EQ(Do(6, {const_cast<char*>("*"), nullptr}), 0) << LastError();
  EXPECT_NE(std::string(static_cast<const char*>(out[1])).find("\r\n\r\nnever read\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel
