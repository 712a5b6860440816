// The OAuth component through its exported functions, as a host calls them: the property table
// (kinds, access, defaults, the UTF-16 forms, array ranges), the methods, and the events with
// their delivery rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/oauth/oauth_component.h"
#include "support/hex_text.h"
#include "support/oauth_server_peer.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"
#include "tavrel.h"

namespace tavrel {
namespace {

// One event as the callback saw it. Each parameter is stored in numbers as a raw pointer-sized
// value, text pointers included, so an entry means something only where the event passes a number.
// The texts are copied, so they can still be compared after the callback has returned.
struct Seen {
  int id;
  std::vector<std::string> texts;  // text parameters (UTF-16 ones converted back)
  std::vector<intptr_t> numbers;
};

// The context pointer given to Create points at this struct, so it must stay in place as long as
// the handle can raise events. The wide flag has to match the flags used at creation, because
// OnEvent relies on it when it chooses the type to cast a text parameter to.
struct Host {
  std::vector<Seen> events;
  std::function<int(int, int, void**, int*)> handler;
  bool wide = false;
};

// A null pointer gives an empty string. Each unit is cut to one byte, so a unit above 0xFF would
// lose its upper half.
std::string Narrow(const char16_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);  // the tests use ASCII in UTF-16 form
  return s;
}

// Records the event first and calls the handler afterwards, so the record holds the values as they
// arrived even when the handler writes new ones into params. The handler's return value is passed
// on as the result of the event, where non-zero means failure; without a handler the event
// succeeds with 0.
int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Host& host = *static_cast<Host*>(context);
  Seen seen{id, {}, {}};
  // Numbers travel in the pointer itself: a status code of 200 arrives as params[1] with the value
  // 200 and becomes numbers[1].
  for (int i = 0; i < count; ++i) seen.numbers.push_back(reinterpret_cast<intptr_t>(params[i]));
  if (id == kOAuthSSLStatus) {
    seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[0]))
                                   : static_cast<const char*>(params[0]));
  }
  if (id == kOAuthLog || id == kOAuthStatus || id == kOAuthError) {
    // The position of the first text depends on the event. Error carries its code at 0 and the
    // text at 1, Log its level at 0 and the text at 1, and Status starts with a text at 0.
    const int text = id == kOAuthError ? 1 : id == kOAuthLog ? 1 : 0;
    seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[text]))
                                   : static_cast<const char*>(params[text]));
    // Log and Status have a second text at position 2. For a status line of HTTP/1.1, 200 and OK,
    // the texts become HTTP/1.1 and OK, and 200 is found in numbers[1].
    if (id != kOAuthError && count > 2) {
      const int second = id == kOAuthLog ? 2 : 2;
      seen.texts.push_back(host.wide ? Narrow(static_cast<const char16_t*>(params[second]))
                                     : static_cast<const char*>(params[second]));
    }
  }
  host.events.push_back(seen);
  return host.handler ? host.handler(id, count, params, lengths) : 0;
}

// Google Test builds a new fixture object for each test, so each test starts with its own handle,
// an empty event list and no handler. The helpers go through the exported functions, while Object
// reaches behind them to the engine for state the properties do not show or to raise an event
// directly.
class OAuthComponentTest : public ::testing::Test {
 protected:
  // Bit 0 of flags asks for event texts in UTF-16, and host.wide is set from the same bit before
  // Create so the callback decodes them correctly. The call overwrites handle, so a test that
  // opens again must destroy the old object first. The ASSERT leaves this helper, not the test
  // that called it.
  void Open(int flags = 0) {
    host.wide = flags & 1;
    handle = Tavrel_OAuth_Create(OnEvent, &host, nullptr, flags);
    ASSERT_NE(handle, nullptr);
  }
  void SetUp() override { Open(); }
  void TearDown() override { EXPECT_EQ(Tavrel_OAuth_Destroy(handle), 0); }

  // The handle is treated as a Component pointer stored in a void pointer, so it is cast back to
  // that type first and only then down to OAuthComponent. A direct cast from void would give a
  // wrong address if the base did not lie at the start of the object.
  OAuthComponent& Object() {
    return *static_cast<OAuthComponent*>(static_cast<Component*>(handle));
  }
  // A null result becomes the visible text (null), because building a std::string from a null
  // pointer is undefined. A missing value therefore differs from an empty one in the comparisons.
  std::string Text(int index, int arrayIndex = 0) {
    const char* t =
        static_cast<const char*>(Tavrel_OAuth_Get(handle, index, arrayIndex, nullptr, 0));
    return t ? t : "(null)";
  }
  // The getter returns a number in place of the pointer. A null result and the number 0 look the
  // same here, so a test that must tell them apart also checks the last error code.
  intptr_t Number(int index, int arrayIndex = 0) {
    return reinterpret_cast<intptr_t>(Tavrel_OAuth_Get(handle, index, arrayIndex, nullptr, 0));
  }
  // Text is passed with length 0 and ends at its terminator. A byte property that may be empty or
  // hold null bytes needs a direct Set call with its length instead.
  int SetText(int index, const char* text, int arrayIndex = 0) {
    return Tavrel_OAuth_Set(handle, index, arrayIndex, const_cast<char*>(text), 0);
  }
  // The value is carried in the pointer argument, and nothing is read through that pointer.
  int SetNumber(int index, intptr_t value) {
    return Tavrel_OAuth_Set(handle, index, 0, reinterpret_cast<void*>(value), 0);
  }
  std::string Error() { return Tavrel_OAuth_GetLastError(handle); }

  Host host;
  void* handle = nullptr;
};

// The writable indexes, exactly.
const std::set<int> kWritable = {1,  3,  4,   5,   6,   7,   9,   12,  15,  16,  17, 18, 19, 20,
                                 21, 22, 23,  25,  26,  27,  28,  29,  30,  31,  32, 33, 34, 35,
                                 36, 37, 38,  39,  40,  56,  57,  58,  66,  67,  83, 84, 85, 93,
                                 94, 95, 123, 126, 127, 143, 144, 145, 153, 154, 155};

// The range starts at 0 and runs past the last table row, so indexes that name no property are
// covered too. Each index is tried in the plain form and in the form with 10000 added, because
// both must refuse the write.
TEST_F(OAuthComponentTest, EveryIndexThatIsNotWritableAnswersMinusOneAndKeepsItsValue) {
  for (int index = 0; index <= 160; ++index) {
    if (kWritable.count(index)) continue;
    // Row index - 1 of the table describes property index, so property 1 is row 0. The range check
    // must come before the lookup, since index 0 and the indexes above 155 have no row. Only text
    // properties are read before and after the attempts.
    const bool text =
        index > 0 && index <= 155 && OAuthPropertyTable()[index - 1].kind == PropertyKind::kText;
    const std::string before = text ? Text(index) : "";
    EXPECT_EQ(SetText(index, "changed"), -1) << index;
    EXPECT_EQ(SetText(10000 + index, "changed"), -1) << index;
    if (text) {
      EXPECT_EQ(Text(index), before) << index;
    }
  }
  // The other direction: a property named in the set must also be marked writable in the table, so
  // the two cannot drift apart unnoticed.
  for (int index : kWritable) EXPECT_TRUE(OAuthPropertyTable()[index - 1].writable) << index;
}

TEST_F(OAuthComponentTest, DefaultsAfterCreate) {
  const struct {
    int index;
    intptr_t number;
  } numbers[] = {{6, 0},   {9, 0},   {16, 0},  {17, 0}, {20, 0},  {22, 0},      {23, 0},
                 {30, 0},  {31, 0},  {33, 80}, {35, 0}, {95, 0},  {123, 60},    {126, 0},
                 {127, 0}, {155, 0}, {58, 0},  {85, 0}, {145, 0}, {8000, 65001}};
  // A default of 0 would also be what a failed read returns, so the entries with 80, 60 and 65001
  // are the ones that show a real value coming back.
  for (const auto& c : numbers) EXPECT_EQ(Number(c.index), c.number) << c.index;
  for (int index : {1, 4, 5, 7, 18, 19, 21, 32, 34, 36, 37, 38, 39, 40, 57, 66, 84, 93, 144, 153})
    EXPECT_EQ(Text(index), "") << index;
  // The certificate stores are byte properties and report their size through the length argument.
  // Starting at -1 makes a getter that leaves it unset fail, because the conversion to size_t then
  // gives an impossible string length.
  for (int store : {56, 83, 143}) {
    int length = -1;
    const char* bytes = static_cast<const char*>(Tavrel_OAuth_Get(handle, store, 0, &length, 0));
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), "MY") << store;
  }
  EXPECT_EQ(Text(0), "TAVREL_VERSION_24_0_9717");
  // Index 0 with 10000 added gives a null result, so the version text is available in the plain
  // form only.
  EXPECT_EQ(Number(10000), 0);
  // These are the first indexes of the four certificate groups. A member is addressed as the first
  // index of its group plus a fixed offset, here the offset of the key container.
  for (int first : {41, 68, 96, 128}) EXPECT_EQ(Text(first + kCertPrivateKeyContainer), "");
}

TEST_F(OAuthComponentTest, WritablePropertiesReadBack) {
  const struct {
    int index;
    const char* text;
  } texts[] = {{1, "at"},         {3, "code"},       {4, "a b"},        {5, "app"},
               {7, "secret"},     {18, "127.0.0.1"}, {19, "fw"},        {21, "user"},
               {25, "127.0.0.1"}, {26, "X: 1"},      {32, "pp"},        {34, "proxy"},
               {36, "pu"},        {37, "rt"},        {38, "http://x/"}, {39, "http://a/"},
               {40, "http://t/"}, {66, "CN=a"},      {93, ""},          {153, "CN=w"}};
  // All writes go to one object in table order, so a setter that disturbed a property written just
  // before its own read would show up here only if it touched the same index.
  for (const auto& c : texts) {
    EXPECT_EQ(SetText(c.index, c.text), 0) << c.index << " " << Error();
    EXPECT_EQ(Text(c.index), c.text) << c.index;
  }
  // A store password reads as the last load used it: none yet.
  for (int index : {57, 84, 144}) {
    // The write succeeds although the read stays empty, so a host cannot use the read to check
    // that its password was taken.
    EXPECT_EQ(SetText(index, "p"), 0) << index << " " << Error();
    EXPECT_EQ(Text(index), "") << index;
  }
  // The value read back has its own column because a setter may accept a value and keep another.
  // Index 23 accepts 7 but then reads 0, and index 126 accepts 5 and reads 1.
  const struct {
    int index;
    intptr_t value, readBack;
  } numbers[] = {{6, 3, 3},   {17, 0, 0},  {20, 1080, 1080}, {22, 2, 2},       {23, 4, 4},
                 {23, 7, 0},  {27, 2, 2},  {30, 1, 1},       {33, 8080, 8080}, {35, 1, 1},
                 {58, 2, 2},  {85, 2, 2},  {95, 1, 1},       {123, 30, 30},    {126, 5, 1},
                 {126, 0, 0}, {145, 5, 5}, {16, 0, 0},       {31, 0, 0}};
  // The order of the rows matters where an index appears twice. Index 23 holds 4 when 7 is
  // written, so reading 0 shows that the old value was replaced and not kept; index 126 goes from
  // 1 back to 0.
  for (const auto& c : numbers) {
    EXPECT_EQ(SetNumber(c.index, c.value), 0) << c.index << " " << Error();
    EXPECT_EQ(Number(c.index), c.readBack) << c.index;
  }
  // The parameters that ParamCount made.
  EXPECT_EQ(SetText(28, "scope", 1), 0);
  // Array index 1 exists because the loop above set property 27 to 2, which gives the positions 0
  // and 1. Without that step the write would be refused as out of range.
  EXPECT_EQ(SetText(29, "x y", 1), 0);
  EXPECT_EQ(Text(28, 1), "scope");
  EXPECT_EQ(Text(29, 1), "x y");
  // Byte properties take their length; an encoded certificate reads as the certificate it
  // loaded, so bytes that are none read empty.
  EXPECT_EQ(Tavrel_OAuth_Set(handle, 94, 0, const_cast<char*>("a\0b"), 3), 0);
  // Three bytes with a null in the middle were written, yet the length reported must be 0, since
  // they do not form a certificate.
  int length = -1;
  const char* bytes = static_cast<const char*>(Tavrel_OAuth_Get(handle, 94, 0, &length, 0));
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), "");
}

TEST_F(OAuthComponentTest, TheUTF16FormsOfTextsAndBytes) {
  // Three UTF-16 units that need five bytes in UTF-8, because each accented letter takes two. A
  // conversion that merely narrowed the units would fail the comparison below.
  const char16_t wide[] = u"\u00e9t\u00e9";
  // Adding 10000 to a text index selects its UTF-16 form. The value lands in the same property, so
  // the plain index then returns it in UTF-8.
  ASSERT_EQ(Tavrel_OAuth_Set(handle, 10005, 0, const_cast<char16_t*>(wide), 0), 0);
  EXPECT_EQ(Text(5), "\xc3\xa9t\xc3\xa9");
  const char16_t* back =
      static_cast<const char16_t*>(Tavrel_OAuth_Get(handle, 10005, 0, nullptr, 0));
  EXPECT_EQ(std::u16string(back), wide);
  // A byte property in the byte form: UTF-16 in, its units out.
  ASSERT_EQ(Tavrel_OAuth_Set(handle, 20083, 0, const_cast<char16_t*>(u"abc"), 0), 0);
  int length = 0;
  const char16_t* encoded =
      static_cast<const char16_t*>(Tavrel_OAuth_Get(handle, 20083, 0, &length, 0));
  // The length counts units, not bytes: abc gives 3 and not 6.
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::u16string(encoded, 3), u"abc");
  // The byte form changes nothing for a text, the text form nothing for bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(Tavrel_OAuth_Get(handle, 20005, 0, nullptr, 0))),
            "\xc3\xa9t\xc3\xa9");
}

TEST_F(OAuthComponentTest, ArrayIndexesOutOfRange) {
  // This property answers an array index beyond the list with 0 and leaves the error code at 0,
  // unlike the cookie name below, which also records an error. The code is read between the two
  // calls so that the second cannot hide the first.
  EXPECT_EQ(Number(14, 99), 0);
  EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(handle), 0);
  EXPECT_EQ(Text(12, 99), "");
  // The getter returns an empty text and not null, so a host that needs to tell an empty name from
  // a bad index has to read the error code.
  EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(handle), 432);
  EXPECT_EQ(Error(), "Invalid cookie index (out of range).");
  EXPECT_EQ(
      std::u16string(static_cast<const char16_t*>(Tavrel_OAuth_Get(handle, 10012, 99, nullptr, 0))),
      u"");
  // CheckIndex reports a bad array index with 280, where the getter records 432. The list is still
  // empty, so position 0 is refused just like 99, while a property that is no array accepts
  // whatever array index it is given.
  EXPECT_EQ(Tavrel_OAuth_CheckIndex(handle, 12, 99), 280);
  EXPECT_EQ(Tavrel_OAuth_CheckIndex(handle, 12, 0), 280);
  EXPECT_EQ(Tavrel_OAuth_CheckIndex(handle, 5, 99), 0);
  // A setter returns the same code that it records, with the text available through GetLastError.
  EXPECT_EQ(SetText(15, "v", 2), 432);
  EXPECT_EQ(Error(), "Invalid cookie index (out of range).");
  // No parameter exists yet, so even the first position is out of range. The text names the list
  // concerned, param here and cookie above.
  EXPECT_EQ(SetText(28, "n", 0), 432);
  EXPECT_EQ(Error(), "Invalid param index (out of range).");
  // A negative array index is refused in the same way as one beyond the end.
  EXPECT_EQ(Text(29, -1), "");
  EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(handle), 432);
}

TEST_F(OAuthComponentTest, CookieCountResizesTheListAndNamesGoToCookiesInRange) {
  // Writing the count creates the entries, so names and values can then be written by position
  // without AddCookie.
  ASSERT_EQ(SetNumber(9, 2), 0);
  EXPECT_EQ(Number(9), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Text(12, i), "") << i;
    EXPECT_EQ(Text(10, i), "") << i;
    EXPECT_EQ(Object().Client().Cookies.IsHostCookie(i), 1) << i;
  }
  // Checked after the loop, so that the empty texts are known to come from empty cookies and not
  // from reads that were refused.
  EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(handle), 0);
  // With two cookies the valid positions are 0 and 1, so 2 is the first one refused. Writing there
  // does not extend the list.
  EXPECT_EQ(SetText(12, "n", 2), 432);
  EXPECT_EQ(Error(), "Invalid cookie index (out of range).");
  ASSERT_EQ(SetText(12, "sid", 1), 0);
  ASSERT_EQ(SetText(15, "v1", 1), 0);
  EXPECT_EQ(Text(12, 1), "sid");
  EXPECT_EQ(Text(15, 1), "v1");
  // AddCookie with the same name replaces the renamed cookie's value.
  void* params[2] = {const_cast<char*>("SID"), const_cast<char*>("v2")};
  int lengths[2] = {};
  // The name differs from sid in case only and still matches it. The cookie at position 1
  // therefore gets the new value and the count stays 2.
  ASSERT_EQ(Tavrel_OAuth_Do(handle, 2, 2, params, lengths, 0), 0);
  EXPECT_EQ(Number(9), 2);
  EXPECT_EQ(Text(15, 1), "v2");
  // Shrinking keeps the first cookies; growing again appends empty ones.
  ASSERT_EQ(SetNumber(9, 1), 0);
  EXPECT_EQ(Number(9), 1);
  EXPECT_EQ(SetText(15, "x", 1), 432);
  ASSERT_EQ(SetNumber(9, 3), 0);
  // Position 1 held sid before the list was cut to one entry. An empty name shows that growing
  // made a fresh cookie and did not bring back the dropped one.
  EXPECT_EQ(Text(12, 1), "");
  ASSERT_EQ(SetNumber(9, 0), 0);
  EXPECT_EQ(Number(9), 0);
}

TEST_F(OAuthComponentTest, CertificateStoreTypesOfTheSecurityKeyAreRefused) {
  // A refused type returns its code and leaves the property as it was, which the read below
  // confirms with 0.
  EXPECT_EQ(SetNumber(85, 20), 278);
  EXPECT_EQ(Error(), "The SecurityKey store type is not supported for this operation.");
  EXPECT_EQ(Number(85), 0);
  EXPECT_EQ(SetNumber(145, 23), 278);
  EXPECT_EQ(Number(145), 0);
  EXPECT_EQ(SetNumber(58, 23), 0);  // the accepted certificate stores the type unchanged
  // This index is read-only, so the answer is the general refusal of -1 and not a code about the
  // type.
  EXPECT_EQ(SetNumber(121, 1), -1);
}

TEST_F(OAuthComponentTest, TheRedirectServerKeepsItsCertificateSettings) {
  // The checks read the engine's own server object and not the properties, because the store
  // password property shows the password of the last load and would read empty here.
  OAuthWebServer& server = Object().Client().WebServer;
  EXPECT_STREQ(server.CertStore.CStr(), "MY");
  EXPECT_EQ(SetText(153, "CN=localhost"), 0);
  EXPECT_EQ(SetText(144, "pfx password"), 0);
  // The store is a byte property and takes its length explicitly: the path has 11 characters once
  // the doubled backslash is counted as one.
  EXPECT_EQ(Tavrel_OAuth_Set(handle, 143, 0, const_cast<char*>("C:\\cert.pfx"), 11), 0);
  EXPECT_EQ(SetNumber(145, 2), 0);
  EXPECT_STREQ(server.CertSubject.CStr(), "CN=localhost");
  EXPECT_STREQ(server.CertStorePassword.CStr(), "pfx password");
  EXPECT_STREQ(server.CertStore.CStr(), "C:\\cert.pfx");
  EXPECT_EQ(server.CertStoreType, 2);
}

TEST_F(OAuthComponentTest, WebServerSSLEnabledActsOnAChangeOnly) {
  OAuthWebServer& server = Object().Client().WebServer;
  EXPECT_EQ(SetNumber(155, 1), 0);
  EXPECT_EQ(Number(155), 1);
  server.TLSStartMode = 1;  // a mode set otherwise stays while the value stays true
  // The value is already true, so the setter must leave the start mode alone. If it acted on this
  // write, it could replace the mode set directly on the server in the line before.
  EXPECT_EQ(SetNumber(155, 1), 0);
  EXPECT_EQ(server.TLSStartMode, 1);
  EXPECT_EQ(SetNumber(155, 0), 0);
  EXPECT_EQ(Number(155), 0);
  EXPECT_STREQ(server.Scheme(), "http");
}

// The steps run on one object and share the params array, so their order matters: the parameter
// added early must appear in the authorization URL later, and Reset has to come last because it
// clears what the steps before it set.
TEST_F(OAuthComponentTest, Methods) {
  void* params[4] = {};
  int lengths[4] = {};
  // A stale error is planted first. Each of the calls below must clear it, so a host can rely on
  // the code describing the latest method call.
  Tavrel_OAuth_SetLastErrorAndCode(handle, 7, "old");
  for (int method : {13, 100, 2002}) {
    EXPECT_EQ(Tavrel_OAuth_Do(handle, method, 0, params, lengths, 0), 0) << method;
    EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(handle), 0);
  }
  params[0] = const_cast<char*>("buildinfo");
  // The params array works in both directions: the setting goes in at position 0 and its value
  // comes back at position 1.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 4, 2, params, lengths, 0), 0);
  EXPECT_STREQ(static_cast<const char*>(params[1]), "24.0.9717");
  params[0] = const_cast<char*>("BrowserResponseTimeout=7");
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 4, 2, params, lengths, 0), 0);
  // A text of the form name=value sets the setting. The result is checked on the engine itself, so
  // the test does not depend on reading the setting back through the same method.
  EXPECT_EQ(Object().Client().BrowserResponseTimeout, 7);
  params[0] = const_cast<char*>("NoSuchSetting");
  // An unknown name is reported with the general code -1, so the error text is what tells the host
  // the reason.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 4, 2, params, lengths, 0), -1);
  EXPECT_EQ(Error(), "Unknown config setting.");

  // AddCookie twice: one cookie, the second value; host flag 1.
  for (const char* value : {"1", "2"}) {
    params[0] = const_cast<char*>("sid");
    params[1] = const_cast<char*>(value);
    EXPECT_EQ(Tavrel_OAuth_Do(handle, 2, 2, params, lengths, 0), 0);
  }
  EXPECT_EQ(Number(9), 1);
  EXPECT_EQ(Text(12, 0), "sid");
  EXPECT_EQ(Text(15, 0), "2");
  EXPECT_EQ(Object().Client().Cookies.IsHostCookie(0), 1);
  // Writing a count of 0 is how a host removes the cookies.
  EXPECT_EQ(SetNumber(9, 0), 0);
  EXPECT_EQ(Number(9), 0);

  // AddParam, GetParam, in both forms.
  params[0] = const_cast<char*>("prompt");
  params[1] = const_cast<char*>("consent");
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 3, 2, params, lengths, 0), 0);
  params[0] = const_cast<char16_t*>(u"prompt");
  // Cleared so that the consent found afterwards must come from this call and cannot be the
  // argument left over from AddParam. Adding 10000 to the method number makes both the name and
  // the result UTF-16.
  params[1] = nullptr;
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 10008, 2, params, lengths, 0), 0);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(params[1])), u"consent");

  // GetAuthorizationURL: without ClientId its text, with it the URL in UTF-16.
  params[0] = nullptr;
  // Position 0 is an output here. The call fails before a URL is built, because the client id has
  // not been set.
  EXPECT_NE(Tavrel_OAuth_Do(handle, 7, 1, params, lengths, 0), 0);
  EXPECT_EQ(Error(), "The ClientId property must be set before calling this method.");
  SetText(5, "app");
  SetText(39, "http://127.0.0.1:9/authorize");
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 10007, 1, params, lengths, 0), 0) << Error();
  const std::string url = Narrow(static_cast<const char16_t*>(params[0]));
  // A search from the end limited to position 0 can match only at the start, so this is a test for
  // a prefix.
  EXPECT_EQ(url.rfind("http://127.0.0.1:9/authorize?", 0), 0u) << url;
  // The ampersand belongs to the pattern: it shows that the value ends after app. Without it a
  // longer id that begins with app would pass as well.
  EXPECT_NE(url.find("client_id=app&"), std::string::npos) << url;
  EXPECT_NE(url.find("prompt=consent"), std::string::npos) << url;

  // StartWebServer sets ReturnURL to the loopback server, StopWebServer stops it.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 11, 0, params, lengths, 0), 0) << Error();
  EXPECT_TRUE(Object().Client().WebServer.IsListening());
  EXPECT_EQ(Text(38).rfind("http://localhost:", 0), 0u) << Text(38);
  // The port property read 0 until now. Once the server listens, it shows the port actually in
  // use, which a host needs in order to build its own redirect address.
  EXPECT_NE(Number(127), 0);
  EXPECT_EQ(SetNumber(127, 1), 106);  // not while it listens
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 12, 0, params, lengths, 0), 0);
  EXPECT_FALSE(Object().Client().WebServer.IsListening());

  // DoEvents and Interrupt with nothing in progress.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 5, 0, params, lengths, 0), 0);
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 9, 0, params, lengths, 0), 0);

  // The code-page conversion: the units needed, then the text.
  char16_t buffer[16] = {};
  void* convert[3] = {const_cast<char*>("gr\xc3\xbc\xc3\x9f"), buffer, nullptr};
  // The lengths are the input size in bytes and the room in the output buffer in units. The input
  // has 6 bytes because two of its letters take two bytes each. Room for 0 units makes the call
  // return only the size needed.
  int convertLengths[2] = {6, 0};
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 2003, 2, convert, convertLengths, 0), 0);
  // The result comes back one position after the counted parameters, in convert[2] for a count of
  // 2. The array must therefore have one more entry than the count. The 6 bytes become 4 units.
  EXPECT_EQ(reinterpret_cast<intptr_t>(convert[2]), 4);
  convertLengths[1] = 16;
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 2003, 2, convert, convertLengths, 0), 0);
  EXPECT_EQ(std::u16string(buffer, 4), u"gr\u00fc\u00df");
  // A different parameter count is refused with -1.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 2003, 3, convert, convertLengths, 0), -1);

  // Reset returns the engine's settings to their defaults.
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 10, 0, params, lengths, 0), 0);
  EXPECT_EQ(Text(39), "");
  EXPECT_EQ(Text(38), "");
}

// The token request over TLS (client credentials, against the fake server's TLS port): the
// SSLProvider property chooses the TLS implementation of the engine's connection; the server is
// trusted through its CA (Config) or through the accepted server certificate (property). One
// object goes through every case in turn.
TEST_F(OAuthComponentTest, ATokenRequestOverTLSFollowsSSLProvider) {
  const test::OAuthServerPeer& peer = test::OAuthServer();
  ASSERT_NE(peer.tlsPort, 0) << "the fake OAuth server did not start";
  std::string ca, serverCert;
  ASSERT_TRUE(test::ReadFile(test::OAuthServerFile("ca.pem"), ca));
  ASSERT_TRUE(test::ReadFile(test::OAuthServerFile("tls-cert.pem"), serverCert));
  // The address is an IP and not a name, and the port is the one the server reported, so nothing
  // here depends on a fixed port or on a name lookup.
  const std::string tokenURL = "https://127.0.0.1:" + std::to_string(peer.tlsPort) + "/token";
  const test::PeerDir dir("presented-cert");
  const std::vector<std::string> fingerprint =
      test::PeerLines(dir, "openssl x509 -noout -fingerprint -sha256 -in " +
                               test::PeerPath(test::OAuthServerFile("tls-cert.pem")));
  ASSERT_EQ(fingerprint.size(), 1u);
  std::string serverPEM;
  // Running the file through openssl gives the bare PEM block, without other text that the file
  // may hold. The lines are joined again with plain line feeds, which is why carriage returns are
  // removed from the engine's copy before the two are compared.
  for (const std::string& line : test::PeerLines(
           dir, "openssl x509 -in " + test::PeerPath(test::OAuthServerFile("tls-cert.pem"))))
    serverPEM += line + "\n";
  std::string thumbprint;
  // Turns the openssl form into the form of the property: for a line that ends in =AB:CD it takes
  // the part after the equals sign, drops the colons and lowers the case, which gives abcd.
  for (char ch : fingerprint[0].substr(fingerprint[0].find('=') + 1)) {
    if (ch != ':') thumbprint += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  SetText(5, "app");
  // The secret contains characters that have a meaning of their own in form data. The request
  // succeeds only if they are encoded on the way out.
  SetText(7, "s3cr&t+/=");
  SetText(40, tokenURL.c_str());
  SetNumber(23, 3);  // client credentials: no browser

  // The accepted range ends at 2. Both 3 and -1 are refused, and the property still reads 0
  // afterwards.
  EXPECT_EQ(SetNumber(95, 3), 202);
  EXPECT_EQ(Error(), "Invalid value for SSLProvider");
  EXPECT_EQ(SetNumber(95, -1), 202);
  EXPECT_EQ(Number(95), 0);

  enum Trust { kNone, kCA, kAcceptedCert };
  // The order of the rows is part of the test. The row without trust follows one that trusted the
  // CA, so it fails only if the old trust is really gone. The last row returns to provider 1 after
  // provider 2 was used on the same object.
  const struct {
    int provider;
    Trust trust;
    int code;
    const char* error;  // the start of the error text
  } cases[] = {
      {1, kCA, 0, ""},
      {2, kNone, 280, "Server certificate verification failed."},
      {2, kCA, 0, ""},
      {2, kAcceptedCert, 0, ""},
      {1, kCA, 0, ""},
  };
  constexpr int kAcceptServerCertEncoded = 67;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.provider) + " " + std::to_string(c.trust));
    ASSERT_EQ(SetNumber(95, c.provider), 0) << Error();
    EXPECT_EQ(Number(95), c.provider);
    // Sent in each round, even with an empty value, because the object keeps its settings between
    // rounds. The empty value removes the CA of the round before.
    const std::string trust = "SSLServerCACerts=" + (c.trust == kCA ? ca : std::string());
    void* config[2] = {const_cast<char*>(trust.c_str()), nullptr};
    int lengths[2] = {};
    ASSERT_EQ(Tavrel_OAuth_Do(handle, 4, 2, config, lengths, 0), 0) << Error();
    // An empty certificate clears the accepted one, so a round without it cannot pass on a
    // certificate left from an earlier round.
    const std::string accepted = c.trust == kAcceptedCert ? serverCert : std::string();
    ASSERT_EQ(
        Tavrel_OAuth_Set(handle, kAcceptServerCertEncoded, 0, const_cast<char*>(accepted.data()),
                         static_cast<int>(accepted.size())),
        0)
        << Error();
    // The log is emptied so that the search for the message below sees only this round's
    // connection.
    host.events.clear();
    void* out[1] = {};
    EXPECT_EQ(Tavrel_OAuth_Do(handle, 6, 1, out, lengths, 0), c.code) << Error();
    bool ownEngine = false;
    for (const Seen& e : host.events) {
      // The message is raised for provider 2 only. It shows which implementation made the
      // connection, which the success of the request alone would not.
      if (e.id == kOAuthSSLStatus && e.texts[0] == "Using internal security API.") ownEngine = true;
    }
    EXPECT_EQ(ownEngine, c.provider == 2);
    if (c.code == 0) {
      ASSERT_NE(out[0], nullptr);
      // Only the start of the token is compared, since the rest is not known to the test. The
      // slash and the plus in it appear percent-encoded.
      EXPECT_EQ(std::string(static_cast<const char*>(out[0])).rfind("Bearer at%2Fapp%2B", 0), 0u)
          << static_cast<const char*>(out[0]);
      // The certificate the server presented reads through its group.
      EXPECT_EQ(Text(kOAuthServerCertFirst + kCertThumbprintSHA256), thumbprint);
      // The groups use common offsets, so the certificate the server sent is read with the same
      // member constants as the configured ones.
      EXPECT_NE(Text(kOAuthServerCertFirst + kCertSubject), "");
      int length = -1;
      const char* encoded = static_cast<const char*>(
          Tavrel_OAuth_Get(handle, kOAuthServerCertFirst + kCertEncoded, 0, &length, 0));
      ASSERT_NE(encoded, nullptr);
      std::string presented(encoded, static_cast<size_t>(length));
      presented.erase(std::remove(presented.begin(), presented.end(), '\r'), presented.end());
      EXPECT_EQ(presented, serverPEM);
      EXPECT_EQ(Text(kOAuthServerCertFirst + kCertPublicKey).rfind("-----BEGIN PUBLIC KEY-----", 0),
                0u);
      // A server proves that it holds its key but never sends it, so this member has to stay
      // empty.
      EXPECT_EQ(Text(kOAuthServerCertFirst + kCertPrivateKey), "");
    } else {
      EXPECT_EQ(Error().rfind(c.error, 0), 0u) << Error();
    }
    SetText(1, "");  // no token: the next round asks again
  }
}

// A token answer cut off on the way gives no token: the grant fails with the JSON parser's code
// and text, the access token stays empty, and the next request asks the server again.
TEST_F(OAuthComponentTest, ACutOffTokenAnswerGivesNoToken) {
  const test::OAuthServerPeer& peer = test::OAuthServer();
  ASSERT_NE(peer.port, 0) << "the fake OAuth server did not start";
  // Puts the whole answer body into the request path as hex digits, so each test step chooses its
  // own answer and the quotes and spaces of the JSON cannot break the URL.
  auto answerURL = [&](const std::string& body) {
    return "http://127.0.0.1:" + std::to_string(peer.port) + "/answer/" + test::HexText(body);
  };
  SetText(5, "app");
  SetNumber(23, 3);  // client credentials: no browser
  // The text stops after the name expires_in. The access token before it is already complete, so
  // the test also shows that no member of a broken answer is used.
  SetText(40, answerURL("{\"access_token\": \"tok-bad\", \"token_type\": \"Bearer\", "
                        "\"expires_in\": ")
                  .c_str());
  void* out[1] = {};
  int lengths[1] = {};
  EXPECT_EQ(Tavrel_OAuth_Do(handle, 6, 1, out, lengths, 0), 10232);
  EXPECT_EQ(Error(), "Invalid end state for parser.");
  EXPECT_EQ(Text(1), "");
  SetText(40, answerURL("{\"access_token\": \"tok-good\", \"token_type\": \"Bearer\", "
                        "\"expires_in\": 60}")
                  .c_str());
  // Cleared so that the result checked below can only come from the second request.
  out[0] = nullptr;
  ASSERT_EQ(Tavrel_OAuth_Do(handle, 6, 1, out, lengths, 0), 0) << Error();
  ASSERT_NE(out[0], nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(out[0])), "Bearer tok-good");
  EXPECT_EQ(Text(1), "tok-good");
}

// A null handle answers by the kind of function: Destroy accepts it with 0, functions that return
// a pointer give null, and those that return a code give 200. No call may reach an object, so the
// other arguments may be null too.
TEST_F(OAuthComponentTest, NullHandles) {
  EXPECT_EQ(Tavrel_OAuth_Destroy(nullptr), 0);
  EXPECT_EQ(Tavrel_OAuth_Get(nullptr, 0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(Tavrel_OAuth_Set(nullptr, 1, 0, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_OAuth_Do(nullptr, 4, 0, nullptr, nullptr, 0), 200);
  EXPECT_EQ(Tavrel_OAuth_CheckIndex(nullptr, 12, 0), 200);
  EXPECT_EQ(Tavrel_OAuth_GetLastError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_OAuth_GetEventError(nullptr), nullptr);
  EXPECT_EQ(Tavrel_OAuth_GetLastErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_OAuth_GetEventErrorCode(nullptr), 200);
  EXPECT_EQ(Tavrel_OAuth_SetLastErrorAndCode(nullptr, 5, "x"), 200);
  EXPECT_EQ(Tavrel_OAuth_SetEventErrorAndCode(nullptr, 5, "x"), 200);
}

// ---- events

TEST_F(OAuthComponentTest, AFailingHandlerSetsTheEventErrorAndRaisesError) {
  // Only the Status handler fails. The Error event that follows from it succeeds, so exactly two
  // events are recorded.
  host.handler = [](int id, int, void**, int*) { return id == kOAuthStatus ? 5 : 0; };
  // The event is raised on the engine directly, so no connection is needed to get a status line.
  Object().Client().FireStatus("HTTP/1.1", 200, "OK");
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].id, kOAuthStatus);
  EXPECT_EQ(host.events[0].texts, (std::vector<std::string>{"HTTP/1.1", "OK"}));
  EXPECT_EQ(host.events[0].numbers[1], 200);
  EXPECT_EQ(host.events[1].id, kOAuthError);
  // The code that the handler returned is passed on as the code of the Error event, and the same
  // code and text stay readable through the event error functions.
  EXPECT_EQ(host.events[1].numbers[0], 5);
  EXPECT_EQ(host.events[1].texts[0], "An unhandled error occurred in the Status event handler");
  EXPECT_EQ(Tavrel_OAuth_GetEventErrorCode(handle), 5);
  EXPECT_STREQ(Tavrel_OAuth_GetEventError(handle),
               "An unhandled error occurred in the Status event handler");
}

TEST_F(OAuthComponentTest, AFailingErrorHandlerRaisesNoSecondError) {
  // The handler fails for Error as well. If a failing Error handler raised another Error event,
  // this would never end; the failure is only recorded, and one event is seen.
  host.handler = [](int, int, void**, int*) { return 5; };
  Object().Client().OnError(12, "broken");
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].id, kOAuthError);
  EXPECT_EQ(Tavrel_OAuth_GetEventErrorCode(handle), 5);
  EXPECT_STREQ(Tavrel_OAuth_GetEventError(handle),
               "An unhandled error occurred in the Error event handler");
}

TEST_F(OAuthComponentTest, AHandlerWithItsOwnEventErrorKeepsIt) {
  // The lambda captures a copy of the handle by value, so it can call back into the component from
  // inside the event.
  void* h = handle;
  host.handler = [h](int, int, void**, int*) {
    // The handler records its own error before it returns the code. The default text does not
    // replace it and no Error event follows, so the list holds the Status event alone.
    Tavrel_OAuth_SetEventErrorAndCode(h, 9, "mine");
    return 9;
  };
  Object().Client().FireStatus("HTTP/1.1", 500, "x");
  EXPECT_EQ(host.events.size(), 1u);
  EXPECT_STREQ(Tavrel_OAuth_GetEventError(handle), "mine");
}

TEST_F(OAuthComponentTest, RedirectAcceptIsWrittenBack) {
  host.handler = [](int id, int, void** params, int*) {
    // A number is written back by storing the value in the parameter slot itself, not through a
    // pointer found there. After the callback the value is copied into the caller's variable.
    if (id == kOAuthRedirect) params[1] = reinterpret_cast<void*>(1);
    return 0;
  };
  int accept = 0;
  Object().Client().FireRedirect("http://elsewhere/", &accept);
  EXPECT_EQ(accept, 1);
}

TEST_F(OAuthComponentTest, WritableLaunchBrowserTextsInBothForms) {
  host.handler = [](int id, int count, void** params, int*) {
    if (id != kOAuthLaunchBrowser || count != 2) return 0;
    // The writable texts arrive as references that must be read and written with Tavrel_EvtStr,
    // which takes the form wanted with each call. The same URL can therefore be read narrow and
    // wide in one handler, whatever form the events use.
    const char* url = static_cast<const char*>(
        Tavrel_EvtStr(params[0], TAVREL_EVTSTR_GET, nullptr, TAVREL_EVTSTR_NARROW));
    // Each failed check returns its own code, so the event error code tells which of the two reads
    // went wrong.
    if (!url || std::strcmp(url, "http://a/?x=1") != 0) return 3;
    const char16_t* wideURL = static_cast<const char16_t*>(
        Tavrel_EvtStr(params[0], TAVREL_EVTSTR_GET, nullptr, TAVREL_EVTSTR_UTF16));
    if (!wideURL || std::u16string(wideURL) != u"http://a/?x=1") return 4;
    // One text is set by copy in UTF-16 and the other by reference in the narrow form, which
    // covers both ways of setting. A text set by reference has to outlive the handler; a string
    // literal does.
    Tavrel_EvtStr(params[1], TAVREL_EVTSTR_SET_COPY, const_cast<char16_t*>(u"\u00f6ffnen"),
                  TAVREL_EVTSTR_UTF16);
    Tavrel_EvtStr(params[0], TAVREL_EVTSTR_SET_REF, const_cast<char*>("https://b/"),
                  TAVREL_EVTSTR_NARROW);
    return 0;
  };
  ByteString url("http://a/?x=1"), command("open");
  EXPECT_EQ(Object().Client().FireLaunchBrowser(url, command), 0);
  EXPECT_STREQ(url.CStr(), "https://b/");
  // The UTF-16 text arrives as UTF-8, with its first letter as two bytes. The literal is split
  // because the letters ff that follow are hex digits and would otherwise be read as part of the
  // escape.
  EXPECT_STREQ(command.CStr(),
               "\xc3\xb6"
               "ffnen");
  EXPECT_EQ(Tavrel_OAuth_GetEventErrorCode(handle), 0);
}

TEST_F(OAuthComponentTest, ReturnURLTextsGoBackToTheServer) {
  host.handler = [](int id, int, void** params, int*) {
    if (id != kOAuthReturnURL) return 0;
    // Positions 2 and 3 are the response headers and body. The headers start empty and the body
    // starts as page, so both filling an empty text and replacing an existing one are covered.
    Tavrel_EvtStr(params[2], TAVREL_EVTSTR_SET_COPY, const_cast<char*>("HTTP/1.1 302 Found\r\n"),
                  TAVREL_EVTSTR_NARROW);
    Tavrel_EvtStr(params[3], TAVREL_EVTSTR_SET_COPY, const_cast<char*>("done"),
                  TAVREL_EVTSTR_NARROW);
    return 0;
  };
  ByteString headers, body("page");
  EXPECT_EQ(Object().Client().FireReturnURL("/", "code=1", headers, body), 0);
  EXPECT_STREQ(headers.CStr(), "HTTP/1.1 302 Found\r\n");
  EXPECT_STREQ(body.CStr(), "done");
  // A single event also shows that the handler was not taken as failed, since that would have
  // added an Error event.
  ASSERT_EQ(host.events.size(), 1u);
}

TEST_F(OAuthComponentTest, WideEventsConvertTextsButNotNumbersOrBytes) {
  // SetUp has already opened an object with narrow events. It must be destroyed before Open
  // overwrites the handle, and TearDown then destroys the second one.
  Tavrel_OAuth_Destroy(handle);
  Open(1);
  std::string data;
  int dataLength = -1;
  host.handler = [&](int id, int, void** params, int* lengths) {
    if (id == kOAuthTransfer) {
      // The bytes are copied with the length given, because a read up to the terminator would stop
      // after ab. They are read as plain bytes even though this object delivers its texts in
      // UTF-16.
      data.assign(static_cast<const char*>(params[3]), static_cast<size_t>(lengths[3]));
      dataLength = lengths[3];
    }
    return 0;
  };
  // The qualified name calls the HTTPClient version of the function and no other one of the same
  // name in a derived class.
  Object().Client().HTTPClient::FireLog(2, "line", "Info");
  Object().Client().FireTransfer(1, 5, 50, "ab\0cd", 5);
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0].numbers[0], 2);
  EXPECT_EQ(host.events[0].texts, (std::vector<std::string>{"line", "Info"}));
  EXPECT_EQ(dataLength, 5);
  EXPECT_EQ(data, std::string("ab\0cd", 5));
}

// The event is raised twice: first for the host to fill in values, then with two parameters to
// hand the host's buffer back. The order lets the engine copy the text before the host may reuse
// its memory.
TEST_F(OAuthComponentTest, PlatformRequestCopiesFilledValuesAndReleasesTheHostBuffer) {
  static char hostBuffer[] = "filled by the host";
  std::vector<std::pair<intptr_t, void*>> releases;
  host.handler = [&](int id, int count, void** params, int* lengths) {
    if (id != kPlatformRequestEventId) return 0;
    // The parameter count tells the two calls apart. The release call carries a number and the
    // pointer to be released, which must be the same pointer the handler had stored.
    if (count == 2) {
      releases.emplace_back(reinterpret_cast<intptr_t>(params[0]), params[1]);
      return 0;
    }
    EXPECT_EQ(lengths[1], 2);
    EXPECT_EQ(lengths[2], 2);
    // The parameter is the caller's array of value pointers, so the handler fills in a value by
    // storing a pointer there. The lengths at position 2 are a separate array of 32-bit numbers.
    void** values = static_cast<void**>(params[1]);
    values[0] = hostBuffer;
    static_cast<int32_t*>(params[2])[0] = 0;  // the length of the text
    return 0;
  };
  void* values[2] = {nullptr, const_cast<char*>("in")};
  // The first value is empty and has the length -1; the second is an input of two bytes. The
  // handler changes only the first, and the second must come back as it was.
  int32_t lengths[2] = {-1, 2};
  Object().Client().FirePlatformRequest(reinterpret_cast<void*>(7), values,
                                        reinterpret_cast<intptr_t>(lengths), 2);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].first, 2000);
  EXPECT_EQ(releases[0].second, hostBuffer);
  // The caller must not be left with the host's pointer, because that buffer has just been
  // released. It gets another pointer with the same text.
  EXPECT_NE(values[0], hostBuffer);
  EXPECT_STREQ(static_cast<const char*>(values[0]), "filled by the host");
  EXPECT_STREQ(static_cast<const char*>(values[1]), "in");
  EXPECT_EQ(host.events[0].numbers[0], 7);
}

TEST_F(OAuthComponentTest, NoCallbackNoEvents) {
  // A second object is used because the fixture's own has a callback. It does not belong to
  // TearDown, so the test destroys it itself.
  void* quiet = Tavrel_OAuth_Create(nullptr, nullptr, nullptr, 0);
  ASSERT_NE(quiet, nullptr);
  auto& object = *static_cast<OAuthComponent*>(static_cast<Component*>(quiet));
  ByteString url("http://a/"), command("open");
  // Without a callback the event counts as handled: the result is 0, and the texts keep the values
  // they went in with.
  EXPECT_EQ(object.Client().FireLaunchBrowser(url, command), 0);
  EXPECT_STREQ(url.CStr(), "http://a/");
  EXPECT_EQ(Tavrel_OAuth_GetEventErrorCode(quiet), 0);
  Tavrel_OAuth_Destroy(quiet);
}

// ---- the certificate groups over certificates made by the OpenSSL command line

const char kGroupScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj "/CN=Group CA/O=Tavrel Tests" -days 30 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=group.example/O=Tavrel Tests" 2>/dev/null
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234ABCD -days 30 -out leaf.pem 2>/dev/null
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -passout pass:secret -out leaf.pfx 2>/dev/null
cat leaf.pem leaf.key > pair.pem
openssl x509 -in leaf.pem -noout -pubkey > leaf.pub
ssh-keygen -i -m PKCS8 -f leaf.pub > leaf.ssh
cut -d' ' -f2 leaf.ssh | base64 -d > leaf.blob
colons() { sed 's/../&:/g; s/:$//'; }
{ ssh-keygen -l -E md5 -f leaf.ssh | cut -d' ' -f2 | sed 's/^MD5://'
  openssl dgst -sha1 -r leaf.blob | cut -d' ' -f1 | colons
  openssl dgst -sha256 -r leaf.blob | cut -d' ' -f1 | colons; } > leaf.fp
openssl pkey -in leaf.key -outform DER | openssl dgst -sha256 -r > leaf.key.digest
)";

// Adds a directory of keys and certificates that is made once and shared by the tests of the
// group. The helpers bring the output of openssl into the form of the properties, so the expected
// values come from a second implementation and not from constants.
class CertificateGroupTest : public OAuthComponentTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("certificate-group");
    // Binary mode keeps the line feeds as they are, since a shell would trip over carriage
    // returns. The temporary stream closes at the end of the statement, so the script is complete
    // on disk before it runs.
    std::ofstream(dir_->Host("make.sh"), std::ios::binary) << kGroupScript;
    ASSERT_EQ(test::RunPeerCommand("cd " + dir_->unix + " && sh make.sh"), 0);
  }
  static void TearDownTestSuite() {
    // The directory is shared by the whole suite, so it is released here and not after each test.
    delete dir_;
    dir_ = nullptr;
  }
  // The value after "=" of the one line openssl printed.
  static std::string OpenSSLValue(const std::string& command) {
    std::vector<std::string> lines = test::PeerLines(*dir_, command);
    // Anything but exactly one line with an equals sign gives a marker text. A failed command then
    // shows up as a readable mismatch and not as an empty value that might happen to match.
    if (lines.size() != 1 || lines[0].find('=') == std::string::npos) return "(no output)";
    // Cuts at the first equals sign only, so a subject keeps the ones inside its name.
    return lines[0].substr(lines[0].find('=') + 1);
  }
  static std::string LeafValue(const std::string& option) {
    return OpenSSLValue("openssl x509 -in " + dir_->Unix("leaf.pem") + " -noout " + option);
  }
  // "AB:CD" -> "abcd"; "CN = x, O = y" -> "CN=x, O=y".
  static std::string Digits(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string Name(std::string s) {
    // Replaces the spaced form until none is left, because some openssl output puts blanks around
    // the equals sign and some does not. Text without them passes through unchanged.
    for (size_t at; (at = s.find(" = ")) != std::string::npos;) s.replace(at, 3, "=");
    return s;
  }
  // "Dec  9 05:13:41 2026 GMT" -> "09-Dec-2026 05:13:41".
  static std::string Date(const std::string& s) {
    // The sizes fit the widths in the format below plus the terminator: 3 + 1 for the month and 8
    // + 1 for the time.
    char month[4] = {}, time[9] = {};
    int day = 0, year = 0;
    // The format skips repeated blanks, so a one-digit day padded by openssl is read correctly.
    // Text that does not give four fields is returned unchanged, which makes the comparison fail
    // with the raw value visible.
    if (std::sscanf(s.c_str(), "%3s %d %8s %d", month, &day, time, &year) != 4) return s;
    char out[32];
    std::snprintf(out, sizeof out, "%02d-%s-%04d %s", day, month, year, time);
    return out;
  }
  static std::string NoCR(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  }
  // The digest line openssl gives for the DER of the private key in a PEM text.
  static std::string KeyDigest(const std::string& pem) {
    // The file is closed at the end of this statement, before openssl opens it.
    std::ofstream(dir_->Host("read-back.pem"), std::ios::binary) << pem;
    std::vector<std::string> lines =
        test::PeerLines(*dir_, "openssl pkey -in " + dir_->Unix("read-back.pem") +
                                   " -outform DER | openssl dgst -sha256 -r");
    // The line feed is put back because the expected digest is read from a file that ends with
    // one. Comparing digests of the DER form makes the result independent of how the PEM text is
    // laid out.
    return lines.size() == 1 ? lines[0] + "\n" : "(no key)";
  }
  static std::string FileBytes(const std::string& name) {
    std::ifstream in(dir_->Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int SetBytes(int index, const std::string& bytes) {
    return Tavrel_OAuth_Set(handle, index, 0, const_cast<char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
  }
  std::string Bytes(int index) {
    int length = -1;
    const char* data = static_cast<const char*>(Tavrel_OAuth_Get(handle, index, 0, &length, 0));
    // An empty value and a failed read give different results, so a test that expects an empty
    // certificate cannot pass on a failure.
    return data && length >= 0 ? std::string(data, static_cast<size_t>(length)) : "(failed)";
  }

  static test::PeerDir* dir_;
};

test::PeerDir* CertificateGroupTest::dir_ = nullptr;

TEST_F(CertificateGroupTest, APFXStoreReadsWhatOpenSSLSays) {
  const int first = kOAuthSSLCertFirst;
  ASSERT_EQ(SetBytes(first + kCertStore, dir_->Host("leaf.pfx")), 0);
  ASSERT_EQ(SetText(first + kCertStorePassword, "secret"), 0);
  ASSERT_EQ(SetNumber(first + kCertStoreType, 2), 0);
  // Writing the subject is the step that loads the certificate, so store, password and type must
  // be set before it. It is also the call that returns an error of the load.
  ASSERT_EQ(SetText(first + kCertSubject, "CN=group.example"), 0) << Error();

  EXPECT_EQ(Text(first + kCertSubject), Name(LeafValue("-subject")));
  // The search text named only the common name, but the property then reads the full subject of
  // the certificate found.
  EXPECT_EQ(Text(first + kCertSubject), "CN=group.example, O=Tavrel Tests");
  EXPECT_EQ(Text(first + kCertIssuer), Name(LeafValue("-issuer")));
  EXPECT_EQ(Text(first + kCertSerialNumber), Digits(LeafValue("-serial")));
  EXPECT_EQ(Text(first + kCertThumbprintSHA256), Digits(LeafValue("-fingerprint -sha256")));
  EXPECT_EQ(Text(first + kCertThumbprintSHA1), Digits(LeafValue("-fingerprint -sha1")));
  EXPECT_EQ(Text(first + kCertThumbprintMD5), Digits(LeafValue("-fingerprint -md5")));
  // The key's SSH fingerprints, as ssh-keygen and openssl give them.
  const std::vector<std::string> fingerprints =
      test::PeerLines(*dir_, "cat " + dir_->Unix("leaf.fp"));
  ASSERT_EQ(fingerprints.size(), 3u);
  EXPECT_EQ(Text(first + kCertFingerprint), fingerprints[0]);
  EXPECT_EQ(Text(first + kCertFingerprintSHA1), fingerprints[1]);
  EXPECT_EQ(Text(first + kCertFingerprintSHA256), fingerprints[2]);
  EXPECT_EQ(Text(first + kCertEffectiveDate), Date(LeafValue("-startdate")));
  EXPECT_EQ(Text(first + kCertExpirationDate), Date(LeafValue("-enddate")));
  EXPECT_EQ(Number(first + kCertPrivateKeyAvailable), 1);
  EXPECT_EQ(Number(first + kCertPublicKeyLength), 2048);
  EXPECT_EQ(Text(first + kCertPublicKeyAlgorithm), "RSA_RSA");
  EXPECT_EQ(NoCR(Text(first + kCertPublicKey)), FileBytes("leaf.pub"));
  EXPECT_EQ(KeyDigest(Text(first + kCertPrivateKey)), FileBytes("leaf.key.digest"));
  EXPECT_EQ(Text(first + kCertPrivateKeyContainer), "");
  EXPECT_EQ(NoCR(Bytes(first + kCertEncoded)), FileBytes("leaf.pem"));
  EXPECT_EQ(Number(first + kCertStoreType), 2);
  // Loading does not replace the store setting by the file's content: it still reads as the path
  // that was written.
  EXPECT_EQ(Bytes(first + kCertStore), dir_->Host("leaf.pfx"));
  EXPECT_EQ(Text(first + kCertStorePassword), "secret");
  // Another group is untouched.
  EXPECT_EQ(Text(kOAuthAcceptServerCertFirst + kCertSubject), "");
  EXPECT_EQ(Number(kOAuthAcceptServerCertFirst + kCertPublicKeyLength), 0);
}

TEST_F(CertificateGroupTest, TheClientCertificateReachesTheConnection) {
  const int first = kOAuthSSLCertFirst;
  // A reference to the certificate object the engine uses for its connections. It is bound before
  // the properties are written, so the checks below show that the writes reach this very object.
  const Certificate& presented = Object().Client().SSLCert;
  ASSERT_EQ(SetBytes(first + kCertStore, dir_->Host("leaf.pfx")), 0);
  ASSERT_EQ(SetText(first + kCertStorePassword, "secret"), 0);
  ASSERT_EQ(SetNumber(first + kCertStoreType, 2), 0);
  ASSERT_EQ(SetText(first + kCertSubject, "CN=group.example"), 0) << Error();
  EXPECT_EQ(presented.GetStoreType(), 2);
  EXPECT_STREQ(presented.GetSubject(), "CN=group.example, O=Tavrel Tests");
  EXPECT_TRUE(presented.HasPrivateKey());
  ByteString der;
  ASSERT_EQ(presented.GetEncodedDER(der), 0);
  // The DER bytes are compared with their length, since binary data can contain null bytes.
  EXPECT_EQ(std::string(der.CStr(), static_cast<size_t>(der.Length())), FileBytes("leaf.der"));
  // An empty encoded certificate clears it: the connection presents nothing.
  ASSERT_EQ(SetBytes(first + kCertEncoded, ""), 0) << Error();
  EXPECT_FALSE(presented.HasPrivateKey());
}

TEST_F(CertificateGroupTest, AClientCertificateWithoutItsKeyIsRefused) {
  const int first = kOAuthSSLCertFirst;
  ASSERT_EQ(SetBytes(first + kCertStore, dir_->Host("leaf.pem")), 0);
  ASSERT_EQ(SetNumber(first + kCertStoreType, 6), 0);
  // The file holds the certificate without its key. The refusal comes when the subject is written,
  // as this is the moment of loading; the settings written before it are accepted.
  EXPECT_EQ(SetText(first + kCertSubject, "*"), 290);
  EXPECT_EQ(Error(), "SSLCert must have a private key.");
  EXPECT_EQ(Number(first + kCertPrivateKeyAvailable), 0);
  // The same file as the accepted server certificate needs no key.
  const int accept = kOAuthAcceptServerCertFirst;
  ASSERT_EQ(SetBytes(accept + kCertStore, dir_->Host("leaf.pem")), 0);
  ASSERT_EQ(SetNumber(accept + kCertStoreType, 6), 0);
  EXPECT_EQ(SetText(accept + kCertSubject, "*"), 0) << Error();
  EXPECT_EQ(Text(accept + kCertSubject), "CN=group.example, O=Tavrel Tests");
  EXPECT_EQ(NoCR(Bytes(accept + kCertEncoded)), FileBytes("leaf.pem"));
  EXPECT_EQ(Text(accept + kCertPrivateKey), "");
}

TEST_F(CertificateGroupTest, AnEncodedAcceptedCertificateReadsBack) {
  const int first = kOAuthAcceptServerCertFirst;
  const std::string pem = FileBytes("leaf.pem");
  // The encoded form loads the certificate at once, with no store, type or subject written first.
  // The other members are then filled from it.
  ASSERT_EQ(SetBytes(first + kCertEncoded, pem), 0) << Error();
  EXPECT_EQ(NoCR(Bytes(first + kCertEncoded)), pem);
  EXPECT_EQ(Text(first + kCertSubject), "CN=group.example, O=Tavrel Tests");
  EXPECT_EQ(Text(first + kCertIssuer), "CN=Group CA, O=Tavrel Tests");
  EXPECT_EQ(Text(first + kCertThumbprintSHA256), Digits(LeafValue("-fingerprint -sha256")));
  // A bare certificate carries no private key, and for this group that is no error.
  EXPECT_EQ(Number(first + kCertPrivateKeyAvailable), 0);
  // An empty value clears it again.
  ASSERT_EQ(SetBytes(first + kCertEncoded, ""), 0);
  EXPECT_EQ(Bytes(first + kCertEncoded), "");
  EXPECT_EQ(Text(first + kCertIssuer), "");
}

// Every group that loads a store reads the same members from it, in each form a host asks for:
// the texts also as UTF-16 (index + 10000), the encoded certificate also as UTF-16 units
// (index + 20000).
TEST_F(CertificateGroupTest, TheGroupsReadTheirStoresInEveryForm) {
  const std::vector<std::string> fingerprints =
      test::PeerLines(*dir_, "cat " + dir_->Unix("leaf.fp"));
  ASSERT_EQ(fingerprints.size(), 3u);
  const std::string pem = FileBytes("leaf.pem");
  const struct {
    int first;
    const char* store;
    int type;
    const char* password;
  } cases[] = {
      {kOAuthSSLCertFirst, "leaf.pfx", 2, "secret"},
      {kOAuthSSLCertFirst, "pair.pem", 6, ""},
      {kOAuthAcceptServerCertFirst, "leaf.pfx", 2, "secret"},
      {kOAuthAcceptServerCertFirst, "pair.pem", 6, ""},
      {kOAuthWebServerCertFirst, "leaf.pfx", 2, "secret"},
      {kOAuthWebServerCertFirst, "pair.pem", 6, ""},
  };
  // The groups are treated alike through the first index plus the offset. Each group loads two
  // stores in turn on the same object, so the second load also has to replace what the first one
  // left.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + c.store);
    const int first = c.first;
    ASSERT_EQ(SetBytes(first + kCertStore, dir_->Host(c.store)), 0);
    ASSERT_EQ(SetText(first + kCertStorePassword, c.password), 0);
    ASSERT_EQ(SetNumber(first + kCertStoreType, c.type), 0);
    ASSERT_EQ(SetText(first + kCertSubject, "*"), 0) << Error();
    // A password written after the load is not the one it used.
    ASSERT_EQ(SetText(first + kCertStorePassword, "written later"), 0);
    EXPECT_EQ(Text(first + kCertStorePassword), c.password);

    EXPECT_EQ(Text(first + kCertSubject), "CN=group.example, O=Tavrel Tests");
    EXPECT_EQ(Text(first + kCertFingerprint), fingerprints[0]);
    EXPECT_EQ(Text(first + kCertFingerprintSHA256), fingerprints[2]);
    EXPECT_EQ(Text(first + kCertThumbprintSHA1), Digits(LeafValue("-fingerprint -sha1")));
    // The script sets the serial number 0x1234ABCD, and the property gives it as lower-case hex
    // digits without a prefix.
    EXPECT_EQ(Text(first + kCertSerialNumber), "1234abcd");
    EXPECT_EQ(Text(first + kCertVersion), "V1");  // signed by "x509 -req" without extensions
    EXPECT_EQ(Text(first + kCertPublicKeyAlgorithm), "RSA_RSA");
    EXPECT_EQ(Number(first + kCertPublicKeyLength), 2048);
    EXPECT_EQ(Number(first + kCertPrivateKeyAvailable), 1);
    EXPECT_EQ(NoCR(Text(first + kCertPublicKey)), FileBytes("leaf.pub"));

    const std::string privateKey = Text(first + kCertPrivateKey);
    EXPECT_EQ(KeyDigest(privateKey), FileBytes("leaf.key.digest"));
    const char16_t* wide = static_cast<const char16_t*>(
        Tavrel_OAuth_Get(handle, 10000 + first + kCertPrivateKey, 0, nullptr, 0));
    ASSERT_NE(wide, nullptr);
    // PEM text is ASCII, so widening each byte to one unit gives the expected UTF-16 text without
    // a real conversion.
    EXPECT_EQ(std::u16string(wide), std::u16string(privateKey.begin(), privateKey.end()));
    // The byte form has no effect on a text property, so the index with 20000 added still returns
    // the narrow text.
    EXPECT_EQ(Text(20000 + first + kCertPrivateKey), privateKey);

    const std::string encoded = Bytes(first + kCertEncoded);
    EXPECT_EQ(NoCR(encoded), pem);
    int length = -1;
    const char* text = static_cast<const char*>(
        Tavrel_OAuth_Get(handle, 10000 + first + kCertEncoded, 0, &length, 0));
    ASSERT_NE(text, nullptr);
    // For a byte property the index with 10000 added changes nothing: the same bytes come back
    // with their length.
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), encoded);
    length = -1;
    const char16_t* units = static_cast<const char16_t*>(
        Tavrel_OAuth_Get(handle, 20000 + first + kCertEncoded, 0, &length, 0));
    ASSERT_NE(units, nullptr);
    // Each byte becomes one unit, so the length in units equals the size in bytes. It was set to
    // -1 again before the call, so it cannot be left over from the read above. An ASSERT is used
    // because the next line reads that many units.
    ASSERT_EQ(length, static_cast<int>(encoded.size()));
    EXPECT_EQ(std::u16string(units, static_cast<size_t>(length)),
              std::u16string(encoded.begin(), encoded.end()));
  }
}

}  // namespace
}  // namespace tavrel
