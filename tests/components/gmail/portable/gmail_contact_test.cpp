#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/gmail/portable/gmail_records.h"

namespace tavrel {
namespace {

std::vector<std::string> Changed(const GmailContact& c) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < c.changed.Count(); ++i) out.push_back(c.changed.Item(i));
  return out;
}

TEST(GmailContact, EachSetterMarksItsFieldOnce) {
  struct Case {
    const char* name;
    std::function<int(GmailContact&)> set;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"display", [](GmailContact& c) { return c.SetDisplayName("A"); }, "names"},
      {"given", [](GmailContact& c) { return c.SetGivenName("A"); }, "names"},
      {"family", [](GmailContact& c) { return c.SetFamilyName("A"); }, "names"},
      {"bio", [](GmailContact& c) { return c.SetBiography("A"); }, "biographies"},
      {"json", [](GmailContact& c) { return c.SetJSON("{}"); }, "JSON"},
      {"membership", [](GmailContact& c) { return c.SetMembership("g"); }, "memberships"},
      {"membershipCount", [](GmailContact& c) { return c.SetMembershipCount(2); }, "memberships"},
      {"address", [](GmailContact& c) { return c.SetEmailAddress("a@b"); }, "emailAddresses"},
      {"emailName", [](GmailContact& c) { return c.SetEmailDisplayName("A"); }, "emailAddresses"},
      {"emailType", [](GmailContact& c) { return c.SetEmailType(1); }, "emailAddresses"},
      {"emailCustom", [](GmailContact& c) { return c.SetEmailCustomType("x"); }, "emailAddresses"},
      {"emailCount", [](GmailContact& c) { return c.SetEmailCount(3); }, "emailAddresses"},
      {"phone", [](GmailContact& c) { return c.SetPhoneNumber("1"); }, "phoneNumbers"},
      {"phoneType", [](GmailContact& c) { return c.SetPhoneType(2); }, "phoneNumbers"},
      {"phoneCustom", [](GmailContact& c) { return c.SetPhoneCustomType("x"); }, "phoneNumbers"},
      {"phoneCount", [](GmailContact& c) { return c.SetPhoneCount(3); }, "phoneNumbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmailContact contact;
    ASSERT_EQ(0, contact.SetEmailCount(1));
    ASSERT_EQ(0, contact.SetPhoneCount(1));
    ASSERT_EQ(0, contact.SetMembershipCount(1));
    contact.ClearChanged();
    ASSERT_EQ(0, c.set(contact));
    ASSERT_EQ(0, c.set(contact));
    EXPECT_EQ(std::vector<std::string>{c.field}, Changed(contact));
    EXPECT_TRUE(contact.IsChanged(c.field));
    EXPECT_FALSE(contact.IsChanged("Names"));  // names compare exactly
  }
}

TEST(GmailContact, EntrySettersOutsideTheListDoNothing) {
  const std::vector<std::function<int(GmailContact&)>> setters = {
      [](GmailContact& c) { return c.SetEmailAddress("a@b"); },
      [](GmailContact& c) { return c.SetEmailDisplayName("A"); },
      [](GmailContact& c) { return c.SetEmailType(1); },
      [](GmailContact& c) { return c.SetEmailCustomType("x"); },
      [](GmailContact& c) { return c.SetPhoneNumber("1"); },
      [](GmailContact& c) { return c.SetPhoneType(1); },
      [](GmailContact& c) { return c.SetPhoneCustomType("x"); },
      [](GmailContact& c) { return c.SetMembership("g"); },
  };
  for (int32_t index : {-1, 0, 1}) {
    for (std::size_t i = 0; i < setters.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "index " << index << " setter " << i);
      GmailContact contact;  // empty lists: index 0 is outside them too
      contact.emailIndex = contact.phoneIndex = contact.membershipIndex = index;
      EXPECT_EQ(0, setters[i](contact));
      EXPECT_EQ(0, contact.emails.Count());
      EXPECT_EQ(0, contact.phones.Count());
      EXPECT_EQ(0, contact.memberships.Count());
      EXPECT_TRUE(Changed(contact).empty());
      EXPECT_STREQ("", contact.GetEmailAddress());
      EXPECT_EQ(0, contact.GetPhoneType());
      EXPECT_STREQ("", contact.GetMembership());
    }
  }
}

TEST(GmailContact, EmptyValuesRemoveTheCurrentEntry) {
  GmailContact contact;
  ASSERT_EQ(0, contact.SetEmailCount(2));
  contact.emailIndex = 0;
  contact.SetEmailAddress("first@example.com");
  contact.emailIndex = 1;
  contact.SetEmailAddress("second@example.com");
  contact.emailIndex = 0;
  contact.ClearChanged();
  ASSERT_EQ(0, contact.SetEmailAddress(""));
  ASSERT_EQ(1, contact.emails.Count());
  EXPECT_STREQ("second@example.com", contact.GetEmailAddress());
  EXPECT_TRUE(contact.IsChanged("emailAddresses"));

  ASSERT_EQ(0, contact.SetPhoneCount(2));
  contact.phoneIndex = 1;
  contact.SetPhoneNumber("2");
  ASSERT_EQ(0, contact.SetPhoneNumber(nullptr));
  EXPECT_EQ(1, contact.phones.Count());

  ASSERT_EQ(0, contact.SetMembershipCount(3));
  contact.membershipIndex = 1;
  contact.SetMembership("contactGroups/b");
  contact.membershipIndex = 0;
  ASSERT_EQ(0, contact.SetMembership(""));
  ASSERT_EQ(2, contact.memberships.Count());
  EXPECT_STREQ("contactGroups/b", contact.GetMembership());
  ASSERT_EQ(0, contact.SetMembershipCount(-1));  // a negative count changes nothing
  EXPECT_EQ(2, contact.memberships.Count());
}

TEST(GmailContact, CustomTypesImplyTheOtherType) {
  GmailContact contact;
  ASSERT_EQ(0, contact.SetEmailCount(1));
  ASSERT_EQ(0, contact.SetPhoneCount(1));
  contact.SetEmailType(1);
  contact.SetEmailCustomType("");
  EXPECT_EQ(1, contact.GetEmailType());  // an empty custom type keeps the type
  contact.SetEmailCustomType("school");
  EXPECT_EQ(2, contact.GetEmailType());
  EXPECT_STREQ("school", contact.GetEmailCustomType());
  contact.SetEmailCustomType("");
  EXPECT_STREQ("", contact.GetEmailCustomType());
  EXPECT_EQ(2, contact.GetEmailType());
  contact.SetPhoneType(3);
  contact.SetPhoneCustomType("");
  EXPECT_EQ(3, contact.GetPhoneType());
  contact.SetPhoneCustomType("boat");
  EXPECT_EQ(11, contact.GetPhoneType());
}

TEST(GmailContact, TypeNamesBothWays) {
  const char* emails[] = {"home", "work", "other"};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(emails[i], GmailEmailTypeName(i));
    EXPECT_EQ(i, GmailEmailTypeFromName(emails[i]));
  }
  const char* phones[] = {"home",  "work",       "mobile",    "homeFax", "workFax",     "otherFax",
                          "pager", "workMobile", "workPager", "main",    "googleVoice", "other"};
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_STREQ(phones[i], GmailPhoneTypeName(i));
    EXPECT_EQ(i, GmailPhoneTypeFromName(phones[i]));
  }
  for (int32_t bad : {-1, 12, 99}) EXPECT_STREQ("other", GmailPhoneTypeName(bad));
  for (int32_t bad : {-1, 3}) EXPECT_STREQ("other", GmailEmailTypeName(bad));
  for (const char* unknown : {"", "Home", "school", "mobile"}) {
    EXPECT_EQ(2, GmailEmailTypeFromName(unknown)) << unknown;
  }
  EXPECT_EQ(11, GmailPhoneTypeFromName("Mobile"));
  EXPECT_EQ(11, GmailPhoneTypeFromName(nullptr));
}

}  // namespace
}  // namespace tavrel
