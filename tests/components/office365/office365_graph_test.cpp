// The Office365 core against the fake Graph and identity server, over TLS with the test CA.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/office365/graph_peer.h"
#include "components/office365/office365_core.h"
#include "components/office365/office365_core_sink.h"

namespace tavrel {
namespace {

class Recorder : public Office365CoreSink {
 public:
  int MessageList(const char** id, const char** subject, const char**, const char**, const char**,
                  int32_t*, const char**, const char**, const char**) override {
    events.push_back(std::string("message ") + *id + " " + *subject);
    return 0;
  }
  int FolderList(const char** id, const char** name, const char**, int32_t*, int32_t*,
                 int32_t*) override {
    events.push_back(std::string("folder ") + *id + " " + *name);
    return 0;
  }
  int ContactList(const char** id, const char**, const char**, const char** email) override {
    events.push_back(std::string("contact ") + *id + " " + *email);
    return 0;
  }
  int ContactFolderList(const char** id, const char** name, const char**) override {
    events.push_back(std::string("contactFolder ") + *id + " " + *name);
    return 0;
  }
  int CategoryList(const char** id, const char** name, const char** color) override {
    events.push_back(std::string("category ") + *id + " " + *name + " " + *color);
    return 0;
  }
  std::vector<std::string> events;
};

std::string Items(const char* prefix, int n, const char* extra = "") {
  std::string out = "[";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ",";
    out += "{\"id\":\"" + std::string(prefix) + std::to_string(i) + "\"" + extra + "}";
  }
  return out + "]";
}

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GraphControl("refusals");
    core = std::make_unique<Office365Core>();
    core->Sink = &sink;
    ASSERT_EQ("", test::ConnectToGraphServer(*core));
    test::GraphControl("requests");
  }
  void TearDown() override {
    core->Sink = nullptr;
    core->Disconnect();
    core.reset();
    EXPECT_EQ("[]", test::GraphControl("refusals")) << "the fake refused requests";
  }
  void Seed(const std::string& json) { ASSERT_EQ("{}", test::GraphControl("seed", json)); }
  int Run(int32_t op, const char* id = "", intptr_t a1 = 0, intptr_t a2 = 0,
          const char* text2 = "") {
    if (int r = core->BuildURL(op, id, text2)) return r;
    return core->DoOperation(op, a1, a2);
  }
  std::string Error() const { return core->LastErrorText.CStr(); }
  Recorder sink;
  std::unique_ptr<Office365Core> core;
};

TEST_F(Graph, ListingsFollowTheirPagesToTheEnd) {
  Seed("{\"messages\":" + Items("m", 5, ",\"subject\":\"s\"") +
       ",\"folders\":" + Items("f", 5, ",\"displayName\":\"d\"") +
       ",\"contacts\":" + Items("c", 5, ",\"emailAddresses\":[{\"address\":\"a@x.example\"}]") +
       ",\"contactFolders\":" + Items("k", 5, ",\"displayName\":\"n\"") + "}");
  const char* answer = nullptr;
  for (const char* s : {"MessagePageSize=2", "FolderPageSize=2", "ContactsPageSize=2",
                        "ContactFoldersPageSize=2"}) {
    ASSERT_EQ(0, core->ConfigText(s, &answer));
  }
  struct Case {
    int32_t op;
    const char* event;
    std::function<int32_t()> count;
    TextString* marker;
  };
  const Case cases[] = {
      {kListMessages, "message m", [&] { return core->Messages.Count(); },
       &core->ListMessagesMarker},
      {kListFolders, "folder f", [&] { return core->Folders.Count(); }, &core->ListFoldersMarker},
      {kListContacts, "contact c", [&] { return core->Contacts.Count(); },
       &core->ListContactsMarker},
      {kListContactFolders, "contactFolder k", [&] { return core->ContactFolders.Count(); },
       &core->ListContactFoldersMarker},
  };
  for (const Case& c : cases) {
    sink.events.clear();
    for (int page = 1; page <= 3; ++page) {
      ASSERT_EQ(0, Run(c.op)) << c.op << " " << Error();
      EXPECT_EQ(page < 3 ? 2 * page : 5, c.count()) << c.op;
      EXPECT_EQ(page < 3, !c.marker->IsEmpty()) << c.op;
    }
    ASSERT_EQ(5u, sink.events.size()) << c.op;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0u, sink.events[i].find(c.event + std::to_string(i + 1)));
    ASSERT_EQ(0, Run(c.op)) << "a listing after the last page starts over";
    EXPECT_EQ(2, c.count());
  }
}

TEST_F(Graph, ChangePagesKeepTheDeltaLink) {
  Seed("{\"messages\":" + Items("m", 3) + ",\"removed\":[\"gone\"]}");
  int32_t size = 25;
  ASSERT_EQ(0, Run(kListMessageChanges, "inbox", reinterpret_cast<intptr_t>(&size))) << Error();
  EXPECT_STREQ("Prefer: odata.maxpagesize=25", core->OtherHeaders.CStr());
  EXPECT_EQ(4, core->Messages.Count());
  EXPECT_STREQ("gone", core->Messages.GetAt(3)->Id.CStr());
  EXPECT_TRUE(sink.events.empty());
  EXPECT_TRUE(core->ChangeMarker.IsEmpty());
  EXPECT_NE(nullptr, std::strstr(core->NextChangeMarker.CStr(), "$deltatoken="));
}

TEST_F(Graph, RefusedCategoryColorEndsWithTheServicesError) {
  Seed("{\"categories\":[{\"id\":\"c1\",\"displayName\":\"Red\",\"color\":\"preset0\"}]}");
  ASSERT_EQ(0, Run(kListCategories)) << Error();
  ASSERT_EQ(1, core->Categories.Count());
  EXPECT_EQ("category c1 Red preset0", sink.events.at(0));
  EXPECT_EQ(151, Run(kCreateCategory, "", reinterpret_cast<intptr_t>("Blue"),
                     reinterpret_cast<intptr_t>("purple")));
  EXPECT_EQ(0u, Error().find("HTTP protocol error. "));
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("TransferredData", &answer));
  EXPECT_NE(nullptr, std::strstr(answer, "\"error\"")) << answer;
  EXPECT_NE(std::string::npos, test::GraphControl("refusals").find("purple"));
  EXPECT_EQ(1, core->Categories.Count());
  ASSERT_EQ(0, Run(kCreateCategory, "", reinterpret_cast<intptr_t>("Blue"),
                   reinterpret_cast<intptr_t>("preset7")))
      << Error();
  EXPECT_STREQ("Blue", core->Categories.GetAt(0)->DisplayName.CStr());
}

TEST_F(Graph, UpdateSendsOnlyMarkedFields) {
  Seed("{\"messages\":[{\"id\":\"m1\",\"subject\":\"old\",\"isRead\":false}]}");
  ASSERT_EQ(0, Run(kRetrieveMessage, "m1")) << Error();
  ASSERT_EQ(1, core->Messages.Count());
  Office365Message* m = core->Messages.GetAt(0);
  ASSERT_EQ(0, m->SetFlag("isRead", true));
  test::GraphControl("requests");
  ASSERT_EQ(0, Run(kUpdateMessage, "m1", reinterpret_cast<intptr_t>("m1"))) << Error();
  const std::string seen = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, seen.find("\"method\": \"PATCH\"")) << seen;
  EXPECT_NE(std::string::npos, seen.find("\"body\": \"{\\\"isRead\\\":true}\"")) << seen;
  EXPECT_EQ(1, core->Messages.GetAt(0)->IsRead);
  EXPECT_TRUE(core->CustomVerb.IsEmpty());
}

TEST_F(Graph, MimeMessageComesBackByteForByte) {
  Seed("{}");
  const std::string mime =
      "From: a@x.example\r\nTo: b@x.example\r\nSubject: raw\r\nMessage-ID: <1@x.example>\r\n"
      "Date: Tue, 29 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
      std::string(200, 'x') + "\r\n";
  ASSERT_EQ(0, Run(kSendMimeMail, "", reinterpret_cast<intptr_t>(mime.c_str()))) << Error();
  EXPECT_STREQ("application/json", core->ContentType.CStr());
  ASSERT_EQ(0, Run(kRetrieveMessageRaw, "sent-0")) << Error();
  EXPECT_EQ(mime, std::string(core->RawMessage.CStr(), core->RawMessage.Length()));
}

TEST_F(Graph, FaultsLeaveListsAndMarkersAsTheyWere) {
  Seed("{\"messages\":" + Items("m", 3) + "}");
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("MessagePageSize=2", &answer));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  ASSERT_EQ(2, core->Messages.Count());
  const std::string marker = core->ListMessagesMarker.CStr();
  struct Fault {
    const char* script;
    int code;
  };
  const Fault faults[] = {
      {R"({"status":429,"headers":[["Retry-After","1"]],"body":"{\"error\":{\"code\":\"TooManyRequests\",\"message\":\"x\"}}"})",
       151},
      {R"({"status":503,"headers":[["Retry-After","2"]],"body":"{}"})", 151},
      {R"({"status":200,"body":"{\"value\":[{\"id\":\"z\"}],"})", 10232},
      {R"({"status":200,"raw":"cut","body":"{\"value\":[{\"id\":\"z1\"},{\"id\":\"z2\"}],\"@odata.nextLink\":\"x\"}"})",
       10232},
      {R"({"status":200,"body":""})", 10234},
      {R"({"status":200,"raw":"short","body":"{\"value\":[{\"id\":\"z\"}]}"})", -1},
  };
  for (const Fault& f : faults) {
    ASSERT_EQ("{}", test::GraphControl("next", f.script));
    const int r = Run(kListMessages);
    if (f.code == -1) {
      EXPECT_NE(0, r) << f.script;  // the transport's own code
    } else {
      EXPECT_EQ(f.code, r) << f.script << " " << Error();
    }
    EXPECT_EQ(2, core->Messages.Count()) << f.script;
    EXPECT_EQ(marker, core->ListMessagesMarker.CStr()) << f.script;
    if (f.code == 151) {
      ByteString retry;
      ASSERT_EQ(0, core->GetResponseHeader("Retry-After", retry));
      EXPECT_FALSE(retry.IsEmpty());
    }
  }
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  EXPECT_EQ(3, core->Messages.Count());
  EXPECT_TRUE(core->ListMessagesMarker.IsEmpty());
}

TEST_F(Graph, ForeignPagingLinkIsRefusedBeforeAnyRequest) {
  Seed("{\"messages\":" + Items("m", 1) + "}");
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  ASSERT_EQ(0, core->ListMessagesMarker.AssignCStr("https://127.0.0.1:1/v1.0/me/messages?$skip=1"));
  test::GraphControl("requests");
  EXPECT_EQ(kResultGraphRefused, Run(kListMessages));
  EXPECT_EQ(kTextForeignPagingLink, Error());
  EXPECT_EQ("[]", test::GraphControl("requests"));
  EXPECT_EQ(1, core->Messages.Count());
}

TEST_F(Graph, CustomRequestVerbIsNotKept) {
  Seed("{\"messages\":[{\"id\":\"m1\",\"subject\":\"a\"}]}");
  ASSERT_EQ(0, core->BuildURL(kRetrieveMessage, "m1"));
  ASSERT_EQ(0, core->DoOperation(kCustomRequest, reinterpret_cast<intptr_t>("PATCH"),
                                 reinterpret_cast<intptr_t>("{\"subject\":\"b\"}")))
      << Error();
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("XPath=/json/subject", &answer));
  ASSERT_EQ(0, core->ConfigText("XText", &answer));
  EXPECT_STREQ("b", answer);
  test::GraphControl("requests");
  ASSERT_EQ(0, Run(kRetrieveMessage, "m1")) << Error();
  EXPECT_NE(std::string::npos, test::GraphControl("requests").find("\"method\": \"GET\""));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Bearer values in the order the fake saw them.
std::vector<std::string> Bearers(const std::string& requests) {
  std::vector<std::string> out;
  for (size_t at = requests.find("Bearer "); at != std::string::npos;
       at = requests.find("Bearer ", at + 1)) {
    out.push_back(requests.substr(at, requests.find('"', at) - at));
  }
  return out;
}

TEST_F(Graph, ARefusedTokenIsRenewedOnce) {
  Seed("{\"messages\":" + Items("m", 1) + "}");
  const std::string refused =
      R"({"status":401,"headers":[["WWW-Authenticate","Bearer error=\"invalid_token\""]],"body":"{\"error\":{\"code\":\"InvalidAuthenticationToken\",\"message\":\"x\"}}"})";
  ASSERT_EQ("{}", test::GraphControl("next", refused));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  std::vector<std::string> seen = Bearers(test::GraphControl("requests"));
  ASSERT_EQ(2u, seen.size());
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(1, core->Messages.Count());
  ASSERT_EQ("{}", test::GraphControl("next", refused));
  ASSERT_EQ("{}", test::GraphControl("next", refused));
  EXPECT_EQ(151, Run(kListMessages));
  EXPECT_EQ(2u, Bearers(test::GraphControl("requests")).size());
  // A value the host set is its own: it is sent once and never renewed.
  ASSERT_EQ(0, core->SetAuthorization(seen[1].c_str()));
  ASSERT_EQ("{}", test::GraphControl("next", refused));
  EXPECT_EQ(151, Run(kListMessages));
  EXPECT_EQ(1u, Bearers(test::GraphControl("requests")).size());
  test::GraphControl("next", std::string(R"({"status":200,"body":"{\"value\":[]}"})"));
  EXPECT_EQ(0, Run(kListMessages));
}

TEST_F(Graph, AnExpiredTokenIsRefreshedOnce) {
  Seed("{\"messages\":" + Items("m", 1) + "}");
  ASSERT_EQ("{}", test::GraphControl("expires", std::string("2")));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  ASSERT_EQ("{}", test::GraphControl("expires", std::string("3600")));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  test::SleepAtLeast(std::chrono::milliseconds(3100));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  const std::vector<std::string> seen = Bearers(test::GraphControl("requests"));
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// One operation of the table: its arguments, the request the fake saw, and the core's lists.
struct OperationCase {
  int32_t op;
  const char* id;
  const char* text2;
  const char* a1;
  const char* a2;
  const char* method;
  const char* target;  // the request target after "/v1.0/me"
  const char* body;    // a part of the body, or ""
  std::function<bool(Office365Core&)> check;
};

TEST_F(Graph, EveryOperationSendsItsRequest) {
  Seed(
      R"({"messages":[{"id":"m1","subject":"S","toRecipients":[{"emailAddress":{"address":"t@x.example"}}]}],
"folders":[{"id":"f1","displayName":"F"}],"categories":[{"id":"c1","displayName":"C","color":"preset1"}],
"contacts":[{"id":"k1","givenName":"K","emailAddresses":[{"address":"k@x.example"}]}],
"contactFolders":[{"id":"cf1","displayName":"CF"}],
"attachments":{"m1":[{"@odata.type":"#microsoft.graph.fileAttachment","id":"a1","name":"n","contentBytes":"aGk="}]}})");
  ASSERT_EQ(0, core->ComposeSubject.AssignCStr("Hello"));
  ASSERT_EQ(0, core->ComposeTo.AssignCStr("\"To, Person\" to@x.example"));
  ASSERT_EQ(0, core->ComposeBody.AssignCStr("body text"));
  ASSERT_EQ(0, core->ComposeBodyContentType.AssignCStr("text"));
  ASSERT_EQ(0, core->ComposeHeaders.AssignCStr("Tag:1"));
  int32_t save = 0;
  const std::string saveArg = std::to_string(reinterpret_cast<intptr_t>(&save));
  const auto firstMessage = [](const char* id) {
    return [id](Office365Core& c) {
      return c.Messages.Count() > 0 && std::string(c.Messages.GetAt(0)->Id.CStr()).find(id) == 0;
    };
  };
  const auto none = [](Office365Core&) { return true; };
  const OperationCase cases[] = {
      {kCreateDraft, "", "", nullptr, nullptr, "POST", "/messages",
       "\"toRecipients\":[{\"emailAddress\":{\"name\":\"To, Person\"", firstMessage("draft-")},
      {kCreateForwardDraft, "m1", "", nullptr, nullptr, "POST", "/messages/m1/createForward", "",
       firstMessage("createForward")},
      {kCreateReplyDraft, "m1", "", nullptr, nullptr, "POST", "/messages/m1/createReply", "",
       firstMessage("createReply-")},
      {kCreateReplyAllDraft, "m1", "", nullptr, nullptr, "POST", "/messages/m1/createReplyAll", "",
       firstMessage("createReplyAll")},
      {kCopyMessage, "m1", "", "f1", nullptr, "POST", "/messages/m1/copy",
       "{\"destinationId\":\"f1\"}", firstMessage("copy")},
      {kMoveMessage, "m1", "", "f1", nullptr, "POST", "/messages/m1/move",
       "{\"destinationId\":\"f1\"}", firstMessage("move")},
      {kSendDraft, "m1", "", nullptr, nullptr, "POST", "/messages/m1/send", "", none},
      {kForward, "m1", "", "", "fw@x.example", "POST", "/messages/m1/forward",
       "{\"comment\":\"body "
       "text\",\"toRecipients\":[{\"emailAddress\":{\"address\":\"fw@x.example\"}}],\"message\":{",
       none},
      {kReply, "m1", "", "thanks", nullptr, "POST", "/messages/m1/reply",
       "{\"comment\":\"thanks\"}", none},
      {kReplyAll, "m1", "", "", nullptr, "POST", "/messages/m1/replyAll",
       "{\"comment\":\"body text\",\"message\":{", none},
      {kSendMail, "", "", saveArg.c_str(), nullptr, "POST", "/sendMail",
       "\"saveToSentItems\":false", none},
      {kRetrieveAttachment, "m1", "a1", nullptr, nullptr, "GET", "/messages/m1/attachments/a1", "",
       [](Office365Core& c) {
         return c.Attachments.Count() == 1 && c.Attachments.GetAt(0)->DataBytes.Length() == 2;
       }},
      {kDeleteAttachment, "m1", "a1", nullptr, nullptr, "DELETE", "/messages/m1/attachments/a1", "",
       [](Office365Core& c) { return c.Attachments.Count() == 1; }},
      {kGetCategory, "c1", "", nullptr, nullptr, "GET", "/outlook/masterCategories/c1", "",
       [](Office365Core& c) { return c.Categories.Count() == 1; }},
      {kUpdateCategory, "c1", "", "preset5", nullptr, "PATCH", "/outlook/masterCategories/c1",
       "{\"color\":\"preset5\"}",
       [](Office365Core& c) {
         return std::string(c.Categories.GetAt(0)->Color.CStr()) == "preset5";
       }},
      {kDeleteCategory, "c1", "", nullptr, nullptr, "DELETE", "/outlook/masterCategories/c1", "",
       none},
      {kCreateFolder, "", "", "New", nullptr, "POST", "/mailFolders", "{\"displayName\":\"New\"}",
       [](Office365Core& c) {
         return std::string(c.Folders.GetAt(0)->DisplayName.CStr()) == "New";
       }},
      {kCreateChildFolder, "f1", "", "Kid", nullptr, "POST", "/mailFolders/f1/childFolders",
       "{\"displayName\":\"Kid\"}", none},
      {kGetFolder, "f1", "", nullptr, nullptr, "GET", "/mailFolders/f1", "",
       [](Office365Core& c) { return std::string(c.Folders.GetAt(0)->Id.CStr()) == "f1"; }},
      {kRenameFolder, "f1", "", "G", nullptr, "PATCH", "/mailFolders/f1", "{\"displayName\":\"G\"}",
       [](Office365Core& c) { return std::string(c.Folders.GetAt(0)->DisplayName.CStr()) == "G"; }},
      {kCopyFolder, "f1", "", "f1", nullptr, "POST", "/mailFolders/f1/copy",
       "{\"destinationId\":\"f1\"}", none},
      {kMoveFolder, "f1", "", "f1", nullptr, "POST", "/mailFolders/f1/move",
       "{\"destinationId\":\"f1\"}", none},
      {kListChildFolders, "f1", "", nullptr, nullptr, "GET",
       "/mailFolders/f1/childFolders?$expand=childFolders&$top=100", "", none},
      {kListFolderChanges, "", "displayName", nullptr, nullptr, "GET",
       "/mailFolders/delta?$select=displayName", "",
       [](Office365Core& c) { return !c.NextChangeMarker.IsEmpty(); }},
      {kListChildContactFolders, "cf1", "", nullptr, nullptr, "GET",
       "/contactFolders/cf1/childFolders?$top=100", "", none},
      {kListFolderContacts, "cf1", "", nullptr, nullptr, "GET",
       "/contactFolders/cf1/contacts?$top=100", "", none},
      {kGetContact, "k1", "", nullptr, nullptr, "GET", "/contacts/k1", "",
       [](Office365Core& c) {
         return std::string(c.Contacts.GetAt(c.Contacts.Count() - 1)->Id.CStr()) == "k1";
       }},
      {kDeleteFolder, "f1", "", nullptr, nullptr, "DELETE", "/mailFolders/f1", "", none},
      {kDeleteMessage, "m1", "", nullptr, nullptr, "DELETE", "/messages/m1", "",
       [](Office365Core& c) { return c.Messages.Count() > 0; }},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.op);
    test::GraphControl("requests");
    ASSERT_EQ(0, core->BuildURL(c.op, c.id, c.text2));
    ASSERT_EQ(0, core->DoOperation(c.op,
                                   c.a1 == saveArg.c_str() ? reinterpret_cast<intptr_t>(&save)
                                                           : reinterpret_cast<intptr_t>(c.a1),
                                   reinterpret_cast<intptr_t>(c.a2)))
        << Error();
    const std::string seen = test::GraphControl("requests");
    EXPECT_NE(std::string::npos, seen.find(std::string("\"method\": \"") + c.method + "\""))
        << seen;
    EXPECT_NE(std::string::npos, seen.find(std::string("\"target\": \"/v1.0/me") + c.target + "\""))
        << seen;
    std::string body = c.body;
    std::string escaped;
    for (char ch : body) {
      if (ch == '"') escaped += '\\';
      escaped += ch;
    }
    EXPECT_NE(std::string::npos, seen.find(escaped)) << seen;
    EXPECT_TRUE(c.check(*core));
    EXPECT_TRUE(core->CustomVerb.IsEmpty());
  }
}

TEST_F(Graph, ContactsAreCreatedAndUpdated) {
  Seed(R"({"contacts":[{"id":"k1","givenName":"K"}]})");
  ASSERT_EQ(0, Run(kListContacts)) << Error();
  ASSERT_EQ(1, core->Contacts.Count());
  core->RequestWriter.Reset();
  ASSERT_EQ(0, core->RequestWriter.StartObject());
  ASSERT_EQ(0, core->RequestWriter.WriteProperty("givenName", "New", 2));
  ASSERT_EQ(0, core->RequestWriter.EndObject());
  ASSERT_EQ(0, Run(kCreateContact)) << Error();
  ASSERT_EQ(2, core->Contacts.Count());
  EXPECT_STREQ("New", core->Contacts.GetAt(1)->GivenName.CStr());
  Office365Contact* listed = core->Contacts.GetAt(0);
  ASSERT_EQ(0, listed->SetText("surname", "Lee"));
  listed->SelectedPhoneIndex = 0;
  ASSERT_EQ(0, listed->SetPhoneCount(1));
  ASSERT_EQ(0, listed->SetPhoneNumber("555"));
  ASSERT_EQ(0, listed->SetPhoneType(kPhoneMobile));
  test::GraphControl("requests");
  ASSERT_EQ(0, Run(kUpdateContact, "k1", reinterpret_cast<intptr_t>(listed))) << Error();
  const std::string seen = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, seen.find("\"method\": \"PATCH\"")) << seen;
  EXPECT_NE(std::string::npos,
            seen.find("\\\"surname\\\":\\\"Lee\\\",\\\"mobilePhone\\\":\\\"555\\\""))
      << seen;
  ASSERT_EQ(2, core->Contacts.Count());
  EXPECT_STREQ("Lee", core->Contacts.GetAt(0)->Surname.CStr());
  EXPECT_STREQ("k1", core->Contacts.GetAt(0)->Id.CStr());
  ASSERT_EQ(0, Run(kDeleteContact, "k1")) << Error();
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST_F(Graph, SearchPagesAndSelectedProperties) {
  Seed("{\"messages\":" + Items("m", 5, ",\"subject\":\"budget\"") + "}");
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText("MessagePageSize=2", &answer));
  for (int page = 1; page <= 3; ++page) {
    ASSERT_EQ(0, Run(kSearchMessages, "", 0, 0, "\"budget 2026\"")) << Error();
  }
  EXPECT_EQ(5, core->Messages.Count());
  EXPECT_TRUE(core->ListMessagesMarker.IsEmpty());
  const std::string seen = test::GraphControl("requests");
  EXPECT_NE(std::string::npos, seen.find("$search=%22budget%202026%22&$skiptoken=4")) << seen;
  ASSERT_EQ(0, core->BuildURL(kListMessages, "", "subject,from"));
  ASSERT_EQ(0, core->DoOperation(kListMessages)) << Error();
  core->ListMessagesMarker.Clear();  // a first page, which takes the selection
  ASSERT_EQ(0, core->BuildURL(kListMessages, "", "subject,nosuch"));
  EXPECT_EQ(151, core->DoOperation(kListMessages));
  EXPECT_NE(std::string::npos, test::GraphControl("refusals").find("nosuch"));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST_F(Graph, PlainHTTPBaseWorksToo) {
  Seed("{\"messages\":" + Items("m", 3) + "}");
  const std::string base =
      "BaseURL=http://127.0.0.1:" + std::to_string(test::GraphServer().plain) + "/v1.0";
  const char* answer = nullptr;
  ASSERT_EQ(0, core->ConfigText(base.c_str(), &answer));
  ASSERT_EQ(0, core->ConfigText("MessagePageSize=2", &answer));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  EXPECT_EQ(0, core->ListMessagesMarker.Find("http://127.0.0.1:", 0));
  ASSERT_EQ(0, Run(kListMessages)) << Error();
  EXPECT_EQ(3, core->Messages.Count());
}

}  // namespace
}  // namespace tavrel
