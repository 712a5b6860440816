// The Gmail component through its exported functions, as a host calls them: the property table
// (kinds, access, defaults, the UTF-16 forms, the array ranges), the methods with their checks,
// and the events with their delivery rules, against the fake Gmail and People service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/gmail/gmail_component.h"
#include "support/google_service_peer.h"
#include "support/peer_lines.h"
#include "tavrel.h"

namespace tavrel {
namespace {

using test::FillMailbox;
using test::Google;
using test::GoogleControl;

// A copy of one event, taken while the callback runs, so tests can look at it after the call has
// returned. For a text parameter the entry in numbers is just the pointer value; only integer
// parameters are worth comparing there.
struct Seen {
  int id;
  std::vector<std::string> texts;  // text parameters in order (UTF-16 ones converted back)
  std::vector<intptr_t> numbers;   // every parameter as a number
  std::vector<int> lengths;
  std::string content;  // MessagePart, narrow: the content by its count
};

// The context pointer given to Create, so it has to outlive the handle. The handler is optional
// and its result becomes the result of the event; wide has to match the form in which the
// component sends its texts.
struct Host {
  std::vector<Seen> events;
  std::function<int(int, int, void**, int*)> handler;
  bool wide = false;
};

std::string Narrow(const char16_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);  // the tests use ASCII in UTF-16 form
  return s;
}

// Which parameters of each event are texts.
std::vector<int> TextParams(int id) {
  // The positions listed here decide the order in Seen::texts, so an index there is not a
  // parameter number. For kGmailMessagePart, parameter 5 ends up as texts[4]; for
  // kGmailSSLServerAuthentication, parameter 1 ends up as texts[0].
  switch (id) {
    case kGmailContactGroupList:
    case kGmailMessageHeader:
      return {0, 1};
    case kGmailContactList:
      return {0, 1, 2};
    case kGmailError:
      return {1};
    case kGmailLog:
      return {1, 2};
    case kGmailMessageInfo:
      return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    case kGmailMessagePart:
      return {0, 1, 2, 3, 5};
    case kGmailSSLServerAuthentication:
      return {1, 2, 3};
    case kGmailSSLStatus:
      return {0};
    default:
      return {};
  }
}

// The one callback behind each test. It copies the parameters first and calls the test's handler
// last, so a handler may write into params to answer an event without changing what was recorded.
int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Host& host = *static_cast<Host*>(context);
  Seen seen{id, {}, {}, {}, {}};
  for (int i = 0; i < count; ++i) {
    seen.numbers.push_back(reinterpret_cast<intptr_t>(params[i]));
    seen.lengths.push_back(lengths ? lengths[i] : 0);
  }
  for (int i : TextParams(id)) {
    if (i >= count) continue;
    seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[i]))
                                   : static_cast<const char*>(params[i]));
  }
  // Content may hold zero bytes, and the entry in texts stops at the first one. This copy goes by
  // the count instead, and stays empty for UTF-16 events and for a count of 0.
  if (id == kGmailMessagePart && !host.wide && count > 5 && lengths[5] > 0)
    seen.content.assign(static_cast<const char*>(params[5]), static_cast<size_t>(lengths[5]));
  host.events.push_back(seen);
  return host.handler ? host.handler(id, count, params, lengths) : 0;
}

// Widens byte by byte without decoding, so it is right for ASCII only, like Narrow in the other
// direction.
std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Gives each test a fresh component and short helpers that go through the exported functions by
// number. Adding 10000 to a property or method number asks for its UTF-16 form. The accessors
// return raw codes or marker texts instead of asserting, so a test can also expect a failure.
class GmailComponentTest : public ::testing::Test {
 protected:
  // Can be called again inside a test: the old handle is destroyed first and its settings go with
  // it, while host.events and host.handler stay. Bit 0 of flags selects UTF-16 events, and
  // host.wide follows it so that OnEvent reads the texts in the right form.
  void Open(int flags = 0) {
    if (handle) Tavrel_Gmail_Destroy(handle);
    host.wide = flags & 1;
    handle = Tavrel_Gmail_Create(OnEvent, &host, nullptr, flags);
    ASSERT_NE(handle, nullptr);
  }
  void SetUp() override { Open(); }
  void TearDown() override {
    if (handle) {
      EXPECT_EQ(Tavrel_Gmail_Destroy(handle), 0);
    }
  }

  // Toward the fake: its CONNECT port as the proxy, the own TLS engine, its CA, its OAuth
  // token endpoint with a client-credentials grant.
  void UseTheFake() {
    // The ASSERT lines here leave only this helper, not the calling test. Settings belong to the
    // handle, so a test that calls Open again has to call this again too.
    const test::GooglePeer& peer = Google();
    ASSERT_NE(0, peer.httpPort) << "the fake Gmail service did not start";
    GoogleControl("reset");
    ASSERT_EQ(SetText(88, "127.0.0.1"), 0);
    ASSERT_EQ(SetNumber(87, peer.httpPort), 0);
    ASSERT_EQ(SetNumber(145, 2), 0);
    ASSERT_EQ(Config("SSLServerCACerts=" + peer.ca), "");
    const std::string token =
        "http://127.0.0.1:" + std::to_string(peer.httpPort) + "/o/oauth2/token";
    ASSERT_EQ(SetText(82, token.c_str()), 0);
    ASSERT_EQ(SetText(74, "app"), 0);
    ASSERT_EQ(SetText(76, "s3cr&t+/="), 0);
    ASSERT_EQ(SetNumber(77, 3), 0);
  }

  // The handle is read as a Component* before the cast down. Going straight from void* to
  // GmailComponent would skip any adjustment between the base and the derived address.
  GmailComponent& Object() {
    return *static_cast<GmailComponent*>(static_cast<Component*>(handle));
  }
  // A null result becomes "(null)", which keeps it apart from an empty text in a comparison. The
  // text ends at its first zero byte; Bytes is the helper for binary values.
  std::string Text(int index, int arrayIndex = 0) {
    const char* t =
        static_cast<const char*>(Tavrel_Gmail_Get(handle, index, arrayIndex, nullptr, 0));
    return t ? t : "(null)";
  }
  std::string WideText(int index, int arrayIndex = 0) {
    const char16_t* t = static_cast<const char16_t*>(
        Tavrel_Gmail_Get(handle, 10000 + index, arrayIndex, nullptr, 0));
    return t ? Narrow(t) : "(null)";
  }
  // The length starts at -1, so a call that returns without writing it shows up as "(failed)" and
  // not as an empty value. Zero bytes inside the data are kept.
  std::string Bytes(int index, int arrayIndex = 0) {
    int length = -1;
    const char* data =
        static_cast<const char*>(Tavrel_Gmail_Get(handle, index, arrayIndex, &length, 0));
    return data && length >= 0 ? std::string(data, static_cast<size_t>(length)) : "(failed)";
  }
  // A number comes back as the pointer value itself, so nothing is dereferenced; a result of 0 is
  // the same bits as a null pointer.
  intptr_t Number(int index, int arrayIndex = 0) {
    return reinterpret_cast<intptr_t>(Tavrel_Gmail_Get(handle, index, arrayIndex, nullptr, 0));
  }
  // Returns the code of the call. The tests below expect 0 for a stored value, -1 for a property
  // that cannot be written and 432 for an array index outside the list.
  int SetText(int index, const char* text, int arrayIndex = 0) {
    return Tavrel_Gmail_Set(handle, index, arrayIndex, const_cast<char*>(text), 0);
  }
  int SetNumber(int index, intptr_t value, int arrayIndex = 0) {
    return Tavrel_Gmail_Set(handle, index, arrayIndex, reinterpret_cast<void*>(value), 0);
  }
  std::string Error() { return Tavrel_Gmail_GetLastError(handle); }
  int Code() { return Tavrel_Gmail_GetLastErrorCode(handle); }

  // A method with text parameters (null entries pass as null) in the narrow or UTF-16 form.
  int Do(int method, std::vector<const char*> texts, bool wide = false) {
    // All texts are converted before any address is taken. A short string keeps its characters
    // inside the object, so a vector that grows in the middle of the second loop would leave
    // earlier entries of params pointing at moved strings.
    std::vector<std::u16string> w;
    for (const char* t : texts) w.push_back(Wide(t ? t : ""));
    std::vector<void*> params;
    for (size_t i = 0; i < texts.size(); ++i)
      params.push_back(!texts[i] ? nullptr
                       : wide    ? static_cast<void*>(w[i].data())
                                 : const_cast<char*>(texts[i]));
    // Both arrays get one slot more than the count that is passed, so data() points at real
    // storage even when the method has no parameters.
    std::vector<int> lengths(texts.size() + 1, 0);
    params.push_back(nullptr);
    return Tavrel_Gmail_Do(handle, wide ? 10000 + method : method, static_cast<int>(texts.size()),
                           params.data(), lengths.data(), 0);
  }
  // Runs method 5 and returns the answer it leaves in params[1], or "" when that stays null. A
  // failure comes back as a text starting with "error", so comparing with "" checks the setting
  // and prints the reason at once.
  std::string Config(const std::string& setting) {
    void* params[2] = {const_cast<char*>(setting.c_str()), nullptr};
    int lengths[2] = {0, 0};
    int rc = Tavrel_Gmail_Do(handle, 5, 2, params, lengths, 0);
    if (rc) return "error " + std::to_string(rc) + " " + Error();
    return params[1] ? static_cast<const char*>(params[1]) : "";
  }
  // Returns copies, so the result stays usable after host.events is cleared or grows during a
  // later call.
  std::vector<Seen> EventsOf(int id) {
    std::vector<Seen> out;
    for (const Seen& s : host.events)
      if (s.id == id) out.push_back(s);
    return out;
  }

  // Registered by address as the event context. TearDown destroys the handle before the members go
  // away, so the callback has a live Host for the whole life of the component.
  Host host;
  void* handle = nullptr;
};

// The writable indexes, exactly.
std::set<int> Writable() {
  // Both ends of a range are included. Index 16, for example, falls between {7, 15} and {17, 34}
  // and is therefore read-only, while its neighbours 15 and 17 can be written.
  std::set<int> s;
  const int ranges[][2] = {{2, 4},   {7, 15},  {17, 34},   {36, 40},   {42, 49},   {54, 60},
                           {68, 82}, {84, 90}, {106, 108}, {116, 117}, {133, 135}, {143, 145}};
  for (const auto& r : ranges)
    for (int i = r[0]; i <= r[1]; ++i) s.insert(i);
  return s;
}

// The adjacent literals join into one string, and the space at the end of a piece is the separator
// between two scopes. Dropping one would fuse two scopes into a single name.
const char* const kGoogleScopes =
    "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/gmail.readonly "
    "https://www.googleapis.com/auth/gmail.modify https://www.googleapis.com/auth/gmail.compose "
    "https://mail.google.com/";

TEST_F(GmailComponentTest, EveryIndexHasItsKindAndDefaultAfterCreate) {
  // The table starts at index 1, so index n sits at position n - 1. The ASSERT on the index stops
  // the test at the first gap or swap, since the rows after it would be compared with the wrong
  // expectations.
  const PropertyInfo* table = GmailPropertyTable();
  const std::set<int> bytes = {1, 35};
  const std::set<int> bools = {3, 28, 79, 85};
  const std::set<int> ints = {4,  7,  11, 12, 13, 21, 22, 23, 25, 26, 29, 32, 41,
                              43, 46, 47, 55, 61, 67, 75, 77, 84, 87, 89, 145};
  for (int index = 1; index <= kGmailPropertyCount; ++index) {
    const PropertyInfo& p = table[index - 1];
    ASSERT_EQ(p.index, index);
    int member = -1;
    // The three certificate groups share one layout, so a property inside a group is judged by its
    // offset from the start of the group. Outside the groups member stays -1 and the three sets
    // above decide, with text as the kind for whatever they leave out.
    for (int first : {kGmailAcceptServerCertFirst, kGmailSSLCertFirst, kGmailServerCertFirst})
      if (index >= first && index < first + kCertificateGroupSize) member = index - first;
    const PropertyKind kind = member >= 0          ? CertificateMemberKind(member)
                              : bytes.count(index) ? PropertyKind::kBytes
                              : bools.count(index) ? PropertyKind::kBool
                              : ints.count(index)  ? PropertyKind::kInt
                                                   : PropertyKind::kText;
    EXPECT_EQ(static_cast<int>(p.kind), static_cast<int>(kind)) << index;
    // The counts lie outside the ranges: 7 sits between 5-6 and 8-27 and 47 between 44-45 and
    // 48-59, because a count belongs to its list and not to one entry.
    const bool array = (index >= 5 && index <= 6) || (index >= 8 && index <= 27) ||
                       (index >= 44 && index <= 45) || (index >= 48 && index <= 59) ||
                       (index >= 62 && index <= 67);
    EXPECT_EQ(p.isArray, array) << index;
    EXPECT_EQ(p.writable, Writable().count(index) == 1) << index;
    // Empty lists: every plain text reads empty but the three OAuth defaults and a group's
    // serial number ("00" without a certificate), 0 for numbers.
    if (array) continue;
    // 73, 81 and 82 have defaults that are compared below. 83 is left out because its text is
    // built from other settings, as the test of the writable properties shows.
    if (kind == PropertyKind::kText && index != 73 && index != 81 && index != 82 && index != 83) {
      EXPECT_EQ(Text(index), member == kCertSerialNumber ? "00" : "") << index;
    }
  }
  const struct {
    int index;
    intptr_t number;
  } numbers[] = {{3, 1},  {4, 0},   {7, 0},   {28, 0},  {29, 0},  {32, 0},      {41, 0},
                 {43, 0}, {46, 0},  {47, 0},  {61, 0},  {84, 0},  {85, 0},      {87, 80},
                 {89, 0}, {145, 0}, {108, 0}, {135, 0}, {163, 0}, {8000, 65001}};
  for (const auto& c : numbers) EXPECT_EQ(Number(c.index), c.number) << c.index;
  EXPECT_EQ(Bytes(106), "MY");
  EXPECT_EQ(Bytes(133), "MY");
  EXPECT_EQ(Bytes(1), "");
  EXPECT_EQ(Bytes(35), "");
  EXPECT_EQ(Text(81), "https://accounts.google.com/o/oauth2/auth");
  EXPECT_EQ(Text(82), "https://accounts.google.com/o/oauth2/token");
  EXPECT_EQ(Text(73), kGoogleScopes);
  EXPECT_EQ(Text(0), "TAVREL_VERSION_24_0_9717");
  EXPECT_EQ(Config("MajorVersion"), "24");
  // The UTF-16 form of Config answers in UTF-16.
  const std::u16string key = Wide("MajorVersion");
  // The second slot starts as null and comes back pointing at the answer, just as in Config; 10005
  // is method 5 in its UTF-16 form.
  void* params[2] = {const_cast<char16_t*>(key.c_str()), nullptr};
  int lengths[2] = {};
  ASSERT_EQ(Tavrel_Gmail_Do(handle, 10005, 2, params, lengths, 0), 0);
  EXPECT_EQ(Narrow(static_cast<const char16_t*>(params[1])), "24");
  EXPECT_EQ(Config("MessagePageSize"), "100");  // the engine's own keys
  EXPECT_EQ(Config("CodePage"), "65001");
  // None of these reads left an error behind. The loop stepped over the array properties, whose
  // text fields would have set 432 here because the lists are empty.
  EXPECT_EQ(Code(), 0);
}

TEST_F(GmailComponentTest, EveryIndexThatIsNotWritableAnswersMinusOne) {
  const std::set<int> writable = Writable();
  for (int index = 0; index <= 180; ++index) {
    if (writable.count(index)) continue;
    // The answer is -1 even for an array property such as 16 whose list is empty, so the right to
    // write is settled before the array index. A writable array property answers 432 in the same
    // state.
    EXPECT_EQ(SetText(index, "changed"), -1) << index;
    EXPECT_EQ(SetText(10000 + index, "changed"), -1) << index;
  }
  EXPECT_EQ(SetText(16, "people/c1"), -1);
}

TEST_F(GmailComponentTest, WritablePropertiesReadBackInBothForms) {
  for (int index : {2,  31, 33, 34, 36, 37, 38, 39, 40, 42, 60, 68, 69,
                    70, 71, 72, 73, 74, 76, 78, 80, 81, 82, 86, 88, 90}) {
    // The value contains the index, for example "v31 x" for 31, so a text left over from another
    // property cannot pass as the right one.
    std::string value = "v";
    value += std::to_string(index);
    value += " x";
    ASSERT_EQ(SetText(index, value.c_str()), 0) << index;
    EXPECT_EQ(Text(index), value) << index;
    EXPECT_EQ(WideText(index), value) << index;
    // Written in UTF-16 and read back narrow, which shows that both forms reach the same stored
    // value. The shorter text also shows that nothing of the first one remains.
    std::string second = "w";
    second += std::to_string(index);
    const std::u16string wide = Wide(second);
    ASSERT_EQ(Tavrel_Gmail_Set(handle, 10000 + index, 0, const_cast<char16_t*>(wide.c_str()), 0), 0)
        << index;
    EXPECT_EQ(Text(index), second) << index;
  }
  // value is what gets written and read is what has to come back. They differ for {3, 5, 1}:
  // property 3 is a yes/no value, so 5 reads back as 1.
  const struct {
    int index;
    intptr_t value, read;
  } numbers[] = {{3, 0, 0},        {3, 5, 1},  {28, 0, 0}, {29, 2, 2}, {32, 1080, 1080},
                 {75, 2, 2},       {77, 7, 7}, {79, 0, 0}, {84, 1, 1}, {85, 0, 0},
                 {87, 3128, 3128}, {89, 1, 1}, {145, 2, 2}};
  for (const auto& c : numbers) {
    ASSERT_EQ(SetNumber(c.index, c.value), 0) << c.index;
    EXPECT_EQ(Number(c.index), c.read) << c.index;
  }
  ASSERT_EQ(SetText(30, "127.0.0.1"), 0) << Error();
  EXPECT_EQ(Text(30), "127.0.0.1");
  // The authorization URL follows the settings.
  ASSERT_EQ(SetText(81, "https://auth.example/o"), 0);
  ASSERT_EQ(SetText(74, "client 1"), 0);
  // The table above left 77 at 7 and 75 at 2. Both go back to 0 before the authorization URL is
  // read, so the checks below do not depend on those values.
  ASSERT_EQ(SetNumber(77, 0), 0);
  ASSERT_EQ(SetNumber(75, 0), 0);
  ASSERT_EQ(SetText(80, "http://localhost:7000/cb"), 0);
  EXPECT_EQ(0u, Text(83).find("https://auth.example/o?")) << Text(83) << Error();
  // The space in "client 1" has to appear as %20, because the client id becomes part of a query
  // string.
  EXPECT_NE(std::string::npos, Text(83).find("client_id=client%201")) << Text(83);
  // Authorization reaches the HTTP request.
  ASSERT_EQ(SetText(2, "Bearer host"), 0);
  EXPECT_STREQ("Bearer host", Object().Client().Authorization.CStr());
}

TEST_F(GmailComponentTest, ArrayIndexesOutOfRange) {
  const int texts[] = {5,  6,  8,  9,  10, 14, 15, 16, 17, 18, 19, 20, 24, 27, 44, 45,
                       48, 49, 50, 51, 52, 53, 54, 56, 57, 58, 59, 62, 63, 64, 65, 66};
  for (int index : texts) {
    // With the lists empty, even 0 is out of range. The negative and the very large index cover
    // both ends of the range check.
    for (int at : {0, -1, 1 << 30}) {
      // Plants a code and a text that the component would not set here, so a changed value can be
      // told from an untouched one. A failed read replaces the code 7 with 432 and leaves the text
      // "kept".
      Tavrel_Gmail_SetLastErrorAndCode(handle, 7, "kept");
      EXPECT_EQ(Text(index, at), "") << index;
      EXPECT_EQ(Code(), 432) << index;
      EXPECT_EQ(Error(), "kept") << index;
      EXPECT_EQ(WideText(index, at), "") << index;
      // The reads above changed the code, so it is planted again. A failed write reports 432 only
      // through its result and leaves both the stored code and the text alone.
      Tavrel_Gmail_SetLastErrorAndCode(handle, 7, "kept");
      if (Writable().count(index)) {
        EXPECT_EQ(SetText(index, "x", at), 432) << index;
        EXPECT_EQ(Code(), 7) << index;
        EXPECT_EQ(Error(), "kept") << index;
      }
    }
  }
  // Number fields behave differently from texts: an out-of-range read gives 0 and also sets the
  // code to 0, so the planted 7 disappears. A caller cannot tell such a 0 from a stored 0 by the
  // code.
  for (int index : {11, 12, 13, 21, 22, 23, 25, 26, 55, 67}) {
    Tavrel_Gmail_SetLastErrorAndCode(handle, 7, "kept");
    EXPECT_EQ(Number(index, 0), 0) << index;
    EXPECT_EQ(Code(), 0) << index;
    if (Writable().count(index)) {
      EXPECT_EQ(SetNumber(index, 1, 0), 432) << index;
    }
    // CheckIndex has its own answer for an index outside the list, 280, where a write answers 432.
    EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, index, 0), 280) << index;
  }
  for (int index : {5, 6, 8, 27, 44, 45, 48, 59, 62, 67})
    EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, index, 0), 280) << index;
  // These are not array properties, so the array index plays no part and the answer is 0.
  for (int index : {4, 7, 28, 46, 60, 68, 146})
    EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, index, 0), 0) << index;
  // A contact made by the count is in range; the count back to 0 empties the list.
  ASSERT_EQ(SetNumber(7, 1), 0);
  // With one contact, index 0 is the only valid one; index 1 equals the count and is already
  // outside.
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, 27, 0), 0);
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, 27, 1), 280);
  ASSERT_EQ(SetText(8, "Ann Lee"), 0);
  EXPECT_EQ(Text(8), "Ann Lee");
  EXPECT_EQ(Code(), 0);
  ASSERT_EQ(SetNumber(7, 0), 0);
  EXPECT_EQ(Number(7), 0);
  EXPECT_EQ(Text(8), "");
  EXPECT_EQ(Code(), 432);
}

TEST_F(GmailComponentTest, ContactEntriesByTheirIndexes) {
  ASSERT_EQ(SetNumber(7, 1), 0);
  ASSERT_EQ(SetNumber(11, 2), 0);  // two e-mail entries
  EXPECT_EQ(Number(11), 2);
  ASSERT_EQ(SetText(9, "a@example.com"), 0);
  // 11 holds the number of e-mail entries and 12 selects the one that 9, 13 and 14 work on. Here 9
  // writes to entry 0, then 12 moves to entry 1 and 9 writes there; going back to 0 below must
  // find the first address unchanged.
  ASSERT_EQ(SetNumber(12, 1), 0);
  ASSERT_EQ(SetText(9, "b@example.com"), 0);
  ASSERT_EQ(SetText(14, "school"), 0);
  EXPECT_EQ(Number(13), 2);  // a custom type makes it "other"
  ASSERT_EQ(SetNumber(12, 0), 0);
  EXPECT_EQ(Text(9), "a@example.com");
  // An entry index past the entries is stored; its fields read empty and ignore writes.
  ASSERT_EQ(SetNumber(12, 7), 0);
  EXPECT_EQ(Number(12), 7);
  EXPECT_EQ(Text(9), "");
  EXPECT_EQ(SetText(9, "c@example.com"), 0);
  EXPECT_EQ(Number(11), 2);
  ASSERT_EQ(SetNumber(25, 1), 0);
  ASSERT_EQ(SetText(24, "+1 555 0100"), 0);
  EXPECT_EQ(Text(24), "+1 555 0100");
  // Setting the count to 1 makes the entry, and the write to 20 lands in it without a selector
  // being set, since 21 still reads 0 at the end.
  ASSERT_EQ(SetNumber(22, 1), 0);
  ASSERT_EQ(SetText(20, "contactGroups/g1"), 0);
  EXPECT_EQ(Text(20), "contactGroups/g1");
  EXPECT_EQ(Number(21), 0);
}

TEST_F(GmailComponentTest, MethodChecksFailBeforeAnyRequest) {
  // The connection is fully set up although each call is meant to fail. A request sent by mistake
  // would then succeed and appear in the log, which has to be empty at the end.
  UseTheFake();
  struct Case {
    int method;
    std::vector<const char*> params;
    const char* text;
  };
  // The two texts differ only in "ID" and "id". Which one is returned depends on the method, and
  // the comparison is exact, so they cannot be merged.
  const char* kMessageID = "Error: The message ID cannot be null.";
  const char* kMessageId = "Error: The message id cannot be null.";
  // Empty and null parameters get the same answer. Where a method checks several, the first
  // missing one is named: method 23 with two empty texts reports the message id, and with "m1"
  // filled in it reports the attachment id.
  const std::vector<Case> cases = {
      {9, {""}, kMessageID},
      {9, {nullptr}, kMessageID},
      {9, {"r123"}, "Error: This method does not support draft operations."},
      {22, {""}, kMessageID},
      {12, {""}, kMessageID},
      {30, {""}, kMessageID},
      {11, {""}, "Error: The draft ID cannot be null."},
      {25, {""}, kMessageId},
      {26, {""}, kMessageId},
      {24, {""}, kMessageId},
      {27, {""}, kMessageId},
      {23, {"", ""}, kMessageId},
      {23, {"m1", ""}, "Error: The attachment id cannot be null."},
      {28, {""}, "Error: The search key cannot be null."},
      {29, {"", "", ""}, "Error: http method cannot be null."},
      {29, {"GET", "", ""}, "Error: url cannot be null."},
      {10, {""}, "Error: The contact id cannot be null."},
      {7, {"", "", ""}, "Error: All of the parameters cannot be null."},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.method) + (wide ? " wide" : ""));
      EXPECT_EQ(Do(c.method, c.params, wide), 1301);
      EXPECT_EQ(Error(), c.text);
      EXPECT_EQ(Code(), 1301);
    }
  }
  // The contact index checks take integers.
  for (int method : {14, 32, 33}) {
    // The contact list is empty, so index 3 is outside it. One array serves the three methods
    // because they agree on the leading parameters and differ in count: one for 33, three for 14
    // and four for 32.
    void* params[4] = {reinterpret_cast<void*>(intptr_t{3}), const_cast<char*>("/json/names"),
                       const_cast<char*>("x"), reinterpret_cast<void*>(intptr_t{2})};
    int lengths[4] = {};
    EXPECT_EQ(Tavrel_Gmail_Do(handle, method,
                              method == 33   ? 1
                              : method == 14 ? 3
                                             : 4,
                              params, lengths, 0),
              1301)
        << method;
    EXPECT_EQ(Error(), "Error: The index is out of range.") << method;
  }
  // With one contact in the list, the null in params[0], read as index 0, passes the range check.
  // Only then can the next check be reached, the one that refuses the path "names" because it is
  // not of the /json form.
  ASSERT_EQ(SetNumber(7, 1), 0);
  void* params[4] = {nullptr, const_cast<char*>("names"), const_cast<char*>("x"),
                     reinterpret_cast<void*>(intptr_t{2})};
  int lengths[4] = {};
  EXPECT_EQ(Tavrel_Gmail_Do(handle, 32, 4, params, lengths, 0), 1301);
  EXPECT_EQ(Error(), "Error: Invalid JSON path.");
  params[1] = const_cast<char*>("/json/names/givenName");
  params[2] = const_cast<char*>("twelve");
  // The fourth parameter says how the value is to be taken. With 3 the text "twelve" is refused,
  // while the later path test passes 2 and has "Anne" accepted.
  params[3] = reinterpret_cast<void*>(intptr_t{3});
  EXPECT_NE(Tavrel_Gmail_Do(handle, 32, 4, params, lengths, 0), 0);
  EXPECT_EQ(Error(), "Invalid value.");
  // The whole log is empty, not just the API part, so the checks failed before even a token was
  // requested.
  EXPECT_TRUE(test::GoogleLog().empty());
  // No such method; the code-page conversion of the boundary.
  EXPECT_EQ(Do(34, {}), 0);
  EXPECT_EQ(Do(1, {}), 0);
  EXPECT_EQ(Tavrel_Gmail_Do(handle, 2003, 0, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(test::GoogleLog().empty());
}

TEST_F(GmailComponentTest, ListedMessagesAreSelectedByMessageIndex) {
  UseTheFake();
  const std::vector<std::string> ids = FillMailbox(2, 0, true);
  ASSERT_EQ(2u, ids.size());
  // The reset comes after the mailbox was filled and does not remove the messages, as the list
  // below still returns both ids.
  GoogleControl("reset");
  // Type 1 reads headers and parts but downloads no attachments. That is enough for the names and
  // counts compared below.
  ASSERT_EQ(Config("ResponseType=1"), "");
  ASSERT_EQ(Do(19, {"", ""}), 0) << Error();
  ASSERT_EQ(Number(47), 2);
  EXPECT_EQ(Text(52, 0), ids[0]);
  EXPECT_EQ(Text(52, 1), ids[1]);
  EXPECT_EQ(Text(57, 1), "message 1");
  EXPECT_EQ(WideText(57, 1), "message 1");
  EXPECT_GT(Number(55, 1), 0);
  // Two MessageInfo events per message: from the list and from the fetch.
  EXPECT_EQ(EventsOf(kGmailMessageInfo).size(), 4u);
  // 46 selects the message whose parts and headers the properties 61, 43, 44, 45 and 65 show. The
  // message fields such as 52 and 57 take the message as their array index instead and do not
  // depend on it.
  ASSERT_EQ(SetNumber(46, 1), 0);
  EXPECT_EQ(Number(46), 1);
  EXPECT_EQ(Number(61), 3);
  EXPECT_GT(Number(43), 0);
  EXPECT_EQ(Text(65, 1), "a.bin");
  EXPECT_EQ(Text(65, 2), "b.txt");
  bool subject = false;
  for (int i = 0; i < Number(43); ++i)
    if (Text(44, i) == "Subject") subject = Text(45, i) == "message 1";
  EXPECT_TRUE(subject);
  // Beyond the list: stored, and no parts or headers.
  ASSERT_EQ(SetNumber(46, 5), 0);
  EXPECT_EQ(Number(46), 5);
  EXPECT_EQ(Number(61), 0);
  EXPECT_EQ(Number(43), 0);
  // A message field set through its accessor.
  ASSERT_EQ(SetText(57, "changed", 0), 0);
  EXPECT_EQ(Text(57, 0), "changed");
  EXPECT_EQ(SetText(52, "id", 0), -1);
  // The HTTP client's events through the relay: TLS status texts, and the transfers with the
  // received bytes and their count.
  EXPECT_FALSE(EventsOf(kGmailSSLStatus).empty());
  const std::vector<Seen> transfers = EventsOf(kGmailTransfer);
  ASSERT_FALSE(transfers.empty());
  for (const Seen& t : transfers) {
    ASSERT_EQ(t.numbers.size(), 4u);
    EXPECT_GE(t.lengths[3], 0);
  }
  // A transfer may report 0 bytes, so the loop accepts that and this check asks for at least one
  // that carried data.
  EXPECT_TRUE(std::any_of(transfers.begin(), transfers.end(),
                          [](const Seen& t) { return t.lengths[3] > 0; }));
  // Comparing with an empty vector, and not only asking whether it is empty, makes a failure print
  // the entries.
  EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});
}

TEST_F(GmailComponentTest, MessageEventsCarryTheirTextsAndNumbersInBothForms) {
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    // Replaces the component from SetUp or from the previous round, so everything set on it,
    // including the connection to the fake, has to be set again.
    Open(flags);
    UseTheFake();
    const std::vector<std::string> ids = FillMailbox(1, 0, true);
    ASSERT_EQ(Config("ResponseType=0"), "");
    // host.events lives longer than the handle and still holds the events of the previous round.
    // Without clearing it, the exact counts below would fail in the second round.
    host.events.clear();
    ASSERT_EQ(Do(25, {ids[0].c_str()}, flags == 1), 0) << Error();
    const std::vector<Seen> infos = EventsOf(kGmailMessageInfo);
    ASSERT_EQ(infos.size(), 1u);
    // Twelve parameters, of which the first eleven are texts. The last one is a number and has to
    // agree with property 55 of the same message.
    ASSERT_EQ(infos[0].numbers.size(), 12u);
    EXPECT_EQ(infos[0].texts.size(), 11u);
    EXPECT_EQ(infos[0].texts[0], ids[0]);
    EXPECT_EQ(infos[0].texts[4], "message 0");
    EXPECT_EQ(infos[0].numbers[11], Number(55, 0));
    EXPECT_GT(infos[0].numbers[11], 0);
    const std::vector<Seen> parts = EventsOf(kGmailMessagePart);
    ASSERT_EQ(parts.size(), 3u);
    for (const Seen& p : parts) ASSERT_EQ(p.numbers.size(), 6u);
    EXPECT_EQ(parts[1].texts[2], "a.bin");
    EXPECT_EQ(parts[1].numbers[4], 4);  // the size
    // texts[4] is parameter 5, the content, because parameter 4 is the size and is skipped when
    // texts are collected.
    EXPECT_EQ(parts[2].texts[4], "second");
    if (flags == 0) {
      // The binary content arrives whole, with its count.
      EXPECT_EQ(parts[1].lengths[5], 4);
      // The length has to be given here: the content starts with a zero byte, so a string built
      // from the literal alone would be empty.
      EXPECT_EQ(parts[1].content, std::string("\x00\x01\x02\x03", 4));
    }
    // Selects the fetched message, so that 62, 64 and 67 read its parts with the part number as
    // their array index. Part 1 is a.bin in the events above.
    ASSERT_EQ(SetNumber(46, 0), 0);
    EXPECT_EQ(Bytes(64, 1), std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(Number(67, 1), 4);
    EXPECT_FALSE(EventsOf(kGmailMessageHeader).empty());
    // The attachment by its id.
    const std::string attachment = Text(62, 1);
    ASSERT_FALSE(attachment.empty());
    ASSERT_EQ(Do(23, {ids[0].c_str(), attachment.c_str()}, flags == 1), 0) << Error();
    EXPECT_EQ(Bytes(1), std::string("\x00\x01\x02\x03", 4));
    int units = -1;
    // Property 1 asked for with 20000 added reports a count of 4 as well, one unit for each byte
    // of the attachment, even though the first byte is zero.
    ASSERT_NE(Tavrel_Gmail_Get(handle, 20001, 0, &units, 0), nullptr);
    EXPECT_EQ(units, 4);
    // The raw form.
    ASSERT_EQ(Do(27, {ids[0].c_str()}, flags == 1), 0) << Error();
    EXPECT_NE(std::string::npos, Bytes(35).find("Subject: message 0"));
    EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});
  }
}

TEST_F(GmailComponentTest, AFailingContactListHandlerSetsTheEventErrorAndRaisesError) {
  UseTheFake();
  GoogleControl("people", R"({"pageSize":5,"people":[
      {"resourceName":"people/c1","etag":"%E1","names":[{"displayName":"Ann Lee","givenName":"Ann",
       "familyName":"Lee"}],"emailAddresses":[{"value":"ann@example.com","type":"home"}]}],
      "groups":[{"resourceName":"contactGroups/g1","name":"Friends"}]})");
  // Fails just the ContactList event, with 1 as the result. That result has to come back as the
  // event error code and as the first parameter of the Error event.
  host.handler = [](int id, int, void**, int*) { return id == kGmailContactList ? 1 : 0; };
  // The result of the method is not compared; the outcome is read from the event error and from
  // the recorded events.
  Do(17, {});
  EXPECT_EQ(Tavrel_Gmail_GetEventErrorCode(handle), 1);
  EXPECT_STREQ(Tavrel_Gmail_GetEventError(handle),
               "An unhandled error occurred in the ContactList event handler");
  const std::vector<Seen> errors = EventsOf(kGmailError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].numbers[0], 1);
  EXPECT_EQ(errors[0].texts[0], "An unhandled error occurred in the ContactList event handler");
  const std::vector<Seen> contacts = EventsOf(kGmailContactList);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].texts,
            (std::vector<std::string>{"people/c1", "Ann Lee", "ann@example.com"}));
  // The contact is in the list although its handler failed, so a failing handler does not undo
  // what was received.
  EXPECT_EQ(Number(7), 1);
  EXPECT_EQ(Text(16, 0), "people/c1");
  EXPECT_EQ(Text(15, 0), "Ann");
  EXPECT_EQ(Text(9, 0), "ann@example.com");
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, 8, 0), 0);
  // A failing Error handler raises no second Error.
  Tavrel_Gmail_SetEventErrorAndCode(handle, 0, "");
  host.events.clear();
  // The group event fails with 5, which raises Error, and the Error handler then fails as well.
  // One Error event in total shows that the second failure does not start a loop.
  host.handler = [](int id, int, void**, int*) {
    return id == kGmailContactGroupList || id == kGmailError ? 5 : 0;
  };
  Do(16, {});
  EXPECT_EQ(EventsOf(kGmailError).size(), 1u);
  EXPECT_EQ(Tavrel_Gmail_GetEventErrorCode(handle), 5);
  // The group fields.
  EXPECT_EQ(Number(4), 1);
  EXPECT_EQ(Text(5, 0), "contactGroups/g1");
  EXPECT_EQ(Text(6, 0), "Friends");
  EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});
}

TEST_F(GmailComponentTest, ContactFieldsByPathInBothForms) {
  UseTheFake();
  GoogleControl("people", R"({"pageSize":5,"people":[
      {"resourceName":"people/c1","etag":"%E1","names":[{"givenName":"Ann","familyName":"Lee"}]}],
      "groups":[]})");
  ASSERT_EQ(Do(17, {}), 0) << Error();
  // The entry number in the path counts from 1: the contact has one name, and [1] is the one that
  // answers "Ann". The null before it is contact index 0, which counts from 0, and the last slot
  // receives the result.
  void* params[3] = {nullptr, const_cast<char*>("/json/names/[1]/givenName"), nullptr};
  int lengths[3] = {};
  ASSERT_EQ(Tavrel_Gmail_Do(handle, 14, 3, params, lengths, 0), 0) << Error();
  EXPECT_STREQ(static_cast<const char*>(params[2]), " \"Ann\"");  // the JSON value
  const std::u16string path = Wide("/json/names/[1]/familyName");
  void* wide[3] = {nullptr, const_cast<char16_t*>(path.c_str()), nullptr};
  ASSERT_EQ(Tavrel_Gmail_Do(handle, 10014, 3, wide, lengths, 0), 0) << Error();
  EXPECT_EQ(wide[0], nullptr);  // the integer index is not converted
  EXPECT_EQ(Narrow(static_cast<const char16_t*>(wide[2])), " \"Lee\"");
  // A field set by path and sent by UpdateContact.
  void* set[4] = {nullptr, const_cast<char*>("/json/names/[1]/givenName"),
                  const_cast<char*>("Anne"), reinterpret_cast<void*>(intptr_t{2})};
  ASSERT_EQ(Tavrel_Gmail_Do(handle, 32, 4, set, lengths, 0), 0) << Error();
  // Clears the log before the update, so the request examined below comes from UpdateContact and
  // not from the earlier listing.
  GoogleControl("reset");
  void* update[1] = {nullptr};
  ASSERT_EQ(Tavrel_Gmail_Do(handle, 33, 1, update, lengths, 0), 0) << Error();
  const std::vector<test::GoogleRequest> log = test::GoogleApiLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().method, "PATCH");
  EXPECT_NE(std::string::npos, log.back().body.find("Anne"));
  // The contact in the list shows the new name too, so the change made by path is also visible
  // through the ordinary property.
  EXPECT_EQ(Text(15, 0), "Anne");
  EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});
}

TEST_F(GmailComponentTest, ResetKeepsOrRestoresTheOAuthSettings) {
  for (bool resetData : {true, false}) {
    SCOPED_TRACE(resetData);
    // Set again in each round, so the second round does not depend on whether the reset of the
    // first one kept this setting.
    ASSERT_EQ(Config(std::string("OAuthResetData=") + (resetData ? "true" : "false")), "");
    ASSERT_EQ(SetText(81, "https://auth.example/o"), 0);
    ASSERT_EQ(SetText(68, "subject"), 0);
    // Makes two message entries without a request, which gives the reset something to remove. 68
    // and 47 are cleared in both rounds; only 81 depends on OAuthResetData.
    ASSERT_EQ(SetNumber(47, 2), 0);
    ASSERT_EQ(Do(21, {}), 0);
    EXPECT_EQ(Text(68), "");
    EXPECT_EQ(Number(47), 0);
    EXPECT_EQ(Text(81),
              resetData ? "https://accounts.google.com/o/oauth2/auth" : "https://auth.example/o");
  }
}

TEST_F(GmailComponentTest, TheServerCertificateIsCheckedShownAndAcceptedByTheHost) {
  UseTheFake();
  ASSERT_EQ(Do(6, {}), 0) << Error();
  EXPECT_EQ(Text(146 + kCertSubject), "CN=127.0.0.1");
  EXPECT_EQ(Text(146 + kCertIssuer), "CN=oauth test CA");
  test::PeerDir dir("gmail-cert");
  const std::vector<std::string> lines =
      test::PeerLines(dir, "openssl x509 -in " + test::PeerPath(Google().dir) +
                               "/tls-cert.pem -noout -fingerprint -sha256");
  ASSERT_EQ(lines.size(), 1u);
  // openssl prints a label, an equals sign and then pairs in capitals with colons between them.
  // The property holds plain lower-case digits, so the label, the colons and the case have to go
  // before the two can be compared.
  std::string digits = lines[0].substr(lines[0].find('=') + 1);
  digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
  for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Text(146 + kCertThumbprintSHA256), digits);
  EXPECT_EQ(SetText(146 + kCertSubject, "x"), -1);

  // Without the CA the host decides: a refusal fails the request and sends nothing.
  Open();
  UseTheFake();
  // With the CA list empty, the server's certificate can no longer be checked against its issuer,
  // and the event asks the host instead.
  ASSERT_EQ(Config("SSLServerCACerts="), "");
  host.handler = [](int id, int, void** params, int*) {
    // Parameter 4 carries the decision back: the handler overwrites the slot in the array and the
    // component reads it after the call. 0 refuses the certificate and 1, further down, accepts
    // it.
    if (id == kGmailSSLServerAuthentication) params[4] = reinterpret_cast<void*>(intptr_t{0});
    return 0;
  };
  const int refused = Do(6, {});
  EXPECT_NE(refused, 0);
  ASSERT_FALSE(EventsOf(kGmailSSLServerAuthentication).empty());
  // The length belongs to parameter 0, the certificate itself, which is not in the list of texts.
  // texts[0] is therefore parameter 1, the subject.
  const Seen auth = EventsOf(kGmailSSLServerAuthentication)[0];
  EXPECT_GT(auth.lengths[0], 0);
  EXPECT_EQ(auth.texts[0], "CN=127.0.0.1");
  EXPECT_TRUE(test::GoogleApiLog().empty());
  host.handler = [](int id, int, void** params, int*) {
    if (id == kGmailSSLServerAuthentication) params[4] = reinterpret_cast<void*>(intptr_t{1});
    return 0;
  };
  EXPECT_EQ(Do(6, {}), 0) << Error();
  // The same handle is used for both attempts, so a single entry shows that the accepted call was
  // sent and that the refused one left nothing in the log.
  EXPECT_EQ(test::GoogleApiLog().size(), 1u);
}

TEST_F(GmailComponentTest, LogsAtLevelThreeHoldNoSecrets) {
  UseTheFake();
  const std::string refresh =
      test::JSONAnswer(GoogleControl("refresh")).Text("/json/refresh_token");
  ASSERT_EQ(Config("LogLevel=3"), "");
  ASSERT_EQ(SetText(78, refresh.c_str()), 0);
  ASSERT_EQ(SetNumber(77, 2), 0);  // the refresh-token grant
  FillMailbox(1, 0);
  ASSERT_EQ(Do(19, {"", ""}), 0) << Error();
  const std::string access = Text(71);
  // An empty text is found at position 0 of any string, so without this check a missing token
  // would look like a leak in each log line below.
  ASSERT_FALSE(access.empty());
  const std::vector<Seen> logs = EventsOf(kGmailLog);
  ASSERT_FALSE(logs.empty());
  // The helper's token request logs through the component with its prefix.
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const Seen& s) {
    // rfind with start position 0 can only match at the very beginning, so this asks whether the
    // text starts with the prefix.
    return !s.texts.empty() && s.texts[0].rfind("[OAuth] ", 0) == 0;
  }));
  for (const Seen& s : logs) {
    for (const std::string& t : s.texts) {
      EXPECT_EQ(std::string::npos, t.find(access)) << t;
      EXPECT_EQ(std::string::npos, t.find(refresh)) << t;
      // Only the first letters of the client secret are searched for. The characters after them
      // change under percent-encoding, while these stay the same, so one search covers the raw and
      // the encoded form.
      EXPECT_EQ(std::string::npos, t.find("s3cr")) << t;
    }
  }
}

TEST_F(GmailComponentTest, NullHandlesAndBadInput) {
  // With a null handle, functions that return a pointer give null and those that return a code
  // give 200. Destroy is the exception: it answers 0, as if there had been nothing to do.
  EXPECT_EQ(Tavrel_Gmail_Get(nullptr, 1, 0, nullptr, 0), nullptr);
  EXPECT_EQ(Tavrel_Gmail_Set(nullptr, 2, 0, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_Gmail_Do(nullptr, 31, 0, nullptr, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(nullptr, 5, 0), 200);
  EXPECT_EQ(Tavrel_Gmail_GetLastError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_Gmail_GetLastErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_Gmail_GetEventError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_Gmail_GetEventErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_Gmail_SetLastErrorAndCode(nullptr, 1, "x"), 200);
  EXPECT_EQ(Tavrel_Gmail_SetEventErrorAndCode(nullptr, 1, "x"), 200);
  EXPECT_EQ(Tavrel_Gmail_Destroy(nullptr), 0);
  // Null texts count as empty; huge and negative indexes are refused.
  EXPECT_EQ(Tavrel_Gmail_Set(handle, 68, 0, nullptr, 0), 0);
  EXPECT_EQ(Text(68), "");
  // A count of 1 with no arrays at all is treated like a missing message ID and ends in the same
  // 1301 as an empty text.
  EXPECT_EQ(Tavrel_Gmail_Do(handle, 9, 1, nullptr, nullptr, 0), 1301);
  // The selector accepts a negative value, as it accepts one past the end. The number of parts
  // then reads 0 because no message is selected.
  EXPECT_EQ(SetNumber(46, -5), 0);
  EXPECT_EQ(Number(61), 0);
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, 52, -1), 280);
  // The largest int shows that the range check holds at the limit, where adding 1 to the index
  // would overflow.
  EXPECT_EQ(Tavrel_Gmail_CheckIndex(handle, 52, 0x7fffffff), 280);
  const std::string big(1 << 20, 's');
  EXPECT_EQ(SetText(68, big.c_str()), 0);
  EXPECT_EQ(Text(68).size(), big.size());
}

// The helper's refused token request ends the call with its code and text; nothing reaches
// the API.
TEST_F(GmailComponentTest, ARefusedTokenRequestEndsTheCallBeforeAnyAPIRequest) {
  UseTheFake();
  ASSERT_EQ(SetNumber(77, 2), 0);
  ASSERT_EQ(SetText(78, "no-such-refresh-token"), 0);
  FillMailbox(1, 0);
  // Drops whatever filling the mailbox left in the log, so that the count of one below is the
  // refused token request.
  GoogleControl("reset");
  EXPECT_EQ(Do(6, {}), 151);
  EXPECT_EQ(Error(), "HTTP protocol error. 400 Bad Request.");
  EXPECT_EQ(test::GoogleLog().size(), 1u);  // the token request alone
  EXPECT_TRUE(test::GoogleApiLog().empty());
}

TEST_F(GmailComponentTest, PlatformRequestCopiesFilledValuesAndReleasesTheHostBuffer) {
  static char hostBuffer[] = "filled by the host";
  std::vector<std::pair<intptr_t, void*>> releases;
  // The event arrives twice. The first call passes the request number, the array of values and the
  // array of lengths, and the handler fills slot 0. The second has two parameters and hands the
  // host's buffer back, so the count tells them apart.
  host.handler = [&](int id, int count, void** params, int* lengths) {
    if (id != kPlatformRequestEventId) return 0;
    if (count == 2) {
      releases.emplace_back(reinterpret_cast<intptr_t>(params[0]), params[1]);
      return 0;
    }
    EXPECT_EQ(lengths[1], 2);
    void** values = static_cast<void**>(params[1]);
    values[0] = hostBuffer;
    // Changes the length of slot 0 from -1 to 0. The text is still copied whole, as the comparison
    // at the end shows.
    static_cast<int32_t*>(params[2])[0] = 0;
    return 0;
  };
  void* values[2] = {nullptr, const_cast<char*>("in")};
  int32_t lengths[2] = {-1, 2};
  Object().Client().FirePlatformRequest(reinterpret_cast<void*>(9), values,
                                        reinterpret_cast<intptr_t>(lengths), 2);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].first, 2000);
  EXPECT_EQ(releases[0].second, hostBuffer);
  // The caller must be left with a copy, not with the host's pointer, because the host has already
  // been told that its buffer is released.
  EXPECT_NE(values[0], hostBuffer);
  EXPECT_STREQ(static_cast<const char*>(values[0]), "filled by the host");
  EXPECT_EQ(host.events[0].id, 2004);
  EXPECT_EQ(host.events[0].numbers[0], 9);
}

// Makes a key, a self-signed certificate and a PKCS #12 file with both. Because it is self-signed,
// issuer and subject are the same text in the checks below. With set -e the first failing command
// ends the script, which the test sees as a result other than 0.
constexpr char kCertificateScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout leaf.key -subj "/CN=gmail.example/O=Tavrel Tests" -days 30 -out leaf.pem 2>/dev/null
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -passout pass:secret -out leaf.pfx 2>/dev/null
)";

// "AB:CD" -> "abcd".
std::string Digits(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(GmailComponentTest, ClientAndAcceptedCertificatesReadWhatOpenSSLSays) {
  test::PeerDir dir("gmail-certificates");
  // The stream is a temporary, so the file is closed and complete before the script runs. Binary
  // mode keeps the line ends as LF on Windows too; a shell would take an added CR as part of the
  // command.
  std::ofstream(dir.Host("make.sh"), std::ios::binary) << kCertificateScript;
  ASSERT_EQ(test::RunPeerCommand("cd " + dir.unix + " && sh make.sh"), 0);
  // Returns the part after the first equals sign. Anything but exactly one line gives "(no
  // output)", which cannot equal a fingerprint, so a failed command fails the comparison.
  auto openssl = [&](const std::string& option) {
    std::vector<std::string> lines =
        test::PeerLines(dir, "openssl x509 -in " + dir.Unix("leaf.pem") + " -noout " + option);
    return lines.size() == 1 ? lines[0].substr(lines[0].find('=') + 1) : "(no output)";
  };
  const int first = kGmailSSLCertFirst;
  const std::string pfx = dir.Host("leaf.pfx");
  ASSERT_EQ(Tavrel_Gmail_Set(handle, first + kCertStore, 0, const_cast<char*>(pfx.data()),
                             static_cast<int>(pfx.size())),
            0);
  ASSERT_EQ(SetText(first + kCertStorePassword, "secret"), 0);
  ASSERT_EQ(SetNumber(first + kCertStoreType, 2), 0);
  // Comes last because it picks a certificate from the store that the three writes before it
  // describe. Part of the subject is enough: "CN=gmail.example" selects the certificate, and the
  // property then reads back the full subject.
  ASSERT_EQ(SetText(first + kCertSubject, "CN=gmail.example"), 0) << Error();
  EXPECT_EQ(Text(first + kCertSubject), "CN=gmail.example, O=Tavrel Tests");
  EXPECT_EQ(Text(first + kCertIssuer), "CN=gmail.example, O=Tavrel Tests");
  EXPECT_EQ(Text(first + kCertThumbprintSHA1), Digits(openssl("-fingerprint -sha1")));
  EXPECT_EQ(Text(first + kCertThumbprintSHA256), Digits(openssl("-fingerprint -sha256")));
  EXPECT_EQ(Number(first + kCertPrivateKeyAvailable), 1);
  // The choice also has to reach the HTTP client inside the component, together with the private
  // key.
  EXPECT_STREQ(Object().Client().SSLCert.GetSubject(), "CN=gmail.example, O=Tavrel Tests");
  EXPECT_TRUE(Object().Client().SSLCert.HasPrivateKey());
  // The accepted server certificate as an encoded PEM.
  std::ifstream in(dir.Host("leaf.pem"), std::ios::binary);
  const std::string pem(std::istreambuf_iterator<char>(in), {});
  const int accept = kGmailAcceptServerCertFirst;
  // The encoded certificate is passed with its size. The other fields of this group are then read
  // from it, with no store or subject set.
  ASSERT_EQ(Tavrel_Gmail_Set(handle, accept + kCertEncoded, 0, const_cast<char*>(pem.data()),
                             static_cast<int>(pem.size())),
            0)
      << Error();
  // Read back as the certificate's PEM text, whose lines end in CR LF.
  std::string encoded = Bytes(accept + kCertEncoded);
  encoded.erase(std::remove(encoded.begin(), encoded.end(), '\r'), encoded.end());
  EXPECT_EQ(encoded, pem);
  EXPECT_EQ(Text(accept + kCertSubject), "CN=gmail.example, O=Tavrel Tests");
  EXPECT_EQ(Text(accept + kCertThumbprintSHA256), Digits(openssl("-fingerprint -sha256")));
  // The server's group is not the client's.
  EXPECT_EQ(Text(kGmailServerCertFirst + kCertSubject), "");
}

}  // namespace
}  // namespace tavrel
