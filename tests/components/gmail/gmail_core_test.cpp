/*
 * Drives a GmailCore without any network, through its public fields, its ConfigText text interface
 * and its Fire and On methods. Each test gets a new core from the fixture, which applies the
 * defaults first. Settings go in as "Key=value" and are read back by the bare key, so a pair of
 * Set and Query covers a round trip. Further tests follow settings into the OAuth helper and the
 * HTTP client, check what Reset keeps or empties, remove records by id, and compare the events
 * that a recording sink receives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gmail/gmail_core.h"
#include "components/gmail/gmail_core_sink.h"
#include "components/gmail/portable/gmail_service.h"

namespace tavrel {
namespace {

// A failed query comes back as "error " plus its code, and a null answer as "<null>", so a
// comparison that fails prints the cause. For example, an unknown key that gives -1 reads as
// "error -1" and cannot be mistaken for an empty value.
std::string Query(GmailCore& core, const std::string& key) {
  const char* answer = nullptr;
  int rc = core.ConfigText(key.c_str(), &answer);
  if (rc) return "error " + std::to_string(rc);
  return answer ? answer : "<null>";
}

// Uses the same ConfigText as Query; the "=" in the text is what makes it a set. The answer is
// dropped and only the code returned: 0 when the setting was taken, -1 when no part of the chain
// knows the key.
int Set(GmailCore& core, const std::string& text) {
  const char* answer = nullptr;
  return core.ConfigText(text.c_str(), &answer);
}

class GmailCoreTest : public ::testing::Test {
 protected:
  // SetDefaults reports success with 1, unlike ConfigText and Reset, where 0 is success. A fatal
  // failure here keeps the test body from running on a core without its defaults.
  void SetUp() override { ASSERT_EQ(1, core.SetDefaults()); }
  GmailCore core;
};

TEST_F(GmailCoreTest, DefaultsAfterConstruction) {
  struct Case {
    const char* key;
    const char* answer;
  };
  // Answers are text for numbers and flags too. OAuthResetData answers in words, "True", while the
  // other switches in the table answer "0".
  const Case cases[] = {
      {"MessagePageSize", "100"},      {"ContactGroupsPageSize", "100"},
      {"ContactsPageSize", "100"},     {"IncludeSpamTrash", "0"},
      {"ResolveLabelNames", "0"},      {"ResponseType", "0"},
      {"ListContactGroupsMarker", ""}, {"MIMEMessage", ""},
      {"MessageReplyTo", ""},          {"SentMessageID", ""},
      {"OAuthResetData", "True"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, Query(core, c.key)) << c.key;
  EXPECT_EQ(1u, core.AutoDecodeParts);
  EXPECT_STREQ("application/json", core.ContentType.CStr());
  EXPECT_STREQ(kGoogleAuthorizationURL, core.OAuthEngine.Settings.ServerAuthURL.CStr());
  EXPECT_STREQ(kGoogleTokenURL, core.OAuthEngine.Settings.ServerTokenURL.CStr());
  // The scopes are written out here, while the Reset test compares with kGmailDefaultScopes, so an
  // accidental change of that constant shows up here. The literals join into one string, and the
  // single spaces at their ends separate the scopes.
  EXPECT_STREQ(
      "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/gmail.readonly "
      "https://www.googleapis.com/auth/gmail.modify "
      "https://www.googleapis.com/auth/gmail.compose https://mail.google.com/",
      core.OAuthEngine.Settings.AuthorizationScope.CStr());
  EXPECT_EQ(1, core.OAuthEngine.Settings.OfflineAccessStyle);
  EXPECT_EQ(1u, core.OAuthEngine.AutomaticRefresh);
  // The helper points back at the core that contains it, so the pointer is good just as long as
  // the core stays where it is.
  EXPECT_EQ(&core, core.OAuthEngine.Owner);
}

TEST_F(GmailCoreTest, SettingsStoreAndAnswer) {
  struct Case {
    const char* set;
    const char* key;
    const char* answer;
  };
  // The rows share one core and run in order, which matters for IncludeSpamTrash: "yes" has just
  // made it 1, so the 0 after "=2" proves that an unrecognized word is stored as false and not
  // merely ignored. Key names match in any case, as "contactgroupspagesize" shows, and page sizes
  // are kept as text without a number check.
  const Case cases[] = {
      {"MessagePageSize=25", "MessagePageSize", "25"},
      {"contactgroupspagesize=7", "ContactGroupsPageSize", "7"},
      {"ContactsPageSize=abc", "ContactsPageSize", "abc"},  // stored as given
      {"IncludeSpamTrash=true", "IncludeSpamTrash", "1"},
      {"IncludeSpamTrash=yes", "IncludeSpamTrash", "1"},
      {"IncludeSpamTrash=2", "IncludeSpamTrash", "0"},
      {"ResolveLabelNames=1", "ResolveLabelNames", "1"},
      {"ResponseType=7", "ResponseType", "7"},
      {"ResponseType=-1", "ResponseType", "-1"},
      {"ListContactGroupsMarker=tok+/=", "ListContactGroupsMarker", "tok+/="},
      {"MIMEMessage=Subject: x", "MIMEMessage", "Subject: x"},
      {"MessageReplyTo=a@b.c", "MessageReplyTo", "a@b.c"},
      {"OAuthResetData=false", "OAuthResetData", "False"},
      {"OAuthResetData=TRUE", "OAuthResetData", "True"},
      {"OAuthUsePKCE=0", "OAuthUsePKCE", "0"},
      {"OAuthSSLEnabledProtocols=3072", "OAuthSSLEnabledProtocols", "3072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(0, Set(core, c.set));
    EXPECT_EQ(c.answer, Query(core, c.key));
  }
}

TEST_F(GmailCoreTest, OAuthSettingsReachTheHelper) {
  // The helper's own keys go unchanged; its connection's TLS keys lose their prefix.
  ASSERT_EQ(0, Set(core, "OAuthUsePKCE=false"));
  // The switch is kept in the helper as a challenge method, and false turns it into method 0.
  EXPECT_EQ(0, core.OAuthEngine.CodeChallengeMethod);
  ASSERT_EQ(0, Set(core, "OAuthSSLEnabledProtocols=3072"));
  const char* answer = nullptr;
  // Asks the helper directly, under the key without "OAuth", since a query through the core would
  // pass even if the value had stopped on the way.
  ASSERT_EQ(0, core.OAuthEngine.ConfigText("SSLEnabledProtocols", &answer));
  EXPECT_STREQ("3072", answer);
  // Not the engine's own TLS setting.
  EXPECT_NE("3072", Query(core, "SSLEnabledProtocols"));
}

TEST_F(GmailCoreTest, LogSettingsReachTheHelperAndTheHTTPClient) {
  // One set has to reach two objects: the core keeps its own level and hands the same one to the
  // helper.
  ASSERT_EQ(0, Set(core, "LogLevel=3"));
  EXPECT_EQ(3, core.LogLevel);
  EXPECT_EQ(3, core.OAuthEngine.LogLevel);
  ASSERT_EQ(0, Set(core, "MaskSensitiveData=false"));
  EXPECT_EQ("0", Query(core, "MaskSensitiveData"));
  const char* answer = nullptr;
  ASSERT_EQ(0, core.OAuthEngine.ConfigText("MaskSensitiveData", &answer));
  EXPECT_STREQ("0", answer);
  // The shorter key is a second name for the same setting. The helper held 0 from the step before,
  // so reading 1 shows that this set arrived.
  ASSERT_EQ(0, Set(core, "MaskSensitive=true"));
  ASSERT_EQ(0, core.OAuthEngine.ConfigText("MaskSensitiveData", &answer));
  EXPECT_STREQ("1", answer);
}

TEST_F(GmailCoreTest, QueryOnlyKeysAndUnknownKeysGoToTheHTTPClient) {
  // Written straight to the field, because the text interface only answers this key and refuses to
  // set it.
  core.SentMessageID.AssignCStr("sent-1");
  EXPECT_EQ("sent-1", Query(core, "SentMessageID"));
  // A set of a query-only key is not stored: the chain below does not know it.
  EXPECT_EQ(-1, Set(core, "SentMessageID=other"));
  EXPECT_STREQ("sent-1", core.SentMessageID.CStr());
  // XText can be queried, as the XPath test does, but a set falls through to the client and fails
  // like an unknown key.
  EXPECT_EQ(-1, Set(core, "XText=value"));
  EXPECT_EQ(-1, Set(core, "NoSuchSetting=1"));
  EXPECT_STREQ("Unknown config setting.", core.LastErrorText.CStr());
  // HTTP client keys still answer through the engine.
  EXPECT_EQ(0, Set(core, "UserAgent=agent/1"));
  EXPECT_EQ("agent/1", Query(core, "UserAgent"));
}

TEST_F(GmailCoreTest, XPathMovesTheResponseCursor) {
  // The options and the input text have to be in place before Parse, which works on what it finds
  // there.
  core.ResponseParser.Document().BuildDOM = true;
  core.ResponseParser.Document().StringProcessingOptions = 3;
  core.ResponseParser.InputText.AssignCStr("{\"a\":{\"b\":\"text\"},\"n\":[1,2]}");
  ASSERT_EQ(0, core.ResponseParser.Parse());
  // The root of the parsed text is addressed as /json, so /json/a/b leads to the value "text".
  // XText then answers for the element that the last XPath selected.
  ASSERT_EQ(0, Set(core, "XPath=/json/a/b"));
  EXPECT_EQ("/json/a/b", Query(core, "XPath"));
  EXPECT_EQ("text", Query(core, "XText"));
  // A path that leads nowhere makes the set itself fail and leaves a code in LastErrorCode, so a
  // caller learns of it before reading XText.
  EXPECT_NE(0, Set(core, "XPath=/json/none"));
  EXPECT_NE(0, core.LastErrorCode);
}

TEST_F(GmailCoreTest, ResetEmptiesTheWorkingStateAndKeepsTheSettings) {
  // These values differ from the defaults (5 and not 100, 1 and not 0), so a setting that survives
  // Reset cannot be confused with one put back to its default. ListContactGroupsMarker is the
  // exception in the list: it can be set as text but counts as working state and is emptied.
  for (const char* text : {"MessagePageSize=5", "ContactGroupsPageSize=6", "ContactsPageSize=7",
                           "IncludeSpamTrash=1", "ResolveLabelNames=1", "ResponseType=2",
                           "MIMEMessage=m", "MessageReplyTo=r@x", "ListContactGroupsMarker=g"}) {
    ASSERT_EQ(0, Set(core, text)) << text;
  }
  core.AutoDecodeParts = 0;
  core.MessageIndex = 3;
  core.RefreshingList = core.ListingThread = 1;
  core.RefreshIndex = core.TotalMessageCount = 9;
  // Pointers to the fields, so that one list serves to fill them before Reset and to check them
  // after it. A new working text field belongs here.
  ByteString* texts[] = {&core.AttachmentData,
                         &core.RawBuffer,
                         &core.LastId,
                         &core.MessageRaw,
                         &core.MessageSubject,
                         &core.MessageFrom,
                         &core.MessageTo,
                         &core.MessageCc,
                         &core.MessageBcc,
                         &core.MessageBody,
                         &core.MessageBodyContentType,
                         &core.MessageAttachments,
                         &core.MessageOtherHeaders,
                         &core.ListMessagesMarker,
                         &core.SentMessageID,
                         &core.ListContactsMarker};
  for (ByteString* t : texts) t->AssignCStr("x");
  ASSERT_EQ(0, core.SetAuthorization("Bearer abc"));
  // The qualified name reads the field of the HTTP client base, which shows that SetAuthorization
  // reaches the header value the client holds.
  EXPECT_STREQ("Bearer abc", core.HTTPClient::Authorization.CStr());
  core.Messages.SetCount(2);
  core.CurrentParts.SetCount(1);
  core.CurrentHeaders.SetCount(1);
  core.Labels.SetCount(1);
  core.ContactGroups.SetCount(1);
  core.Contacts.SetCount(25);

  ASSERT_EQ(0, core.Reset());
  for (ByteString* t : texts) EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(core.Authorization.IsEmpty());
  EXPECT_TRUE(core.ListContactGroupsMarker.IsEmpty());
  EXPECT_EQ(0u, core.RefreshingList);
  EXPECT_EQ(0u, core.ListingThread);
  EXPECT_EQ(0, core.RefreshIndex);
  EXPECT_EQ(0, core.TotalMessageCount);
  for (int32_t n : {core.Messages.Count(), core.CurrentParts.Count(), core.CurrentHeaders.Count(),
                    core.Labels.Count(), core.ContactGroups.Count(), core.Contacts.Count()}) {
    EXPECT_EQ(0, n);
  }
  EXPECT_EQ("5", Query(core, "MessagePageSize"));
  EXPECT_EQ("6", Query(core, "ContactGroupsPageSize"));
  EXPECT_EQ("7", Query(core, "ContactsPageSize"));
  EXPECT_EQ("1", Query(core, "IncludeSpamTrash"));
  EXPECT_EQ("1", Query(core, "ResolveLabelNames"));
  EXPECT_EQ("2", Query(core, "ResponseType"));
  EXPECT_EQ("m", Query(core, "MIMEMessage"));
  EXPECT_EQ("r@x", Query(core, "MessageReplyTo"));
  // AutoDecodeParts defaults to 1 and was set to 0, so 0 here means Reset left it alone;
  // MessageIndex likewise keeps its 3.
  EXPECT_EQ(0u, core.AutoDecodeParts);
  EXPECT_EQ(3, core.MessageIndex);
}

TEST_F(GmailCoreTest, ResetRestoresTheGoogleEndpointsOnlyWhenAsked) {
  // Both rounds use the same core. The four OAuth values are overwritten again in each round, so
  // the second does not depend on what the first one restored.
  for (bool resetData : {true, false}) {
    SCOPED_TRACE(resetData);
    ASSERT_EQ(0, Set(core, resetData ? "OAuthResetData=true" : "OAuthResetData=false"));
    core.OAuthEngine.Settings.SetServerAuthURL("https://host.example/auth");
    core.OAuthEngine.Settings.SetServerTokenURL("https://host.example/token");
    core.OAuthEngine.Settings.SetAuthorizationScope("scope");
    core.OAuthEngine.Settings.SetOfflineAccessStyle(2);
    ASSERT_EQ(0, core.Reset());
    EXPECT_STREQ(resetData ? kGoogleAuthorizationURL : "https://host.example/auth",
                 core.OAuthEngine.Settings.ServerAuthURL.CStr());
    EXPECT_STREQ(resetData ? kGoogleTokenURL : "https://host.example/token",
                 core.OAuthEngine.Settings.ServerTokenURL.CStr());
    EXPECT_STREQ(resetData ? kGmailDefaultScopes : "scope",
                 core.OAuthEngine.Settings.AuthorizationScope.CStr());
    EXPECT_EQ(resetData ? 1 : 2, core.OAuthEngine.Settings.OfflineAccessStyle);
  }
}

TEST_F(GmailCoreTest, RemovalByIdTakesTheFirstExactMatch) {
  ASSERT_EQ(0, core.Messages.SetCount(3));
  const char* ids[] = {"a", "B", "a"};
  for (int i = 0; i < 3; ++i) core.Messages.GetAt(i)->id.AssignCStr(ids[i]);
  core.Messages.GetAt(2)->snippet.AssignCStr("second");
  // No match is not an error: the call returns 0 either way, and only the count tells whether a
  // record went.
  EXPECT_EQ(0, core.RemoveMessageById("b"));  // exact: no match
  EXPECT_EQ(3, core.Messages.Count());
  // Of the records a, B, a the one at index 0 goes and the rest move down. The snippet "second"
  // marks the later "a", which proves that the first was taken and the duplicate stayed.
  EXPECT_EQ(0, core.RemoveMessageById("a"));
  ASSERT_EQ(2, core.Messages.Count());
  EXPECT_STREQ("B", core.Messages.Peek(0)->id.CStr());
  EXPECT_STREQ("second", core.Messages.Peek(1)->snippet.CStr());
  ASSERT_EQ(0, core.Contacts.SetCount(2));
  core.Contacts.GetAt(0)->resourceName.AssignCStr("people/1");
  core.Contacts.GetAt(1)->resourceName.AssignCStr("people/2");
  EXPECT_EQ(0, core.RemoveContactByResourceName("people/3"));
  EXPECT_EQ(0, core.RemoveContactByResourceName("people/2"));
  ASSERT_EQ(1, core.Contacts.Count());
  EXPECT_STREQ("people/1", core.Contacts.Peek(0)->resourceName.CStr());
}

// Records every event as one line of text.
class RecordingSink : public GmailCoreSink {
 public:
  std::vector<std::string> lines;
  int Header(const char** f, const char** v) override { return Add("Header", *f, *v); }
  int SetCookie(const char** n, const char**, const char**, const char**, const char**,
                int32_t*) override {
    return Add("SetCookie", *n, "");
  }
  int Redirect(const char** l, int32_t*) override { return Add("Redirect", *l, ""); }
  int Status(const char** v, int32_t*, const char**) override { return Add("Status", *v, ""); }
  int StartTransfer(int32_t*) override { return Add("StartTransfer", "", ""); }
  int EndTransfer(int32_t*) override { return Add("EndTransfer", "", ""); }
  int Connected(int32_t*, const char**) override { return Add("Connected", "", ""); }
  int Disconnected(int32_t*, const char**) override { return Add("Disconnected", "", ""); }
  int ConnectionStatus(const char**, int32_t*, const char**) override {
    return Add("ConnectionStatus", "", "");
  }
  // Text is read up to its terminating zero and the length is noted beside it, so the line shows
  // whether the two agree.
  int Transfer(int32_t*, int64_t*, int32_t*, const char** text, int32_t* length) override {
    return Add("Transfer", std::string(*text) + "|" + std::to_string(*length), "");
  }
  int Error(int32_t* code, const char** d) override {
    return Add("Error", std::to_string(*code), *d);
  }
  int ContactGroupList(const char** id, const char** name) override {
    return Add("ContactGroupList", *id, *name);
  }
  int ContactList(const char** id, const char** name, const char** email) override {
    return Add("ContactList", *id, std::string(*name) + "," + *email);
  }
  int MessageHeader(const char** n, const char** v) override {
    return Add("MessageHeader", *n, *v);
  }
  int MessageInfo(const char** id, const char** thread, const char** history, const char** date,
                  const char** subject, const char** labels, const char** from, const char** to,
                  const char** cc, const char** bcc, const char** snippet, int32_t* size) override {
    std::string all;
    // Each of the ten texts is followed by a comma, empty ones too, so a field that arrives in the
    // wrong place changes the line.
    for (const char** t : {thread, history, date, subject, labels, from, to, cc, bcc, snippet})
      all += std::string(*t) + ",";
    return Add("MessageInfo", *id, all + std::to_string(*size));
  }
  int MessagePart(const char** partId, const char** attachmentId, const char** filename,
                  const char** type, int32_t* size, const char** content,
                  int32_t* length) override {
    // The content is copied by its length and not up to a zero, because a part may hold binary
    // data.
    return Add("MessagePart", *partId,
               std::string(*attachmentId) + "," + *filename + "," + *type + "," +
                   std::to_string(*size) + "," + std::string(*content, *length));
  }

 private:
  // Lines have the form event:a:b. The 0 goes back to the core as the handler's result.
  int Add(const std::string& event, const std::string& a, const std::string& b) {
    lines.push_back(event + ":" + a + ":" + b);
    return 0;
  }
};

TEST_F(GmailCoreTest, OnlyTheComponentsEventsReachTheSink) {
  RecordingSink sink;
  core.Sink = &sink;
  int accept = 1;
  // These are events of the underlying HTTP client. The core raises them as usual but must not
  // pass them on, although the sink has a handler for each.
  core.FireHeader("Set-Cookie", "a=b");
  core.FireSetCookie("a", "b", "", "", "/", false);
  core.FireRedirect("https://elsewhere/", &accept);
  core.FireStatus("HTTP/1.1", 200, "OK");
  core.FireStartTransfer(1);
  core.FireEndTransfer(1);
  core.OnConnected(0, "");
  core.OnConnectionStatus("x", 0, "");
  core.OnDisconnected(0, "");
  EXPECT_TRUE(sink.lines.empty());

  // Null text gives empty text and length 0, whatever length came with it. With "abcdef" and 3 the
  // sink gets the terminated text "abc" and 3.
  core.FireTransfer(1, 0, 0, nullptr, 5);
  core.FireTransfer(1, 0, 0, "abcdef", 0);
  core.FireTransfer(1, 0, 0, "abcdef", 3);
  core.OnError(12, nullptr);
  core.FireMessageHeader(nullptr, "v");
  GmailMessageInfo message;
  message.id.AssignCStr("m1");
  message.snippet.AssignCStr("hi");
  message.size = 42;
  core.FireMessageInfo(message);
  GmailMessagePart part;
  part.partId.AssignCStr("0.1");
  // The length is given because the text holds a zero byte in the middle; taken as a plain C
  // string it would end after "a".
  part.content.Assign("a\0b", 3);
  part.size = 3;
  core.FireMessagePart(part);
  core.FireContactGroupList("contactGroups/x", nullptr);
  core.FireContactList("people/1", nullptr, "a@b");
  // The sink is a local and goes away before the fixture's core does, so the core must let go of
  // it here.
  core.Sink = nullptr;
  const std::vector<std::string> expected = {
      "Transfer:|0:",
      "Transfer:|0:",
      "Transfer:abc|3:",
      "Error:12:",
      "MessageHeader::v",
      "MessageInfo:m1:,,,,,,,,,hi,42",
      std::string("MessagePart:0.1:,,,3,") + std::string("a\0b", 3),
      "ContactGroupList:contactGroups/x:",
      "ContactList:people/1:,a@b",
  };
  // Compares the whole list, so an extra, missing or reordered event fails too. Null names and
  // descriptions have become empty text, and the unset fields of the message show as nine commas
  // before "hi".
  EXPECT_EQ(expected, sink.lines);
}

}  // namespace
}  // namespace tavrel
