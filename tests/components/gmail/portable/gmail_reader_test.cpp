#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gmail/portable/gmail_reader.h"
#include "docs/json/json_parser.h"

namespace tavrel {
namespace {

// A parsed answer as the engine holds it: the tree built, quotes stripped, escapes decoded.
struct Answer {
  explicit Answer(const std::string& text)
      : rc(GmailParseJSON(parser, text.data(), static_cast<int32_t>(text.size()), 3)) {}
  const JSONNode* Root() { return parser.Document().Root(); }
  JSONParser parser;
  int rc;
};

class RecordingHost : public GmailReaderHost {
 public:
  int OnMessageHeader(const char* name, const char* value) override {
    events.push_back(std::string("header ") + name + "=" + value);
    return 0;
  }
  int OnMessagePart(const GmailMessagePart& part) override {
    events.push_back("MessagePart " + std::string(part.partId.CStr()) + " " +
                     part.contentType.CStr() + " " +
                     std::string(part.content.CStr(), part.content.Length()));
    return 0;
  }
  int FetchAttachment(const char* messageId, const char* attachmentId, ByteString& data) override {
    fetches.push_back(std::string(messageId) + "/" + attachmentId);
    if (failFetch) return 151;
    return data.AssignCStr(("data of " + std::string(attachmentId)).c_str());
  }
  std::vector<std::string> events;
  std::vector<std::string> fetches;
  bool failFetch = false;
};

class GmailReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader.Labels = &labels;
    reader.CurrentHeaders = &headers;
    reader.CurrentParts = &parts;
    reader.RawBuffer = &rawBuffer;
    reader.MessageRaw = &messageRaw;
    reader.Host = &host;
  }
  std::vector<std::string> PartIds() {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < parts.Count(); ++i) ids.push_back(parts.Peek(i)->partId.CStr());
    return ids;
  }
  GmailReader reader;
  GmailMessageHeaderList labels, headers;
  GmailMessagePartList parts;
  ByteString rawBuffer, messageRaw;
  RecordingHost host;
};

constexpr char kMessage[] = R"({
  "id": "m1", "threadId": "t1", "labelIds": ["INBOX", "Label_7", "UNREAD"],
  "snippet": "Hi \u00e9 \ud83d\ude00", "historyId": "99", "internalDate": "1700000000000",
  "sizeEstimate": 2048, "unknown": {"x": 1}, "cc": "not read",
  "payload": {"partId": "", "mimeType": "multipart/mixed", "filename": "",
    "headers": [
      {"name": "Delivered-To", "value": "first@example.com"},
      {"name": "To", "value": "second@example.com"},
      {"name": "to", "value": "lower@example.com"},
      {"name": "From", "value": "A <a@example.com>"},
      {"name": "Subject", "value": "Hello"},
      {"value": "no name"}
    ],
    "body": {"size": 0},
    "parts": [
      {"partId": "0", "mimeType": "multipart/alternative", "filename": "", "body": {"size": 0},
       "parts": [
         {"partId": "0.0", "mimeType": "text/plain", "body": {"size": 5, "data": "aGVsbG8"}},
         {"partId": "0.1", "mimeType": "text/html", "body": {"size": 3, "data": "PGI-"}}
       ]},
      {"partId": "1", "mimeType": "application/pdf", "filename": "a.pdf",
       "body": {"size": 12, "attachmentId": "ATT+1"}}
    ]}
})";

TEST_F(GmailReaderTest, AMessageFillsItsRecordAndRaisesItsHeaders) {
  Answer answer(kMessage);
  ASSERT_EQ(0, answer.rc);
  GmailMessageInfo m;
  ASSERT_EQ(0, reader.ParseMessage(answer.Root(), m));
  EXPECT_STREQ("m1", m.id.CStr());
  EXPECT_STREQ("t1", m.threadId.CStr());
  EXPECT_STREQ("99", m.historyId.CStr());
  EXPECT_STREQ("1700000000000", m.internalDate.CStr());
  EXPECT_STREQ("Hi \xC3\xA9 \xF0\x9F\x98\x80", m.snippet.CStr());
  EXPECT_EQ(2048, m.size);
  EXPECT_STREQ("INBOX,Label_7,UNREAD", m.labels.CStr());
  EXPECT_STREQ("second@example.com", m.to.CStr());  // the later of the two, not "to"
  EXPECT_STREQ("A <a@example.com>", m.from.CStr());
  EXPECT_STREQ("Hello", m.subject.CStr());
  EXPECT_STREQ("", m.cc.CStr());
  ASSERT_EQ(6, headers.Count());
  ASSERT_EQ(6, m.headers.Count());
  EXPECT_STREQ("to", m.headers.Peek(2)->name.CStr());
  EXPECT_STREQ("no name", m.headers.Peek(5)->name.CStr());  // by position: first member
  EXPECT_STREQ("", m.headers.Peek(5)->value.CStr());
  EXPECT_EQ(6u, host.events.size());
  EXPECT_EQ("header Subject=Hello", host.events[4]);
}

TEST_F(GmailReaderTest, ResponseTypeDecidesWhetherThePayloadIsRead) {
  for (int32_t type : {-1, 0, 1, 2, 3, 4, 5, 7}) {
    SCOPED_TRACE(type);
    Answer answer(kMessage);
    headers.Clear();
    GmailMessageHeader kept;
    kept.name.AssignCStr("Earlier");
    headers.Append(kept);
    host.events.clear();
    reader.ResponseType = type;
    GmailMessageInfo m;
    ASSERT_EQ(0, reader.ParseMessage(answer.Root(), m));
    const bool read = type < 3;
    EXPECT_EQ(read ? 6 : 1, headers.Count());  // skipped: the earlier message's stay
    EXPECT_EQ(read ? 6u : 0u, host.events.size());
    EXPECT_STREQ(read ? "Hello" : "", m.subject.CStr());
    EXPECT_STREQ("m1", m.id.CStr());
  }
}

TEST_F(GmailReaderTest, LabelIdsResolveToNamesWithoutCase) {
  const char* table[][2] = {{"inbox", "Inbox"}, {"Label_7", "Work, Projects"}};
  for (auto& row : table) {
    GmailMessageHeader label;
    label.name.AssignCStr(row[0]);
    label.value.AssignCStr(row[1]);
    labels.Append(label);
  }
  for (bool resolve : {false, true}) {
    reader.ResolveLabelNames = resolve;
    Answer answer(kMessage);
    GmailMessageInfo m;
    ASSERT_EQ(0, reader.ParseMessage(answer.Root(), m));
    EXPECT_STREQ(resolve ? "Inbox,Work, Projects,UNREAD" : "INBOX,Label_7,UNREAD", m.labels.CStr());
  }
}

TEST_F(GmailReaderTest, PartsComeInPreOrderWithTheirEvents) {
  reader.ResponseType = 1;  // no downloads
  Answer answer(kMessage);
  ASSERT_EQ(0, reader.ParseParts(answer.Root()));
  EXPECT_EQ((std::vector<std::string>{"0", "0.0", "0.1", "1"}), PartIds());
  EXPECT_EQ((std::vector<std::string>{
                "MessagePart 0 multipart/alternative ", "MessagePart 0.0 text/plain hello",
                "MessagePart 0.1 text/html <b>", "MessagePart 1 application/pdf "}),
            host.events);
  EXPECT_STREQ("ATT+1", parts.Peek(3)->attachmentId.CStr());
  EXPECT_STREQ("a.pdf", parts.Peek(3)->filename.CStr());
  EXPECT_EQ(12, parts.Peek(3)->size);
  EXPECT_TRUE(host.fetches.empty());
}

TEST_F(GmailReaderTest, AttachmentsAreFetchedForTheMessagesOwnIdAtZero) {
  reader.ResponseType = 0;
  Answer answer(kMessage);
  ASSERT_EQ(0, reader.ParseParts(answer.Root()));
  EXPECT_EQ(std::vector<std::string>{"m1/ATT+1"}, host.fetches);
  EXPECT_STREQ("data of ATT+1", parts.Peek(3)->content.CStr());
  host.failFetch = true;
  Answer again(kMessage);
  EXPECT_EQ(151, reader.ParseParts(again.Root()));
  // The failing part is not listed, so no part holds an earlier download.
  EXPECT_EQ((std::vector<std::string>{"0", "0.0", "0.1"}), PartIds());
}

TEST_F(GmailReaderTest, APayloadWithoutPartsIsOnePartWithoutAnEvent) {
  Answer answer(R"({"id":"s","payload":{"partId":"","mimeType":"text/plain","filename":"",
      "body":{"size":2,"data":"aGk=","attachmentId":"ignored"}}})");
  for (bool decode : {true, false}) {
    reader.AutoDecodeParts = decode;
    ASSERT_EQ(0, reader.ParseParts(answer.Root()));
    ASSERT_EQ(1, parts.Count());
    EXPECT_STREQ(decode ? "hi" : "aGk=", parts.Peek(0)->content.CStr());
    EXPECT_STREQ("text/plain", parts.Peek(0)->contentType.CStr());
    EXPECT_STREQ("", parts.Peek(0)->attachmentId.CStr());
    EXPECT_EQ(2, parts.Peek(0)->size);
  }
  EXPECT_TRUE(host.events.empty());
  EXPECT_TRUE(host.fetches.empty());
  Answer bare(R"({"id":"x"})");
  ASSERT_EQ(0, reader.ParseParts(bare.Root()));
  EXPECT_EQ(0, parts.Count());
  EXPECT_EQ(1, reader.ParseParts(nullptr));
}

TEST_F(GmailReaderTest, RawMessagesDecodeInEitherAlphabet) {
  const std::string bytes = "\xfb\xff\xfe-line\r\n";
  struct Case {
    const char* raw;
  };
  const Case cases[] = {{"+//+LWxpbmUNCg=="}, {"-__-LWxpbmUNCg"}, {"-__-\r\nLWxpbmUNCg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    Answer answer(std::string(R"({"id":"r","raw":")") + c.raw + "\"}");
    ASSERT_EQ(0, answer.rc);
    GmailMessageInfo m;
    ASSERT_EQ(0, reader.ParseMessage(answer.Root(), m));
    EXPECT_EQ(bytes, std::string(messageRaw.CStr(), messageRaw.Length()));
  }
  Answer none(R"({"id":"n"})");
  GmailMessageInfo m;
  ASSERT_EQ(0, reader.ParseMessage(none.Root(), m));
  EXPECT_EQ(bytes, std::string(messageRaw.CStr(), messageRaw.Length()));  // kept
  EXPECT_EQ(1, reader.ParseMessage(nullptr, m));
}

TEST_F(GmailReaderTest, AttachmentAnswersAndLabels) {
  ByteString data;
  data.AssignCStr("old");
  Answer answer(R"({"size":3,"data":"AP8A"})");
  ASSERT_EQ(0, reader.ParseAttachment(answer.Root(), data));
  EXPECT_TRUE(data.EqualsBytes("\x00\xff\x00", 3));
  Answer empty(R"({"size":0})");
  ASSERT_EQ(0, reader.ParseAttachment(empty.Root(), data));
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(1, reader.ParseAttachment(nullptr, data));

  Answer label(R"({"name":"Work","id":"Label_1","type":"user"})");
  GmailMessageHeader record;
  ASSERT_EQ(0, reader.ParseLabel(label.Root(), record));
  EXPECT_STREQ("Label_1", record.name.CStr());
  EXPECT_STREQ("Work", record.value.CStr());
  Answer group(R"({"resourceName":"contactGroups/friends","name":"Friends","memberCount":2})");
  GmailContactGroup g;
  ASSERT_EQ(0, reader.ParseContactGroup(group.Root(), g));
  EXPECT_STREQ("contactGroups/friends", g.resourceName.CStr());
  EXPECT_STREQ("Friends", g.name.CStr());
}

constexpr char kPerson[] =
    R"({"connections":[ {"resourceName": "people/c1", "etag": "%EgUBAi4", "names": [{"givenName": "Ann", "familyName": "Lee", "displayName": "Ann Lee"},
    {"givenName": "Anna", "familyName": null}],
  "emailAddresses": [{"value": "ann@example.com", "type": "home", "displayName": "Ann"},
    {"value": "", "type": "work"}, null,
    {"value": "ann@school.example", "type": "school"},
    {"value": "ann@nowhere.example"}],
  "phoneNumbers": [{"value": "+1 555 0100", "type": "googleVoice"},
    {"value": "+1 555 0101", "type": "boat"}],
  "memberships": [{"contactGroupMembership": {"contactGroupResourceName": "contactGroups/a"}},
    {"domainMembership": {"inViewerDomain": true}},
    {"contactGroupMembership": {"contactGroupResourceName": "contactGroups/myContacts"}}],
  "biographies": [{"value": "first"}, {"value": "second \"q\""}],
  "organizations": [{"name": "Org"}]} ]})";

TEST_F(GmailReaderTest, APersonFillsAContactWithoutChanges) {
  Answer answer(kPerson);
  ASSERT_EQ(0, answer.rc);
  const JSONNode* person = GmailMember(answer.Root(), "connections")->FirstChild();
  GmailContact c;
  ASSERT_EQ(0, reader.ParsePerson(person, answer.parser.InputText, c));
  const std::string text(kPerson);
  const std::size_t start = text.find("{\"resourceName\"");
  const std::size_t end = text.rfind("} ]");
  EXPECT_EQ(text.substr(start, end + 1 - start), c.rawJSON.CStr());
  EXPECT_STREQ("people/c1", c.resourceName.CStr());
  EXPECT_STREQ("%EgUBAi4", c.etag.CStr());
  EXPECT_STREQ("Anna", c.givenName.CStr());  // the later element overwrites
  EXPECT_STREQ("Lee", c.familyName.CStr());  // a null is skipped
  EXPECT_STREQ("Ann Lee", c.displayName.CStr());
  ASSERT_EQ(3, c.emails.Count());
  struct Email {
    const char* address;
    int32_t type;
    const char* custom;
  };
  const Email emails[] = {{"ann@example.com", 0, ""},
                          {"ann@school.example", 2, "school"},
                          {"ann@nowhere.example", 2, ""}};
  EXPECT_EQ(2, c.emailIndex);  // the last one read
  for (int32_t i = 0; i < 3; ++i) {
    c.emailIndex = i;
    EXPECT_STREQ(emails[i].address, c.GetEmailAddress());
    EXPECT_EQ(emails[i].type, c.GetEmailType());
    EXPECT_STREQ(emails[i].custom, c.GetEmailCustomType());
  }
  c.emailIndex = 0;
  EXPECT_STREQ("Ann", c.GetEmailDisplayName());
  ASSERT_EQ(2, c.phones.Count());
  EXPECT_EQ(1, c.phoneIndex);
  EXPECT_EQ(11, c.GetPhoneType());
  EXPECT_STREQ("boat", c.GetPhoneCustomType());
  c.phoneIndex = 0;
  EXPECT_EQ(10, c.GetPhoneType());
  EXPECT_STREQ("", c.GetPhoneCustomType());
  ASSERT_EQ(2, c.memberships.Count());
  EXPECT_EQ(1, c.membershipIndex);
  EXPECT_STREQ("contactGroups/myContacts", c.GetMembership());
  EXPECT_STREQ("second \"q\"", c.biography.CStr());
  EXPECT_EQ(0, c.changed.Count());
  EXPECT_EQ(1, reader.ParsePerson(nullptr, answer.parser.InputText, c));
}

TEST_F(GmailReaderTest, MalformedAnswersFailInTheParser) {
  for (const char* text : {"{\"id\":", "{\"id\" \"x\"}", "{\"a\":[1}", "{\"a\":tru}"}) {
    Answer answer(text);
    EXPECT_NE(0, answer.rc) << text << " " << answer.parser.LastErrorText.CStr();
  }
}

}  // namespace
}  // namespace tavrel
