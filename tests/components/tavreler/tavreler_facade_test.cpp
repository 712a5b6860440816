// TavrelerFacade under Wine: one composed message sent through each provider to its fake
// (the verifying SES front before moto, the fake Gmail service, the fake Graph server), read
// back with Python's email; the configuration routing, the provider switch, the settings
// transfer into the selected engine only, and the queue folder with its state steps.
#include "components/tavreler/tavreler_facade.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../amazonses/aws_front_peer.h"
#include "../office365/graph_peer.h"
#include "core/config_setting.h"
#include "net/http/http_client_sink.h"
#include "platform/file.h"
#include "support/google_service_peer.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

// AimSESAtFront registers this address with the fake service; another sender, such as one at
// unverified.example, is refused there.
const char kSender[] = "sender@tavreler.example";

// The answer stays null when the facade gives none, and callers then see an empty string. Pass
// code where that must be told apart from an empty value.
std::string Ask(TavrelerFacade& f, const std::string& key, int* code = nullptr) {
  const char* answer = nullptr;
  const int r = f.ConfigText(key.c_str(), &answer);
  if (code) *code = r;
  return answer ? answer : "";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of tests/peers/tavreler_sent_mail.py for a file of the given kind.
std::vector<std::string> SentMail(const std::string& kind, const std::string& bytes) {
  test::PeerDir dir("tavreler-mail");
  // The temporary stream closes at the end of this statement, so the script finds the complete
  // file when it starts.
  std::ofstream(dir.Host("in"), std::ios::binary) << bytes;
  return test::PeerLines(dir, std::string(TAVREL_PATH_PYTHON) + " " +
                                  test::PeerPath(std::string(TAVREL_SOURCE_DIR) +
                                                 "/tests/peers/tavreler_sent_mail.py") +
                                  " " + kind + " " + dir.Unix("in"));
}

// The lines of the last message moto stored.
std::vector<std::string> LastMotoMessage() {
  const std::vector<std::string> lines = test::MotoStoredMail();
  size_t start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line beginning with "M " opens a stored message, so the last such line decides where the
    // result starts. From M, a, M, b the start is 3 and only b is returned. Without any such line
    // the whole list comes back.
    if (lines[i].rfind("M ", 0) == 0) start = i + 1;
  }
  return std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end());
}

// The sink counts notifications and keeps error texts as "code description". It accepts every
// server certificate, which lets the TLS test reach the fake's own certificate without a trust
// setup.
class RecordingSink : public HTTPClientSink {
 public:
  int Log(int32_t* level, const char** message, const char** type) override {
    // The count rises before onLog runs, so a callback that starts a nested call already sees its
    // own event counted.
    ++logs;
    (void)level, (void)message, (void)type;
    if (onLog) return onLog();
    return 0;
  }
  int Error(int32_t* code, const char** description) override {
    errors.push_back(std::to_string(*code) + " " + *description);
    return 0;
  }
  int SSLStatus(const char**) override { return ++sslStatus, 0; }
  int SSLServerAuthentication(const char**, int32_t*, const char**, const char**, const char**,
                              int32_t* accept) override {
    ++serverAuthentications;
    *accept = 1;
    return 0;
  }
  int logs = 0, sslStatus = 0, serverAuthentications = 0;
  std::vector<std::string> errors;
  std::function<int()> onLog;
};

class TavrelerFacadeTest : public ::testing::Test {
 protected:
  // The tests rely on these start values: provider 0 is selected without a call, and Reset returns
  // to it as long as OAuthResetData is 1.
  void SetUp() override {
    ASSERT_TRUE(f.Init());
    ASSERT_EQ(f.ServiceProvider, 0);
    ASSERT_EQ(f.OAuthResetData, 1);
  }
  // The keys are set twice on purpose. The facade's values serve Send, while VerifyEmailIdentity
  // is called on the engine directly, past the facade, and needs the engine's own. Without that
  // call the fake service would refuse kSender.
  void AimSESAtFront() {
    f.sesProvider.Endpoint.AssignCStr(test::FrontURL().c_str());
    f.AccessKey.AssignCStr(test::kFrontAccessKey);
    f.SecretKey.AssignCStr(test::kFrontSecretKey);
    f.sesProvider.SetAccessKey(test::kFrontAccessKey);
    f.sesProvider.SetSecretKey(test::kFrontSecretKey);
    ASSERT_EQ(f.sesProvider.VerifyEmailIdentity(kSender), 0) << f.sesProvider.LastErrorText.CStr();
  }
  // Gmail through the fake: its tokens by the engine's own OAuth settings, the CONNECT port
  // and the test CA through the facade's settings.
  void AimGmailAtFake(const test::GooglePeer& google) {
    // The provider is chosen first because the OAuth setters and the CA setting below go to the
    // engine selected at that moment.
    ASSERT_EQ(f.SetServiceProvider(kProviderGmail), 0);
    const std::string tokenURL =
        "http://127.0.0.1:" + std::to_string(google.httpPort) + "/o/oauth2/token";
    ASSERT_EQ(f.SetOAuthText(kOAuthServerTokenURL, tokenURL.c_str()), 0);
    f.SetOAuthText(kOAuthClientId, "app");
    // The secret contains &, +, / and =, characters that must be encoded in a form body, so a
    // token request that sent them raw would carry a different secret.
    f.SetOAuthText(kOAuthClientSecret, "s3cr&t+/=");
    f.SetOAuthNumber(kOAuthGrantType, 3);
    // An access token cached earlier would be used in place of one fetched with these settings.
    f.gmailProvider.OAuthEngine.Cache.Clear();
    f.ProxyServer.AssignCStr("127.0.0.1");
    f.ProxyPort = google.httpPort;
    f.SSLProvider = 2;
    int code = 0;
    Ask(f, "SSLServerCACerts=" + google.ca, &code);
    ASSERT_EQ(code, 0);
  }
  void Compose(const std::string& from = kSender) {
    HTMLMailer& m = f.mailer;
    ASSERT_EQ(Ask(f, "Charset=utf-8"), "");
    ASSERT_EQ(m.EncodeFrom(from.c_str()), 0);
    ASSERT_EQ(m.Recipients.ParseAddresses("to@rcpt.example", RecipientList::kRecipientTo), 0);
    ASSERT_EQ(m.Recipients.ParseAddresses("cc@rcpt.example", RecipientList::kRecipientCc), 0);
    ASSERT_EQ(m.Recipients.ParseAddresses("bcc@rcpt.example", RecipientList::kRecipientBcc), 0);
    // The literal is split because a hex escape takes every hex digit that follows: \x9F directly
    // before e would be read as one longer escape.
    ASSERT_EQ(m.EncodeSubject("Gr\xC3\xBC\xC3\x9F"
                              "e"),
              0);
    ASSERT_EQ(m.SetMessageHTML("<p>Hello <b>HTML</b></p>"), 0);
    m.PlainText.AssignCStr("plain text");
    const std::string file = test::PeerTempDir("tavreler-att") + "\\report.txt";
    std::ofstream(file, std::ios::binary) << "file \x01\x02 bytes";
    ASSERT_EQ(f.AddAttachment(file.c_str()), 0);
    // An empty path adds a second entry without a file, and the next line fills it from memory.
    // The length 4 is needed because the data starts with a zero byte; the parsed mail shows it
    // later as 00ff7a7a.
    ASSERT_EQ(f.AddAttachment(""), 0);
    ASSERT_EQ(m.SetAttachmentData(1, "\x00\xFFzz", 4, "data.bin"), 0);
  }
  TavrelerFacade f;
};

// The parsed lines without the raw one, and the raw bytes as hex.
void Split(const std::vector<std::string>& lines, std::vector<std::string>& parsed,
           std::string& raw) {
  // The parsed lines are appended to whatever the vector already holds, so a caller that reuses
  // one must clear it first. The raw text is replaced only if a line beginning with "R " exists.
  for (const std::string& l : lines) {
    if (l.rfind("R ", 0) == 0) {
      raw = l.substr(2);
    } else {
      parsed.push_back(l);
    }
  }
}

// The same facade sends three times, once through each engine. Each service must have received
// exactly the bytes of its own send, and the parsed contents of all three must be equal.
TEST_F(TavrelerFacadeTest, EachProviderReceivesTheSameComposedMessage) {
  AimSESAtFront();
  Compose();
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  EXPECT_EQ(f.busy, 0);
  // rawMessage is replaced by the next composition, so a copy is taken after each send.
  const std::string sentRaw(f.rawMessage.CStr(), static_cast<size_t>(f.rawMessage.Length()));
  // A multipart message carries no transfer encoding of its own.
  const std::string head = sentRaw.substr(0, sentRaw.find("\r\n\r\n"));
  EXPECT_EQ(head.find("Content-Transfer-Encoding"), std::string::npos) << head;
  // The facade adds the encoding line to the mailer's extra headers, yet the finished multipart
  // head leaves it out.
  EXPECT_STREQ(f.mailer.SavedHeaderLines.CStr(), "Content-Transfer-Encoding: base64\r\n");
  std::vector<std::string> ses;
  std::string sesRaw;
  Split(LastMotoMessage(), ses, sesRaw);
  EXPECT_EQ(sesRaw, test::HexText(sentRaw));
  EXPECT_EQ(test::TakeFrontLog(), "");

  // Gmail: the fake's tokens through the engine's own OAuth settings, the proxy and the CA
  // through the facade.
  const test::GooglePeer& google = test::Google();
  ASSERT_NE(google.httpPort, 0);
  test::GoogleControl("reset");
  AimGmailAtFake(google);
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  const std::string gmailSent(f.rawMessage.CStr(), static_cast<size_t>(f.rawMessage.Length()));
  const std::vector<test::GoogleRequest> log = test::GoogleApiLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().path, "/gmail/v1/users/me/messages/send");
  EXPECT_EQ(log.back().authorization.rfind("Bearer ", 0), 0u);
  std::vector<std::string> gmail;
  std::string gmailRaw;
  Split(SentMail("gmail", log.back().body), gmail, gmailRaw);
  EXPECT_EQ(gmailRaw, test::HexText(gmailSent));
  EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});

  // Office365: the fake Graph server's endpoints and token on the engine, the TLS choice from
  // the facade.
  ASSERT_EQ(f.SetServiceProvider(kProviderOffice365), 0);
  ASSERT_EQ(test::ConnectToGraphServer(f.office365Provider), "");
  // The proxy set for Gmail is the facade's own value and would be carried into this engine as
  // well.
  f.ProxyServer.Clear();
  test::GraphControl("requests");
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText() << test::GraphControl("refusals");
  const std::string graphSent(f.rawMessage.CStr(), static_cast<size_t>(f.rawMessage.Length()));
  std::vector<std::string> graph;
  std::string graphRaw;
  Split(SentMail("graph", test::GraphControl("requests")), graph, graphRaw);
  EXPECT_EQ(graphRaw, test::HexText(graphSent));
  EXPECT_EQ(test::GraphControl("refusals"), "[]");

  EXPECT_FALSE(ses.empty());
  // The comparison uses the parsed lines, with the raw one already taken out by Split. Raw bytes
  // are compared only within one send, since each send composes the message anew.
  EXPECT_EQ(ses, gmail);
  EXPECT_EQ(ses, graph);
  std::string text;
  for (const std::string& l : ses) text += l + "\n";
  EXPECT_NE(text.find("H Subject: Gr\xC3\xBC\xC3\x9F"
                      "e"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("H Bcc: bcc@rcpt.example"), std::string::npos) << text;
  EXPECT_NE(text.find("P text/plain report.txt " + test::HexText("file \x01\x02 bytes")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(std::string("P application/octet-stream data.bin 00ff7a7a")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("P text/plain - " + test::HexText("plain text")), std::string::npos) << text;
  EXPECT_NE(text.find("P text/html - " + test::HexText("<p>Hello <b>HTML</b></p>")),
            std::string::npos)
      << text;
}

TEST_F(TavrelerFacadeTest, AuthorizeGetsTheGmailTokenTheSendThenCarries) {
  const test::GooglePeer& google = test::Google();
  ASSERT_NE(google.httpPort, 0);
  test::GoogleControl("reset");
  AimGmailAtFake(google);
  ASSERT_EQ(f.Authorize(), 0) << f.gmailProvider.OAuthEngine.LastErrorText.CStr();
  const std::string token = f.GetOAuthText(kOAuthAccessToken);
  ASSERT_FALSE(token.empty());
  // The token lives in the engine's OAuth settings. The facade's Authorization stays empty, so the
  // header seen below does not come from there.
  EXPECT_STREQ(f.Authorization.CStr(), "");
  Compose();
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  const std::vector<test::GoogleRequest> log = test::GoogleApiLog();
  ASSERT_FALSE(log.empty());
  // The helper's token, as the service issued it (the settings show it form-decoded).
  EXPECT_EQ(log.back().authorization.rfind("Bearer at", 0), 0u) << log.back().authorization;
  EXPECT_EQ(token.rfind("at", 0), 0u) << token;
  EXPECT_EQ(test::GoogleViolations(), std::vector<std::string>{});
  // The SES and Office365 engines were not touched by the Gmail send.
  EXPECT_STREQ(f.sesProvider.ProxyServer.CStr(), "");
  EXPECT_STREQ(f.office365Provider.ProxyServer.CStr(), "");
  EXPECT_TRUE(f.sesProvider.MIMEMessage.IsEmpty());
  EXPECT_TRUE(f.office365Provider.MIMEMessage.IsEmpty());
}

TEST_F(TavrelerFacadeTest, AnEngineFailureLeavesTheFacadeIdleAndItsTextFound) {
  AimSESAtFront();
  Compose("stranger@unverified.example");
  EXPECT_EQ(f.Send(), kResultAWSRequest);
  // busy must return to 0 after a failure too, or the second send below would be refused. Only the
  // sender is changed before that one succeeds, so the composed state outlives the failure.
  EXPECT_EQ(f.busy, 0);
  EXPECT_STREQ(f.FindLastErrorText(),
               "MessageRejected:Did not have authority to send from email "
               "stranger@unverified.example");
  ASSERT_EQ(f.mailer.EncodeFrom(kSender), 0);
  EXPECT_EQ(f.Send(), 0) << f.FindLastErrorText();
}

TEST_F(TavrelerFacadeTest, ASendFromAnEventHandlerIsBusyAndEventsReachTheSink) {
  AimSESAtFront();
  Compose();
  RecordingSink sink;
  f.Sink = &sink;
  int nested = -1;
  std::string nestedText;
  sink.onLog = [&]() {
    // nested starts at -1 so that only the first log event tries a send. The refusal's text is
    // copied inside the callback, while the outer send is still running and before it can set a
    // text of its own.
    if (nested == -1) {
      nested = f.Send();
      nestedText = f.LastErrorText.CStr();
    }
    return 0;
  };
  Ask(f, "LogLevel=3");
  f.sesProvider.LogLevel = 3;
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  EXPECT_GT(sink.logs, 0);
  EXPECT_EQ(nested, kResultTavrelerBusy);
  EXPECT_EQ(nestedText, kTextTavrelerBusy);
  EXPECT_EQ(f.busy, 0);
  // The sink is a local of the test while the facade belongs to the fixture and lives longer, so
  // the pointer is taken back before the sink goes.
  f.Sink = nullptr;
}

// One call serves three receivers. KeepQueue and CodePage are the facade's, ParseHTML the
// mailer's, and SESVersion belongs to the SES engine and is known only while that one is selected.
TEST_F(TavrelerFacadeTest, ConfigReachesTheFacadeTheMailerOrTheSelectedEngineOnly) {
  int code = 0;
  EXPECT_EQ(Ask(f, "KeepQueue"), "False");
  Ask(f, "KeepQueue=True");
  EXPECT_EQ(f.KeepQueue, 1);
  EXPECT_EQ(Ask(f, "ParseHTML"), "True");
  Ask(f, "ParseHTML=False");
  EXPECT_EQ(f.mailer.ParseHTML, 0);
  Ask(f, "Charset=iso-8859-1");
  EXPECT_EQ(Ask(f, "Charset"), "iso-8859-1");
  Ask(f, "SESVersion=2", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.sesProvider.SESVersion, 2);
  ASSERT_EQ(f.SetServiceProvider(kProviderGmail), 0);
  // The refused value is 1 and the stored one is 2, so the check two lines on would notice a
  // setting that reached the SES engine after all.
  Ask(f, "SESVersion=1", &code);
  EXPECT_EQ(code, kResultUnknownConfig);
  EXPECT_STREQ(f.gmailProvider.LastErrorText.CStr(), kTextUnknownConfig);
  EXPECT_EQ(f.sesProvider.SESVersion, 2);
  ASSERT_EQ(f.SetServiceProvider(kProviderAmazonSES), 0);
  // The code and the stored value are checked apart: the facade takes the new value even though
  // the call returns kResultUnknownConfig.
  Ask(f, "OAuthResetData=False", &code);
  EXPECT_EQ(code, kResultUnknownConfig);
  EXPECT_EQ(f.OAuthResetData, 0);
  EXPECT_EQ(Ask(f, "OAuthResetData"), "False");
  Ask(f, "CodePage=1252");
  EXPECT_EQ(f.CodePage, 1252);
}

TEST_F(TavrelerFacadeTest, OnlyThreeProvidersAreStoredAndResetFollowsOAuthResetData) {
  struct Case {
    int32_t value;
    int result;
  };
  // Refused values come first and leave the start value 0; then 2, 0 and 1 are each stored. The
  // list ends on 1 so that the Reset after it has something to change back to 0.
  const Case cases[] = {{3, 702}, {-1, 702}, {1000, 702}, {-5, 702}, {2, 0}, {0, 0}, {1, 0}};
  int32_t kept = 0;
  for (const Case& c : cases) {
    // The text is emptied before each case, so an accepted value must leave it empty and a refused
    // one must write it anew.
    f.LastErrorText.Clear();
    EXPECT_EQ(f.SetServiceProvider(c.value), c.result) << c.value;
    if (c.result == 0) kept = c.value;
    EXPECT_EQ(f.ServiceProvider, kept) << c.value;
    EXPECT_STREQ(f.LastErrorText.CStr(), c.result ? kTextInvalidProvider : "") << c.value;
  }
  EXPECT_EQ(f.Reset(), 0);
  EXPECT_EQ(f.ServiceProvider, 0);
  f.OAuthResetData = 0;
  f.SetServiceProvider(1);
  EXPECT_EQ(f.Reset(), 0);
  EXPECT_EQ(f.ServiceProvider, 1);
}

// With SES selected the setters return 0 but keep nothing, and the getters give an empty text or
// 0. Authorize returns kResultInvalidProvider there without setting a text.
TEST_F(TavrelerFacadeTest, OAuthSettingsAreTheSelectedProvidersOwn) {
  EXPECT_EQ(f.SetOAuthText(kOAuthClientId, "ses-id"), 0);
  EXPECT_STREQ(f.GetOAuthText(kOAuthClientId), "");
  EXPECT_EQ(f.SetOAuthNumber(kOAuthGrantType, 3), 0);
  EXPECT_EQ(f.GetOAuthNumber(kOAuthGrantType), 0);
  EXPECT_EQ(f.GetOAuthNumber(kOAuthRequestRefreshToken), 0);
  // The id given while SES was selected must not have slipped into the Gmail engine's settings.
  EXPECT_STREQ(f.gmailProvider.OAuthEngine.Settings.GetClientId(), "");
  EXPECT_EQ(f.Authorize(), kResultInvalidProvider);
  EXPECT_STREQ(f.LastErrorText.CStr(), "");
  f.SetServiceProvider(1);
  EXPECT_EQ(f.SetOAuthText(kOAuthClientId, "gmail-id"), 0);
  EXPECT_STREQ(f.GetOAuthText(kOAuthClientId), "gmail-id");
  const std::string gmailScope = f.GetOAuthText(kOAuthAuthorizationScope);
  f.SetServiceProvider(2);
  EXPECT_STREQ(f.GetOAuthText(kOAuthClientId), "");
  EXPECT_STREQ(f.GetOAuthText(kOAuthAuthorizationScope), kOffice365Scopes);
  EXPECT_NE(gmailScope, kOffice365Scopes);
  EXPECT_STREQ(f.gmailProvider.OAuthEngine.Settings.GetClientId(), "gmail-id");
}

TEST_F(TavrelerFacadeTest, AttachmentNamesAreTheLastPartOfTheirPath) {
  // Both kinds of slash end the folder part, and the file path itself is kept as it was given.
  const char* const cases[][2] = {{"C:\\dir\\a.txt", "a.txt"},
                                  {"a.txt", "a.txt"},
                                  {"\\a.txt", "a.txt"},
                                  {"d/e/b.bin", "b.bin"}};
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(f.AddAttachment(cases[i][0]), 0);
    EXPECT_STREQ(f.mailer.GetAttachmentName(i), cases[i][1]);
    EXPECT_STREQ(f.mailer.GetAttachmentFile(i), cases[i][0]);
  }
  // Four attachments were added, so the valid indexes are 0 to 3 and 4 is the first one refused.
  EXPECT_EQ(f.SetAttachmentStream(4, nullptr), 169);
}

// ComposeRawMessage finds its own line from the first run and does not add it again. A
// Content-Transfer-Encoding line the host has set is also kept, with its 8bit value, and the
// header text only gains its missing line end.
TEST_F(TavrelerFacadeTest, TwoCompositionsAddTheEncodingLineOnce) {
  Compose();
  ASSERT_EQ(f.ComposeRawMessage(), 0);
  ASSERT_EQ(f.ComposeRawMessage(), 0);
  const std::string extra = f.mailer.SavedHeaderLines.CStr();
  EXPECT_EQ(extra, "Content-Transfer-Encoding: base64\r\n");
  EXPECT_EQ(f.mailer.MessageTextEncoding, 2);
  f.mailer.SetHeadersText("X-A: 1\r\nContent-Transfer-Encoding: 8bit");
  ASSERT_EQ(f.ComposeRawMessage(), 0);
  EXPECT_STREQ(f.mailer.SavedHeaderLines.CStr(), "X-A: 1\r\nContent-Transfer-Encoding: 8bit\r\n");
}

// ---- the settings transfer

TEST_F(TavrelerFacadeTest, SettingsGoIntoTheSelectedEngineOnly) {
  ASSERT_EQ(f.firewall.SetType(2), 0);
  // Port 0 leaves the choice to the transfer: for type 2 the engine receives 1080, while the
  // facade's own value stays 0.
  f.firewall.Port = 0;
  ASSERT_EQ(f.firewall.SetHost("localhost"), 0);
  f.ProxyServer.AssignCStr("proxy.example");
  f.ProxyPort = 3128;
  f.SetServiceProvider(1);
  f.Authorization.AssignCStr("Bearer abc");
  EXPECT_EQ(f.firewall.Type, 2);
  EXPECT_NE(f.firewall.Address, 0u);
  ASSERT_EQ(f.ApplySettings(), 0) << f.FindLastErrorText();
  EXPECT_EQ(f.gmailProvider.Firewall.Type, 2);
  EXPECT_EQ(f.gmailProvider.Firewall.Port, 1080);
  EXPECT_EQ(f.firewall.Port, 0);
  // SetHost has resolved the name already, and the engine is given the address as text instead of
  // "localhost".
  EXPECT_STREQ(f.gmailProvider.Firewall.Host.CStr(), "127.0.0.1");
  EXPECT_STREQ(f.gmailProvider.ProxyServer.CStr(), "proxy.example");
  EXPECT_EQ(f.gmailProvider.ProxyPort, 3128);
  EXPECT_STREQ(f.gmailProvider.Authorization.CStr(), "Bearer abc");
  // The other two engines are as they were.
  EXPECT_EQ(f.sesProvider.Firewall.Type, 0);
  EXPECT_EQ(f.office365Provider.Firewall.Type, 0);
  EXPECT_STREQ(f.sesProvider.ProxyServer.CStr(), "");
  EXPECT_STREQ(f.office365Provider.Authorization.CStr(), "");

  // A failed lookup leaves no earlier address behind: the transfer still succeeds and now empties
  // the engine's firewall host.
  ASSERT_NE(f.firewall.SetHost("no-such-host.invalid"), 0);
  ASSERT_EQ(f.ApplySettings(), 0) << f.FindLastErrorText();
  EXPECT_STREQ(f.gmailProvider.Firewall.Host.CStr(), "");
}

TEST_F(TavrelerFacadeTest, RefusedCertificateAndTLSSettingsSendNothing) {
  AimSESAtFront();
  Compose();
  test::TakeFrontRequests();
  f.clientCert.StoreType = 20;
  EXPECT_EQ(f.Send(), 278);
  EXPECT_STREQ(f.FindLastErrorText(),
               "The SecurityKey store type is not supported for this operation.");
  // The store type is put back first, since a certificate refusal would otherwise end the send
  // before the SSLProvider value is looked at.
  f.clientCert.StoreType = 0;
  f.SSLProvider = 3;
  EXPECT_EQ(f.Send(), 202);
  EXPECT_STREQ(f.FindLastErrorText(), "Invalid value for SSLProvider");
  EXPECT_EQ(f.busy, 0);
  // AimSESAtFront has made a request of its own, so the check looks for the send action by name
  // and not for an empty list.
  EXPECT_EQ(test::TakeFrontRequests().find("SendRawEmail"), std::string::npos);
}

TEST_F(TavrelerFacadeTest, TLSEventsReachTheSinkAndTheServerCertificateIsOneSendBehind) {
  AimSESAtFront();
  // The endpoint is changed only after AimSESAtFront, whose identity call goes to the address
  // FrontURL gives.
  f.sesProvider.Endpoint.AssignCStr(
      ("https://127.0.0.1:" + std::to_string(test::Front().tls) + "/").c_str());
  Compose();
  RecordingSink sink;
  f.Sink = &sink;
  f.SSLProvider = 2;
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  EXPECT_EQ(sink.serverAuthentications, 1);
  EXPECT_GT(sink.sslStatus, 0);
  // serverCert is still empty after a successful first send. The second send shows the subject, so
  // code that reads this value gets the certificate of the send before.
  EXPECT_STREQ(f.serverCert.GetSubject(), "");
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  EXPECT_NE(std::string(f.serverCert.GetSubject()).find("localhost"), std::string::npos)
      << f.serverCert.GetSubject();
  f.Sink = nullptr;
  EXPECT_EQ(test::TakeFrontLog(), "");
}

TEST_F(TavrelerFacadeTest, TheFacadesProxyCarriesTheSendAndOnlyTheEngineEventsReachTheSink) {
  const test::TinyProxy proxy("tavreler-tinyproxy");
  ASSERT_NE(proxy.port, 0);
  const int proxyPort = proxy.port;
  AimSESAtFront();
  Compose();
  f.ProxyServer.AssignCStr("127.0.0.1");
  f.ProxyPort = proxyPort;
  RecordingSink sink;
  f.Sink = &sink;
  ASSERT_EQ(f.Send(), 0) << f.FindLastErrorText();
  // An identity listing of the engine raises its own notifications, which reach no host.
  const int logsBefore = sink.logs;
  // This call goes to the engine directly, without the facade's Send around it, and must leave no
  // error in the sink.
  ASSERT_EQ(f.sesProvider.ListIdentities(0), 0) << f.sesProvider.LastErrorText.CStr();
  EXPECT_GE(sink.logs, logsBefore);
  EXPECT_EQ(sink.errors, std::vector<std::string>{});
  f.Sink = nullptr;
  // The facade's own proxy values stay as the host set them.
  EXPECT_EQ(f.ProxyPort, proxyPort);
  const std::string proxyLog = proxy.Read("tinyproxy.log");
  // A successful send alone would not prove the route, as the service can also be reached
  // directly; the proxy's own log does.
  EXPECT_NE(proxyLog.find("POST"), std::string::npos) << proxyLog;
  EXPECT_EQ(test::TakeFrontLog(), "");
}

// ---- the queue

struct QueueFolder {
  QueueFolder() : dir(test::PeerTempDir("tavreler-queue")) {}
  std::vector<std::string> Names() const {
    // The names come in the order the system lists them and are deliberately left unsorted here,
    // because the walk test takes the processing order from them.
    std::vector<std::string> out;
    plat::FindDataA found{};
    plat::FileRef find = plat::FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == plat::kInvalidFile) return out;
    // FindFirstFileA has already delivered one entry, so the loop handles it before asking for the
    // next. An invalid handle means an empty list and must not be closed.
    do {
      const std::string n = found.name;
      if (n != "." && n != "..") out.push_back(n);
    } while (plat::FindNextFileA(find, &found));
    plat::FindClose(find);
    return out;
  }
  std::string dir;
};

TEST_F(TavrelerFacadeTest, QueuedFilesHoldTheRawMessageUnderTheirNames) {
  Compose();
  QueueFolder q;
  const char* result = nullptr;
  ASSERT_EQ(f.Queue((q.dir + "\\").c_str(), &result), 0) << f.FindLastErrorText();
  // result is reused by the later Queue calls, so the path is copied while it belongs to this one.
  const std::string path = result;
  ASSERT_EQ(path.rfind(q.dir + "\\", 0), 0u) << path;
  const std::string name = path.substr(q.dir.size() + 1);
  EXPECT_TRUE(std::regex_match(name, std::regex("^[0-9]+l_[0-9]+l[a-z]{2}\\.queued$"))) << name;
  // The two letters are aa because the folder is empty and the first name tried is free.
  EXPECT_EQ(name.substr(name.size() - 9), "aa.queued");
  EXPECT_EQ(ReadAll(path),
            std::string(f.rawMessage.CStr(), static_cast<size_t>(f.rawMessage.Length())));
  EXPECT_EQ(q.Names(), std::vector<std::string>{name});

  // The in-memory form writes nothing.
  ASSERT_EQ(f.Queue("*", &result), 0);
  EXPECT_EQ(std::string(result),
            std::string(f.rawMessage.CStr(), static_cast<size_t>(f.rawMessage.Length())));
  EXPECT_EQ(q.Names().size(), 1u);

  // A \\?\ path keeps its leading separators.
  ASSERT_EQ(f.Queue(("\\\\?\\" + q.dir).c_str(), &result), 0) << f.FindLastErrorText();
  EXPECT_EQ(std::string(result).rfind("\\\\?\\" + q.dir + "\\", 0), 0u) << result;
  EXPECT_EQ(q.Names().size(), 2u);

  // A failing composition leaves nothing behind.
  QueueFolder empty;
  // Attachment 0 now names a file that does not exist, so composition fails. The fresh folder
  // stays empty because nothing is created before the message is ready.
  ASSERT_EQ(f.mailer.SetAttachmentFile(0, (q.dir + "\\missing.txt").c_str()), 0);
  EXPECT_NE(f.Queue(empty.dir.c_str(), &result), 0);
  EXPECT_EQ(empty.Names(), std::vector<std::string>{});
}

TEST_F(TavrelerFacadeTest, AWalkSendsUntilTheFirstFailureAndLeavesTheRestQueued) {
  AimSESAtFront();
  QueueFolder q;
  // An empty folder is a success with nothing to do, while a folder that cannot be opened gives
  // 302 with its own text.
  EXPECT_EQ(f.ProcessQueue(q.dir.c_str()), 0);
  EXPECT_EQ(f.ProcessQueue((q.dir + "\\nothing-here").c_str()), 302);
  EXPECT_STREQ(f.FindLastErrorText(), "Can't open queue folder");
  // The three files are made first and their listing order is read. The contents then go in under
  // the same names, so the refused message is the second one the walk meets, whatever order the
  // system uses.
  for (const char* n : {"a.queued", "b.queued", "c.queued"}) std::ofstream(q.dir + "\\" + n) << "x";
  const std::vector<std::string> order = q.Names();
  ASSERT_EQ(order.size(), 3u);
  const std::string good = std::string("From: ") + kSender + "\r\nTo: to@rcpt.example\r\n\r\n";
  std::ofstream(q.dir + "\\" + order[0], std::ios::binary) << good << "first\r\n";
  std::ofstream(q.dir + "\\" + order[1], std::ios::binary)
      << "From: stranger@unverified.example\r\nTo: to@rcpt.example\r\n\r\nmiddle\r\n";
  std::ofstream(q.dir + "\\" + order[2], std::ios::binary) << good << "last\r\n";
  f.KeepQueue = 1;
  EXPECT_EQ(f.ProcessQueue((q.dir + "\\\\").c_str()), kResultAWSRequest);
  EXPECT_STREQ(f.LastErrorText.CStr(),
               "MessageRejected:Did not have authority to send from email "
               "stranger@unverified.example");
  auto has = [&](const std::string& n) {
    for (const std::string& x : q.Names()) {
      if (x == n) return true;
    }
    return false;
  };
  // The six letters of "queued" are cut and the dot stays: "a.queued" becomes "a.", to which
  // "sent" or "failed" is added.
  const auto base = [](const std::string& n) { return n.substr(0, n.size() - 6); };
  EXPECT_TRUE(has(base(order[0]) + "sent"));
  EXPECT_TRUE(has(base(order[1]) + "failed"));
  EXPECT_TRUE(has(order[2]));
  EXPECT_EQ(q.Names().size(), 3u);
  std::vector<std::string> stored;
  std::string raw;
  // The newest stored message is the first file's, which shows that the walk ended at the refusal
  // and never sent the third.
  Split(LastMotoMessage(), stored, raw);
  EXPECT_EQ(raw, test::HexText(good + "first\r\n"));

  // The last one alone now, deleted after its send.
  f.KeepQueue = 0;
  // Only a .queued name is picked up, so the earlier .sent and .failed files are neither sent
  // again nor removed and make up the two names left.
  EXPECT_EQ(f.ProcessQueue(q.dir.c_str()), 0) << f.FindLastErrorText();
  EXPECT_FALSE(has(order[2]));
  EXPECT_EQ(q.Names().size(), 2u);
  // Split appends to stored, so the lines of the first message are cleared before it is used
  // again.
  stored.clear();
  Split(LastMotoMessage(), stored, raw);
  EXPECT_EQ(raw, test::HexText(good + "last\r\n"));
}

}  // namespace
}  // namespace tavrel
