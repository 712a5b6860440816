// GmailCore against the fake Gmail and People service (tests/peers/google_server.py): the
// engine reaches the Google host names through the fake's CONNECT port and trusts its test CA;
// tokens come from the fake's OAuth endpoints. Every request must match a method of the
// discovery documents (the fake's violations stay empty).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/gmail/gmail_core.h"
#include "components/gmail/gmail_core_sink.h"
#include "core/codec/base64.h"
#include "docs/json/json_parser.h"
#include "platform/startup.h"
#include "support/google_service_peer.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

// The service tests run between one start-up and its tear-down, as a host's would.
class NetworkStartup : public ::testing::Environment {
 public:
  // gtest calls this once before the first test and TearDown once after the last, so the tests
  // share one start-up and must not shut the platform down themselves.
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new NetworkStartup);

using test::B64Url;
using test::FillMailbox;
using test::Google;
using test::GooglePeer;
using test::JSONAnswer;
using Request = test::GoogleRequest;

std::string ControlURL(const std::string& name) {
  return test::GoogleControlURL(name);
}
std::string Control(const std::string& name, const std::string& body = "") {
  return test::GoogleControl(name, body);
}
// Holds the token requests as well as the API calls since the last reset. ApiLog leaves the token
// requests out, which lets a test count API calls whether or not a token had to be fetched.
std::vector<Request> Log() {
  return test::GoogleLog();
}
std::vector<Request> ApiLog() {
  return test::GoogleApiLog();
}
std::vector<std::string> Violations() {
  return test::GoogleViolations();
}

// Binary mode keeps the bytes as they are, with no line-end translation. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the path is returned.
std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const std::string path = test::PeerTempDir("gmail-files") + "\\" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class RecordingSink : public GmailCoreSink {
 public:
  // Keeps just the fields that the tests compare, in order of arrival and separated by spaces. An
  // empty field leaves its space behind, so a contact without a name shows two spaces in a row.
  std::vector<std::string> events;
  int MessageInfo(const char** id, const char**, const char**, const char**, const char** subject,
                  const char** labels, const char**, const char**, const char**, const char**,
                  const char**, int32_t*) override {
    events.push_back(std::string("info ") + *id + " " + *subject);
    lastLabels = *labels;
    return 0;
  }
  std::string lastLabels;
  int ContactGroupList(const char** id, const char** name) override {
    events.push_back(std::string("group ") + *id + " " + *name);
    return 0;
  }
  int ContactList(const char** id, const char** name, const char** email) override {
    events.push_back(std::string("contact ") + *id + " " + *name + " " + *email);
    return 0;
  }
  int MessageHeader(const char** name, const char**) override {
    events.push_back(std::string("header ") + *name);
    return 0;
  }
  int MessagePart(const char** partId, const char**, const char**, const char**, int32_t*,
                  const char**, int32_t*) override {
    events.push_back(std::string("part ") + *partId);
    return 0;
  }
};

class GmailServiceTest : public ::testing::Test {
 protected:
  // The order matters: the fake is cleared first, the defaults come next, and the test's own
  // values go on top of them. SetDefaults after the proxy or OAuth lines could undo them.
  void SetUp() override {
    const GooglePeer& peer = Google();
    ASSERT_NE(0, peer.httpPort) << "the fake Gmail service did not start";
    Control("reset");
    ASSERT_EQ(1, core.SetDefaults());
    // With the fake set as proxy, the core can keep the real Google host names in its URLs while
    // the connection ends at the local port.
    core.ProxyServer.AssignCStr("127.0.0.1");
    core.ProxyPort = peer.httpPort;
    ASSERT_EQ(0, core.SetSSLProvider(2));  // the own TLS engine
    Set("SSLServerCACerts=" + peer.ca);
    core.SetTimeout(60, true);
    OAuthSettings& s = core.OAuthEngine.Settings;
    // Replaces the Google token address from the defaults with the fake's own one, reached over
    // plain HTTP.
    s.SetServerTokenURL(
        ("http://127.0.0.1:" + std::to_string(peer.httpPort) + "/o/oauth2/token").c_str());
    s.SetClientId("app");
    // The characters &, +, / and = have a meaning of their own in form data, so the secret arrives
    // intact only if it is encoded on the way.
    s.SetClientSecret("s3cr&t+/=");
    s.SetGrantType(3);
    // With nothing cached, the first request of a test has to get its token from the fake.
    core.OAuthEngine.Cache.Clear();
    core.Sink = &sink;
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so the sink goes before the core. Letting go of it
    // here keeps the core from holding a dead pointer while it is destroyed.
    core.Sink = nullptr;
    // Runs after every test of the fixture. A test that provokes a refusal on purpose can reset
    // the fake at its end, which also drops the recorded violations.
    EXPECT_EQ(std::vector<std::string>{}, Violations());
  }
  void Set(const std::string& text) {
    const char* answer = nullptr;
    ASSERT_EQ(0, core.ConfigText(text.c_str(), &answer)) << text;
  }
  // Performs an operation in its two steps, and a code from BuildURL ends it before anything is
  // sent. The id goes into the URL while arg goes to the operation itself, which is why many
  // callers pass the same id twice.
  int Run(int32_t code, const char* id = "", const char* second = "", const void* arg = nullptr,
          const void* arg2 = nullptr) {
    int rc = core.BuildURL(code, id, second, "");
    return rc ? rc : core.DoOperation(code, arg, arg2);
  }
  GmailCore core;
  RecordingSink sink;
};

TEST_F(GmailServiceTest, TheFakeRefusesEachBadRequestAndPassesItsTwin) {
  // The fake checks its own rules and reports the failures as a list. An empty list is the
  // condition for trusting the empty violations in the other tests, and the first entry is printed
  // if there is one.
  JSONAnswer answer(Control("selftest"));
  EXPECT_EQ(0, answer.Count("/json/failed")) << answer.Text("/json/failed/[1]");
}

TEST_F(GmailServiceTest, OperationsSendTheMethodURLAndBodyOfTheirCode) {
  const std::vector<std::string> ids = FillMailbox(2, 0);
  ASSERT_EQ(2u, ids.size());
  struct Case {
    int32_t code;
    std::string id, second;
    const char* arg;
    const char* arg2;
    const char* method;
    std::string path;
    std::string queryStart;
    std::string body;
  };
  // The rows run in order on one mailbox: 12 takes back the trashing done by 10, 19 removes the
  // label that 18 added, and 11 deletes the second message, which no other row uses. "work" and
  // "Work" both turn into Label_1, so label names are matched without regard to case and sent as
  // ids.
  const std::vector<Case> cases = {
      {8, "", "", nullptr, nullptr, "GET", "/gmail/v1/users/me/profile", "", ""},
      {20, "", "", nullptr, nullptr, "GET", "/gmail/v1/users/me/labels", "", ""},
      {2, ids[0], "", ids[0].c_str(), nullptr, "GET", "/gmail/v1/users/me/messages/" + ids[0],
       "format=FULL", ""},
      {3, ids[0], "", ids[0].c_str(), nullptr, "GET", "/gmail/v1/users/me/messages/" + ids[0],
       "format=FULL", ""},
      {4, ids[0], "", ids[0].c_str(), nullptr, "GET", "/gmail/v1/users/me/messages/" + ids[0],
       "format=FULL", ""},
      {6, ids[0], "", nullptr, nullptr, "GET", "/gmail/v1/users/me/messages/" + ids[0],
       "format=RAW", ""},
      {10, ids[0], "", ids[0].c_str(), nullptr, "POST",
       "/gmail/v1/users/me/messages/" + ids[0] + "/trash", "", ""},
      {12, ids[0], "", ids[0].c_str(), nullptr, "POST",
       "/gmail/v1/users/me/messages/" + ids[0] + "/untrash", "", ""},
      {18, ids[0], "", ids[0].c_str(), "work", "POST",
       "/gmail/v1/users/me/messages/" + ids[0] + "/modify", "",
       "{\n\"addLabelIds\": [\n\"Label_1\"\n]\n}"},
      {19, ids[0], "", ids[0].c_str(), "Work", "POST",
       "/gmail/v1/users/me/messages/" + ids[0] + "/modify", "",
       "{\n\"removeLabelIds\": [\n\"Label_1\"\n]\n}"},
      {11, "", "", ids[1].c_str(), nullptr, "POST", "/gmail/v1/users/me/messages/batchDelete", "",
       "{\n\"ids\": [\n\"" + ids[1] + "\"\n]\n}"},
      {21, "", "", nullptr, nullptr, "GET", "/v1/contactGroups", "pageSize=100", ""},
      {22, "", "", nullptr, nullptr, "GET", "/v1/people/me/connections",
       std::string("pageSize=100&personFields=") + kGmailPersonFields, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A reset empties the log but keeps the mailbox, so the ids from FillMailbox stay good in each
    // round.
    Control("reset");
    EXPECT_EQ(0, Run(c.code, c.id.c_str(), c.second.c_str(), c.arg, c.arg2))
        << core.LastErrorText.CStr();
    const std::vector<Request> log = Log();
    ASSERT_FALSE(log.empty());
    // The operation's own request is the last one; a token request or a label listing may stand
    // before it.
    const Request& r = log.back();
    EXPECT_EQ(c.method, r.method);
    EXPECT_EQ(c.path, r.path);
    // Only the start of the query is compared, so further parameters may follow. An empty
    // queryStart matches any query.
    EXPECT_EQ(0u, r.query.find(c.queryStart)) << r.query;
    EXPECT_EQ(c.body, r.body);
    EXPECT_EQ(0u, r.authorization.find("Bearer at")) << r.authorization;
  }
  Control("reset");
  EXPECT_EQ(0, core.RunOperation(27));  // no such operation: nothing is sent
  EXPECT_EQ(0, core.RunOperation(-1));
  EXPECT_TRUE(Log().empty());
}

TEST_F(GmailServiceTest, ListingsCountTheirRequestsByResponseType) {
  const std::vector<std::string> ids = FillMailbox(3, 0, true);
  struct Case {
    int32_t type;
    int requests;  // the list, each message, and at 0 each attachment
    int parts;
  };
  // The mailbox has three messages with two attachments each. Type 0 therefore needs 1 list, 3
  // messages and 3 * 2 attachments, 10 requests in all; type 4 stops after the list; the others
  // fetch the messages too and make 4.
  const Case cases[] = {{-1, 4, 3}, {0, 10, 3}, {1, 4, 3}, {2, 4, 0},
                        {3, 4, 0},  {4, 1, 0},  {5, 4, 0}, {7, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Control("reset");
    core.ResponseType = c.type;
    // An empty marker makes the listing start at the first page and replace the records of the
    // round before. Otherwise the count of 3 below would not hold.
    core.ListMessagesMarker.Clear();
    sink.events.clear();
    ASSERT_EQ(0, core.ListMessages(0, "", "")) << core.LastErrorText.CStr();
    EXPECT_EQ(c.requests, static_cast<int>(ApiLog().size()));
    ASSERT_EQ(3, core.Messages.Count());
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(ids[i].c_str(), core.Messages.Peek(i)->id.CStr());
    const GmailMessageInfo* first = core.Messages.Peek(0);
    EXPECT_EQ(c.parts, first->parts.Count());
    // Types below 3 fill in the subject; from 3 up it stays empty, even where the message itself
    // was fetched.
    EXPECT_STREQ(c.type < 3 ? "message 0" : "", first->subject.CStr());
    if (c.type == 0) {
      ASSERT_EQ(3, first->parts.Count());
      // The length is given because the content starts with a zero byte.
      EXPECT_TRUE(first->parts.Peek(1)->content.EqualsBytes("\x00\x01\x02\x03", 4));
      EXPECT_STREQ("second", first->parts.Peek(2)->content.CStr());
    }
    // The flag marks a listing in progress and has to be down again once the call returns.
    EXPECT_EQ(0u, core.RefreshingList);
  }
}

TEST_F(GmailServiceTest, ThreeListingPagesKeepTheirTokensAndFetchOnlyTheirOwnMessages) {
  // Five messages at two a page make pages of 2, 2 and 1.
  const std::vector<std::string> ids = FillMailbox(5, 2);
  core.ResponseType = 3;
  int pages = 0;
  do {
    // Clearing the log in each round leaves just this page's requests in it: 1 + 2 for the first
    // two pages and 1 + 1 for the last. A larger number would mean that messages of earlier pages
    // were fetched again.
    Control("reset");
    ASSERT_EQ(0, core.ListMessages(0, "", "")) << core.LastErrorText.CStr();
    ++pages;
    const std::vector<Request> log = ApiLog();
    // The page, then one fetch per message of this page.
    EXPECT_EQ(pages < 3 ? 3u : 2u, log.size());
    if (pages > 1) {
      EXPECT_NE(std::string::npos, log[0].query.find("pageToken="));
    }
  } while (!core.ListMessagesMarker.IsEmpty() && pages < 5);
  EXPECT_EQ(3, pages);
  // While a marker is set, new records are added behind the old ones, so after the last page all
  // five stand there in the order of the mailbox.
  ASSERT_EQ(5, core.Messages.Count());
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(ids[i].c_str(), core.Messages.Peek(i)->id.CStr());
}

TEST_F(GmailServiceTest, SentMailIsReadBackWithItsId) {
  core.MessageTo.AssignCStr("\xC3\x89ve <eve@example.com>");
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows: "\x9Fe" would be read as one escape and not as a byte and a letter.
  core.MessageSubject.AssignCStr(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  core.MessageBody.AssignCStr("hello");
  ASSERT_EQ(0, core.SendMail()) << core.LastErrorText.CStr();
  EXPECT_FALSE(core.SentMessageID.IsEmpty());
  const std::string id(core.SentMessageID.CStr());
  core.ResponseType = 1;
  ASSERT_EQ(0, Run(2, id.c_str(), "", id.c_str())) << core.LastErrorText.CStr();
  // The subject left as UTF-8 and comes back as the same bytes, so encoding it for the mail header
  // and decoding it again cancel out.
  EXPECT_STREQ(
      "Gr\xC3\xBC\xC3\x9F"
      "e",
      core.Messages.Peek(0)->subject.CStr());
  // A send without a recipient is refused by the service and leaves no id behind.
  Control("reset");
  core.MessageTo.Clear();
  // 151 is the code for an answer with an error status, and StatusCode holds the status itself.
  // The id of the successful send before is cleared too, so a caller cannot take it for the id of
  // the failed one.
  EXPECT_EQ(151, core.SendMail());
  EXPECT_TRUE(core.SentMessageID.IsEmpty());
  EXPECT_EQ(400, core.StatusCode);
  Control("reset");  // the refusal is the case under test, not a violation
}

TEST_F(GmailServiceTest, ARefusedTokenIsRefreshedOnceAndTheRequestRepeated) {
  JSONAnswer refresh(Control("refresh"));
  OAuthSettings& s = core.OAuthEngine.Settings;
  s.SetRefreshToken(refresh.Text("/json/refresh_token").c_str());
  // Gives the helper a token that it regards as fresh. Without it the next call would ask for a
  // token up front and never meet the refusal.
  ASSERT_EQ(0, Run(8)) << core.LastErrorText.CStr();
  // The service forgets the token the helper holds as fresh.
  Control("reset");
  Control("revoke");
  ASSERT_EQ(0, Run(8)) << core.LastErrorText.CStr();
  const std::vector<Request> log = Log();
  ASSERT_EQ(3u, log.size());  // refused, one refresh grant, the repeat
  EXPECT_EQ("/gmail/v1/users/me/profile", log[0].path);
  EXPECT_EQ("/o/oauth2/token", log[1].path);
  EXPECT_NE(std::string::npos, log[1].body.find("grant_type=refresh_token"));
  EXPECT_EQ("/gmail/v1/users/me/profile", log[2].path);
  // The repeat has to carry the new token; sending the old header again would only be refused
  // again.
  EXPECT_NE(log[0].authorization, log[2].authorization);
  EXPECT_EQ(0u, log[2].authorization.find("Bearer at"));

  // A second refusal is the request's failure: no third try.
  Control("reset");
  Control("revoke");
  // The queued answers are used up one per request: the first 401 meets the request, the second
  // its repeat. The two entries in ApiLog are these, as the refresh between them is not counted.
  Control("fail", R"([{"status":401,"body":{"error":{"code":401}}},)"
                  R"({"status":401,"body":{"error":{"code":401}}}])");
  EXPECT_EQ(151, Run(8));
  EXPECT_EQ(401, core.StatusCode);
  EXPECT_EQ(2u, ApiLog().size());

  // Without a refresh token there is no repeat: 701 before anything else is sent.
  Control("reset");
  Control("revoke");
  // The refresh token is held both in the settings and in the helper's Token, and a usable token
  // may sit in the cache. All of these have to go, and the grant type has to be 0, before the
  // helper has no way left to get a token.
  s.SetRefreshToken("");
  s.SetGrantType(0);
  core.OAuthEngine.Cache.Clear();
  core.OAuthEngine.Token.refreshToken.Clear();
  EXPECT_EQ(701, Run(8));
  // Allows for the one request that the service refuses, but not for a repeat without a new token.
  EXPECT_LE(ApiLog().size(), 1u);
}

TEST_F(GmailServiceTest, FailuresTheServiceGivesComeBackWithTheirCodes) {
  struct Case {
    const char* failure;
    int rc;
    int status;
  };
  const Case cases[] = {
      {R"([{"status":403,"body":{"error":{"code":403,"message":"Rate Limit Exceeded",)"
       R"("errors":[{"reason":"rateLimitExceeded"}]}}}])",
       151, 403},
      {R"([{"status":429,"headers":[["Retry-After","1"]],"body":{"error":{"code":429}}}])", 151,
       429},
      {R"([{"status":500,"body":{}}])", 151, 500},
      {R"([{"status":503,"body":{}}])", 151, 503},
  };
  // The four statuses share the code 151, so a caller has to look at StatusCode to tell a rate
  // limit from a server error. The marker is filled beforehand to show that a failed page does not
  // lose the place in the listing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    Control("reset");
    Control("fail", c.failure);
    core.ListMessagesMarker.AssignCStr("kept+/=");
    core.ResponseType = 4;
    EXPECT_EQ(c.rc, Run(0));
    EXPECT_EQ(c.status, core.StatusCode);
    EXPECT_STREQ("kept+/=", core.ListMessagesMarker.CStr());  // the repeat goes on from here
  }
  struct Broken {
    const char* failure;
  };
  // The status is 200 and the body is cut short in two ways, so a good status must not be enough
  // to accept the answer.
  const Broken broken[] = {{R"([{"status":200,"body":{"messages":[{"id":"x"}]},"cut":"length"}])"},
                           {R"([{"status":200,"body":{"messages":[{"id":"x"}]},"cut":"chunk"}])"}};
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.failure);
    Control("reset");
    Control("fail", b.failure);
    core.ListMessagesMarker.Clear();
    // Only a failure is asked for and no particular code, since the two cuts may be noticed at
    // different points.
    EXPECT_NE(0, Run(0));
    EXPECT_EQ(0, core.Messages.Count());  // no record half-filled
  }
}

TEST_F(GmailServiceTest, ACustomRequestToAnotherHostCarriesNoToken) {
  const std::string url = ControlURL("log");
  // The control address of the fake is not a Google API host, so this request stands for one to a
  // foreign server. The token must stay out of it, and the headers the client really sent are what
  // is checked.
  ASSERT_EQ(0, core.SetURL(url.c_str(), false));
  ASSERT_EQ(0, core.DoOperation(9, "GET", nullptr)) << core.LastErrorText.CStr();
  EXPECT_EQ(std::string::npos, std::string(core.SentHeaders.CStr()).find("Authorization"))
      << core.SentHeaders.CStr();
  // The verb belongs to the one request. If it stayed, the next operation would go out with it.
  EXPECT_TRUE(core.CustomVerb.IsEmpty());
  // A Google API URL gets the token.
  ASSERT_EQ(0, core.SetURL("https://gmail.googleapis.com/gmail/v1/users/me/profile", false));
  ASSERT_EQ(0, core.DoOperation(9, "GET", nullptr)) << core.LastErrorText.CStr();
  EXPECT_EQ(0u, Log().back().authorization.find("Bearer at"));
}

TEST_F(GmailServiceTest, ContactsAreListedUpdatedAndRefusedWithAStaleEtag) {
  // One person a page for two people, so the first listing leaves a marker and the second ends
  // with none.
  Control("people", R"({"pageSize":1,"people":[
      {"resourceName":"people/c1","etag":"%E1","names":[{"givenName":"Ann","middleName":"B",
       "familyName":"Lee"}],"emailAddresses":[{"value":"ann@example.com","type":"home"}]},
      {"resourceName":"people/c2","etag":"%E2","names":[{"givenName":"Bob"}]}],
      "groups":[{"resourceName":"contactGroups/g1","name":"Friends"}]})");
  ASSERT_EQ(0, Run(22)) << core.LastErrorText.CStr();
  EXPECT_FALSE(core.ListContactsMarker.IsEmpty());
  ASSERT_EQ(0, Run(22)) << core.LastErrorText.CStr();
  EXPECT_TRUE(core.ListContactsMarker.IsEmpty());
  ASSERT_EQ(2, core.Contacts.Count());
  // The people have given and family names but no ready-made full name, so the name is empty and
  // two spaces follow the id. The second contact has no address either.
  EXPECT_EQ((std::vector<std::string>{"contact people/c1  ann@example.com", "contact people/c2  "}),
            sink.events);
  GmailContact* ann = core.Contacts.GetAt(0);
  // The setter notes that "names" has changed as well as storing the value, and UpdateContact
  // builds its request from such notes.
  ann->SetGivenName("Anne");
  ASSERT_EQ(0, core.UpdateContact(0)) << core.LastErrorText.CStr();
  const Request update = Log().back();
  EXPECT_EQ("PATCH", update.method);
  EXPECT_EQ("/v1/people/c1:updateContact", update.path);
  // Only the changed group is named in the query, but within it the complete name is sent, with
  // the middle name that nobody touched.
  EXPECT_EQ("updatePersonFields=names", update.query);
  EXPECT_NE(std::string::npos, update.body.find("\"middleName\":\"B\""));  // kept
  EXPECT_STREQ("Anne", core.Contacts.Peek(0)->givenName.CStr());
  // A successful update clears the list of changes, so a later update does not send them again.
  EXPECT_EQ(0, core.Contacts.Peek(0)->changed.Count());
  // A stale etag: the service refuses and the contact keeps its change.
  GmailContact* stale = core.Contacts.GetAt(0);
  stale->etag.AssignCStr("%Eold");
  stale->SetFamilyName("Changed");
  EXPECT_EQ(151, core.UpdateContact(0));
  EXPECT_EQ(400, core.StatusCode);
  // After the refusal the change is still marked and the new value still there, so the update can
  // be repeated once the etag is right.
  EXPECT_TRUE(core.Contacts.Peek(0)->IsChanged("names"));
  EXPECT_STREQ("Changed", core.Contacts.Peek(0)->familyName.CStr());
  EXPECT_TRUE(core.CustomVerb.IsEmpty());
}

TEST_F(GmailServiceTest, DraftsAreCreatedListedAndReadByTheirIds) {
  FillMailbox(0, 0);
  core.MessageTo.AssignCStr("a@example.com");
  core.MessageSubject.AssignCStr("draft one");
  core.MessageBody.AssignCStr("text");
  // Creates a draft from the Message fields and leaves it as the first record in Messages, which
  // is where its id is read from.
  ASSERT_EQ(0, Run(14)) << core.LastErrorText.CStr();
  ASSERT_EQ(1, core.Messages.Count());
  const std::string draftId(core.Messages.Peek(0)->id.CStr());
  ASSERT_EQ('r', draftId[0]);
  // A draft wraps the raw mail in a "message" object, while the import further down sends the
  // "raw" member on its own.
  EXPECT_NE(std::string::npos, Log().back().body.find("{ \"message\": {\"raw\":\""));
  core.ResponseType = 4;
  core.ListMessagesMarker.Clear();
  ASSERT_EQ(0, core.ListMessages(1, "", "")) << core.LastErrorText.CStr();
  ASSERT_EQ(1, core.Messages.Count());
  EXPECT_EQ(draftId, core.Messages.Peek(0)->id.CStr());  // the draft's id, not its message's
  core.ResponseType = 0;
  // Code 2 also reads drafts: here it takes the drafts path, where a message id takes the messages
  // path. The record keeps the draft's id, which sending and deleting need.
  ASSERT_EQ(0, Run(2, draftId.c_str(), "", draftId.c_str())) << core.LastErrorText.CStr();
  EXPECT_EQ("/gmail/v1/users/me/drafts/" + draftId, Log().back().path);
  EXPECT_EQ(draftId, core.Messages.Peek(0)->id.CStr());
  EXPECT_STREQ("draft one", core.Messages.Peek(0)->subject.CStr());
  // Sending a draft passes the id as the operation's argument and not for the URL, because it
  // travels in the body.
  ASSERT_EQ(0, Run(13, "", "", draftId.c_str())) << core.LastErrorText.CStr();
  EXPECT_EQ("{\"id\":\"" + draftId + "\"}", Log().back().body);
  EXPECT_FALSE(core.SentMessageID.IsEmpty());
  // A second draft is deleted by its id; an import posts the same raw body as a send.
  ASSERT_EQ(0, Run(14)) << core.LastErrorText.CStr();
  const std::string second(core.Messages.Peek(0)->id.CStr());
  ASSERT_EQ(0, Run(15, second.c_str(), "", second.c_str())) << core.LastErrorText.CStr();
  EXPECT_EQ("DELETE", ApiLog().back().method);
  EXPECT_EQ("/gmail/v1/users/me/drafts/" + second, ApiLog().back().path);
  // A deleted draft must also leave the local list. The list may be empty by now, so Peek is
  // called only when there is a record.
  EXPECT_NE(second, core.Messages.Count() ? core.Messages.Peek(0)->id.CStr() : "");
  // The sent draft has left an id here. Clearing it makes sure that the id checked below comes
  // from the import.
  core.SentMessageID.Clear();
  ASSERT_EQ(0, Run(17)) << core.LastErrorText.CStr();
  EXPECT_EQ("/gmail/v1/users/me/messages/import", ApiLog().back().path);
  EXPECT_EQ(0u, ApiLog().back().body.find("{\"raw\":\""));
  EXPECT_FALSE(core.SentMessageID.IsEmpty());
}

TEST_F(GmailServiceTest, AThreadListsItsMessagesWithPartsAndFetchesNone) {
  const std::vector<std::string> ids = FillMailbox(2, 0, true);
  Control("reset");
  core.ResponseType = 1;
  core.ListMessagesMarker.Clear();
  const std::string thread = "t" + ids[1];
  ASSERT_EQ(0, core.ListMessages(0, "", thread.c_str())) << core.LastErrorText.CStr();
  const std::vector<Request> log = ApiLog();
  // One request is enough: the thread comes in full, with its messages and their parts, so nothing
  // is left to fetch one by one.
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("/gmail/v1/users/me/threads/" + thread, log[0].path);
  EXPECT_EQ("format=FULL", log[0].query);
  ASSERT_EQ(1, core.Messages.Count());
  EXPECT_EQ(3, core.Messages.Peek(0)->parts.Count());
  EXPECT_EQ(0u, core.ListingThread);
  // The next listing without a thread sends the list parameters again.
  ASSERT_EQ(0, core.ListMessages(7, "from:b subject:\"x y\"", "")) << core.LastErrorText.CStr();
  // The search text is percent-encoded: the colon becomes %3A, the space %20 and the quotation
  // mark %22. The log was not reset after the thread request, so the list request is at index 1.
  EXPECT_NE(std::string::npos,
            ApiLog()[1].query.find(
                "maxResults=100&includeSpamTrash=false&q=from%3Ab%20subject%3A%22x%20y%22"))
      << ApiLog()[1].query;
  // An empty key is refused before a request is made, with a code of the core's own.
  EXPECT_EQ(1301, core.Search(""));
  EXPECT_STREQ("Error: The search key cannot be null.", core.LastErrorText.CStr());
}

TEST_F(GmailServiceTest, LabelNamesAreResolvedWithOneLabelListing) {
  FillMailbox(2, 0);
  Control("reset");
  core.ResolveLabelNames = 1;
  core.ResponseType = 3;
  // Two listings from the first page on. The labels fetched for the first one stay in Labels and
  // serve the second, so the service sees a single label request.
  for (int i = 0; i < 2; ++i) {
    core.ListMessagesMarker.Clear();
    ASSERT_EQ(0, core.ListMessages(0, "", "")) << core.LastErrorText.CStr();
  }
  int labelListings = 0;
  for (const Request& r : ApiLog()) labelListings += r.path == "/gmail/v1/users/me/labels";
  EXPECT_EQ(1, labelListings);
  EXPECT_STREQ("INBOX", core.Messages.Peek(0)->labels.CStr());
  ASSERT_EQ(3, core.Labels.Count());
  EXPECT_STREQ("Home \xC3\xA9", core.Labels.Peek(2)->value.CStr());
}

TEST_F(GmailServiceTest, EventsComeInTheOrderOfTheMessage) {
  const std::vector<std::string> ids = FillMailbox(1, 0, true);
  core.ResponseType = 1;
  sink.events.clear();
  ASSERT_EQ(0, Run(2, ids[0].c_str(), "", ids[0].c_str())) << core.LastErrorText.CStr();
  ASSERT_FALSE(sink.events.empty());
  std::vector<std::string> kinds;
  for (const std::string& e : sink.events) {
    const std::string kind = e.substr(0, e.find(' '));
    // Repeats of one kind in a row count once, while each part is kept with its id. A message with
    // many headers, three parts and its closing event thus becomes header, part 0, part 1, part 2,
    // info, however many headers there are.
    if (kind == "part" || kinds.empty() || kinds.back() != kind)
      kinds.push_back(kind == "part" ? e : kind);
  }
  EXPECT_EQ((std::vector<std::string>{"header", "part 0", "part 1", "part 2", "info"}), kinds);
}

TEST_F(GmailServiceTest, ALargeAttachmentGoesAndComesBackWhole) {
  FillMailbox(0, 0);
  std::string bytes(20 * 1024 * 1024, '\0');
  // A repeatable pattern that takes on every byte value, zero among them: i = 0 gives 0x00 and i =
  // 1 gives 7919 >> 3 = 989, whose low byte is 0xDD. Handling the content as text would cut or
  // change it. Even as base64, a third larger, the 20 MiB come to about 28 million bytes and stay
  // under the limit tested below.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  const std::string path = WriteTempFile("large.bin", bytes);
  core.MessageTo.AssignCStr("a@example.com");
  core.MessageBody.AssignCStr("large");
  core.MessageAttachments.AssignCStr(path.c_str());
  ASSERT_EQ(0, core.SendMail()) << core.LastErrorText.CStr();
  const std::string id(core.SentMessageID.CStr());
  // Type 0 also downloads attachments; with the other types the content of the second part could
  // not be compared.
  core.ResponseType = 0;
  ASSERT_EQ(0, Run(2, id.c_str(), "", id.c_str())) << core.LastErrorText.CStr();
  const GmailMessageInfo* m = core.Messages.Peek(0);
  // The body text is part 0 and the file part 1.
  ASSERT_EQ(2, m->parts.Count());
  const ByteString& content = m->parts.Peek(1)->content;
  // The length is checked first and fatally, because the comparison below reads as many bytes from
  // the original as the content claims to have.
  ASSERT_EQ(static_cast<int32_t>(bytes.size()), content.Length());
  EXPECT_TRUE(content.EqualsBytes(bytes.data(), content.Length()));
  // Beyond the 35 MB of the method's maxSize the service refuses it.
  const std::string over = WriteTempFile("over.bin", std::string(36 * 1024 * 1024, 'x'));
  core.MessageAttachments.AssignCStr(over.c_str());
  EXPECT_EQ(151, core.SendMail());
  EXPECT_EQ(413, core.StatusCode);
  EXPECT_TRUE(core.SentMessageID.IsEmpty());
}

TEST_F(GmailServiceTest, BrokenAnswersFailTheirOperationAndLeaveNoRecord) {
  const std::vector<std::string> ids = FillMailbox(1, 0, true);
  core.ResponseType = 4;
  core.ListMessagesMarker.Clear();
  // The JSON breaks off inside a string. The parser's code comes back unchanged, and the record
  // that had been started is not kept.
  Control("fail", R"([{"status":200,"text":"{\"messages\": [{\"id\": \"m"}])");
  EXPECT_EQ(10232, core.ListMessages(0, "", ""));
  EXPECT_EQ(0, core.Messages.Count());
  // An attachment download that fails mid-parse fails the retrieval.
  core.ResponseType = 0;
  // The first entry lets the message request through and the second fails the attachment request
  // after it. The message was already read by then, yet it must not stay behind without its
  // content.
  Control("fail", R"([{"pass":true},{"status":500,"body":{}}])");
  EXPECT_EQ(151, Run(2, ids[0].c_str(), "", ids[0].c_str()));
  EXPECT_EQ(0, core.Messages.Count());
  // A send whose answer cannot be read leaves no id.
  core.MessageTo.AssignCStr("a@example.com");
  core.MessageBody.AssignCStr("x");
  Control("fail", R"([{"status":200,"text":"{\"id\": "}])");
  EXPECT_NE(0, core.SendMail());
  EXPECT_TRUE(core.SentMessageID.IsEmpty());
  // A missing attachment stops the send before anything goes out.
  Control("reset");
  // The log was just reset, so its being empty below proves that the file is looked for before the
  // mail is sent.
  core.MessageAttachments.AssignCStr("Z:\\no\\such\\file.bin");
  EXPECT_EQ(283, core.SendMail());
  EXPECT_NE(nullptr, std::strstr(core.LastErrorText.CStr(), "File not found: "));
  EXPECT_TRUE(ApiLog().empty());
  core.MessageAttachments.Clear();
  // Readable JSON without an id differs from the broken answer above: the send counts as done and
  // only the id stays empty.
  Control("fail", R"([{"status":200,"text":"[1, 2]"}])");
  EXPECT_EQ(0, core.SendMail());  // an answer without an id
  EXPECT_TRUE(core.SentMessageID.IsEmpty());
}

TEST_F(GmailServiceTest, ContactGroupsListInPagesAndContactsAreCreatedAndDeleted) {
  Control("people", R"({"pageSize":2,"people":[],"groups":[
      {"resourceName":"contactGroups/g1","name":"One"},{"resourceName":"contactGroups/g2",
       "name":"Two \u00e9"},{"resourceName":"contactGroups/g3","name":"Three"}]})");
  core.ContactGroupsPageSize.AssignCStr("2");
  // Three groups at two a page: the first call leaves a marker, the second adds the third group
  // and empties it.
  ASSERT_EQ(0, Run(21)) << core.LastErrorText.CStr();
  EXPECT_FALSE(core.ListContactGroupsMarker.IsEmpty());
  ASSERT_EQ(0, Run(21)) << core.LastErrorText.CStr();
  EXPECT_TRUE(core.ListContactGroupsMarker.IsEmpty());
  ASSERT_EQ(3, core.ContactGroups.Count());
  EXPECT_EQ(
      (std::vector<std::string>{"group contactGroups/g1 One", "group contactGroups/g2 Two \xC3\xA9",
                                "group contactGroups/g3 Three"}),
      sink.events);
  EXPECT_STREQ("Two \xC3\xA9", core.ContactGroups.Peek(1)->name.CStr());
  // A token without the pages before it starts afresh.
  core.ContactGroups.Clear();
  core.ListContactGroupsMarker.AssignCStr("stale");
  ASSERT_EQ(0, Run(21));
  // The query has no pageToken, so the leftover marker was dropped because the list it belonged to
  // is empty.
  EXPECT_EQ("pageSize=2", ApiLog().back().query);

  // A contact with none of its three values is refused on the spot. One value is enough, and the
  // missing names are then sent as an empty object.
  EXPECT_EQ(1301, core.CreateContact("", "", ""));
  ASSERT_EQ(0, core.CreateContact("", "", "new@example.com")) << core.LastErrorText.CStr();
  EXPECT_EQ(
      "{\"names\":[{}],\"emailAddresses\":[{\"value\":\"new@example.com\",\"type\":\"home\"}]}",
      ApiLog().back().body);
  ASSERT_EQ(1, core.Contacts.Count());
  // Copied out of the record, since the operations below may change or remove the contact while
  // the name is still needed.
  const std::string name(core.Contacts.Peek(0)->resourceName.CStr());
  ASSERT_EQ(0, Run(24, name.c_str())) << core.LastErrorText.CStr();
  EXPECT_EQ("/v1/" + name, ApiLog().back().path);
  ASSERT_EQ(0, Run(23, name.c_str())) << core.LastErrorText.CStr();
  EXPECT_EQ("DELETE", ApiLog().back().method);
  EXPECT_EQ("/v1/" + name + ":deleteContact", ApiLog().back().path);
  // Only the index is wrong here. It is checked before a request is built, so the error text comes
  // from the core and not from the service.
  EXPECT_EQ(1301, core.UpdateContact(5));
  EXPECT_STREQ("Error: The index is out of range.", core.LastErrorText.CStr());
}

}  // namespace
}  // namespace tavrel
