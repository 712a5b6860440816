// The Office365 component through its exported functions, as a host calls them: the property
// table (kinds, access, defaults, the UTF-16 forms, list entries), the method checks, and the
// methods and events against the fake Graph service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "components/office365/graph_peer.h"
#include "components/office365/office365_component.h"
#include "support/script_peer.h"
#include "tavrel.h"

namespace tavrel {
namespace {

struct Seen {
  int id;
  int count;
  std::vector<std::string> texts;  // the narrow text parameters in order
  std::vector<intptr_t> numbers;
  std::vector<int> lengths;
  std::string content;      // AttachmentList: the content bytes as the handler saw them
  bool terminated = false;  // and a 0 byte after them
};

struct Host {
  std::vector<Seen> events;
  bool wide = false;
  int answer = 0;
  int answerFor = -1;
  // A host-implemented stream: its content, the read position, the operations and tags seen.
  std::string content;
  size_t position = 0;
  std::vector<std::pair<int, uint32_t>> streamOps;
  bool acceptServer = false;
};

std::string Narrow(const char16_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

// The text parameters of each event, by position.
bool IsTextParam(int id, int i) {
  switch (id) {
    case kO365AttachmentList:
      return i != 4 && i != 7 && i != 8;
    case kO365Error:
      return i == 1;
    case kO365FolderList:
      return i < 3;
    case kO365Log:
      return i > 0;
    case kO365MessageList:
      return i != 5;
    case kO365SSLServerAuthentication:
      return i >= 1 && i <= 3;
    case kO365Transfer:
      return false;
    default:
      return id >= 1 && id <= 11;
  }
}

int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Host& host = *static_cast<Host*>(context);
  if (id >= 500 && id <= 509 && count == 0) {
    host.streamOps.push_back({id, *static_cast<uint32_t*>(params[0])});
    if (id == 506) *static_cast<int64_t*>(params[1]) = static_cast<int64_t>(host.content.size());
    if (id == 500) {
      const size_t n =
          std::min(static_cast<size_t>(lengths[1]), host.content.size() - host.position);
      std::memcpy(params[1], host.content.data() + host.position, n);
      host.position += n;
      lengths[1] = static_cast<int>(n);
    }
    return 0;
  }
  if (id == kO365SSLServerAuthentication && count == 5 && host.acceptServer)
    params[4] = reinterpret_cast<void*>(1);
  Seen seen{id, count, {}, {}, {}, {}, false};
  for (int i = 0; i < count && id < 500; ++i) {
    seen.numbers.push_back(reinterpret_cast<intptr_t>(params[i]));
    seen.lengths.push_back(lengths[i]);
    if (IsTextParam(id, i)) {
      seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[i]))
                                     : static_cast<const char*>(params[i]));
    }
  }
  if (id == kO365AttachmentList && count == 9) {
    const char* data = static_cast<const char*>(params[4]);
    seen.content.assign(data, static_cast<size_t>(lengths[4]));
    seen.terminated = data[lengths[4]] == 0;
  }
  host.events.push_back(seen);
  return id == host.answerFor ? host.answer : 0;
}

class Office365ComponentTest : public ::testing::Test {
 protected:
  void Open(int flags = 0) {
    if (handle) Tavrel_Office365_Destroy(handle);
    host.wide = flags & 1;
    handle = Tavrel_Office365_Create(OnEvent, &host, nullptr, flags);
    ASSERT_NE(handle, nullptr);
  }
  void SetUp() override { Open(); }
  void TearDown() override { EXPECT_EQ(Tavrel_Office365_Destroy(handle), 0); }

  Office365Component& Object() {
    return *static_cast<Office365Component*>(static_cast<Component*>(handle));
  }
  void Connect() {
    ASSERT_EQ("", test::ConnectToGraphServer(Object().Core365()));
    test::GraphControl("requests");
  }
  void Seed(const std::string& json) { ASSERT_EQ("{}", test::GraphControl("seed", json)); }
  std::string Text(int index, int arrayIndex = 0) {
    const char* t =
        static_cast<const char*>(Tavrel_Office365_Get(handle, index, arrayIndex, nullptr, 0));
    return t ? t : "<null>";
  }
  intptr_t Number(int index, int arrayIndex = 0) {
    return reinterpret_cast<intptr_t>(Tavrel_Office365_Get(handle, index, arrayIndex, nullptr, 0));
  }
  int SetText(int index, const char* text, int arrayIndex = 0) {
    return Tavrel_Office365_Set(handle, index, arrayIndex, const_cast<char*>(text), 0);
  }
  int SetNumber(int index, intptr_t n, int arrayIndex = 0) {
    return Tavrel_Office365_Set(handle, index, arrayIndex, reinterpret_cast<void*>(n), 0);
  }
  int Do(int method, std::vector<void*> params) {
    std::vector<int> lengths(params.size(), 0);
    return Tavrel_Office365_Do(handle, method, static_cast<int>(params.size()), params.data(),
                               lengths.data(), 0);
  }
  static void* T(const char* text) { return const_cast<char*>(text); }
  static void* N(intptr_t n) { return reinterpret_cast<void*>(n); }
  std::string LastError() {
    const char* t = Tavrel_Office365_GetLastError(handle);
    return t ? t : "<null>";
  }
  int LastCode() { return Tavrel_Office365_GetLastErrorCode(handle); }
  std::vector<Seen> EventsOf(int id) const {
    std::vector<Seen> out;
    for (const Seen& s : host.events)
      if (s.id == id) out.push_back(s);
    return out;
  }

  Host host;
  void* handle = nullptr;
};

TEST_F(Office365ComponentTest, KindsAndAccessOfEveryIndex) {
  const PropertyInfo* table = Office365PropertyTable();
  int writable = 0, texts = 0, bytes = 0;
  for (int i = 1; i <= kO365PropertyCount; ++i) {
    const PropertyInfo& p = table[i - 1];
    ASSERT_EQ(i, p.index);
    writable += p.writable;
    texts += p.kind == PropertyKind::kText;
    bytes += p.kind == PropertyKind::kBytes;
    if (!p.writable) {
      const std::string before = p.kind == PropertyKind::kText ? Text(i) : "";
      EXPECT_EQ(-1, SetText(i, "x")) << i;
      if (p.kind == PropertyKind::kText) {
        EXPECT_EQ(before, Text(i)) << i;
      }
    }
  }
  // 173 texts and byte arrays; the writable ones: every index up to 197 but the read-only
  // entries, 62, 134 and the certificate members without a writer.
  EXPECT_EQ(173, texts + bytes);
  EXPECT_EQ(-1, SetText(198, "x"));
  EXPECT_EQ(-1, SetText(223, "x"));
  EXPECT_EQ(-1, SetNumber(225, 1));
  EXPECT_EQ(-1, SetText(62, "x"));
  EXPECT_EQ(-1, SetText(134, "x"));
}

TEST_F(Office365ComponentTest, EveryDefaultAfterCreate) {
  // Every single-value index: texts empty and numbers 0 but for the few the table names.
  const PropertyInfo* table = Office365PropertyTable();
  for (int i = 1; i <= kO365PropertyCount; ++i) {
    const PropertyInfo& p = table[i - 1];
    if (p.isArray) continue;
    if (p.kind == PropertyKind::kText) {
      std::string expected;
      if (i == 124) expected = kOffice365Scopes;
      if (i == 132) expected = kMicrosoftAuthorizeURL;
      if (i == 133) expected = kMicrosoftTokenURL;
      if (i == 134) continue;  // computed from the settings
      // A certificate group's serial number reads "00" without a certificate.
      for (int first : {kO365AcceptServerCertFirst, kO365SSLCertFirst, kO365ServerCertFirst})
        if (i - first == kCertSerialNumber) expected = "00";
      EXPECT_EQ(expected, Text(i)) << i;
    } else if (p.kind == PropertyKind::kBytes) {
      int length = -1;
      Tavrel_Office365_Get(handle, i, 0, &length, 0);
      EXPECT_EQ(i == 158 || i == 185 ? 2 : 0, length) << i;
    } else {
      intptr_t expected = 0;
      if (i == 138) expected = 80;
      if (i == 130) expected = 1;
      EXPECT_EQ(expected, Number(i)) << i;
    }
  }
}

TEST_F(Office365ComponentTest, DefaultsAfterCreate) {
  EXPECT_EQ("TAVREL_VERSION_24_0_9717", Text(0));
  EXPECT_EQ(65001, Number(8000));
  EXPECT_EQ(nullptr, Tavrel_Office365_Get(handle, 10000, 0, nullptr, 0));
  EXPECT_EQ(nullptr, Tavrel_Office365_Get(handle, 20000, 0, nullptr, 0));
  EXPECT_EQ(80, Number(138));
  EXPECT_EQ(0, Number(45));
  int length = -1;
  const char* store = static_cast<const char*>(Tavrel_Office365_Get(handle, 185, 0, &length, 0));
  ASSERT_EQ(2, length);
  EXPECT_EQ(0, std::memcmp(store, "MY", 2));
  EXPECT_EQ("", Text(179));
  EXPECT_EQ(u"", std::u16string(static_cast<const char16_t*>(
                     Tavrel_Office365_Get(handle, 10179, 0, nullptr, 0))));
  EXPECT_EQ(kMicrosoftAuthorizeURL, Text(132));
  EXPECT_EQ(kMicrosoftTokenURL, Text(133));
  EXPECT_EQ(kOffice365Scopes, Text(124));
  for (int i : {15, 20, 59, 60, 61, 77, 78, 119, 120, 142, 139}) EXPECT_EQ("", Text(i)) << i;
  for (int i : {1, 16, 21, 25, 47, 63, 84, 81, 117, 197, 42}) EXPECT_EQ(0, Number(i)) << i;
  EXPECT_EQ(0, Do(48, {}));
  EXPECT_EQ(0, LastCode());
}

TEST_F(Office365ComponentTest, TextsReadBackNarrowAndWide) {
  const char16_t wide[] = u"Gr\u00fc\u00dfe";
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e";
  for (int i : {15,  20,  59,  60,  61,  77,  78,  79,  80,  82,  83,  116, 118,
                119, 120, 121, 122, 125, 129, 131, 132, 133, 139, 142, 44,  46}) {
    ASSERT_EQ(0, Tavrel_Office365_Set(handle, 10000 + i, 0, const_cast<char16_t*>(wide), 0)) << i;
    EXPECT_EQ(utf8, Text(i)) << i;
    const char16_t* back =
        static_cast<const char16_t*>(Tavrel_Office365_Get(handle, 10000 + i, 0, nullptr, 0));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(std::u16string(wide), std::u16string(back)) << i;
    // +20000 on a text stays narrow.
    ASSERT_EQ(0, Tavrel_Office365_Set(handle, 20000 + i, 0, const_cast<char*>("plain"), 0)) << i;
    EXPECT_EQ("plain", Text(i)) << i;
  }
  // The same buffer twice in a row.
  const void* a = Tavrel_Office365_Get(handle, 10119, 0, nullptr, 0);
  const void* b = Tavrel_Office365_Get(handle, 10119, 0, nullptr, 0);
  EXPECT_EQ(a, b);
  // A byte array with +20000: the UTF-16 text MY stores the two bytes.
  ASSERT_EQ(0, Tavrel_Office365_Set(handle, 20158, 0, const_cast<char16_t*>(u"MY"), 0));
  int length = 0;
  const char* store = static_cast<const char*>(Tavrel_Office365_Get(handle, 158, 0, &length, 0));
  ASSERT_EQ(2, length);
  EXPECT_EQ(0, std::memcmp(store, "MY", 2));
  EXPECT_EQ(0, SetNumber(81, 5));
  EXPECT_EQ(1, Number(81));
}

TEST_F(Office365ComponentTest, ListEntriesOutOfRange) {
  // Entry ranges of every list, empty: text entries 432 with an empty text and no error text,
  // integer entries 0 with no error, Set 432, CheckIndex 280 (integers too).
  const int lists[][2] = {{2, 14}, {17, 19}, {22, 24}, {26, 40}, {48, 58}, {64, 76}, {85, 115}};
  const PropertyInfo* table = Office365PropertyTable();
  for (const auto& range : lists) {
    for (int i = range[0]; i <= range[1]; ++i) {
      const PropertyInfo& p = table[i - 1];
      EXPECT_EQ(280, Tavrel_Office365_CheckIndex(handle, i, 0)) << i;
      EXPECT_EQ(0, Tavrel_Office365_CheckIndex(handle, 10000 + i, 0)) << i;
      if (p.kind == PropertyKind::kText) {
        EXPECT_EQ("", Text(i, 3)) << i;
        EXPECT_EQ(432, LastCode()) << i;
        EXPECT_EQ("", LastError()) << i;
        EXPECT_EQ(u"", std::u16string(static_cast<const char16_t*>(
                           Tavrel_Office365_Get(handle, 10000 + i, 3, nullptr, 0))));
      } else if (p.kind != PropertyKind::kBytes) {
        EXPECT_EQ(0, Number(i, 3)) << i;
        EXPECT_EQ(0, LastCode()) << i;
      }
      if (p.writable) {
        EXPECT_EQ(432, SetText(i, "", 0)) << i;
      }
    }
  }
  EXPECT_EQ(0, Tavrel_Office365_CheckIndex(handle, 1, 5));
  EXPECT_EQ(200, Tavrel_Office365_CheckIndex(nullptr, 13, 5));
}

TEST_F(Office365ComponentTest, ComposedAttachmentsMadeOnFirstUse) {
  ASSERT_EQ(0, SetNumber(63, 2));
  ASSERT_EQ(0, SetText(74, "b.txt", 1));
  EXPECT_EQ("", Text(74, 0));
  EXPECT_EQ("b.txt", Text(74, 1));
  EXPECT_EQ(0, Number(76, 0));
  ASSERT_EQ(0, Tavrel_Office365_Set(handle, 68, 0, const_cast<char*>("a\0b"), 3));
  int length = 0;
  const char* data = static_cast<const char*>(Tavrel_Office365_Get(handle, 68, 0, &length, 0));
  ASSERT_EQ(3, length);
  EXPECT_EQ(0, std::memcmp(data, "a\0b", 3));
  EXPECT_EQ(0, Tavrel_Office365_CheckIndex(handle, 74, 1));
  EXPECT_EQ(280, Tavrel_Office365_CheckIndex(handle, 74, 2));
  EXPECT_EQ(1302, Do(43, {N(2), N(1)}));
  EXPECT_EQ(0, SetNumber(63, -3));
  EXPECT_EQ(0, Number(63));
}

TEST_F(Office365ComponentTest, ConfigAndCodePageMethod) {
  std::vector<void*> p = {T("builDINFO"), nullptr};
  int lengths[2] = {0, 0};
  ASSERT_EQ(0, Tavrel_Office365_Do(handle, 5, 2, p.data(), lengths, 0));
  EXPECT_STREQ("24.0.9717", static_cast<const char*>(p[1]));
  std::vector<void*> w = {const_cast<char16_t*>(u"MajorVersion"), nullptr};
  ASSERT_EQ(0, Tavrel_Office365_Do(handle, 10005, 2, w.data(), lengths, 0));
  EXPECT_EQ(u"24", std::u16string(static_cast<const char16_t*>(w[1])));
  char16_t buffer[8] = {};
  void* c[3] = {T("abc"), buffer, nullptr};
  int cl[3] = {3, 0, 0};
  ASSERT_EQ(0, Tavrel_Office365_Do(handle, 2003, 2, c, cl, 0));
  EXPECT_EQ(3, reinterpret_cast<intptr_t>(c[2]));
  EXPECT_EQ(-1, Tavrel_Office365_Do(handle, 2003, 3, c, cl, 0));
  EXPECT_EQ(200, Tavrel_Office365_Do(nullptr, 5, 2, p.data(), lengths, 0));
}

TEST_F(Office365ComponentTest, MethodChecksFailBeforeAnyRequest) {
  Connect();
  const char* kMsg = "Error: The message id cannot be null.";
  const char* kDest = "Error: The dest message id cannot be null.";
  const char* kFolder = "Error: The folder id cannot be null.";
  const char* kCat = "Error: The category id cannot be null.";
  const struct {
    int method;
    std::vector<void*> params;
    const char* text;
  } cases[] = {
      {6, {T(""), T("d")}, kMsg},
      {6, {T("m"), T("")}, kDest},
      {31, {T("m"), nullptr}, kDest},
      {7, {T(""), T("")}, kFolder},
      {8, {T(""), T("c")}, "Error: The display name cannot be null."},
      {8, {T("n"), T("")}, "Error: The color cannot be null."},
      {9, {T(""), T(""), T(""), T("")}, "Error: All of the parameters cannot be null."},
      {10, {N(1), T("")}, kMsg},
      {10, {N(7), T("m")}, "Error: The draft type is not valid."},
      {11, {T(""), T("")}, "Error: The folder name cannot be null."},
      {12, {T("")}, kMsg},
      {13, {T("m"), T("")}, "Error: The attachment id cannot be null."},
      {14, {T("")}, kCat},
      {15, {T("")}, "Error: The contact id cannot be null."},
      {16, {T("")}, kFolder},
      {17, {T("m"), T("c"), T("")}, "Error: The toRecipients cannot be null."},
      {18, {T("")}, kCat},
      {20, {N(-1), T("/givenName")}, "Error: The index is out of range."},
      {21, {T("")}, kFolder},
      {23, {T("")}, kMsg},
      {30, {T("f"), T("")}, "Error: The name cannot be null."},
      {32, {T("f"), T("")}, "Error: The new folder name cannot be null."},
      {33, {T("")}, kMsg},
      {34, {T("")}, kMsg},
      {36, {T("m"), T("")}, "Error: The attachment id cannot be null."},
      {37, {T("")}, kMsg},
      {38, {T("")}, kMsg},
      {39, {T("")}, "Error: The search key cannot be null."},
      {40, {T(""), T("/me")}, "Error: http method cannot be null."},
      {40, {T("GET"), T("")}, "Error: url cannot be null."},
      {41, {T("")}, kMsg},
      {44, {N(0), T("/a"), T("v"), N(2)}, "Error: The index is out of range."},
      {45, {T("")}, kMsg},
      {46, {T("c"), T("")}, "Error: The color cannot be null."},
      {47, {N(-1)}, "Error: The index is out of range."},
      // Too few slots: the missing texts read empty and meet the first check.
      {6, {}, kMsg},
      {13, {T("m")}, "Error: The attachment id cannot be null."},
  };
  ASSERT_EQ(0, SetText(119, "composed"));
  for (const auto& c : cases) {
    std::vector<void*> params = c.params;
    EXPECT_EQ(1301, Do(c.method, params)) << c.method;
    EXPECT_EQ(c.text, LastError()) << c.method;
    EXPECT_EQ(1301, LastCode()) << c.method;
  }
  EXPECT_EQ("composed", Text(119));
  EXPECT_EQ("[]", test::GraphControl("requests"));
}

TEST_F(Office365ComponentTest, FoldersListedWithEventsAndEntries) {
  Connect();
  Seed(
      "{\"folders\":[{\"id\":\"f1\",\"displayName\":\"Inbox\",\"totalItemCount\":4},"
      "{\"id\":\"f2\",\"displayName\":\"Sent\",\"unreadItemCount\":2},"
      "{\"id\":\"f3\",\"displayName\":\"Drafts\",\"childFolderCount\":1}]}");
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  const std::vector<Seen> folders = EventsOf(kO365FolderList);
  ASSERT_EQ(3u, folders.size());
  EXPECT_EQ(6, folders[0].count);
  EXPECT_EQ("f1", folders[0].texts.at(0));
  EXPECT_EQ("Inbox", folders[0].texts.at(1));
  EXPECT_EQ(4, folders[0].numbers.at(5));
  EXPECT_EQ(2, folders[1].numbers.at(4));
  EXPECT_EQ(1, folders[2].numbers.at(3));
  ASSERT_EQ(3, Number(47));
  EXPECT_EQ("f2", Text(51, 1));
  EXPECT_EQ("Drafts", Text(50, 2));
  EXPECT_EQ("", Text(53, 1));
  EXPECT_EQ(4, Number(57, 0));
  EXPECT_EQ(0, Number(57, 3));
  EXPECT_EQ("", Text(50, 3));
  EXPECT_EQ(432, LastCode());
  EXPECT_EQ(0, Tavrel_Office365_CheckIndex(handle, 50, 2));
  EXPECT_EQ(280, Tavrel_Office365_CheckIndex(handle, 50, 3));
  EXPECT_EQ(280, Tavrel_Office365_CheckIndex(handle, 57, 3));
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, CopyFolderWithoutDestinationLogsAndUsesTheRoot) {
  Connect();
  Seed("{\"folders\":[{\"id\":\"f1\",\"displayName\":\"Inbox\"}]}");
  ASSERT_EQ(0, Tavrel_Office365_Do(handle, 5, 1, std::vector<void*>{T("LogLevel=1")}.data(),
                                   std::vector<int>{0}.data(), 0));
  host.events.clear();
  ASSERT_EQ(0, Do(7, {T("f1"), T("")})) << LastError();
  bool logged = false;
  for (const Seen& s : EventsOf(kO365Log)) {
    if (s.texts.at(0) == "Dest Folder ID is null, use 'msgfolderroot' instead.") {
      logged = true;
      EXPECT_EQ(1, s.numbers.at(0));
      EXPECT_EQ("Info", s.texts.at(1));
    }
  }
  EXPECT_TRUE(logged);
  const std::string requests = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, requests.find("msgfolderroot")) << requests;
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, SendCustomRequestURLForms) {
  Connect();
  Seed("{\"messages\":[{\"id\":\"m1\",\"subject\":\"s\"}]}");
  const std::string base = Object().Core365().BaseURL.CStr();
  ASSERT_EQ(0, Do(40, {T("GET"), T("/me/messages/m1"), T("")})) << LastError();
  ASSERT_EQ(0, Do(40, {T("GET"), T("me/messages/m1"), T("")})) << LastError();
  ASSERT_EQ(0, Do(40, {T("GET"), T((base + "/me/messages/m1").c_str()), T("")})) << LastError();
  const std::string requests = test::GraphControl("requests");
  size_t at = 0;
  int seen = 0;
  while ((at = requests.find("/v1.0/me/messages/m1", at)) != std::string::npos) ++seen, ++at;
  EXPECT_EQ(3, seen) << requests;
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, ContactsCreatedEditedAndUpdated) {
  Connect();
  Seed("{\"contacts\":[]}");
  ASSERT_EQ(0, Do(9, {T(""), T(""), T("a@x.example"), T("")})) << LastError();
  std::string requests = test::GraphControl("requests");
  EXPECT_EQ(std::string::npos, requests.find("givenName")) << requests;
  EXPECT_NE(std::string::npos, requests.find("emailAddresses")) << requests;
  host.events.clear();
  ASSERT_EQ(0, Do(27, {T("")})) << LastError();
  ASSERT_EQ(1, Number(25));
  const std::vector<Seen> contacts = EventsOf(kO365ContactList);
  ASSERT_EQ(1u, contacts.size());
  EXPECT_EQ("a@x.example", contacts[0].texts.at(3));
  EXPECT_EQ("a@x.example", Text(28, 0));
  EXPECT_EQ(0, SetText(31, "Ann", 0));
  EXPECT_EQ(0, SetNumber(39, 1, 0));
  EXPECT_EQ(0, SetText(38, "+1 555", 0));
  EXPECT_EQ(0, SetNumber(40, 3, 0));
  ASSERT_EQ(0, Do(47, {N(0)})) << LastError();
  requests = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, requests.find("Ann")) << requests;
  EXPECT_EQ("[]", test::GraphControl("refusals"));
  // Contact fields: the JSON after the member's colon, and an edit stored as the raw JSON.
  ASSERT_EQ(0, SetText(33, "{\"givenName\":\"Ann\",\"emails\":[1,2]}", 0));
  std::vector<void*> p = {N(0), T("/json/givenName"), nullptr};
  std::vector<int> l(3, 0);
  ASSERT_EQ(0, Tavrel_Office365_Do(handle, 20, 3, p.data(), l.data(), 0)) << LastError();
  EXPECT_STREQ("\"Ann\"", static_cast<const char*>(p[2]));
  EXPECT_EQ(1301, Do(44, {N(0), T("givenName"), T("Bo"), N(2)}));
  EXPECT_EQ("Error: Invalid JSON path.", LastError());
  ASSERT_EQ(0, Do(44, {N(0), T("/json/surname"), T("Lee"), N(2)})) << LastError();
  EXPECT_NE(std::string::npos, Text(33, 0).find("\"surname\":\"Lee\"")) << Text(33, 0);
}

TEST_F(Office365ComponentTest, MessageListHandlerFailureAndWideEvents) {
  Open(1);
  Connect();
  Seed(
      "{\"messages\":[{\"id\":\"m1\",\"subject\":\"s1\",\"hasAttachments\":true},"
      "{\"id\":\"m2\",\"subject\":\"s2\"}]}");
  host.answerFor = kO365MessageList;
  host.answer = 5;
  ASSERT_EQ(0, Do(29, {T(""), T("")})) << LastError();
  const std::vector<Seen> messages = EventsOf(kO365MessageList);
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("s1", messages[0].texts.at(1));
  EXPECT_EQ(1, messages[0].numbers.at(5));
  EXPECT_EQ(5, Tavrel_Office365_GetEventErrorCode(handle));
  EXPECT_STREQ("An unhandled error occurred in the MessageList event handler",
               Tavrel_Office365_GetEventError(handle));
  EXPECT_FALSE(EventsOf(kO365Error).empty());
  EXPECT_EQ(2, Number(84));
  // Set of a message entry marks it for the next update.
  host.answerFor = -1;
  ASSERT_EQ(0, SetText(113, "changed", 1));
  ASSERT_EQ(0, Do(45, {T("m2")})) << LastError();
  const std::string requests = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, requests.find("changed")) << requests;
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, AttachmentListContentAndTransferBytes) {
  Connect();
  Seed(
      "{\"messages\":[{\"id\":\"m1\"}],\"attachments\":{\"m1\":["
      "{\"@odata.type\":\"#microsoft.graph.fileAttachment\",\"id\":\"a1\",\"name\":\"e.txt\","
      "\"contentType\":\"text/plain\",\"size\":0,\"contentBytes\":\"\"},"
      "{\"@odata.type\":\"#microsoft.graph.fileAttachment\",\"id\":\"a2\",\"name\":\"f.txt\","
      "\"contentType\":\"text/plain\",\"size\":3,\"contentBytes\":\"YWJj\"}]}}");
  ASSERT_EQ(0, Do(23, {T("m1")})) << LastError();
  const std::vector<Seen> attachments = EventsOf(kO365AttachmentList);
  ASSERT_EQ(2u, attachments.size());
  EXPECT_EQ(9, attachments[0].count);
  EXPECT_EQ(0, attachments[0].lengths.at(4));
  EXPECT_EQ(3, attachments[1].lengths.at(4));
  EXPECT_EQ("", attachments[0].content);
  EXPECT_TRUE(attachments[0].terminated);
  EXPECT_EQ("abc", attachments[1].content);
  EXPECT_TRUE(attachments[1].terminated);
  ASSERT_EQ(2, Number(1));
  int length = 0;
  const char* data = static_cast<const char*>(Tavrel_Office365_Get(handle, 6, 1, &length, 0));
  ASSERT_EQ(3, length);
  EXPECT_EQ(0, std::memcmp(data, "abc", 3));
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, ItemAttachmentReportsTheNestedBody) {
  Connect();
  Seed(R"({"messages":[{"id":"m1"}],"attachments":{"m1":[
{"@odata.type":"#microsoft.graph.itemAttachment","id":"I","name":"fwd","item":{
 "@odata.type":"#microsoft.graph.message","id":"inner","subject":"Inner",
 "body":{"contentType":"html","content":"<p>x</p>"}}}]}})");
  ASSERT_EQ(0, Do(5, {T("RequestNestedItemAttachments=1"), nullptr}));
  ASSERT_EQ(0, Do(23, {T("m1")})) << LastError();
  const std::vector<Seen> attachments = EventsOf(kO365AttachmentList);
  ASSERT_EQ(1u, attachments.size());
  EXPECT_EQ("html", attachments[0].texts.at(2));
  ASSERT_EQ(8, attachments[0].lengths.at(4));
  EXPECT_EQ("<p>x</p>", attachments[0].content);
  EXPECT_TRUE(attachments[0].terminated);
  EXPECT_EQ("html", Text(5, 0));
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, UntrustedServerAcceptedByTheHandler) {
  Connect();
  Seed(R"({"folders":[{"id":"f1","displayName":"Inbox"}]})");
  // The core trusts no CA now: only the handler's accept lets the request through.
  ASSERT_EQ(0, Do(5, {T("SSLServerCACerts="), nullptr}));
  EXPECT_NE(0, Do(28, {T("")}));
  ASSERT_FALSE(EventsOf(kO365SSLServerAuthentication).empty());
  const Seen first = EventsOf(kO365SSLServerAuthentication).at(0);
  EXPECT_EQ(5, first.count);
  EXPECT_GT(first.lengths.at(0), 0);
  host.events.clear();
  host.acceptServer = true;
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  EXPECT_FALSE(EventsOf(kO365SSLServerAuthentication).empty());
  EXPECT_EQ(1u, EventsOf(kO365FolderList).size());
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, CookiesAndRedirectsFireNothing) {
  Connect();
  Seed(R"({"folders":[{"id":"f1","displayName":"Inbox"}]})");
  ASSERT_EQ(
      "{}",
      test::GraphControl(
          "next",
          R"({"status":200,"headers":[["Set-Cookie","a=b; Path=/"]],"body":"{\"value\":[{\"id\":\"f9\",\"displayName\":\"X\"}]}"})"));
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  for (const Seen& e : host.events) {
    EXPECT_TRUE(e.id == kO365FolderList || e.id == kO365Log || e.id == kO365SSLStatus ||
                e.id == kO365Transfer || e.id == kO365SSLServerAuthentication)
        << e.id;
  }
  EXPECT_EQ(1u, EventsOf(kO365FolderList).size());
  test::GraphControl("requests");
}

TEST_F(Office365ComponentTest, TextsThatCannotBeConverted) {
  ASSERT_EQ(0, SetText(119, "kept"));
  ASSERT_EQ(0, Do(5, {T("CodePage=12345"), nullptr})) << LastError();
  const char16_t text[] = u"abc";
  EXPECT_EQ(434, Tavrel_Office365_Set(handle, 10119, 0, const_cast<char16_t*>(text), 0));
  EXPECT_EQ(434, LastCode());
  ASSERT_EQ(0, Do(5, {T("CodePage=65001"), nullptr}));
  EXPECT_EQ("kept", Text(119));
}

TEST_F(Office365ComponentTest, DefaultServiceThroughAProxy) {
  // Without a base URL the listing goes to Microsoft Graph: the loopback proxy records the
  // tunnel asked for and refuses it, so nothing leaves the machine.
  const std::string dir = test::PeerTempDir("o365-proxy");
  const std::string record = dir + "\\targets";
  test::ScriptPeer proxy("tests/peers/proxy_peer.py --record " + test::PeerPath(record), 6);
  ASSERT_NE(0, proxy.Value(0));
  ASSERT_EQ(0, SetText(139, "127.0.0.1"));
  ASSERT_EQ(0, SetNumber(138, proxy.Value(0)));
  ASSERT_EQ(0, SetNumber(140, 3));
  ASSERT_EQ(0, SetText(122, "token"));
  EXPECT_NE(0, Do(28, {T("")}));
  std::string targets;
  test::ReadFile(record, targets);
  EXPECT_EQ("graph.microsoft.com:443\n", targets);
}

TEST_F(Office365ComponentTest, NullObjectAnswers) {
  EXPECT_EQ(nullptr, Tavrel_Office365_Get(nullptr, 119, 0, nullptr, 0));
  EXPECT_EQ(200, Tavrel_Office365_Set(nullptr, 119, 0, T("x"), 0));
  EXPECT_EQ(200, Tavrel_Office365_Do(nullptr, 28, 0, nullptr, nullptr, 0));
  EXPECT_EQ(200, Tavrel_Office365_CheckIndex(nullptr, 2, 0));
  EXPECT_EQ(nullptr, Tavrel_Office365_GetLastError(nullptr));
  EXPECT_EQ(200, Tavrel_Office365_GetLastErrorCode(nullptr));
  EXPECT_EQ(nullptr, Tavrel_Office365_GetEventError(nullptr));
  EXPECT_EQ(200, Tavrel_Office365_GetEventErrorCode(nullptr));
  EXPECT_EQ(200, Tavrel_Office365_SetLastErrorAndCode(nullptr, 5, "x"));
  EXPECT_EQ(200, Tavrel_Office365_SetEventErrorAndCode(nullptr, 5, "x"));
  EXPECT_EQ(0, Tavrel_Office365_Destroy(nullptr));
  EXPECT_EQ(7, Tavrel_Office365_SetLastErrorAndCode(handle, 7, "seven"));
  EXPECT_EQ("seven", LastError());
  EXPECT_EQ(7, LastCode());
}

TEST_F(Office365ComponentTest, AuthorizeLeavesTheAuthorizationProperty) {
  Connect();
  Seed(R"({"folders":[{"id":"f1","displayName":"Inbox"}]})");
  ASSERT_EQ(0, SetText(15, "Bearer host-own"));
  ASSERT_EQ(0, Do(4, {})) << LastError();
  EXPECT_EQ("Bearer host-own", Text(15));
  EXPECT_NE(std::string::npos,
            std::string(Object().Core365().Authorization.CStr()).find("Bearer "));
  EXPECT_NE("Bearer host-own", std::string(Object().Core365().Authorization.CStr()));
}

TEST_F(Office365ComponentTest, ThrottledListingRepeatedByTheHost) {
  Connect();
  Seed(R"({"folders":[{"id":"f1","displayName":"A"},{"id":"f2","displayName":"B"},
{"id":"f3","displayName":"C"}]})");
  ASSERT_EQ(0, Do(5, {T("FolderPageSize=2"), nullptr}));
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  ASSERT_EQ(2, Number(47));
  ASSERT_EQ(
      "{}",
      test::GraphControl(
          "next",
          R"({"status":429,"headers":[["Retry-After","1"]],"body":"{\"error\":{\"code\":\"TooManyRequests\",\"message\":\"slow down\"}}"})"));
  EXPECT_EQ(151, Do(28, {T("")}));
  EXPECT_EQ(2, Number(47));
  EXPECT_NE("", Text(60));
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  EXPECT_EQ(3, Number(47));
  EXPECT_EQ("f3", Text(51, 2));
  EXPECT_EQ("", Text(60));
  test::GraphControl("requests");
}

TEST_F(Office365ComponentTest, FollowedRedirectFiresNothing) {
  Connect();
  Seed(R"({"folders":[{"id":"f1","displayName":"Inbox"}]})");
  ASSERT_EQ(0, Do(5, {T("FollowRedirects=1"), nullptr}));
  const std::string base = Object().Core365().BaseURL.CStr();
  ASSERT_EQ("{}", test::GraphControl("next", R"({"status":302,"headers":[["Location",")" + base +
                                                 R"(/me/mailFolders"]],"body":""})"));
  ASSERT_EQ(0, Do(28, {T("")})) << LastError();
  for (const Seen& e : host.events) {
    EXPECT_TRUE(e.id == kO365FolderList || e.id == kO365Log || e.id == kO365SSLStatus ||
                e.id == kO365Transfer || e.id == kO365SSLServerAuthentication)
        << e.id;
  }
  EXPECT_EQ(1u, EventsOf(kO365FolderList).size());
  // Both requests reached the service: the redirect was followed.
  const std::string requests = test::GraphControl("requests");
  size_t at = 0;
  int count = 0;
  while ((at = requests.find("\"method\"", at)) != std::string::npos) ++count, ++at;
  EXPECT_EQ(2, count) << requests;
}

TEST_F(Office365ComponentTest, NumbersAndFlagsReadBack) {
  // Integers as they are (booleans as 0 or 1) on every writable scalar outside the lists.
  const struct {
    int index;
    intptr_t value, back;
  } cases[] = {
      {41, 3, 1},        {42, 0, 0},  {45, 1080, 1080}, {81, 5, 1},  {117, 2, 1},
      {126, 1, 1},       {128, 3, 3}, {130, 0, 0},      {135, 1, 1}, {136, 0, 0},
      {138, 3128, 3128}, {140, 2, 2}, {197, 2, 2},      {187, 0, 0}, {160, 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(0, SetNumber(c.index, c.value)) << c.index;
    EXPECT_EQ(c.back, Number(c.index)) << c.index;
  }
}

TEST_F(Office365ComponentTest, MessageEntryWritersMarkWhatTheUpdateSends) {
  Connect();
  const struct {
    int index;
    const char* text;  // null: the boolean 1
    const char* sent;  // what the update body carries
  } cases[] = {
      {85, "c@x.example", "bccRecipients"},
      {86, "new body", "new body"},
      {89, "Red", "categories"},
      {90, "d@x.example", "ccRecipients"},
      {94, nullptr, "isDeliveryReceiptRequested"},
      {99, "high", "importance"},
      {102, nullptr, "isRead"},
      {108, nullptr, "isReadReceiptRequested"},
      {110, "e@x.example", "replyTo"},
      {113, "changed", "changed"},
      {114, "f@x.example", "toRecipients"},
  };
  for (const auto& c : cases) {
    Seed(R"({"messages":[{"id":"m1","subject":"s"}]})");
    ASSERT_EQ(0, Do(37, {T("m1")})) << LastError();
    test::GraphControl("requests");
    if (c.text) {
      ASSERT_EQ(0, SetText(c.index, c.text, 0)) << c.index;
    } else {
      ASSERT_EQ(0, SetNumber(c.index, 1, 0)) << c.index;
    }
    ASSERT_EQ(0, Do(45, {T("m1")})) << c.index << " " << LastError();
    const std::string requests = test::GraphControl("requests");
    EXPECT_NE(std::string::npos, requests.find(c.sent)) << c.index << " " << requests;
  }
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

TEST_F(Office365ComponentTest, ContactEntryWritersMarkWhatTheUpdateSends) {
  Connect();
  const struct {
    int index;
    const char* text;
    const char* sent;
  } cases[] = {
      {26, "Acme", "companyName"},
      {27, "Ann Lee", "displayName"},
      {28, "new@x.example", "new@x.example"},
      {31, "Anne", "givenName"},
      {34, "Leigh", "surname"},
      {35, "notes", "personalNotes"},
      {38, "+1 555 0199", "+1 555 0199"},
  };
  for (const auto& c : cases) {
    Seed(
        R"({"contacts":[{"id":"c1","givenName":"Ann","emailAddresses":[{"address":"a@x.example"}],"businessPhones":["+1 555 0100"]}]})");
    ASSERT_EQ(0, Do(27, {T("")})) << LastError();
    test::GraphControl("requests");
    ASSERT_EQ(0, SetText(c.index, c.text, 0)) << c.index;
    ASSERT_EQ(0, Do(47, {N(0)})) << c.index << " " << LastError();
    const std::string requests = test::GraphControl("requests");
    EXPECT_NE(std::string::npos, requests.find(c.sent)) << c.index << " " << requests;
  }
  // The selected e-mail index out of range: the writer changes nothing and answers 0.
  ASSERT_EQ(0, SetNumber(30, 4, 0));
  EXPECT_EQ(0, SetText(28, "x@x.example", 0));
  EXPECT_EQ("", Text(28, 0));
  ASSERT_EQ(0, SetNumber(30, 0, 0));
  EXPECT_EQ(0, SetText(28, "", 0));
  EXPECT_EQ(0, Number(29, 0));
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

// A stream object of the host's own over a text, through the table of operations.
struct OwnStream {
  StreamObject object;
  std::string content;
  size_t position = 0;
  int closes = 0;
};
int32_t TAVREL_STREAMCALL OwnRead(StreamObject* self, void* buffer, int32_t count, void* result) {
  OwnStream& s = *reinterpret_cast<OwnStream*>(self);
  const size_t n = std::min(static_cast<size_t>(count), s.content.size() - s.position);
  std::memcpy(buffer, s.content.data() + s.position, n);
  s.position += n;
  *static_cast<int32_t*>(result) = static_cast<int32_t>(n);
  return 0;
}
int64_t TAVREL_STREAMCALL OwnSize(StreamObject* self) {
  return static_cast<int64_t>(reinterpret_cast<OwnStream*>(self)->content.size());
}
int32_t TAVREL_STREAMCALL OwnClose(StreamObject* self) {
  ++reinterpret_cast<OwnStream*>(self)->closes;
  return 0;
}
const StreamObjectMethods kOwnMethods = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, OwnSize, nullptr, OwnRead,
                                         nullptr, nullptr, nullptr, OwnClose};

TEST_F(Office365ComponentTest, AttachmentStreamsOfTheHost) {
  Connect();
  Seed("{\"messages\":[{\"id\":\"m1\",\"isDraft\":true}]}");
  host.content = "hello stream";
  ASSERT_EQ(0, SetNumber(63, 1));
  ASSERT_EQ(0, SetText(74, "s.txt", 0));
  ASSERT_EQ(0, Do(43, {N(0), N(1)}));
  ASSERT_EQ(0, Do(2, {T("m1"), T("s.txt"), T("")})) << LastError();
  ASSERT_FALSE(host.streamOps.empty());
  bool read = false, sized = false, closed = false;
  for (const auto& [op, tag] : host.streamOps) {
    EXPECT_EQ(43u, tag);
    read |= op == 500, sized |= op == 506, closed |= op == 504;
  }
  EXPECT_TRUE(read && sized && closed);
  std::string requests = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, requests.find("aGVsbG8gc3RyZWFt")) << requests;

  // Each case on a fresh entry: the engine keeps the content it read.
  auto fresh = [&] {
    ASSERT_EQ(0, SetNumber(63, 0));
    ASSERT_EQ(0, SetNumber(63, 1));
    ASSERT_EQ(0, SetText(74, "s.txt", 0));
  };
  // Property 71 with 1: the tag carries the property.
  fresh();
  host.streamOps.clear();
  host.position = 0;
  ASSERT_EQ(0, SetNumber(71, 1, 0));
  ASSERT_EQ(0, Do(2, {T("m1"), T("s.txt"), T("")})) << LastError();
  ASSERT_FALSE(host.streamOps.empty());
  for (const auto& op : host.streamOps) EXPECT_EQ(0x40000047u, op.second);
  test::GraphControl("requests");

  // A stream object of the host's own.
  fresh();
  host.streamOps.clear();
  OwnStream own{{&kOwnMethods}, "own bytes", 0, 0};
  ASSERT_EQ(0, Do(43, {N(0), &own}));
  ASSERT_EQ(0, Do(2, {T("m1"), T("s.txt"), T("")})) << LastError();
  EXPECT_TRUE(host.streamOps.empty());
  EXPECT_EQ(1, own.closes);
  requests = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, requests.find("b3duIGJ5dGVz")) << requests;

  // 0 clears the stream: the next attachment has no source.
  fresh();
  ASSERT_EQ(0, Do(43, {N(0), N(1)}));
  ASSERT_EQ(0, Do(43, {N(0), N(0)}));
  EXPECT_NE(0, Do(2, {T("m1"), T("s.txt"), T("")}));
  EXPECT_EQ("[]", test::GraphControl("requests"));
  EXPECT_EQ("[]", test::GraphControl("refusals"));
}

}  // namespace
}  // namespace tavrel
