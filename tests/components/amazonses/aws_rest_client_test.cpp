#include "components/amazonses/aws_rest_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aws_front_peer.h"
#include "components/amazonses/portable/aws_query_coding.h"
#include "components/amazonses/portable/sigv4_signer.h"
#include "core/codec/date_time.h"
#include "core/config_setting.h"
#include "platform/startup.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::Front;
using test::FrontURL;
using test::TakeFrontLog;

// A client as the SES engine sets it up, aimed at the front.
void AimAtFront(AWSRestClient& c) {
  plat::EnsureStarted();  // as a component's creation does: the CNG tables, Winsock
  ASSERT_EQ(c.Reset(), 0);
  ASSERT_EQ(c.SetServiceName("email"), 0);
  c.APIVersion.AssignCStr("2010-12-01");
  c.Endpoint.AssignCStr(FrontURL().c_str());
  c.ContentType.AssignCStr("application/x-www-form-urlencoded");
  c.ErrorCodeXPath.AssignCStr("/ErrorResponse/Error/Code");
  c.ErrorMessageXPath.AssignCStr("/ErrorResponse/Error/Message");
  c.SetAccessKey(test::kFrontAccessKey);
  c.SetSecretKey(test::kFrontSecretKey);
}

// One SES query action: the form, signed and posted to the endpoint.
int Action(AWSRestClient& c, const char* action, const char* name = nullptr,
           const char* value = nullptr) {
  ByteString form;
  AddFormParam(form, "AWSAccessKeyId", c.AccessKey.CStr());
  AddFormParam(form, "Action", action);
  if (name) AddFormParam(form, name, value);
  c.AddTimestampParam(form);
  AddFormParam(form, "Version", c.APIVersion.CStr());
  c.PostData.AssignString(form);
  if (int r = c.SignV4Post(form)) return r;
  return c.SendRequest("POST", false, false, nullptr);
}

std::string Text(AWSRestClient& c, const char* path) {
  ByteString out;
  EXPECT_EQ(c.GetResponseText(path, out), 0) << path;
  return out.CStr();
}

std::string Answer(AWSRestClient& c, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(c.ConfigText(key, &answer), 0) << key;
  return answer ? answer : "";
}

TEST(AWSRestClientFront, SignedActionIsVerifiedForwardedAndRead) {
  ASSERT_NE(Front().http, 0) << "the front needs the python3 with botocore and moto";
  AWSRestClient c;
  AimAtFront(c);
  ASSERT_EQ(Action(c, "VerifyEmailIdentity", "EmailAddress", "sender@front.example"), 0)
      << c.LastErrorText.CStr();
  EXPECT_EQ(Text(c, "/VerifyEmailIdentityResponse/ResponseMetadata/RequestId").size(), 52u);
  ASSERT_EQ(Action(c, "ListIdentities"), 0) << c.LastErrorText.CStr();
  // Other tests of this program may have stored identities first: the path with the empty
  // suffix selects a member, and ours is among them.
  EXPECT_NE(Text(c, "/ListIdentitiesResponse/ListIdentitiesResult/Identities/member[1]/"), "");
  EXPECT_NE(std::string(c.TransferredData.CStr()).find("<member>sender@front.example</member>"),
            std::string::npos);
  EXPECT_EQ(TakeFrontLog(), "");
  // The signed date is that of the client's clock reading.
  EXPECT_TRUE(c.HasHeader("x-amz-email-version"));
  EXPECT_FALSE(c.HasHeader("X-Amz-Email-Version"));
}

TEST(AWSRestClientFront, ScopeServiceSesCarriesItsVersionHeader) {
  AWSRestClient c;
  AimAtFront(c);
  c.ServiceName.AssignCStr("ses");
  c.APIVersion.AssignCStr("2019-09-27");
  ASSERT_EQ(Action(c, "GetSendQuota"), 0) << c.LastErrorText.CStr();
  EXPECT_EQ(Text(c, "/GetSendQuotaResponse/GetSendQuotaResult/Max24HourSend"), "200.0");
  const int32_t auth = c.HeaderNames.Find("Authorization", 0);
  ASSERT_GE(auth, 0);
  EXPECT_NE(std::string(c.HeaderValues.Item(auth)).find("/us-east-1/ses/aws4_request,"),
            std::string::npos);
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, WrongSecretIsRefusedThenTheRetrySucceeds) {
  AWSRestClient c;
  AimAtFront(c);
  c.SetSecretKey("not-the-secret");
  EXPECT_EQ(Action(c, "GetSendQuota"), kResultAWSRequest);
  EXPECT_EQ(std::string(c.LastErrorText.CStr()),
            "SignatureDoesNotMatch:The request signature we calculated does not match the "
            "signature you provided.");
  EXPECT_NE(TakeFrontLog(), "");
  c.SetSecretKey(test::kFrontSecretKey);
  ASSERT_EQ(Action(c, "GetSendQuota"), 0) << c.LastErrorText.CStr();
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, ErrorAnswersGiveTheServiceTextOrTheClientsCode) {
  struct Case {
    int status;
    const char* type;
    std::string body;
    bool serviceText;
    const char* text;
    const char* codePath = "/ErrorResponse/Error/Code";
    const char* messagePath = "/ErrorResponse/Error/Message";
  } cases[] = {
      {400, "text/xml",
       "<ErrorResponse><Error><Type>Sender</Type><Code>Throttling</Code><Message>Rate exceeded"
       "</Message></Error></ErrorResponse>",
       true, "Throttling:Rate exceeded"},
      {400, "text/xml",
       "<ErrorResponse><Error><Message>Only a message</Message></Error></ErrorResponse>", true,
       "Only a message"},
      {500, "text/xml",
       "<ErrorResponse><Error><Type>Receiver</Type><Code>InternalFailure</Code><Message>Oops"
       "</Message></Error></ErrorResponse>",
       true, "InternalFailure:Oops"},
      {503, "text/xml",
       "<ErrorResponse><Error><Code>ServiceUnavailable</Code></Error></ErrorResponse>", true,
       "ServiceUnavailable:"},
      {503, "", "", false, ""},
      {400, "application/json", R"({"__type":"Throttling","message":"slow down"})", true,
       "Throttling:slow down", "/json/__type", "/json/message"},
  };
  for (const Case& k : cases) {
    AWSRestClient c;
    AimAtFront(c);
    c.ErrorCodeXPath.AssignCStr(k.codePath);
    c.ErrorMessageXPath.AssignCStr(k.messagePath);
    test::QueueFrontFault(k.status, k.type, k.body);
    const int r = Action(c, "GetSendQuota");
    if (k.serviceText) {
      EXPECT_EQ(r, kResultAWSRequest) << k.body;
      EXPECT_STREQ(c.LastErrorText.CStr(), k.text);
    } else {
      EXPECT_NE(r, 0);
      EXPECT_NE(r, kResultAWSRequest);
    }
    ASSERT_EQ(Action(c, "GetSendQuota"), 0) << c.LastErrorText.CStr();
    EXPECT_EQ(Text(c, "/GetSendQuotaResponse/GetSendQuotaResult/MaxSendRate"), "1.0");
  }
  // A malformed success answer gives the parser's code and text.
  AWSRestClient c;
  AimAtFront(c);
  test::QueueFrontFault(200, "text/xml", "<GetSendQuotaResponse><a></b>");
  const int r = Action(c, "GetSendQuota");
  EXPECT_NE(r, 0);
  EXPECT_NE(r, kResultAWSRequest);
  EXPECT_FALSE(c.LastErrorText.IsEmpty());
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, CustomBodiesGoOutUnderTheSignedVerb) {
  struct Case {
    const char* verb;
    const char* sent;
  } cases[] = {
      {"", "POST"}, {"PUT", "PUT"}, {"PATCH", "PATCH"}, {"DELETE", "DELETE"}, {"MOVE", "PUT"}};
  for (const Case& k : cases) {
    AWSRestClient c;
    AimAtFront(c);
    c.HTTPMethod.AssignCStr(k.verb);
    ByteString body(std::string(k.verb) == "PATCH" ? std::string(1 << 20, 'x').c_str() : "{}");
    const char* response = nullptr;
    ASSERT_EQ(
        c.SignAndSend(FrontURL("/v2/email/outbound-emails").c_str(), &body, nullptr, &response), 0)
        << k.verb << " " << c.LastErrorText.CStr();
    EXPECT_EQ(std::string(response), "<Custom><Method>" + std::string(k.sent) +
                                         "</Method><Path>/v2/email/outbound-emails"
                                         "</Path></Custom>");
    EXPECT_STREQ(c.Method.CStr(), k.sent);
    EXPECT_STREQ(c.Region.CStr(), "us-east-1");
  }
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, CustomSendEmailFormIsAcceptedByTheModelAndStored) {
  AWSRestClient c;
  AimAtFront(c);
  ASSERT_EQ(Action(c, "VerifyEmailIdentity", "EmailAddress", "form@front.example"), 0);
  ByteString form;
  AddFormParam(form, "Action", "SendEmail");
  AddFormParam(form, "Source", "form@front.example");
  AddFormParam(form, "Destination.ToAddresses.member.1", "a@to.example");
  AddFormParam(form, "Destination.ToAddresses.member.2", "b@to.example");
  AddFormParam(form, "Message.Subject.Data", "Form subject");
  AddFormParam(form, "Message.Body.Text.Data", "Form body");
  AddFormParam(form, "Version", "2010-12-01");
  const char* response = nullptr;
  ASSERT_EQ(c.SignAndSend(FrontURL().c_str(), &form, nullptr, &response), 0)
      << c.LastErrorText.CStr();
  EXPECT_NE(std::string(response).find("<MessageId>"), std::string::npos) << response;
  EXPECT_EQ(TakeFrontLog(), "");
  EXPECT_NE(test::MotoGet("/moto-api/data.json").find("Form subject"), std::string::npos);
}

TEST(AWSRestClientFront, CustomGetsAreSignedWithEitherVersion) {
  AWSRestClient c;
  AimAtFront(c);
  c.SignatureVersion.AssignCStr("4");
  c.NameOnlyQueryParams.AssignCStr("acl");
  c.OtherHeaders.AssignCStr(
      "X-Amz-Meta: Mixed  Case\r\nX-Amz-Security-Token: FQoGZXIvYXdzEXAMPLE==\r\n");
  const char* response = nullptr;
  ASSERT_EQ(c.SignAndSend(FrontURL("/bucket/key?b=2&dup=z&dup=a&acl&e=&sp=a b&u=\xC3\xA9").c_str(),
                          nullptr, nullptr, &response),
            0)
      << c.LastErrorText.CStr();
  EXPECT_EQ(TakeFrontLog(), "");
  const std::string heads = test::TakeFrontRequests();
  EXPECT_NE(heads.find("/bucket/key?acl&b=2&dup=a&dup=z&e=&sp=a%20b&u=%C3%A9"), std::string::npos)
      << heads;
  EXPECT_NE(heads.find("\"X-Amz-Meta\", \"Mixed  Case\""), std::string::npos) << heads;

  AWSRestClient v2;
  AimAtFront(v2);
  ASSERT_EQ(v2.SignAndSend(FrontURL("/?b=2&a=1&c=&k=a b").c_str(), nullptr, nullptr, &response), 0)
      << v2.LastErrorText.CStr();
  EXPECT_STREQ(response, "<Custom><Signed>2</Signed></Custom>");
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, RefusalsThatSendNothing) {
  AWSRestClient c;
  AimAtFront(c);
  test::TakeFrontRequests();
  // A URL that carries its own signature goes out unsigned, as written.
  const char* response = nullptr;
  EXPECT_EQ(c.SignAndSend(FrontURL("/?a=1&Signature=abc").c_str(), nullptr, nullptr, &response),
            kResultAWSRequest);
  EXPECT_STREQ(c.LastErrorText.CStr(), "InvalidParameterValue:SignatureMethod");
  std::string heads = test::TakeFrontRequests();
  EXPECT_EQ(heads.find("Authorization"), std::string::npos) << heads;
  EXPECT_NE(TakeFrontLog(), "");

  c.SignCustomRequest = false;
  ByteString body("x=1");
  EXPECT_EQ(c.SignAndSend(FrontURL().c_str(), &body, nullptr, &response), kResultAWSRequest);
  EXPECT_STREQ(c.LastErrorText.CStr(), kTextCustomBodyRefused);

  EXPECT_EQ(c.SendRequest("BREW", false, false, nullptr), kResultAWSRequest);
  EXPECT_STREQ(c.LastErrorText.CStr(), "The HTTP method is not supported.");

  c.SignCustomRequest = true;
  c.SignatureVersion.AssignCStr("4");
  c.OtherHeaders.AssignCStr("X-Evil: a\nInjected: b\r\n");
  EXPECT_EQ(c.SignAndSend(FrontURL("/x").c_str(), nullptr, nullptr, &response),
            kResultBadRequestText);
  EXPECT_NE(std::string(c.LastErrorText.CStr()).find("The request was not sent: "),
            std::string::npos);
  EXPECT_EQ(test::TakeFrontRequests(), "");
}

// The TLS notifications of the client, as the engine's sink receives them.
class TLSRecordingClient : public AWSRestClient {
 public:
  int OnSSLServerAuthentication(const void* certificate, int32_t length, const char* subject,
                                const char* issuer, const char* status, int* accept) override {
    authentications.push_back(std::string(subject) + "|" + status);
    return AWSRestClient::OnSSLServerAuthentication(certificate, length, subject, issuer, status,
                                                    accept);
  }
  int OnSSLStatus(const char* message) override {
    ++statuses;
    return AWSRestClient::OnSSLStatus(message);
  }
  std::vector<std::string> authentications;
  int statuses = 0;
};

TEST(AWSRestClientFront, ActionsOverTLSDirectAndThroughAProxyTunnel) {
  const test::FrontProcess& front = test::SharedFront();
  ASSERT_NE(front.ports.tls, 0);
  // tinyproxy on a free port, CONNECT allowed to the front's TLS port.
  const test::TinyProxy proxy("ses-tinyproxy", front.ports.tls);
  ASSERT_NE(proxy.port, 0);
  const int proxyPort = proxy.port;
  for (bool viaProxy : {false, true}) {
    SCOPED_TRACE(viaProxy ? "through tinyproxy" : "direct");
    TLSRecordingClient c;
    AimAtFront(c);
    const char* ignored = nullptr;
    ASSERT_EQ(c.ConfigText("UseInternalSecurityAPI=True", &ignored), 0);
    c.SSLServerCACerts.AssignCStr(front.Read("ca.pem").c_str());
    c.Endpoint.AssignCStr(("https://localhost:" + std::to_string(front.ports.tls) + "/").c_str());
    if (viaProxy) {
      c.ProxyServer.AssignCStr("127.0.0.1");
      c.ProxyPort = proxyPort;
    }
    ASSERT_EQ(Action(c, "GetSendQuota"), 0)
        << c.LastErrorText.CStr() << proxy.Read("out.txt") << proxy.Read("tinyproxy.conf");
    EXPECT_EQ(Text(c, "/GetSendQuotaResponse/GetSendQuotaResult/Max24HourSend"), "200.0");
    ASSERT_EQ(c.authentications.size(), 1u);
    EXPECT_NE(c.authentications[0].find("CN=localhost"), std::string::npos) << c.authentications[0];
    EXPECT_GT(c.statuses, 0);
  }
  const std::string proxyLog = proxy.Read("tinyproxy.log");
  EXPECT_NE(proxyLog.find("CONNECT"), std::string::npos) << proxyLog;
  EXPECT_EQ(TakeFrontLog(), "");
}

TEST(AWSRestClientFront, ClockSkewIsRefusedAsExpired) {
  // A front whose clock runs twenty minutes ahead.
  const test::FrontProcess skewed("faketime -f '+20m' ");
  ASSERT_NE(skewed.ports.http, 0);
  AWSRestClient c;
  AimAtFront(c);
  c.Endpoint.AssignCStr(("http://127.0.0.1:" + std::to_string(skewed.ports.http) + "/").c_str());
  EXPECT_EQ(Action(c, "GetSendQuota"), kResultAWSRequest);
  EXPECT_EQ(
      std::string(c.LastErrorText.CStr()).rfind("SignatureDoesNotMatch:Signature expired: ", 0), 0u)
      << c.LastErrorText.CStr();
}

class LoggingClient : public AWSRestClient {
 public:
  int FireLog(int level, const char* message, const char* type) override {
    logs +=
        std::to_string(level) + " " + (type ? type : "") + ": " + (message ? message : "") + "\n";
    return 0;
  }
  std::string logs;
};

TEST(AWSRestClientFront, SecretsReachNoLogLine) {
  LoggingClient c;
  AimAtFront(c);
  c.SetLogLevel(3);
  ASSERT_EQ(Action(c, "GetSendQuota"), 0) << c.LastErrorText.CStr();
  const std::string auth = c.HeaderValues.Item(c.HeaderNames.Find("Authorization", 0));
  const std::string signature = auth.substr(auth.find("Signature=") + 10);
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_NE(c.logs.find("x-amz-date: "), std::string::npos) << c.logs;  // the headers are logged
  EXPECT_NE(c.logs.find("Authorization: ******"), std::string::npos) << c.logs;
  EXPECT_EQ(c.logs.find(signature), std::string::npos) << c.logs;
  EXPECT_EQ(c.logs.find(test::kFrontSecretKey), std::string::npos);
  EXPECT_EQ(c.logs.find("wJalrXUtnFEMI"), std::string::npos);
}

TEST(AWSRestClientConfig, KeysAnswerAndSet) {
  AWSRestClient c;
  AimAtFront(c);
  EXPECT_EQ(Answer(c, "SignCustomRequest"), "True");
  ConfigSetting s;
  s.Parse("SignCustomRequest=no");
  const char* answer = nullptr;
  ASSERT_EQ(c.Config(s, &answer), 0);
  EXPECT_EQ(Answer(c, "SignCustomRequest"), "False");
  EXPECT_EQ(c.ConfigText("Region=eu-west-1", &answer), 0);
  EXPECT_EQ(Answer(c, "URL"), "https://email.eu-west-1.amazonaws.com/");
  EXPECT_EQ(Answer(c, "Region"), "eu-west-1");
  c.ConfigText("Region=", &answer);
  EXPECT_EQ(Answer(c, "URL"), "https://email.us-east-1.amazonaws.com/");
  EXPECT_NE(c.ConfigText("FullRequest", &answer), 0);
  EXPECT_STREQ(c.LastErrorText.CStr(), "You must set TransferredRequest to On first.");
  c.ConfigText("APIVersion=2019-09-27", &answer);
  EXPECT_EQ(Answer(c, "APIVersion"), "2019-09-27");
  c.ConfigText("NameOnlyQueryParams=acl,uploads", &answer);
  EXPECT_EQ(Answer(c, "NameOnlyQueryParams"), "acl,uploads");
}

TEST(AWSRestClientDates, ASetClockGivesBothDateTexts) {
  AWSRestClient c;
  AimAtFront(c);
  c.Clock = [] {
    int64_t ms = 0;
    ComposeUnixMs(2024, 10, 5, 13, 47, 29, 0, &ms);
    return ms;
  };
  ByteString body;
  ASSERT_EQ(c.SignV4Post(body), 0);
  EXPECT_STREQ(c.HeaderValues.Item(c.HeaderNames.Find("Date", 0)), "Sat, 05 Oct 2024 13:47:29 GMT");
  EXPECT_STREQ(c.HeaderValues.Item(c.HeaderNames.Find("x-amz-date", 0)), "20241005T134700Z");
  const std::string auth = c.HeaderValues.Item(c.HeaderNames.Find("Authorization", 0));
  EXPECT_NE(
      auth.find("Credential=AKIAIOSFODNN7EXAMPLE/20241005/us-east-1/email/aws4_request,"
                "SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-amz-email-version,"),
      std::string::npos)
      << auth;
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

int64_t FixedClock() {
  int64_t ms = 0;
  ComposeUnixMs(2024, 10, 5, 13, 47, 29, 0, &ms);
  return ms;
}

// The rows of the signature table signed by SignV4 on the built request, each compared with
// botocore's SigV4Auth over the same headers (tests/peers/sigv4_oracle.py).
TEST(AWSRestClientSignatures, BuiltRequestsEqualBotocore) {
  struct Row {
    const char* service;
    const char* body;
  } rows[] = {
      {"email", "Action=SendRawEmail&RawMessage.Data=RnJvbTogYQ%3D%3D&Timestamp=T"},
      {"email", "Action=ListIdentities&MaxItems=0&Timestamp=T&Version=2010-12-01"},
      {"ses", "Action=GetSendQuota&Timestamp=T"},
      {"ses", "Action=VerifyEmailIdentity&EmailAddress=a%40b.example&Timestamp=T&Version=V"},
      {"email", ""},
  };
  test::PeerDir dir("sigv4-built");
  std::vector<std::string> signatures;
  {
    std::ofstream file(dir.Host("rows.txt"), std::ios::binary);
    for (const Row& row : rows) {
      AWSRestClient c;
      ASSERT_EQ(c.Reset(), 0);
      c.Clock = FixedClock;
      c.SetServiceName(row.service);
      c.APIVersion.AssignCStr(std::string(row.service) == "ses" ? "2019-09-27" : "2010-12-01");
      c.SetAccessKey(test::kFrontAccessKey);
      c.SetSecretKey(test::kFrontSecretKey);
      const ByteString body(row.body);
      ASSERT_EQ(c.SignV4Post(body), 0);
      std::string headers, hash;
      for (int32_t i = 0; i < c.HeaderNames.Count(); ++i) {
        const std::string name = c.HeaderNames.Item(i), value = c.HeaderValues.Item(i);
        if (name == "Authorization") {
          signatures.push_back(value.substr(value.find("Signature=") + 10));
          continue;
        }
        if (name == "x-amz-content-sha256") hash = value;
        headers += name + '\0' + value + '\0';
      }
      ByteString host;
      ASSERT_EQ(SigningHostOfURL(c.Endpoint.CStr(), host), 0);
      headers += std::string("host") + '\0' + host.CStr() + '\0';
      file << "v4\t" << test::HexText("POST") << "\t" << test::HexText(c.Endpoint.CStr()) << "\t"
           << test::HexText(headers) << "\t" << test::HexText(hash) << "\t"
           << test::HexText("20241005T134700Z") << "\t" << test::HexText(test::kFrontAccessKey)
           << "\t" << test::HexText(test::kFrontSecretKey) << "\t" << test::HexText("us-east-1")
           << "\t" << test::HexText(row.service) << "\t\n";
    }
  }
  const std::vector<std::string> lines = test::PeerLines(
      dir, std::string(TAVREL_PATH_PYTHON) + " " +
               test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/sigv4_oracle.py") +
               " " + dir.Unix("rows.txt"));
  ASSERT_EQ(lines.size(), std::size(rows));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(lines[i].rfind(' ') + 1), signatures[i]) << "row " << i;
}

}  // namespace
}  // namespace tavrel
