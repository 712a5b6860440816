// The AmazonSES component through its exported functions, as a host calls them: the property
// table (kinds, access, defaults, UTF-16 forms, array ranges), the methods against the
// verifying front before moto, and the events with their delivery rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "aws_front_peer.h"
#include "components/amazonses/amazonses_component.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"
#include "tavrel.h"

namespace tavrel {
namespace {

using test::FrontURL;
using test::TakeFrontLog;
using test::TakeFrontRequests;

struct Seen {
  int id;
  std::vector<std::string> texts;  // the text parameters, UTF-16 ones narrowed
  std::vector<intptr_t> numbers;
};

std::string Narrow(const char16_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);  // ASCII in UTF-16 form
  return s;
}

std::u16string Wide(const std::string& s) {
  std::u16string w;
  for (char c : s) w += static_cast<char16_t>(static_cast<unsigned char>(c));
  return w;
}

// The host: records every event, serves host streams from texts by tag, and runs a handler.
struct Host {
  std::vector<Seen> events;
  std::function<int(int, int, void**, int*)> handler;
  bool wide = false;
  std::map<uint32_t, std::string> streams;  // tag -> content
  std::map<uint32_t, size_t> positions;
  std::set<uint32_t> failingReads;
  std::vector<uint32_t> tagsSeen;
  std::function<void()> onRead;  // runs inside each read, before it is served
};

bool IsTextParam(int id, int i) {
  switch (id) {
    case kAmazonSESError:
      return i == 1;
    case kAmazonSESIdentityList:
    case kAmazonSESSSLStatus:
      return i == 0;
    case kAmazonSESLog:
      return i == 1 || i == 2;
    case kAmazonSESSSLServerAuthentication:
      return i >= 1 && i <= 3;
    default:
      return false;
  }
}

int ServeStream(Host& host, int operation, void* params[], int lengths[]) {
  const uint32_t tag = *static_cast<uint32_t*>(params[0]);
  host.tagsSeen.push_back(tag);
  const std::string& data = host.streams[tag];
  size_t& at = host.positions[tag];
  switch (operation) {
    case 500: {
      if (host.onRead) host.onRead();
      if (host.failingReads.count(tag)) return 5;
      const size_t n = std::min(static_cast<size_t>(lengths[1]), data.size() - at);
      std::memcpy(params[1], data.data() + at, n);
      at += n;
      lengths[1] = static_cast<int>(n);
      return 0;
    }
    case 502: {
      int64_t& offset = *static_cast<int64_t*>(params[1]);
      const int origin = *static_cast<int*>(params[2]);
      const int64_t base = origin == 0   ? 0
                           : origin == 1 ? static_cast<int64_t>(at)
                                         : static_cast<int64_t>(data.size());
      at = static_cast<size_t>(base + offset);
      offset = static_cast<int64_t>(at);
      return 0;
    }
    case 506:
      *static_cast<int64_t*>(params[1]) = static_cast<int64_t>(data.size());
      return 0;
    default:
      return 0;
  }
}

int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Host& host = *static_cast<Host*>(context);
  if (id >= 500 && id <= 509) return ServeStream(host, id, params, lengths);
  Seen seen{id, {}, {}};
  for (int i = 0; i < count && id != kPlatformRequestEventId; ++i) {
    seen.numbers.push_back(reinterpret_cast<intptr_t>(params[i]));
    if (!IsTextParam(id, i)) continue;
    EXPECT_NE(params[i], nullptr) << "event " << id << " parameter " << i;
    seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[i]))
                                   : static_cast<const char*>(params[i]));
  }
  host.events.push_back(seen);
  return host.handler ? host.handler(id, count, params, lengths) : 0;
}

class AmazonSESTest : public ::testing::Test {
 protected:
  void Open(int flags = 0) {
    if (handle) Tavrel_AmazonSES_Destroy(handle);
    host = Host();
    host.wide = flags & 1;
    handle = Tavrel_AmazonSES_Create(OnEvent, &host, nullptr, flags);
    ASSERT_NE(handle, nullptr);
  }
  void SetUp() override { Open(); }
  void TearDown() override { EXPECT_EQ(Tavrel_AmazonSES_Destroy(handle), 0); }

  AmazonSESComponent& Object() {
    return *static_cast<AmazonSESComponent*>(static_cast<Component*>(handle));
  }
  std::string Text(int index, int arrayIndex = 0) {
    const char* t =
        static_cast<const char*>(Tavrel_AmazonSES_Get(handle, index, arrayIndex, nullptr, nullptr));
    return t ? t : "(null)";
  }
  std::string WideText(int index, int arrayIndex = 0) {
    const void* t = Tavrel_AmazonSES_Get(handle, index + 10000, arrayIndex, nullptr, nullptr);
    return t ? Narrow(static_cast<const char16_t*>(t)) : "(null)";
  }
  intptr_t Number(int index, int arrayIndex = 0) {
    return reinterpret_cast<intptr_t>(
        Tavrel_AmazonSES_Get(handle, index, arrayIndex, nullptr, nullptr));
  }
  int SetText(int index, const char* text, int arrayIndex = 0) {
    return Tavrel_AmazonSES_Set(handle, index, arrayIndex, const_cast<char*>(text), 0);
  }
  int SetBytes(int index, const std::string& bytes, int arrayIndex = 0) {
    return Tavrel_AmazonSES_Set(handle, index, arrayIndex, const_cast<char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  }
  int SetNumber(int index, intptr_t value, int arrayIndex = 0) {
    return Tavrel_AmazonSES_Set(handle, index, arrayIndex, reinterpret_cast<void*>(value), 0);
  }
  // The host passes every parameter, the ones a method returns included.
  int Do(int method, std::vector<void*> params = {}) {
    std::vector<int> lengths(params.size() + 1, 0);
    params.push_back(nullptr);
    const int rc = Tavrel_AmazonSES_Do(handle, method, static_cast<int>(params.size() - 1),
                                       params.data(), lengths.data(), 0);
    out = params;
    return rc;
  }
  int DoText(int method, const char* text) { return Do(method, {const_cast<char*>(text)}); }
  std::string Config(const char* setting) {
    int rc = Do(3, {const_cast<char*>(setting), nullptr});
    EXPECT_EQ(rc, 0) << setting << ": " << Tavrel_AmazonSES_GetLastError(handle);
    return out[1] ? static_cast<const char*>(out[1]) : "";
  }
  std::string LastError() {
    const char* t = Tavrel_AmazonSES_GetLastError(handle);
    return t ? t : "(null)";
  }
  void AimAtFront() {
    ASSERT_EQ(Config(("URL=" + FrontURL()).c_str()), "");
    ASSERT_EQ(SetText(1, test::kFrontAccessKey), 0);
    ASSERT_EQ(SetText(54, test::kFrontSecretKey), 0);
  }
  // A message to the front with `attachments` rows, the first "s.txt" from the property
  // stream of the given content.
  void ComposeWithStream(int attachments, const std::string& content) {
    AimAtFront();
    ASSERT_EQ(DoText(20, "stream@ses.example"), 0);
    ASSERT_EQ(SetText(16, "stream@ses.example"), 0);
    ASSERT_EQ(SetText(61, "to@rcpt.example"), 0);
    ASSERT_EQ(SetText(40, "body"), 0);
    ASSERT_EQ(SetNumber(2, attachments), 0);
    host.streams[kStreamTag] = content;
    ASSERT_EQ(SetNumber(5, 1, 0), 0);
    ASSERT_EQ(SetText(6, "s.txt", 0), 0);
  }
  static constexpr uint32_t kStreamTag = 0x40000005u;
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const Seen& s : host.events) ids.push_back(s.id);
    return ids;
  }

  Host host;
  void* handle = nullptr;
  std::vector<void*> out;
};

// ---- the table

TEST_F(AmazonSESTest, EveryPropertyHasItsKindAccessAndStartValue) {
  EXPECT_EQ(Text(0), "TAVREL_VERSION_24_0_9717");
  EXPECT_EQ(Number(8000), 65001);
  EXPECT_EQ(Number(45), 80);
  EXPECT_EQ(Number(145), 60);
  EXPECT_EQ(Text(71), "");
  EXPECT_EQ(Text(77), "MY");   // the accepted certificate's store
  EXPECT_EQ(Text(104), "MY");  // the client certificate's store
  EXPECT_EQ(Number(106), 0);
  EXPECT_EQ(Number(26), 1);  // idle
  EXPECT_EQ(Number(17), 0);
  EXPECT_EQ(Text(16), "");
  const PropertyInfo* table = AmazonSESPropertyTable();
  for (int i = 0; i < kAmazonSESPropertyCount; ++i) EXPECT_EQ(table[i].index, i + 1);
  const std::set<int> writable = {1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14,
                                  15, 16, 25, 27, 28, 29, 30,  31,  32,  33,  34,  35,  36,  37,
                                  38, 39, 40, 41, 42, 43, 44,  45,  46,  47,  48,  52,  53,  54,
                                  61, 77, 78, 79, 87, 88, 104, 105, 106, 114, 115, 116, 144, 145};
  const std::set<int> arrays = {3,  4,  5,  6,  18, 19, 20, 21, 22, 23, 24, 28,
                                29, 30, 31, 36, 37, 38, 39, 56, 57, 58, 59, 60};
  for (int i = 1; i <= kAmazonSESPropertyCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i - 1].writable, writable.count(i) == 1);
    EXPECT_EQ(table[i - 1].isArray, arrays.count(i) == 1);
    if (!writable.count(i)) {
      EXPECT_EQ(SetNumber(i, 5), -1);
    }
  }
  EXPECT_EQ(table[55].kind, PropertyKind::kInt64);
  EXPECT_EQ(table[2].kind, PropertyKind::kBytes);
  EXPECT_EQ(table[87].kind, PropertyKind::kBytes);
  EXPECT_EQ(SetNumber(146, 1), -1);
  EXPECT_EQ(SetNumber(17, 5), -1);
  EXPECT_EQ(SetNumber(0, 5), -1);
}

TEST_F(AmazonSESTest, WritableTextsReadBackInBothForms) {
  struct Row {
    int index;
    const char* value;
    const char* readBack;
  } rows[] = {
      {1, "AKIDEXAMPLE", "AKIDEXAMPLE"},
      {9, "dsn@ses.example", "dsn@ses.example"},
      {12, "10.0.0.7", "10.0.0.7"},
      {13, "fw-secret", "fw-secret"},
      {15, "fw-user", "fw-user"},
      {16, "sender@ses.example", "sender@ses.example"},
      {25, "marker==", "marker=="},
      {34, "<p>x</p>", "<p>x</p>"},
      {40, "plain text", "plain text"},
      {41, "X-One: 1\r\n", "X-One: 1\r\n"},
      {44, "proxy-secret", "proxy-secret"},
      {46, "proxy.example", "proxy.example"},
      {48, "proxy-user", "proxy-user"},
      {52, "receipt@ses.example", "receipt@ses.example"},
      {53, "reply@ses.example", "reply@ses.example"},
      {54, "secret/key", "secret/key"},
      {61, "a@ses.example", "a@ses.example"},
      {8, "c@ses.example", "c@ses.example"},
      {7, "b@ses.example", "b@ses.example"},
      {144, "Subject line", "Subject line"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    ASSERT_EQ(SetText(r.index, r.value), 0) << LastError();
    EXPECT_EQ(Text(r.index), r.readBack);
    EXPECT_EQ(WideText(r.index), r.readBack);
    const std::u16string wide = Wide(std::string(r.value) + "2");
    ASSERT_EQ(
        Tavrel_AmazonSES_Set(handle, r.index + 10000, 0, const_cast<char16_t*>(wide.c_str()), 0),
        0);
    EXPECT_EQ(Text(r.index).find(std::string(r.value).substr(0, 3)), 0u) << Text(r.index);
  }
  struct NumberRow {
    int index;
    int value;
  } numbers[] = {{2, 2},  {11, 1},    {14, 1080}, {27, 1},  {32, 3},  {35, 2},
                 {42, 1}, {45, 8080}, {47, 1},    {116, 2}, {145, 30}};
  for (const NumberRow& n : numbers) {
    SCOPED_TRACE(n.index);
    ASSERT_EQ(SetNumber(n.index, n.value), 0) << LastError();
    EXPECT_EQ(Number(n.index), n.value);
  }
  ASSERT_EQ(SetBytes(3, std::string("\x00\x01zz", 4), 1), 0);
  int length = 0;
  const char* data = static_cast<const char*>(Tavrel_AmazonSES_Get(handle, 3, 1, &length, nullptr));
  ASSERT_EQ(length, 4);
  EXPECT_EQ(std::string(data, 4), std::string("\x00\x01zz", 4));
  const void* wide = Tavrel_AmazonSES_Get(handle, 20003, 1, &length, nullptr);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(static_cast<const char16_t*>(wide)[3], u'z');
}

TEST_F(AmazonSESTest, ArrayPropertiesAtTheirListsEnd) {
  ASSERT_EQ(SetNumber(2, 1), 0);
  ASSERT_EQ(SetNumber(27, 1), 0);
  ASSERT_EQ(SetNumber(35, 1), 0);
  for (int index : {3, 4, 6, 19, 20, 21, 23, 24, 28, 29, 30, 31, 36, 37, 38, 39, 60}) {
    SCOPED_TRACE(index);
    const int end = index >= 18 && index <= 24 ? 0 : index == 60 ? 0 : 1;
    EXPECT_EQ(Tavrel_AmazonSES_CheckIndex(handle, index, end), 280);
    const char* text =
        static_cast<const char*>(Tavrel_AmazonSES_Get(handle, index, end, nullptr, nullptr));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(handle), 432);
    EXPECT_NE(LastError(), "");
    EXPECT_EQ(Tavrel_AmazonSES_CheckIndex(handle, index, -1), 280);
  }
  for (int index : {18, 22, 56, 57, 58, 59}) {
    SCOPED_TRACE(index);
    long long value = 99;
    EXPECT_EQ(Tavrel_AmazonSES_Get(handle, index, 0, nullptr, &value), nullptr);
    EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(handle), 0);
    EXPECT_EQ(LastError(),
              index < 56 ? "No identities available." : "No send statistics available.");
    if (index >= 56) {
      EXPECT_EQ(value, 0);
    }
  }
  EXPECT_EQ(Tavrel_AmazonSES_CheckIndex(handle, 19, 0), 280);
  EXPECT_EQ(Tavrel_AmazonSES_CheckIndex(handle, 2, 5), 0);
  EXPECT_EQ(SetText(4, "x", 1), 432);
  EXPECT_EQ(SetText(36, "x", 7), 432);
  EXPECT_EQ(SetText(29, "x", -5), 432);
  EXPECT_EQ(SetText(4, "x", 0x7fffffff), 432);
  // The recipient rows.
  ASSERT_EQ(SetNumber(35, 3), 0);
  EXPECT_EQ(Number(35), 3);
  EXPECT_EQ(Text(36, 3), "");
  EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(handle), 432);
  ASSERT_EQ(SetNumber(35, 0), 0);
  ASSERT_EQ(SetText(61, "to1@x.example, to2@x.example"), 0);
  ASSERT_EQ(SetText(8, "cc@x.example"), 0);
  ASSERT_EQ(SetText(7, "old@x.example"), 0);
  ASSERT_EQ(SetText(7, "b1@x.example;b2@x.example"), 0);
  ASSERT_EQ(Number(35), 5);
  std::vector<std::string> rows;
  for (int i = 0; i < 5; ++i) rows.push_back(Text(36, i) + "/" + std::to_string(Number(39, i)));
  EXPECT_EQ(rows, (std::vector<std::string>{"to1@x.example/0", "to2@x.example/0", "cc@x.example/1",
                                            "b1@x.example/2", "b2@x.example/2"}));
  EXPECT_EQ(Text(7), "b1@x.example, b2@x.example");
}

TEST_F(AmazonSESTest, MethodsWithoutTheServiceAndTheNullObject) {
  EXPECT_EQ(Do(1), 0);
  EXPECT_EQ(Do(21), 0);
  EXPECT_EQ(Do(2004), 0);
  EXPECT_EQ(Do(5), 0);
  EXPECT_EQ(Config("BuildInfo"), "24.0.9717");
  EXPECT_EQ(Config("MajorVersion"), "24");
  EXPECT_EQ(Config("CodePage"), "65001");
  EXPECT_EQ(Do(18, {reinterpret_cast<void*>(0), reinterpret_cast<void*>(1)}), 306);
  EXPECT_EQ(LastError(), "This functionality is not yet implemented.");
  EXPECT_EQ(Do(18, {reinterpret_cast<void*>(0), reinterpret_cast<void*>(0)}), 306);
  EXPECT_EQ(DoText(4, ""), 605);
  EXPECT_EQ(LastError(), "The identity can not be empty.");
  EXPECT_EQ(DoText(10004, nullptr), 605);
  EXPECT_EQ(Do(11, {reinterpret_cast<void*>(7)}), 606);
  EXPECT_EQ(Do(6, {const_cast<char*>("a@b.example"), reinterpret_cast<void*>(3)}), 607);
  EXPECT_EQ(Do(17, {const_cast<char*>("a@b.example"), reinterpret_cast<void*>(2),
                    const_cast<char*>("t")}),
            608);
  // The code-page conversion.
  char16_t buffer[8] = {};
  void* params[3] = {const_cast<char*>("Gr\xC3\xBC"), buffer, nullptr};
  int lengths[3] = {4, 0, 0};
  EXPECT_EQ(Tavrel_AmazonSES_Do(handle, 2003, 2, params, lengths, 0), 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(params[2]), 3);
  lengths[1] = 8;
  EXPECT_EQ(Tavrel_AmazonSES_Do(handle, 2003, 2, params, lengths, 0), 0);
  EXPECT_EQ(buffer[2], u'\u00fc');
  EXPECT_EQ(Tavrel_AmazonSES_Do(handle, 2003, 3, params, lengths, 0), -1);
  // A lone surrogate in a UTF-16 text.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(Tavrel_AmazonSES_Set(handle, 10144, 0, const_cast<char16_t*>(lone), 0), 434);
  void* wideParams[2] = {const_cast<char16_t*>(lone), nullptr};
  EXPECT_EQ(Tavrel_AmazonSES_Do(handle, 10004, 1, wideParams, nullptr, 0), 434);
  EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(handle), 434);
  // Counts and arrays that do not fit.
  EXPECT_EQ(SetNumber(27, 257), 200);
  EXPECT_EQ(SetNumber(2, -1), 169);
  EXPECT_EQ(Tavrel_AmazonSES_Do(handle, 4, 0, nullptr, nullptr, 0), 605);
  const std::string huge(1 << 20, 'a');
  EXPECT_EQ(SetText(144, huge.c_str()), 0);
  EXPECT_EQ(SetText(144, nullptr), 0);
  EXPECT_EQ(Text(144), "");

  EXPECT_EQ(Tavrel_AmazonSES_CheckIndex(nullptr, 1, 0), 200);
  EXPECT_EQ(Tavrel_AmazonSES_Destroy(nullptr), 0);
  EXPECT_EQ(Tavrel_AmazonSES_Do(nullptr, 13, 0, nullptr, nullptr, 0), 200);
  long long value = 7;
  EXPECT_EQ(Tavrel_AmazonSES_Get(nullptr, 56, 0, nullptr, &value), nullptr);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(Tavrel_AmazonSES_GetEventError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_AmazonSES_GetEventErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_AmazonSES_GetLastError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_AmazonSES_Set(nullptr, 1, 0, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_AmazonSES_SetEventErrorAndCode(nullptr, 5, "x"), 200);
  EXPECT_EQ(Tavrel_AmazonSES_SetLastErrorAndCode(nullptr, 5, "x"), 200);
  EXPECT_EQ(Tavrel_AmazonSES_SetLastErrorAndCode(handle, 7, "seven"), 7);
  EXPECT_EQ(LastError(), "seven");
  EXPECT_EQ(Tavrel_AmazonSES_GetLastErrorCode(handle), 7);
}

TEST_F(AmazonSESTest, StreamsAreBoundWithTheirTags) {
  ASSERT_EQ(SetNumber(2, 3), 0);
  ASSERT_EQ(Do(15, {reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)}), 0);
  ASSERT_EQ(Do(15, {reinterpret_cast<void*>(2), reinterpret_cast<void*>(1)}), 0);
  ASSERT_EQ(SetNumber(5, 1, 1), 0);
  HostStream* method = static_cast<HostStream*>(Object().Engine().Mailer.GetAttachmentStream(2));
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->Tag, (2u << 16) | 15u);
  HostStream* property = static_cast<HostStream*>(Object().Engine().Mailer.GetAttachmentStream(1));
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->Tag, (1u << 16) | 0x40000005u);
  ASSERT_EQ(SetNumber(5, 0, 1), 0);
  EXPECT_EQ(Object().Engine().Mailer.GetAttachmentStream(1), nullptr);
  EXPECT_EQ(Do(15, {reinterpret_cast<void*>(3), reinterpret_cast<void*>(1)}), 169);
  EXPECT_EQ(SetNumber(5, 1, 3), 432);
}

// ---- against the front and moto

std::vector<std::string> StoredMail(const std::string& marker) {
  const std::vector<std::string> lines = test::MotoStoredMail();
  // The lines of the last message whose subject holds the marker.
  std::vector<std::string> message, found;
  for (const std::string& l : lines) {
    if (l.rfind("M ", 0) == 0) {
      message.clear();
    }
    message.push_back(l.substr(0, 400));
    if (l.rfind("R ", 0) == 0 && !message.empty()) {
      for (const std::string& m : message)
        if (m.find("H Subject:") == 0 && m.find(marker) != std::string::npos) found = message;
    }
  }
  return found;
}

bool Has(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& l : lines)
    if (l == wanted) return true;
  return false;
}

TEST_F(AmazonSESTest, ComposedMessageIsStoredWithEveryField) {
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    Open(flags);
    AimAtFront();
    ASSERT_EQ(DoText(20, "sender@ses.example"), 0) << LastError();
    const std::string marker =
        "Gr\xC3\xBC\xC3\x9F"
        "e " +
        std::to_string(flags);
    ASSERT_EQ(SetText(16, "sender@ses.example"), 0);
    ASSERT_EQ(SetText(61, "to1@rcpt.example;to2@rcpt.example"), 0);
    ASSERT_EQ(SetText(8, "cc@rcpt.example"), 0);
    ASSERT_EQ(SetText(7, "bcc@rcpt.example"), 0);
    ASSERT_EQ(SetText(144, marker.c_str()), 0);
    ASSERT_EQ(SetText(34, "<p>Hello <img src=\"cid:logo\"></p>"), 0) << LastError();
    ASSERT_EQ(SetText(40, "Hello plain"), 0);
    ASSERT_EQ(SetNumber(27, 1), 0);
    ASSERT_EQ(SetBytes(28, "GIF89a-image"), 0);
    ASSERT_EQ(SetText(30, "logo"), 0);
    ASSERT_EQ(SetText(31, "image/gif"), 0);
    test::PeerDir files("ses-component-files");
    {
      std::ofstream f(files.Host("file.txt"), std::ios::binary);
      f << "from a file";
    }
    ASSERT_EQ(DoText(2, files.Host("file.txt").c_str()), 0) << LastError();
    ASSERT_EQ(SetNumber(2, 4), 0);
    ASSERT_EQ(SetBytes(3, std::string("\x01\x02zz", 4), 1), 0);
    ASSERT_EQ(SetText(6, "bytes.bin", 1), 0);
    host.streams[(2u << 16) | 15u] = "from the method stream";
    ASSERT_EQ(Do(15, {reinterpret_cast<void*>(2), reinterpret_cast<void*>(1)}), 0);
    ASSERT_EQ(SetText(6, "method.txt", 2), 0);
    host.streams[(3u << 16) | 0x40000005u] = "from the property stream";
    ASSERT_EQ(SetNumber(5, 1, 3), 0);
    ASSERT_EQ(SetText(6, "property.txt", 3), 0);
    TakeFrontRequests();
    ASSERT_EQ(Do(flags ? 10013 : 13), 0) << LastError();
    EXPECT_NE(Config("MessageId"), "");
    EXPECT_EQ(Config("RequestId").size(), 52u);
    const std::vector<std::string> mail = StoredMail(marker);
    std::string text;
    for (const std::string& l : mail) text += l + "\n";
    ASSERT_FALSE(mail.empty()) << TakeFrontLog();
    EXPECT_EQ(mail[0].substr(mail[0].find(' ', 2) + 1),
              "to1@rcpt.example,to2@rcpt.example,cc@rcpt.example,bcc@rcpt.example")
        << text;
    EXPECT_TRUE(Has(mail, "H From: sender@ses.example")) << text;
    EXPECT_TRUE(Has(mail, "H Cc: cc@rcpt.example")) << text;
    EXPECT_TRUE(Has(mail, "H Subject: " + marker)) << text;
    EXPECT_TRUE(Has(mail, "P text/plain - " + test::HexText("Hello plain"))) << text;
    EXPECT_TRUE(Has(mail, "P image/gif - " + test::HexText("GIF89a-image")) ||
                text.find(test::HexText("GIF89a-image")) != std::string::npos)
        << text;
    EXPECT_NE(text.find(test::HexText("from a file")), std::string::npos) << text;
    EXPECT_NE(text.find("bytes.bin 01027a7a"), std::string::npos) << text;
    EXPECT_NE(text.find("method.txt " + test::HexText("from the method stream")), std::string::npos)
        << text;
    EXPECT_NE(text.find("property.txt " + test::HexText("from the property stream")),
              std::string::npos)
        << text;
    EXPECT_EQ(TakeFrontLog(), "");
    // Only the TLS-free events of a send: none at all without logging.
    for (int id : Ids()) EXPECT_TRUE(id == kAmazonSESLog || id == kAmazonSESSSLStatus) << id;
  }
}

TEST_F(AmazonSESTest, IdentitiesQuotaAndStatistics) {
  Open(1);
  AimAtFront();
  ASSERT_EQ(DoText(20, "one@ses.example"), 0) << LastError();
  ASSERT_EQ(Do(19, {const_cast<char*>("ses.example"), nullptr}), 0) << LastError();
  ASSERT_NE(out[1], nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(out[1])).size(), 44u);
  const std::u16string domain = u"ses.example";
  void* wideParams[3] = {const_cast<char16_t*>(domain.c_str()), nullptr, nullptr};
  ASSERT_EQ(Tavrel_AmazonSES_Do(handle, 10019, 2, wideParams, nullptr, 0), 0);
  EXPECT_EQ(Narrow(static_cast<const char16_t*>(wideParams[1])).size(), 44u);

  std::vector<intptr_t> countsInside;
  host.handler = [&](int id, int, void**, int*) {
    if (id == kAmazonSESIdentityList) countsInside.push_back(Number(17));
    return 0;
  };
  host.events.clear();
  ASSERT_EQ(Do(11, {reinterpret_cast<void*>(2)}), 0) << LastError();
  const intptr_t count = Number(17);
  ASSERT_GE(count, 2);
  ASSERT_EQ(countsInside.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < countsInside.size(); ++i)
    EXPECT_EQ(countsInside[i], static_cast<intptr_t>(i + 1));
  std::set<std::string> listed;
  for (const Seen& s : host.events)
    if (s.id == kAmazonSESIdentityList) listed.insert(s.texts[0]);
  EXPECT_TRUE(listed.count("one@ses.example"));
  EXPECT_TRUE(listed.count("ses.example"));
  EXPECT_EQ(WideText(19, 0), Text(19, 0));
  EXPECT_EQ(Number(18, 0), 2);
  host.handler = nullptr;

  ASSERT_EQ(Do(6, {const_cast<char*>("one@ses.example,ses.example"), reinterpret_cast<void*>(1)}),
            0)
      << LastError();
  ASSERT_EQ(Number(17), 2);
  EXPECT_EQ(Text(23, 0), "Success");
  EXPECT_EQ(Number(18, 1), 1);
  TakeFrontRequests();
  ASSERT_EQ(Do(17, {const_cast<char*>("one@ses.example"), reinterpret_cast<void*>(0),
                    const_cast<char*>("arn:aws:sns:us-east-1:123456789012:bounces")}),
            0)
      << LastError();
  // moto keeps no topics in its attributes answer: the form shows what was sent.
  EXPECT_NE(TakeFrontRequests().find("SnsTopic=arn%3Aaws%3Asns%3Aus-east-1%3A123456789012%3A"
                                     "bounces&NotificationType=Bounce&"),
            std::string::npos);
  ASSERT_EQ(Do(16, {const_cast<char*>("one@ses.example"), reinterpret_cast<void*>(0)}), 0)
      << LastError();
  ASSERT_EQ(Do(6, {const_cast<char*>("one@ses.example"), reinterpret_cast<void*>(0)}), 0)
      << LastError();
  EXPECT_EQ(Number(22, 0), 0);
  EXPECT_EQ(Number(18, 0), 0);

  ASSERT_EQ(Do(7), 0) << LastError();
  EXPECT_EQ(Text(49), "200.0");
  EXPECT_NE(Text(50), "");
  EXPECT_NE(Text(51), "");
  test::QueueFrontFault(
      200, "text/xml",
      "<GetSendStatisticsResponse xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<GetSendStatisticsResult><SendDataPoints><member><Timestamp>2024-10-05T13:45:00Z"
      "</Timestamp><DeliveryAttempts>8589934593</DeliveryAttempts><Bounces>12</Bounces>"
      "<Complaints>3</Complaints><Rejects>1</Rejects></member></SendDataPoints>"
      "</GetSendStatisticsResult><ResponseMetadata><RequestId>s1</RequestId>"
      "</ResponseMetadata></GetSendStatisticsResponse>");
  ASSERT_EQ(Do(8), 0) << LastError();
  EXPECT_EQ(Number(55), 1);
  long long values[4] = {};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Tavrel_AmazonSES_Get(handle, 56 + i, 0, nullptr, &values[i]), nullptr);
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(values[1], 3);
  EXPECT_EQ(values[2], 8589934593LL);
  EXPECT_EQ(values[3], 1);
  EXPECT_EQ(Tavrel_AmazonSES_Get(handle, 56, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(Text(60, 0), "2024-10-05T13:45:00Z");
  EXPECT_EQ(Config("RequestId"), "s1");
  ASSERT_EQ(
      Do(9, {const_cast<char*>("/GetSendStatisticsResponse/ResponseMetadata/RequestId"), nullptr}),
      0);
  EXPECT_STREQ(static_cast<const char*>(out[1]), "s1");

  void* custom[4] = {const_cast<char*>(FrontURL().c_str()),
                     const_cast<char*>("Action=GetSendQuota&Version=2010-12-01"),
                     const_cast<char*>(""), nullptr};
  std::string url = FrontURL();
  custom[0] = url.data();
  ASSERT_EQ(Tavrel_AmazonSES_Do(handle, 14, 4, custom, nullptr, 0), 0) << LastError();
  EXPECT_NE(std::string(static_cast<const char*>(custom[3])).find("<Max24HourSend>"),
            std::string::npos);
  ASSERT_EQ(DoText(4, "one@ses.example"), 0) << LastError();
  ASSERT_EQ(Do(12), 0);
  EXPECT_EQ(Number(17), 0);
  EXPECT_EQ(Text(1), test::kFrontAccessKey);  // credentials stay over a reset
  TakeFrontRequests();
  EXPECT_EQ(DoText(4, ""), 605);
  EXPECT_EQ(TakeFrontRequests(), "");
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST_F(AmazonSESTest, LastErrorShowsTheCompositionThenTheService) {
  AimAtFront();
  // A sender no earlier run of this program verified.
  static int run = 0;
  const std::string sender = "nobody" + std::to_string(++run) + "@unverified.example";
  ASSERT_EQ(SetText(16, sender.c_str()), 0);
  ASSERT_EQ(SetText(61, "to@rcpt.example"), 0);
  ASSERT_EQ(DoText(2, "C:\\no\\such\\file.txt"), 0);
  const int rc = Do(13);
  EXPECT_NE(rc, 0);
  const std::string composition = LastError();
  EXPECT_NE(composition, "");
  EXPECT_EQ(composition, Object().Engine().Mailer.LastErrorText.CStr());
  ASSERT_EQ(SetNumber(2, 0), 0);
  EXPECT_EQ(Do(13), kResultAWSRequest);
  EXPECT_EQ(LastError().rfind("MessageRejected:", 0), 0u) << LastError();
  // The object then sends the next message.
  ASSERT_EQ(DoText(20, sender.c_str()), 0);
  EXPECT_EQ(Do(13), 0) << LastError();
}

TEST_F(AmazonSESTest, HostStreamWhoseReadFailsLeavesTheObjectUsable) {
  ComposeWithStream(1, "never read");
  const uint32_t tag = kStreamTag;
  host.failingReads.insert(tag);
  // A host stream's failing read fails the composition, after the host was asked: no message
  // goes out with the attachment cut short.
  EXPECT_EQ(Do(13), 5);
  EXPECT_EQ(LastError(), "Can't read from file");
  EXPECT_NE(std::find(host.tagsSeen.begin(), host.tagsSeen.end(), tag), host.tagsSeen.end());
  host.failingReads.clear();
  EXPECT_EQ(Do(13), 0) << LastError();
  ASSERT_EQ(SetNumber(2, 0), 0);
  EXPECT_EQ(Do(13), 0) << LastError();
}

// A host's stream handler runs inside the composition; the attachment list it would change
// there is the one being composed.
TEST_F(AmazonSESTest, AttachmentsChangedDuringTheCompositionAreRefused) {
  ComposeWithStream(2, "stream bytes");
  ASSERT_EQ(SetText(6, "t.txt", 1), 0);
  std::vector<int> inside;
  host.onRead = [&]() {
    if (!inside.empty()) return;
    // Enough additions to move the list in memory, then a shrink below the part being read.
    for (int i = 0; i < 40; ++i) inside.push_back(DoText(2, "late.txt"));
    inside.push_back(SetNumber(2, 0));
    inside.push_back(SetText(6, "renamed.txt", 0));
  };
  EXPECT_EQ(Do(13), 0) << LastError();
  ASSERT_FALSE(inside.empty());
  for (int rc : inside) EXPECT_EQ(rc, 166);
  host.onRead = nullptr;
  EXPECT_EQ(Number(2), 2);
  EXPECT_EQ(Text(6, 0), "s.txt");
  EXPECT_EQ(Do(13), 0) << LastError();
}

// ---- events

TEST_F(AmazonSESTest, FailingHandlersFollowTheDeliveryRules) {
  Open(1);
  AimAtFront();
  ASSERT_EQ(Config("LogLevel=3"), "");
  host.handler = [](int id, int, void**, int*) { return id == kAmazonSESLog ? 5 : 0; };
  ASSERT_EQ(Do(7), 0) << LastError();
  ASSERT_FALSE(host.events.empty());
  EXPECT_EQ(host.events[0].id, kAmazonSESLog);
  bool debugLevel = false;
  for (const Seen& s : host.events) {
    if (s.id != kAmazonSESLog) continue;
    EXPECT_LE(s.numbers[0], 3);
    debugLevel |= s.numbers[0] == 3;
  }
  EXPECT_TRUE(debugLevel);
  EXPECT_EQ(Tavrel_AmazonSES_GetEventErrorCode(handle), 5);
  const char16_t* wideEventError = nullptr;
  (void)wideEventError;
  EXPECT_STREQ(Tavrel_AmazonSES_GetEventError(handle),
               "An unhandled error occurred in the Log event handler");
  int errors = 0;
  for (const Seen& s : host.events) {
    if (s.id != kAmazonSESError) continue;
    ++errors;
    EXPECT_EQ(s.numbers[0], 5);
    EXPECT_EQ(s.texts[0], "An unhandled error occurred in the Log event handler");
  }
  EXPECT_EQ(errors, 1);
  for (int id : Ids()) EXPECT_TRUE(id == kAmazonSESLog || id == kAmazonSESError) << id;
  // Later failing Log handlers change nothing while the text is set.
  host.events.clear();
  ASSERT_EQ(Do(7), 0);
  for (int id : Ids()) EXPECT_EQ(id, kAmazonSESLog);

  // An Error handler that fails raises nothing more.
  Open(0);
  host.handler = [](int id, int, void**, int*) { return id == kAmazonSESError ? 5 : 0; };
  Object().Engine().OnError(7, nullptr);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].texts[0], "");  // a null description arrives as ""
  EXPECT_EQ(Tavrel_AmazonSES_GetEventErrorCode(handle), 5);
  EXPECT_STREQ(Tavrel_AmazonSES_GetEventError(handle),
               "An unhandled error occurred in the Error event handler");

  // A handler that sets its own event error keeps it.
  Open(0);
  AimAtFront();
  ASSERT_EQ(Config("LogLevel=3"), "");
  host.handler = [this](int id, int, void**, int*) {
    if (id != kAmazonSESLog) return 0;
    return Tavrel_AmazonSES_SetEventErrorAndCode(handle, 9, "mine");
  };
  ASSERT_EQ(Do(7), 0);
  EXPECT_EQ(Tavrel_AmazonSES_GetEventErrorCode(handle), 9);
  EXPECT_STREQ(Tavrel_AmazonSES_GetEventError(handle), "mine");
  for (int id : Ids()) EXPECT_EQ(id, kAmazonSESLog);
}

TEST_F(AmazonSESTest, PlatformRequestCopiesTheHostsValue) {
  static char hostBuffer[] = "host value";
  std::vector<std::pair<intptr_t, intptr_t>> releases;
  host.handler = [&](int id, int count, void** params, int*) {
    if (id != kPlatformRequestEventId) return 0;
    if (count == 2) {
      releases.emplace_back(reinterpret_cast<intptr_t>(params[0]),
                            reinterpret_cast<intptr_t>(params[1]));
      return 0;
    }
    void** values = static_cast<void**>(params[1]);
    values[1] = hostBuffer;
    return 0;
  };
  void* values[2] = {nullptr, nullptr};
  int32_t lengths[2] = {0, -1};
  Object().Engine().FirePlatformRequest(reinterpret_cast<void*>(77), values,
                                        reinterpret_cast<intptr_t>(lengths), 2);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].first, 2000);
  EXPECT_EQ(releases[0].second, reinterpret_cast<intptr_t>(hostBuffer));
  ASSERT_NE(values[1], nullptr);
  EXPECT_NE(values[1], static_cast<void*>(hostBuffer));
  EXPECT_EQ(std::string(static_cast<const char*>(values[1]), 10), "host value");
}

TEST_F(AmazonSESTest, TLSServerAuthenticationIsAnsweredByTheHost) {
  const test::FrontProcess& front = test::SharedFront();
  ASSERT_NE(front.ports.tls, 0);
  for (int accept : {0, 1}) {
    SCOPED_TRACE(accept);
    Open(1);
    AimAtFront();
    ASSERT_EQ(SetNumber(116, 2), 0);
    ASSERT_EQ(Config(("URL=https://localhost:" + std::to_string(front.ports.tls) + "/").c_str()),
              "");
    std::string der;
    int derLength = -1;
    host.handler = [&](int id, int, void** params, int* lengths) {
      if (id != kAmazonSESSSLServerAuthentication) return 0;
      derLength = lengths[0];
      der.assign(static_cast<const char*>(params[0]), static_cast<size_t>(lengths[0]));
      params[4] = reinterpret_cast<void*>(static_cast<intptr_t>(accept));
      return 0;
    };
    const int rc = Do(7);
    ASSERT_GT(derLength, 100);
    EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x30);
    const Seen* auth = nullptr;
    for (const Seen& s : host.events)
      if (s.id == kAmazonSESSSLServerAuthentication) auth = &s;
    ASSERT_NE(auth, nullptr);
    EXPECT_NE(auth->texts[0].find("CN=localhost"), std::string::npos) << auth->texts[0];
    EXPECT_NE(auth->texts[1].find("SES-Test-CA"), std::string::npos) << auth->texts[1];
    EXPECT_NE(auth->texts[2], "");
    for (int id : Ids())
      EXPECT_TRUE(id == kAmazonSESSSLServerAuthentication || id == kAmazonSESSSLStatus ||
                  id == kAmazonSESError || id == kAmazonSESLog)
          << id;
    if (accept) {
      EXPECT_EQ(rc, 0) << LastError();
      EXPECT_EQ(Text(49), "200.0");
      bool status = false;
      for (int id : Ids()) status |= id == kAmazonSESSSLStatus;
      EXPECT_TRUE(status);
    } else {
      EXPECT_NE(rc, 0);
    }
  }
}

}  // namespace
}  // namespace tavrel
