#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gmail/portable/gmail_bodies.h"
#include "components/gmail/portable/gmail_reader.h"

namespace tavrel {
namespace {

std::string Text(const ByteString& b) {
  return std::string(b.CStr(), b.Length());
}

TEST(GmailBodies, BatchDeleteListsTheIds) {
  struct Case {
    const char* ids;
    int rc;
    const char* body;
  };
  const Case cases[] = {
      {"a1", 0, "{\n\"ids\": [\n\"a1\"\n]\n}"},
      {"a1;b2", 0, "{\n\"ids\": [\n\"a1\",\n\"b2\"\n]\n}"},
      {"a1; b2;", 0, "{\n\"ids\": [\n\"a1\",\n\"b2\"\n]\n}"},
      {"", 0, "{\n\"ids\": [\n\n]\n}"},
      {"a\"1", 0, "{\n\"ids\": [\n\"a\\\"1\"\n]\n}"},  // escaped: the body stays JSON
      {"a1;r-draft", 1301, "prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids);
    EngineBase engine;
    ByteString body;
    body.AssignCStr("prefix");
    EXPECT_EQ(c.rc, GmailBuildBatchDeleteJson(engine, body, c.ids));
    EXPECT_EQ(std::string(c.rc ? "" : "prefix") + c.body, Text(body));
    if (c.rc) {
      EXPECT_STREQ(
          "Error: Batch delete operations is not supported in drafts. Use DeleteDraft method "
          "instead.",
          engine.LastErrorText.CStr());
      EXPECT_EQ(1301, engine.LastErrorCode);
    }
  }
}

TEST(GmailBodies, LabelChangesNameTheLabelIds) {
  GmailMessageHeaderList labels;
  const char* table[][2] = {{"Label_1", "Work"}, {"Label_2", "Home"}, {"INBOX", "INBOX"}};
  for (auto& row : table) {
    GmailMessageHeader label;
    label.name.AssignCStr(row[0]);
    label.value.AssignCStr(row[1]);
    labels.Append(label);
  }
  struct Case {
    const char* names;
    bool add;
    int rc;
    const char* body;
  };
  const Case cases[] = {
      {"home;WORK", true, 0, "{\n\"addLabelIds\": [\n\"Label_2\",\n\"Label_1\"\n]\n}"},
      {"inbox", false, 0, "{\n\"removeLabelIds\": [\n\"INBOX\"\n]\n}"},
      {"Work;Missing", true, 1301, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    EngineBase engine;
    ByteString body;
    EXPECT_EQ(c.rc, GmailBuildModifyLabelsJson(engine, body, c.names, c.add, labels));
    EXPECT_EQ(c.body, Text(body));
    if (c.rc) {
      EXPECT_STREQ("Error: The label 'Missing' does not exist.", engine.LastErrorText.CStr());
    }
  }
}

class ContactBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer.ResetToDefaults();
    writer.CodePage = 65001;
    writer.EscapeForwardSlashes = false;
  }
  std::string Build(GmailContact& c) {
    ByteString body;
    EXPECT_EQ(0, GmailBuildContactJson(writer, c, body));
    return Text(body);
  }
  JSONParser writer;
};

TEST_F(ContactBodyTest, OnlyTheMarkedFieldsAreWritten) {
  GmailContact c;
  c.etag.AssignCStr("%E1");
  EXPECT_EQ("{\"etag\":\"%E1\"}", Build(c));
  c.SetDisplayName("Shown");  // marks names; the given and family names are written
  c.givenName.AssignCStr("Ann");
  EXPECT_EQ("{\"etag\":\"%E1\",\"names\":[{\"givenName\":\"Ann\",\"familyName\":\"\"}]}", Build(c));
  c.ClearChanged();
  c.SetEmailCount(3);
  c.emailIndex = 0;
  c.SetEmailAddress("a@example.com");
  c.SetEmailType(1);
  c.emailIndex = 2;
  c.SetEmailAddress("b@example.com");
  c.SetEmailCustomType("school");
  c.SetEmailDisplayName("B \xC3\xA9");
  c.SetPhoneCount(2);
  c.phoneIndex = 0;
  c.SetPhoneNumber("1");
  c.SetPhoneType(8);
  c.phoneIndex = 1;
  c.SetPhoneNumber("2");
  c.SetPhoneCustomType("boat");
  c.SetMembershipCount(2);
  c.membershipIndex = 1;
  c.SetMembership("contactGroups/x");
  c.SetBiography("bio");
  EXPECT_EQ(
      "{\"etag\":\"%E1\",\"emailAddresses\":[{\"value\":\"a@example.com\",\"type\":\"work\"},"
      "{\"value\":\"b@example.com\",\"displayName\":\"B \xC3\xA9\",\"type\":\"school\"}],"
      "\"phoneNumbers\":[{\"value\":\"1\",\"type\":\"workPager\"},{\"value\":\"2\",\"type\":"
      "\"boat\"}],\"memberships\":[{\"contactGroupMembership\":{\"contactGroupResourceName\":"
      "\"contactGroups/x\"}}],\"biographies\":[{\"value\":\"bio\"}]}",
      Build(c));
  EXPECT_EQ(2, c.emailIndex);
  EXPECT_EQ(1, c.phoneIndex);
  EXPECT_EQ(1, c.membershipIndex);
  c.SetJSON("{\"raw\":true}");
  EXPECT_EQ("{\"raw\":true}", Build(c));  // the raw JSON wins over every other mark
}

// The service replaces the whole names field: what the host did not change goes back as read.
TEST_F(ContactBodyTest, NamesOfAContactReadFromTheServiceKeepTheirOtherMembers) {
  const std::string person =
      R"({"resourceName":"people/c1","etag":"%E2","names":[{"displayName":"Dr Ann B Lee",)"
      R"("givenName":"Ann","middleName":"B","familyName":"Lee","honorificPrefix":"Dr",)"
      R"("phoneticGivenName":"\u30a2\u30f3"},{"givenName":"Other"}]})";
  JSONParser parser;
  ASSERT_EQ(0, GmailParseJSON(parser, person.data(), static_cast<int32_t>(person.size()), 3));
  GmailReader reader;
  GmailContact c;
  ASSERT_EQ(0, reader.ParsePerson(parser.Document().Root(), parser.InputText, c));
  c.SetGivenName("Anne");
  EXPECT_EQ(R"({"etag":"%E2","names":[{"displayName":"Dr Ann B Lee","middleName":"B",)"
            R"("honorificPrefix":"Dr","phoneticGivenName":"\u30a2\u30f3","givenName":"Anne",)"
            R"("familyName":"Lee"}]})",
            Build(c));
}

TEST(GmailBodies, UpdateFieldsAreTheUpdatableMembersOfTheBody) {
  struct Case {
    const char* body;
    const char* fields;
  };
  const Case cases[] = {
      {R"({"etag":"x","names":[],"emailAddresses":[]})", "names,emailAddresses"},
      {R"({"nick":1,"ames":[],"urls":null,"userDefined":[]})", "userDefined"},
      {R"({"resourceName":"people/1","metadata":{},"photos":[]})", ""},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    ByteString fields;
    fields.AssignCStr("old");
    ByteString body(c.body);
    ASSERT_EQ(0, GmailBuildUpdateFieldList(body, fields));
    EXPECT_EQ(c.fields, Text(fields)) << c.body;
  }
}

TEST(GmailBodies, NewContacts) {
  JSONParser writer;
  writer.ResetToDefaults();
  writer.CodePage = 65001;
  struct Case {
    const char *given, *family, *email, *body;
  };
  const Case cases[] = {
      {"", "", "a@b.c", R"({"names":[{}],"emailAddresses":[{"value":"a@b.c","type":"home"}]})"},
      {"Ann", "", "", R"({"names":[{"givenName":"Ann"}]})"},
      {"Ann", "L\"ee", "", R"({"names":[{"givenName":"Ann","familyName":"L\"ee"}]})"},
  };
  for (const Case& c : cases) {
    ByteString body;
    ASSERT_EQ(0, GmailBuildNewContactJson(writer, c.given, c.family, c.email, body));
    EXPECT_EQ(c.body, Text(body));
  }
}

}  // namespace
}  // namespace tavrel
