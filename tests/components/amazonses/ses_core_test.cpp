#include "components/amazonses/ses_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "aws_front_peer.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::FrontURL;
using test::TakeFrontLog;
using test::TakeFrontRequests;

class RecordingCore : public SESCore {
 public:
  int FireIdentityList(const char* identity) override {
    events.push_back(std::string(identity) + "@" + std::to_string(Results.IdentityCount()));
    return 0;
  }
  std::vector<std::string> events;
};

void AimAtFront(SESCore& core) {
  ASSERT_EQ(core.Initialize(), 0);
  core.Endpoint.AssignCStr(FrontURL().c_str());
  core.SetAccessKey(test::kFrontAccessKey);
  core.SetSecretKey(test::kFrontSecretKey);
}

std::string Answer(SESCore& c, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(c.ConfigText(key, &answer), 0) << key;
  return answer ? answer : "";
}

// The form bodies the front received, one per request.
std::vector<std::string> Bodies() {
  std::vector<std::string> out;
  const std::string heads = TakeFrontRequests();
  size_t at = 0;
  while ((at = heads.find("\"body\": \"", at)) != std::string::npos) {
    at += 9;
    out.push_back(heads.substr(at, heads.find('"', at) - at));
  }
  return out;
}

TEST(SESCoreFront, IdentityActionsRunAgainstMoto) {
  RecordingCore core;
  AimAtFront(core);
  TakeFrontRequests();
  ASSERT_EQ(core.VerifyEmailIdentity("one@ses.example"), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(core.Results.RequestId.Length(), 52);
  const char* token = nullptr;
  ASSERT_EQ(core.VerifyDomainIdentity("ses.example", &token), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(std::string(token).size(), 44u);
  ASSERT_EQ(core.ListIdentities(2), 0) << core.LastErrorText.CStr();
  EXPECT_GE(core.Results.IdentityCount(), 2);
  ASSERT_EQ(core.events.size(), static_cast<size_t>(core.Results.IdentityCount()));
  EXPECT_EQ(core.events[0].substr(core.events[0].rfind('@')), "@1");
  EXPECT_EQ(Answer(core, "IsPaged"), "False");
  ASSERT_EQ(core.ListIdentities(1), 0);
  for (int32_t i = 0; i < core.Results.IdentityCount(); ++i)
    EXPECT_EQ(std::string(core.Results.IdentityName(i)).find('@'), std::string::npos);
  ASSERT_EQ(core.GetIdentityAttributes("one@ses.example,,ses.example", 1), 0)
      << core.LastErrorText.CStr();
  ASSERT_EQ(core.Results.IdentityCount(), 2);
  EXPECT_STREQ(core.Results.IdentityVerificationStatus(0), "Success");
  EXPECT_EQ(core.Results.IdentityAttributeType(1), 1);
  ASSERT_EQ(core.SetIdentityNotificationTopic("one@ses.example", 1,
                                              "arn:aws:sns:us-east-1:123456789012:complaints"),
            0)
      << core.LastErrorText.CStr();
  ASSERT_EQ(core.SetIdentityFeedbackForwarding("one@ses.example", false), 0)
      << core.LastErrorText.CStr();
  ASSERT_EQ(core.GetIdentityAttributes("one@ses.example", 0), 0) << core.LastErrorText.CStr();
  ASSERT_EQ(core.Results.IdentityCount(), 1);
  EXPECT_FALSE(core.Results.IdentityForwardingEnabled(0));
  core.Action = kSESGetSendQuota;
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_STREQ(core.Results.quota.Max24HourSend.CStr(), "200.0");
  EXPECT_STREQ(core.Results.quota.MaxSendRate.CStr(), "1.0");
  ASSERT_EQ(core.DeleteIdentity("ses.example"), 0) << core.LastErrorText.CStr();
  ASSERT_EQ(core.ListIdentities(1), 0);
  EXPECT_EQ(core.Results.IdentityCount(), 0);
  EXPECT_EQ(TakeFrontLog(), "");

  const std::vector<std::string> bodies = Bodies();
  ASSERT_GE(bodies.size(), 3u);
  // ListIdentities(2): no IdentityType, MaxItems 100 after Reset, Version last.
  EXPECT_EQ(bodies[2].find("IdentityType"), std::string::npos) << bodies[2];
  EXPECT_NE(bodies[2].find("&MaxItems=100&Timestamp="), std::string::npos) << bodies[2];
  EXPECT_NE(bodies[2].find("&Version=2010-12-01"), std::string::npos) << bodies[2];
  EXPECT_NE(
      bodies[4].find("Identities.member.1=one%40ses.example&Identities.member.2=ses.example&"),
      std::string::npos)
      << bodies[4];
  EXPECT_NE(bodies[4].find("Action=GetIdentityVerificationAttributes"), std::string::npos);
  // moto keeps no topics in its attributes answer: the form shows what was sent, no Version.
  ASSERT_GE(bodies.size(), 9u);
  EXPECT_NE(bodies[5].find("&Identity=one%40ses.example&SnsTopic=arn%3Aaws%3Asns%3Aus-east-1%3A"
                           "123456789012%3Acomplaints&NotificationType=Complaint&Timestamp="),
            std::string::npos)
      << bodies[5];
  EXPECT_EQ(bodies[5].find("Version="), std::string::npos);
  EXPECT_NE(bodies[6].find("&ForwardingEnabled=false&Identity=one%40ses.example&Timestamp="),
            std::string::npos)
      << bodies[6];
  EXPECT_EQ(bodies[8].find("Version="), std::string::npos) << bodies[8];
}

TEST(SESCoreFront, ArgumentErrorsSendNothing) {
  SESCore core;
  AimAtFront(core);
  TakeFrontRequests();
  EXPECT_EQ(core.DeleteIdentity(""), kResultEmptyIdentity);
  EXPECT_STREQ(core.LastErrorText.CStr(), "The identity can not be empty.");
  EXPECT_EQ(core.Action, kSESDeleteIdentity);
  EXPECT_EQ(core.VerifyEmailIdentity(nullptr), kResultEmptyIdentity);
  EXPECT_EQ(core.ListIdentities(3), kResultBadIdentityType);
  EXPECT_STREQ(core.LastErrorText.CStr(), "The identity type value is invalid.");
  core.Action = 0;
  EXPECT_EQ(core.GetIdentityAttributes("a", 2), kResultBadAttributeType);
  EXPECT_STREQ(core.LastErrorText.CStr(), "The attribute type value is invalid.");
  EXPECT_EQ(core.Action, 0);  // a type error comes before anything is stored
  EXPECT_EQ(core.SetIdentityNotificationTopic("a", 5, "t"), kResultBadNotificationType);
  EXPECT_STREQ(core.LastErrorText.CStr(), "The notification type is invalid.");
  EXPECT_EQ(core.GetIdentityAttributes("", 1), kResultEmptyIdentity);
  EXPECT_EQ(TakeFrontRequests(), "");
}

TEST(SESCoreFront, ComposedAndGivenMessagesAreStoredAsSent) {
  SESCore core;
  AimAtFront(core);
  ASSERT_EQ(core.VerifyEmailIdentity("sender@mail.example"), 0);
  ASSERT_EQ(core.Mailer.EncodeFrom("sender@mail.example"), 0);
  ASSERT_EQ(core.Mailer.Recipients.ParseAddresses("to@rcpt.example", 0), 0);
  ASSERT_EQ(core.Mailer.Recipients.ParseAddresses("cc@rcpt.example", 1), 0);
  ASSERT_EQ(core.Mailer.Recipients.ParseAddresses("bcc@rcpt.example", 2), 0);
  ASSERT_EQ(core.Mailer.EncodeSubject("Gr\xC3\xBC\xC3\x9F"
                                      "e"),
            0);
  const char* ignored = nullptr;
  ASSERT_EQ(core.Mailer.ConfigText("Charset=utf-8", &ignored), 0);
  ASSERT_EQ(core.Mailer.SetMessageHTML("<p>Hello <b>HTML</b></p>"), 0);
  ASSERT_EQ(core.Mailer.AddAttachment(""), 0);
  ASSERT_EQ(core.Mailer.SetAttachmentData(0, "\x01\x02zz", 4, "data.bin"), 0);
  core.Action = kSESSendRawEmail;
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_FALSE(core.Results.MessageId.IsEmpty());
  EXPECT_EQ(Answer(core, "MessageId"), core.Results.MessageId.CStr());
  EXPECT_NE(std::string(core.RawMessageData.CStr()).find("\r\n"), std::string::npos);
  EXPECT_EQ(std::string(core.RawMessageData.CStr()).find("\r\n"), 64u);
  // The encoding line stays in the extra headers, once after two sends.
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  const std::string extra = core.Mailer.SavedHeaderLines.CStr();
  EXPECT_EQ(extra.find("Content-Transfer-Encoding: base64\r\n"),
            extra.rfind("Content-Transfer-Encoding"));

  const std::string given =
      "From: sender@mail.example\r\nTo: given@rcpt.example\r\nSubject: As is"
      "\r\nX-Raw: 1\r\n\r\nBody line\r\n.\r\n";
  core.MIMEMessage.Assign(given.data(), static_cast<int32_t>(given.size()));
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(TakeFrontLog(), "");

  const std::vector<std::string> lines = test::MotoStoredMail();
  std::string text;
  for (const std::string& l : lines) text += l.substr(0, 200) + "\n";
  EXPECT_NE(text.find("to@rcpt.example,cc@rcpt.example,bcc@rcpt.example"), std::string::npos)
      << text;
  EXPECT_NE(text.find("H Subject: Gr\xC3\xBC\xC3\x9F"
                      "e"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("P text/html - " + test::HexText("<p>Hello <b>HTML</b></p>")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("P application/octet-stream data.bin 01027a7a"), std::string::npos) << text;
  bool givenStored = false;
  for (const std::string& l : lines) givenStored |= l == "R " + test::HexText(given);
  EXPECT_TRUE(givenStored) << text;
}

TEST(SESCoreFront, ScriptedPagesAndStatistics) {
  SESCore core;
  AimAtFront(core);
  test::QueueFrontFault(
      200, "text/xml",
      "<ListIdentitiesResponse xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<ListIdentitiesResult><Identities><member>p1@x.example</member></Identities><NextToken>"
      "page2==</NextToken></ListIdentitiesResult><ResponseMetadata><RequestId>r1</RequestId>"
      "</ResponseMetadata></ListIdentitiesResponse>");
  ASSERT_EQ(core.ListIdentities(0), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(Answer(core, "IsPaged"), "True");
  EXPECT_STREQ(core.Results.NextToken.CStr(), "page2==");
  TakeFrontRequests();
  ASSERT_EQ(core.ListIdentities(0), 0) << core.LastErrorText.CStr();
  const std::vector<std::string> bodies = Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(bodies[0].find("IdentityType=EmailAddress&MaxItems=100&NextToken=page2%3D%3D&"),
            std::string::npos)
      << bodies[0];
  test::QueueFrontFault(
      200, "text/xml",
      "<GetSendStatisticsResponse xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<GetSendStatisticsResult><SendDataPoints><member><Timestamp>2024-10-05T13:45:00Z"
      "</Timestamp><DeliveryAttempts>8589934593</DeliveryAttempts><Bounces>12</Bounces>"
      "<Rejects>1</Rejects></member></SendDataPoints></GetSendStatisticsResult>"
      "<ResponseMetadata><RequestId>s1</RequestId></ResponseMetadata></GetSendStatisticsResponse>");
  core.Action = kSESGetSendStatistics;
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(core.Results.StatDeliveryAttempts(0), 8589934593LL);
  EXPECT_EQ(core.Results.StatComplaints(0), 0);
  EXPECT_EQ(Answer(core, "RequestId"), "s1");
  ByteString text;
  ASSERT_EQ(core.GetResponseText("/GetSendStatisticsResponse/ResponseMetadata/RequestId", text), 0);
  EXPECT_STREQ(text.CStr(), "s1");
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(SESCoreFront, UnverifiedSenderIsRejectedAndTheRetryStoresOneCopy) {
  SESCore core;
  AimAtFront(core);
  const std::string given = "From: stranger@nowhere.example\r\nTo: a@b.example\r\n\r\nx\r\n";
  core.MIMEMessage.Assign(given.data(), static_cast<int32_t>(given.size()));
  core.Action = kSESSendRawEmail;
  EXPECT_EQ(core.DoAction(), kResultAWSRequest);
  EXPECT_STREQ(
      core.LastErrorText.CStr(),
      "MessageRejected:Did not have authority to send from email stranger@nowhere.example");
  ASSERT_EQ(core.VerifyEmailIdentity("stranger@nowhere.example"), 0);
  core.Action = kSESSendRawEmail;
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(SESCoreFront, VersionTwoSignsForSesOnTheEmailHost) {
  SESCore core;
  AimAtFront(core);
  const char* ignored = nullptr;
  ASSERT_EQ(core.ConfigText("SESVersion=2", &ignored), 0);
  EXPECT_EQ(Answer(core, "URL"), "https://email.us-east-1.amazonaws.com/");
  EXPECT_STREQ(core.ServiceName.CStr(), "ses");
  core.Endpoint.AssignCStr(FrontURL().c_str());
  TakeFrontRequests();
  ASSERT_EQ(core.VerifyEmailIdentity("v2@ses.example"), 0) << core.LastErrorText.CStr();
  const std::string heads = TakeFrontRequests();
  EXPECT_NE(heads.find("\"x-amz-ses-version\", \"2019-09-27\""), std::string::npos) << heads;
  EXPECT_NE(heads.find("/ses/aws4_request"), std::string::npos);
  EXPECT_NE(heads.find("Version=2019-09-27"), std::string::npos);
  EXPECT_EQ(TakeFrontLog(), "");
  ASSERT_EQ(core.ConfigText("SESVersion=7", &ignored), 0);
  EXPECT_EQ(Answer(core, "SESVersion"), "1");
  EXPECT_EQ(Answer(core, "APIVersion"), "2010-12-01");
}

TEST(SESCoreFront, ActionsPostFormsAfterAVersionTwoCustomGet) {
  SESCore core;
  AimAtFront(core);
  const char* response = nullptr;
  ASSERT_EQ(
      core.SignAndSend(FrontURL("/?Action=GetSendQuota").c_str(), nullptr, nullptr, &response), 0)
      << core.LastErrorText.CStr();
  EXPECT_STREQ(response, "<Custom><Signed>2</Signed></Custom>");
  TakeFrontRequests();
  ASSERT_EQ(core.VerifyEmailIdentity("after-get@ses.example"), 0) << core.LastErrorText.CStr();
  EXPECT_NE(TakeFrontRequests().find("\"Content-Type\", \"application/x-www-form-urlencoded\""),
            std::string::npos);
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(SESCoreFront, RetriesAfterErrorsStoreOneCopy) {
  SESCore core;
  AimAtFront(core);
  ASSERT_EQ(core.VerifyEmailIdentity("retry@ses.example"), 0);
  const std::string given =
      "From: retry@ses.example\r\nTo: r@b.example\r\nSubject: Retry-7f3a\r\n\r\nx\r\n";
  core.MIMEMessage.Assign(given.data(), static_cast<int32_t>(given.size()));
  struct Fault {
    int status;
    const char* type;
    const char* body;
  } faults[] = {
      {400, "text/xml",
       "<ErrorResponse><Error><Type>Sender</Type><Code>Throttling</Code><Message>Maximum sending "
       "rate exceeded.</Message></Error></ErrorResponse>"},
      {503, "", ""},
      {500, "text/xml",
       "<ErrorResponse><Error><Code>InternalFailure</Code></Error></ErrorResponse>"},
  };
  std::string lastMessageId;
  for (const Fault& f : faults) {
    test::QueueFrontFault(f.status, f.type, f.body);
    core.Action = kSESSendRawEmail;
    EXPECT_NE(core.DoAction(), 0);
    EXPECT_TRUE(core.Results.MessageId.IsEmpty());
    EXPECT_TRUE(core.Results.RequestId.IsEmpty());
  }
  core.Action = kSESSendRawEmail;
  ASSERT_EQ(core.DoAction(), 0) << core.LastErrorText.CStr();
  EXPECT_FALSE(core.Results.MessageId.IsEmpty());
  const std::string data = test::MotoGet("/moto-api/data.json");
  size_t copies = 0;
  for (size_t at = data.find("Retry-7f3a"); at != std::string::npos;
       at = data.find("Retry-7f3a", at + 1))
    ++copies;
  EXPECT_EQ(copies, 1u);
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(SESCoreConfig, ResetStateAndKeys) {
  SESCore core;
  ASSERT_EQ(core.Initialize(), 0);
  EXPECT_EQ(Answer(core, "URL"), "https://email.us-east-1.amazonaws.com/");
  EXPECT_EQ(Answer(core, "Region"), "");
  EXPECT_EQ(Answer(core, "APIVersion"), "2010-12-01");
  EXPECT_EQ(Answer(core, "MaxListIdentityResults"), "100");
  EXPECT_EQ(Answer(core, "SESVersion"), "1");
  EXPECT_EQ(Answer(core, "ParseHTML"), "True");
  EXPECT_EQ(Answer(core, "Priority"), "0");
  EXPECT_EQ(Answer(core, "Priority"), "0");
  const char* ignored = nullptr;
  core.ConfigText("Priority=2", &ignored);
  EXPECT_EQ(Answer(core, "Priority"), "2");
  EXPECT_EQ(Answer(core, "Priority"), "2");
  EXPECT_STREQ(core.ContentType.CStr(), "application/x-www-form-urlencoded");
}

}  // namespace
}  // namespace tavrel
