#include <gtest/gtest.h>

#include <string>

#include "components/gmail/portable/gmail_contact_fields.h"

namespace tavrel {
namespace {

constexpr char kRaw[] =
    R"({"resourceName":"people/c1","names":[{"givenName":"Ann","familyName":"Lee"}],)"
    R"("organizations":[{"name":"Org","title":"CTO"},{"name":"Two"}],"birthdays":null,)"
    R"("urls":[],"nickname":"A \"B\""})";

TEST(GmailContactFields, ReadingGivesTheJSONTextOfTheElement) {
  struct Case {
    const char* path;
    int rc;
    const char* value;
  };
  const Case cases[] = {
      {"/json/resourceName", 0, "\"people/c1\""},
      {"/json/organizations/[1]", 0, "{\"name\":\"Org\",\"title\":\"CTO\"}"},
      {"/json/organizations/[2]/name", 0, "\"Two\""},
      {"/json/names", 0, "[{\"givenName\":\"Ann\",\"familyName\":\"Lee\"}]"},
      {"/json/nickname", 0, "\"A \\\"B\\\"\""},
      {"/json/organizations/[3]", 10233, ""},
      {"/json/none", 10233, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    GmailContact contact;
    contact.rawJSON.AssignCStr(kRaw);
    EngineBase engine;
    ByteString value;
    EXPECT_EQ(c.rc, GmailGetContactField(engine, contact, c.path, value));
    if (c.rc == 0) {
      EXPECT_EQ(c.value, std::string(value.CStr()));
    } else {
      EXPECT_EQ(c.rc, engine.LastErrorCode);
    }
  }
}

TEST(GmailContactFields, SettingEditsOrCreatesTheElement) {
  struct Case {
    const char* path;
    const char* value;
    int32_t type;
    int rc;
    const char* readPath;  // read back after the edit
    const char* readValue;
  };
  const Case cases[] = {
      {"/json/organizations/[1]/title", "CEO", 2, 0, "/json/organizations/[1]/title", "\"CEO\""},
      {"/json/organizations/[1]/department", "R&D", 2, 0, "/json/organizations/[1]",
       "{\"name\":\"Org\",\"title\":\"CTO\",\"department\":\"R&D\"}"},
      {"/json/organizations/[3]", "{\"name\":\"Three\"}", 0, 0, "/json/organizations/[3]/name",
       "\"Three\""},
      {"/json/organizations/[4]", "{}", 0, 10233, nullptr, nullptr},  // two past the end
      {"/json/birthdays/[1]", "{\"text\":\"1 May\"}", 0, 0, "/json/birthdays/[1]/text",
       "\"1 May\""},
      {"/json/urls/[1]", "{\"value\":\"https://x\"}", 0, 0, "/json/urls/[1]/value",
       "\"https://x\""},
      {"/json/newMember", "12", 3, 0, "/json/newMember", "12"},
      {"/json/newMember", "12; \"x\"", 3, 202, nullptr, nullptr},  // no JSON number
      {"/json/nothere/child", "1", 3, 10233, nullptr, nullptr},
      {"json", "1", 3, 1301, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    GmailContact contact;
    contact.rawJSON.AssignCStr(kRaw);
    EngineBase engine;
    EXPECT_EQ(c.rc, GmailSetContactField(engine, contact, c.path, c.value, c.type));
    if (c.rc != 0) {
      EXPECT_STREQ(kRaw, contact.rawJSON.CStr());  // a failure leaves the raw JSON
      EXPECT_FALSE(contact.IsChanged("JSON"));
      if (c.rc == 1301) {
        EXPECT_STREQ("Error: Invalid JSON path.", engine.LastErrorText.CStr());
      }
      continue;
    }
    EXPECT_TRUE(contact.IsChanged("JSON"));
    ByteString value;
    ASSERT_EQ(0, GmailGetContactField(engine, contact, c.readPath, value));
    EXPECT_EQ(c.readValue, std::string(value.CStr()));
    ASSERT_EQ(0, GmailGetContactField(engine, contact, "/json/names/[1]/givenName", value));
    EXPECT_STREQ("\"Ann\"", value.CStr());  // the rest stays
  }
}

}  // namespace
}  // namespace tavrel
