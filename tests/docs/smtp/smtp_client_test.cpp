/*
 * Exercises the mail client through its public fields, setters, configuration strings and
 * DoAction, with no mail server set up by these cases. Each test builds its own client, changes
 * some state and reads it back by another route, such as a setting written as text and read from a
 * field or from the recipient list. The recipient list holds its own copies of the line limit and
 * the charset mode, so several checks look there as well as at the client. The calls within a test
 * build on each other, and their order matters.
 */
#include "docs/smtp/smtp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_setting.h"
#include "docs/smtp/mailer_test_support.h"
#include "platform/startup.h"

namespace tavrel {
namespace {

// The mailer runs between a component's StaticInit and StaticDestroy, as in a host: the digests
// of the message ids come from the system's providers that the start-up loads.
class MailerStartup : public ::testing::Environment {
 public:
  // Googletest calls this once before the first test and TearDown once after the last, so the
  // tests share one start-up.
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new MailerStartup);

using test::ErrorRecorder;
using test::Set;

// A query that must be answered.
std::string Query(SMTPClient& client, const char* key) {
  // Stays null if the query fails without writing an answer; the return below then gives an empty
  // text, since a std::string cannot be built from null.
  const char* answer = nullptr;
  EXPECT_EQ(0, client.ConfigText(key, &answer)) << key;
  return answer ? answer : "";
}

TEST(SMTPClient, ResetGivesTheDefaultsOfTheChain) {
  SMTPClient client;
  EXPECT_EQ(25, client.RemotePort);
  EXPECT_EQ(60000u, client.TimeoutMillis);
  EXPECT_EQ(3, client.SSLStartMode);
  EXPECT_EQ(-1, client.EHLOFirst);
  EXPECT_STREQ("*", client.Date.CStr());
  EXPECT_STREQ("*", client.MessageId.CStr());
  EXPECT_STREQ("SHA1", client.MessageIdAlgorithm.CStr());
  EXPECT_EQ(72, client.MaxHeaderLength);
  // The fields are moved away from their defaults first, so that the checks after the reset can
  // tell a restored value from an untouched one.
  client.CharsetMode = 1;
  client.SendRSET = 0;
  client.AddExtraDot = 0;
  ASSERT_EQ(0, Set(client, "MaxHeaderLength=90"));
  // Success is 1 here, while Reset at the end of this test reports it as 0.
  ASSERT_EQ(1, client.ResetClient());
  EXPECT_EQ(1, client.AddExtraDot);
  EXPECT_EQ(1, client.SendRSET);
  // The reset has to reach the recipient list too: its line limit is back at 72 after the setting
  // of 90, while the charset mode of 1 is still expected there.
  EXPECT_EQ(72, client.Recipients.LineLimit);
  EXPECT_EQ(1, client.Recipients.CharsetMode);
  EXPECT_EQ(0, client.Reset());
}

// Each row holds a key, its default answer, a setting and the answer after it. The switches take
// True, 1 and yes or False, 0 and no, but answer with True or False: "AllowEmptyTo=1" reads back
// as "True".
TEST(SMTPClient, ConfigAnswersTheChainsKeys) {
  SMTPClient client;
  const test::ConfigRow rows[] = {
      {"KeepQueue", "False", "KeepQueue=True", "True"},
      {"AllowEmptyTo", "False", "AllowEmptyTo=1", "True"},
      {"StopOnBCCErrors", "False", "StopOnBCCErrors=yes", "True"},
      {"StopOnCcErrors", "True", "StopOnCcErrors=False", "False"},
      {"StopOnToErrors", "True", "StopOnToErrors=0", "False"},
      {"SendRSET", "True", "SendRSET=no", "False"},
      {"AddExtraDot", "True", "AddExtraDot=False", "False"},
      {"AddBCcHeader", "False", "AddBCcHeader=True", "True"},
      {"AuthorizationIdentity", "", "AuthorizationIdentity=token", "token"},
      {"Hello", "", "Hello=client.example.org", "client.example.org"},
      {"ReturnPath", "", "ReturnPath=bounce@example.org", "bounce@example.org"},
      {"OtherHeaders", "", "OtherHeaders=X-A: 1", "X-A: 1"},
      {"MessageIdAlgorithm", "SHA1", "MessageIdAlgorithm=md5", "md5"},
      {"Charset", "", "Charset=utf-8", "utf-8"},
      {"MaxHeaderLength", "72", "MaxHeaderLength=100", "100"},
  };
  test::ExpectConfigRows(client, rows);
  // Relies on the last row having run, as it left MaxHeaderLength at 100.
  EXPECT_EQ(100, client.Recipients.LineLimit);
  // The quote makes the value unacceptable. The setting is refused with 202 and the charset set by
  // the rows above stays in place.
  EXPECT_EQ(202, Set(client, "Charset=utf-8\" x"));
  EXPECT_EQ("utf-8", Query(client, "Charset"));
  EXPECT_STREQ(kTextInvalidCharset, client.LastErrorText.CStr());
  ASSERT_EQ(0, Set(client, "CharsetMode=1"));
  EXPECT_EQ(1, client.CharsetMode);
  EXPECT_EQ(1, client.Recipients.CharsetMode);
}

TEST(SMTPClient, MessageHeadersStringIsTheDisplayBlock) {
  SMTPClient client;
  // Date and MessageId start as "*". Both are emptied so that no header from them enters the exact
  // texts expected below.
  client.Date.AssignCStr("");
  client.MessageId.AssignCStr("");
  // With no headers at all, the block is just the blank line that ends it.
  EXPECT_STREQ("\r\n", client.GetMessageHeaders());
  EXPECT_EQ(0, client.LastErrorCode);
  ASSERT_EQ(0, client.Recipients.ParseAddresses("to@example.org", 0));
  ASSERT_EQ(0, client.EncodeSubject("Hello"));
  EXPECT_EQ("To: to@example.org\r\nSubject: Hello\r\n\r\n", Query(client, "MessageHeadersString"));
  // The setting itself is accepted with 0. The missing colon is reported once the headers are
  // built, which is why GetMessageHeaders runs before LastErrorCode is read.
  ASSERT_EQ(0, Set(client, "OtherHeaders=no colon"));
  client.GetMessageHeaders();
  EXPECT_EQ(202, client.LastErrorCode);
  EXPECT_STREQ("OtherHeaders must start with a header line.", client.LastErrorText.CStr());
  const char* text;
  int32_t length;
  // The text starts with a dot and comes back with two: a line of one dot ends an SMTP message, so
  // leading dots are doubled for sending.
  ASSERT_EQ(0, client.SetMessageText(".body", -1));
  client.GetMessageText(&text, &length);
  EXPECT_EQ("..body", std::string(text, static_cast<size_t>(length)));
}

TEST(SMTPClient, ResetActionEmptiesTheMessageAndBusyActionsWait) {
  SMTPClient client;
  ASSERT_EQ(0, client.Recipients.ParseAddresses("a@example.org, b@example.org", 0));
  ASSERT_EQ(0, client.EncodeFrom("s@example.org"));
  ASSERT_EQ(0, client.SetDate("Mon, 1 Jan 2024 00:00:00 GMT"));
  ASSERT_EQ(0, client.ReturnPath.AssignCStr("r@example.org"));
  ASSERT_EQ(0, client.SetMessageText("text", -1));
  ASSERT_EQ(0, client.BodyPreamble.AssignCStr("preamble"));
  ASSERT_EQ(0, Set(client, "Charset=utf-8"));
  client.Priority = 2;
  // Set by hand to stand for an action in progress, so the busy state needs no real transfer.
  client.CurrentAction = 3;
  EXPECT_EQ(166, client.DoAction(4));
  EXPECT_STREQ("Busy performing current action.", client.LastErrorText.CStr());
  // The refused action must leave the message alone: both recipients are still there.
  EXPECT_EQ(2, client.Recipients.RowCount());
  // Action 0 is accepted even while busy. It frees CurrentAction and leaves InterruptRequest at 1,
  // which the next action clears.
  EXPECT_EQ(0, client.DoAction(0));
  EXPECT_EQ(0, client.CurrentAction);
  EXPECT_EQ(1, client.InterruptRequest);
  EXPECT_EQ(0, client.DoAction(4));
  EXPECT_EQ(0, client.InterruptRequest);
  EXPECT_EQ(0, client.Recipients.RowCount());
  EXPECT_TRUE(client.From.IsEmpty() && client.ReturnPath.IsEmpty() &&
              client.MessageText.IsEmpty() && client.BodyPreamble.IsEmpty());
  EXPECT_STREQ("*", client.Date.CStr());
  EXPECT_EQ(0, client.Priority);
  // The charset is a setting and not part of the message, so it outlives the action that emptied
  // the recipients, the texts and the priority.
  EXPECT_STREQ("utf-8", client.Charset.CStr());
  EXPECT_EQ(0, client.DoAction(99));
}

TEST(SMTPClient, ConnectionMembersStoreWhatIsSet) {
  SMTPClient client;
  EXPECT_EQ(0, client.SetUser("user@example.org"));
  EXPECT_EQ(0, client.SetPassword("pass word"));
  EXPECT_EQ(0, client.SetAuthMechanism(7));
  EXPECT_EQ(0, client.SetCommand("NOOP"));
  EXPECT_EQ(0, client.SetSSLStartMode(2));
  EXPECT_STREQ("user@example.org", client.GetUser());
  EXPECT_STREQ("pass word", client.GetPassword());
  EXPECT_EQ(7, client.GetAuthMechanism());
  EXPECT_STREQ("NOOP", client.GetCommand());
  EXPECT_EQ(2, client.GetSSLStartMode());
  // The reset keeps the credentials and the command; the mechanism and the TLS start go back.
  ASSERT_EQ(1, client.ResetClient());
  EXPECT_STREQ("user@example.org", client.GetUser());
  EXPECT_STREQ("NOOP", client.GetCommand());
  EXPECT_EQ(0, client.GetAuthMechanism());
  EXPECT_EQ(3, client.GetSSLStartMode());
  EXPECT_EQ(1, client.MaskSensitiveData);
  EXPECT_EQ(1, client.StopOnToErrors);
  EXPECT_EQ(1, client.StopOnCcErrors);
  EXPECT_EQ(0, client.StopOnBCCErrors);
  EXPECT_EQ(0, client.KeepQueue);
}

TEST(SMTPClient, ErrorEventsReachTheSink) {
  SMTPClient client;
  ErrorRecorder sink;
  client.Sink = &sink;
  client.FireErrorEvent(161, "SMTP protocol error. 452 full.");
  EXPECT_EQ((std::vector<std::string>{"161 SMTP protocol error. 452 full."}), sink.errors);
  // With the sink detached the event is dropped without a crash, and the recorder still holds just
  // the first error.
  client.Sink = nullptr;
  client.FireErrorEvent(161, "dropped");
  EXPECT_EQ(1u, sink.errors.size());
}

}  // namespace
}  // namespace tavrel
