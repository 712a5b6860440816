#include "components/amazonses/portable/ses_results.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace tavrel {
namespace {

// Answers recorded from moto's SES server: every element in the default namespace of the
// service, as the service itself answers.
std::string Recorded(const std::string& name) {
  return test::ReadWholeFile(test::TestDataPath("amazonses/" + name));
}

class RecordingSink : public SESIdentitySink {
 public:
  explicit RecordingSink(SESResults& results) : results_(results) {}
  int FireIdentityList(const char* identity) override {
    seen.push_back(std::string(identity) + "@" + std::to_string(results_.IdentityCount()));
    return 0;
  }
  std::vector<std::string> seen;

 private:
  SESResults& results_;
};

int ReadAnswer(SESResults& results, int32_t action, int32_t attributeType, const std::string& body,
               SESIdentitySink* sink = nullptr, const char* type = "text/xml") {
  AWSResponse response;
  ByteString error;
  int r = response.ParseBody(type, body.data(), static_cast<int32_t>(body.size()), error);
  if (r) return r;
  return results.Read(action, attributeType, response, sink, error);
}

TEST(SESResults, ListIdentitiesStoresEachRecordBeforeItsNotification) {
  SESResults results;
  RecordingSink sink(results);
  ASSERT_EQ(ReadAnswer(results, kSESListIdentities, 0, Recorded("list-identities.xml"), &sink), 0);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"a@b.example@1", "d.example@2", "x@y.example@3"}));
  EXPECT_EQ(results.IdentityCount(), 3);
  EXPECT_EQ(results.IdentityAttributeType(2), 2);
  EXPECT_FALSE(results.IsPaged);
  EXPECT_TRUE(results.NextToken.IsEmpty());
  EXPECT_STREQ(results.RequestId.CStr(), "bW6ro3j7nZM6uQwlIaTtwt1YOt8rQWRlHXscOFTeANRbFyHgTcft");
}

TEST(SESResults, ListIdentitiesWithATokenIsPaged) {
  SESResults results;
  const std::string page =
      "<ListIdentitiesResponse xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<ListIdentitiesResult><Identities><member>p@q.example</member></Identities>"
      "<NextToken>tok==</NextToken></ListIdentitiesResult><ResponseMetadata><RequestId>r"
      "</RequestId></ResponseMetadata></ListIdentitiesResponse>";
  ASSERT_EQ(ReadAnswer(results, kSESListIdentities, 0, page), 0);
  EXPECT_TRUE(results.IsPaged);
  EXPECT_STREQ(results.NextToken.CStr(), "tok==");
  EXPECT_STREQ(results.IdentityName(0), "p@q.example");
}

TEST(SESResults, FixedPathResultsOfTheSimpleActions) {
  struct Case {
    int32_t action;
    const char* file;
  } cases[] = {
      {kSESDeleteIdentity, "delete-identity.xml"},
      {kSESVerifyEmailIdentity, "verify-email.xml"},
      {kSESSetIdentityNotificationTopic, "set-topic.xml"},
      {kSESSetIdentityFeedbackForwardingEnabled, "set-forwarding.xml"},
  };
  for (const Case& c : cases) {
    SESResults results;
    ASSERT_EQ(ReadAnswer(results, c.action, 0, Recorded(c.file)), 0) << c.file;
    EXPECT_EQ(results.RequestId.Length(), 52) << c.file;
  }
  SESResults sent;
  ASSERT_EQ(ReadAnswer(sent, kSESSendRawEmail, 0, Recorded("send-raw-email.xml")), 0);
  EXPECT_STREQ(sent.MessageId.CStr(),
               "weyayfqhkscsqhgu-zljnnpml-ucxc-hwsu-hfvt-lzbjewjjrfmp-tshxut");
  SESResults domain;
  ASSERT_EQ(ReadAnswer(domain, kSESVerifyDomainIdentity, 0, Recorded("verify-domain.xml")), 0);
  EXPECT_EQ(domain.VerificationToken.Length(), 44);
  SESResults quota;
  ASSERT_EQ(ReadAnswer(quota, kSESGetSendQuota, 0, Recorded("send-quota.xml")), 0);
  EXPECT_STREQ(quota.quota.Max24HourSend.CStr(), "200.0");
  EXPECT_STREQ(quota.quota.MaxSendRate.CStr(), "1.0");
  EXPECT_STREQ(quota.quota.SentLast24Hours.CStr(), "0.0");
}

TEST(SESResults, AttributeRecordsOfBothKinds) {
  SESResults results;
  ASSERT_EQ(
      ReadAnswer(results, kSESGetIdentityAttributes, 1, Recorded("verification-attributes.xml")),
      0);
  ASSERT_EQ(results.IdentityCount(), 2);
  EXPECT_STREQ(results.IdentityName(1), "d.example");
  EXPECT_EQ(results.IdentityAttributeType(0), 1);
  EXPECT_STREQ(results.IdentityVerificationStatus(0), "Success");
  EXPECT_EQ(std::string(results.IdentityVerificationToken(0)).size(), 44u);
  EXPECT_STREQ(results.IdentityBounceTopic(0), "");
  EXPECT_FALSE(results.IdentityForwardingEnabled(0));

  const std::string mixedCase =
      "<GetIdentityNotificationAttributesResponse "
      "xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<GetIdentityNotificationAttributesResult><NotificationAttributes><entry><key>k</key><value>"
      "<ForwardingEnabled>TRUE</ForwardingEnabled><BounceTopic>arn:b</BounceTopic>"
      "<ComplaintTopic>arn:c</ComplaintTopic></value></entry></NotificationAttributes>"
      "</GetIdentityNotificationAttributesResult><ResponseMetadata><RequestId>r</RequestId>"
      "</ResponseMetadata></GetIdentityNotificationAttributesResponse>";
  for (const std::string& body : {Recorded("notification-attributes.xml"), mixedCase}) {
    SESResults n;
    ASSERT_EQ(ReadAnswer(n, kSESGetIdentityAttributes, 0, body), 0);
    ASSERT_EQ(n.IdentityCount(), 1);
    EXPECT_EQ(n.IdentityAttributeType(0), 0);
    EXPECT_TRUE(n.IdentityForwardingEnabled(0));
    EXPECT_FALSE(n.RequestId.IsEmpty());
  }
  SESResults n;
  ASSERT_EQ(ReadAnswer(n, kSESGetIdentityAttributes, 0, mixedCase), 0);
  EXPECT_STREQ(n.IdentityBounceTopic(0), "arn:b");
  EXPECT_STREQ(n.IdentityComplaintTopic(0), "arn:c");
}

TEST(SESResults, StatisticsCountsAreReadLenientlyAndSaturate) {
  SESResults recorded;
  ASSERT_EQ(ReadAnswer(recorded, kSESGetSendStatistics, 0, Recorded("send-statistics.xml")), 0);
  EXPECT_EQ(recorded.StatCount(), 1);
  EXPECT_EQ(recorded.StatDeliveryAttempts(0), 1);  // the one message moto had sent then

  const std::string body =
      "<GetSendStatisticsResponse xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">"
      "<GetSendStatisticsResult><SendDataPoints>"
      "<member><Timestamp>2024-10-05T13:45:00Z</Timestamp><DeliveryAttempts>4294967297"
      "</DeliveryAttempts><Bounces>12</Bounces><Rejects>-3x</Rejects></member>"
      "<member><DeliveryAttempts>99999999999999999999</DeliveryAttempts><Bounces>"
      "-99999999999999999999</Bounces><Complaints>+7</Complaints><Rejects></Rejects></member>"
      "</SendDataPoints></GetSendStatisticsResult><ResponseMetadata><RequestId>s</RequestId>"
      "</ResponseMetadata></GetSendStatisticsResponse>";
  SESResults results;
  ASSERT_EQ(ReadAnswer(results, kSESGetSendStatistics, 0, body), 0);
  ASSERT_EQ(results.StatCount(), 2);
  EXPECT_EQ(results.StatDeliveryAttempts(0), 4294967297LL);
  EXPECT_EQ(results.StatBounces(0), 12);
  EXPECT_EQ(results.StatComplaints(0), 0);
  EXPECT_EQ(results.StatRejects(0), -3);
  EXPECT_STREQ(results.StatTimestamp(0), "2024-10-05T13:45:00Z");
  EXPECT_EQ(results.StatDeliveryAttempts(1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(results.StatBounces(1), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(results.StatComplaints(1), 7);
  EXPECT_EQ(results.StatRejects(1), 0);
  EXPECT_STREQ(results.RequestId.CStr(), "s");
}

TEST(SESResults, AccessorsOutsideTheListsSetTheirCodesAndTexts) {
  SESResults results;
  EXPECT_STREQ(results.IdentityName(0), "");
  EXPECT_EQ(results.errorCode, kResultNoIdentities);
  EXPECT_STREQ(results.errorText.CStr(), "No identities available.");
  EXPECT_EQ(results.StatBounces(0), 0);
  EXPECT_EQ(results.errorCode, kResultNoSendStatistics);
  EXPECT_STREQ(results.errorText.CStr(), "No send statistics available.");
  ASSERT_EQ(ReadAnswer(results, kSESListIdentities, 0, Recorded("list-identities.xml")), 0);
  ASSERT_EQ(ReadAnswer(results, kSESGetSendStatistics, 0, Recorded("send-statistics.xml")), 0);
  EXPECT_STREQ(results.IdentityName(3), "");
  EXPECT_STREQ(results.errorText.CStr(), "Invalid identity index.");
  EXPECT_EQ(results.StatRejects(-1), 0);
  EXPECT_STREQ(results.errorText.CStr(), "Invalid send statistics index.");
}

TEST(SESResults, RecordsCloneFieldByField) {
  SESIdentity a;
  a.Identity.AssignCStr("i");
  a.BounceTopic.AssignCStr("b");
  a.VerificationToken.AssignCStr("t");
  a.AttributeType = 1;
  a.ForwardingEnabled = 1;
  SESIdentity* copy = a.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->Identity.CStr(), "i");
  EXPECT_STREQ(copy->BounceTopic.CStr(), "b");
  EXPECT_STREQ(copy->VerificationToken.CStr(), "t");
  EXPECT_EQ(copy->AttributeType, 1);
  EXPECT_EQ(copy->ForwardingEnabled, 1);
  delete copy;
  SESSendDataPoint p;
  p.Bounces = 1;
  p.Complaints = 2;
  p.DeliveryAttempts = 3;
  p.Rejects = 4;
  p.Timestamp.AssignCStr("ts");
  SESSendDataPoint* q = p.Clone();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Bounces + q->Complaints * 10 + q->DeliveryAttempts * 100 + q->Rejects * 1000, 4321);
  EXPECT_STREQ(q->Timestamp.CStr(), "ts");
  delete q;
}

TEST(AWSResponseText, PathsOfBothDocumentKinds) {
  AWSResponse response;
  ByteString error, text;
  const std::string json =
      R"({"a":{"s":"x y","n":null,"q":"\"","num":5,"arr":[{"v":"1"},{"v":"2"}]}})";
  ASSERT_EQ(response.ParseBody("application/x-amz-json-1.0", json.data(),
                               static_cast<int32_t>(json.size()), error),
            0);
  EXPECT_EQ(response.kind, AWSResponse::kJSON);
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {{"/json/a/s", "x y"},
               {"/json/a/n", ""},
               {"/json/a/num", "5"},
               {"/json/a/arr/[2]/v", "2"},
               {"/json/a/missing", ""}};
  for (const Case& c : cases) {
    ASSERT_EQ(response.GetResponseText(c.path, text, error), 0) << c.path;
    EXPECT_STREQ(text.CStr(), c.text) << c.path;
  }
  AWSResponse xml;
  const std::string body = Recorded("list-identities.xml");
  ASSERT_EQ(xml.ParseBody("text/xml", body.data(), static_cast<int32_t>(body.size()), error), 0);
  ASSERT_EQ(
      xml.GetResponseTextIndexed("/ListIdentitiesResponse/ListIdentitiesResult/Identities/member",
                                 1, "", text, error),
      0);
  EXPECT_STREQ(text.CStr(), "d.example");
  ASSERT_EQ(xml.GetResponseText("/ListIdentitiesResponse/Nothing", text, error), 0);
  EXPECT_STREQ(text.CStr(), "");
}

TEST(AWSResponseText, ServiceErrorTexts) {
  struct Case {
    const char* type;
    std::string body;
    const char* text;
    const char* codePath = "/ErrorResponse/Error/Code";
    const char* messagePath = "/ErrorResponse/Error/Message";
  } cases[] = {
      {"text/xml", Recorded("error-message-rejected.xml"),
       "MessageRejected:Did not have authority to send from email nobody@q.example"},
      {"text/xml",
       "<ErrorResponse><Error><Type>Sender</Type><Message>only a message</Message></Error>"
       "</ErrorResponse>",
       "only a message"},
      {"application/xml", "<ErrorResponse><Error><Code>Throttling</Code></Error></ErrorResponse>",
       "Throttling:"},
      {"application/json", R"({"__type":"J","message":"m"})", "J:m", "/json/__type",
       "/json/message"},
      {"application/x-amz-json-1.1", R"({"message":"only"})", "only", "/json/__type",
       "/json/message"},
      {"text/plain", "<ErrorResponse><Error><Code>X</Code></Error></ErrorResponse>", ""},
      {"text/xml", "<ErrorResponse><Error><Code>X</Co", ""},
      {"text/xml", "", ""},
  };
  for (const Case& c : cases) {
    AWSResponse response;
    ByteString text;
    ASSERT_EQ(response.ServiceErrorText(c.type, c.body.data(), static_cast<int32_t>(c.body.size()),
                                        c.codePath, c.messagePath, text),
              0);
    EXPECT_STREQ(text.CStr(), c.text) << c.body;
  }
}

TEST(AWSResponseText, MalformedXMLGivesTheParsersCode) {
  AWSResponse response;
  ByteString error;
  const std::string body = "<a><b></a>";
  const int r =
      response.ParseBody("text/xml", body.data(), static_cast<int32_t>(body.size()), error);
  EXPECT_NE(r, 0);
  EXPECT_FALSE(error.IsEmpty());
}

TEST(SESActionNames, TableOfTheTenActions) {
  const char* names[] = {"",
                         "SendRawEmail",
                         "DeleteIdentity",
                         "ListIdentities",
                         "VerifyEmailIdentity",
                         "VerifyDomainIdentity",
                         "SetIdentityNotificationTopic",
                         "SetIdentityFeedbackForwardingEnabled",
                         "GetIdentityNotificationAttributes",
                         "GetSendQuota",
                         "GetSendStatistics",
                         ""};
  for (int32_t i = 0; i < 12; ++i) EXPECT_STREQ(SESActionName(i, 0), names[i]) << i;
  EXPECT_STREQ(SESActionName(8, 1), "GetIdentityVerificationAttributes");
}

}  // namespace
}  // namespace tavrel
