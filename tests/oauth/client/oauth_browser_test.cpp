// The browser flow of the OAuth client under Wine: the launch through the shell table (a test
// table starts the test browser, tests/peers/oauth_browser.py), the redirect server on loopback,
// the state check, the result page, the token exchange against the fake authorization server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "oauth_peer.h"
#include "platform/shell_functions.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::OAuthURL;
using test::TestOAuthClient;

std::vector<std::string> g_launches;  // "operation|file|parameters"
std::string g_browserOptions;
std::string g_out;

plat::SysHandle TAVREL_SYSAPI TestShellExecute(plat::SysHandle, const char* operation,
                                               const char* file, const char* parameters,
                                               const char*, int) {
  g_launches.push_back(std::string(operation) + "|" + file + "|" + parameters);
  const std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/oauth_browser.py");
  test::RunPeerCommand("/usr/bin/python3 " + script + " " + test::PeerPath(g_out) + " '" + file +
                       "' " + g_browserOptions + " >/dev/null 2>&1 &");
  return nullptr;
}

const plat::ShellFunctions kTestShell = {&TestShellExecute};

class OAuthBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    g_launches.clear();
    g_browserOptions.clear();
    g_out = test::PeerTempDir("oauth-browser") + "\\seen";
    plat::SetShellFunctionsForTesting(&kTestShell);
    c.ClientId.AssignCStr("app");
    c.ClientSecret.AssignCStr("s3cr&t+/=");
    c.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
    c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
    c.CodeChallengeMethod = 2;
    c.BrowserResponseTimeout = 20;
  }
  void TearDown() override { plat::SetShellFunctionsForTesting(&test::NoShellForTests()); }

  std::string Seen() {
    for (int i = 0; i < 3000; ++i) {
      std::ifstream in(g_out);
      if (in) return test::ReadWholeFile(g_out);
      tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
    }
    return "";
  }

  TestOAuthClient c;
};

TEST_F(OAuthBrowser, CodeGrantWithPKCEThroughTheRedirectServer) {
  ByteString out;
  ASSERT_EQ(c.GetAuthorization(out), 0) << c.Seen();
  EXPECT_EQ(std::string(out.CStr()).rfind("Bearer at%2Fcode-user%2B", 0), 0u) << out.CStr();
  ASSERT_EQ(g_launches.size(), 1u);
  EXPECT_EQ(g_launches[0].rfind("open|" + OAuthURL("/authorize?"), 0), 0u) << g_launches[0];
  EXPECT_EQ(g_launches[0].back(), '|');
  const std::string seen = Seen();
  EXPECT_NE(seen.find("HTTP/1.1 200 OK\\r\\nContent-Type: text/html\\r\\nContent-Length: "),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("Authorization Successful"), std::string::npos);
  EXPECT_FALSE(c.WebServer.IsListening());
  EXPECT_EQ(std::string(c.ReturnURL.CStr()).rfind("http://localhost:", 0), 0u);
  // The query line of the log shows no code.
  const std::string logs = c.Seen();
  const size_t at = logs.find("QueryString: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(logs.find("code=******", at), std::string::npos) << logs.substr(at, 200);
}

TEST_F(OAuthBrowser, AWrongOrMissingStateStoresNothingAndEndsWith812) {
  for (const char* state : {"forged", "-"}) {
    TestOAuthClient d;
    d.ClientId.AssignCStr("app");
    d.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
    d.BrowserResponseTimeout = 20;
    g_browserOptions = std::string("--state ") + state;
    g_out = test::PeerTempDir("oauth-browser") + "\\seen-" + (state[0] == '-' ? "none" : state);
    EXPECT_EQ(d.LaunchBrowserAndWait(false, false), 812) << d.Seen() << Seen();
    EXPECT_EQ(d.Error(), "Error obtaining authorization code: state_mismatch.");
    EXPECT_TRUE(d.AuthorizationCode.IsEmpty());
    EXPECT_NE(Seen().find("Authorization Failed"), std::string::npos);
  }
}

TEST_F(OAuthBrowser, AnIconRequestGets404AndTheServerKeepsListening) {
  g_browserOptions = "--first 'GET /favicon.ico?code=evil HTTP/1.1\\r\\n\\r\\n'";
  ASSERT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen();
  const std::string seen = Seen();
  EXPECT_NE(seen.find("first b'HTTP/1.1 404 Not Found\\r\\nConnection: Close\\r\\nContent-Length: "
                      "9\\r\\n\\r\\nNot Found'"),
            std::string::npos)
      << seen;
  EXPECT_STRNE(c.AuthorizationCode.CStr(), "evil");
  EXPECT_FALSE(c.AuthorizationCode.IsEmpty());
}

TEST_F(OAuthBrowser, TooLongLinesAndBadLengthsAreRefused) {
  const struct {
    const char* first;
    const char* status;
  } cases[] = {
      {"GET /x HTTP/1.1\\r\\nX: %s\\r\\n\\r\\n", "413"},
      {"POST / HTTP/1.1\\r\\nContent-Length: ten\\r\\n\\r\\n", "400"},
      {"POST / HTTP/1.1\\r\\nContent-Length: 99999999\\r\\n\\r\\n", "413"},
  };
  for (const auto& k : cases) {
    std::string first = k.first;
    const size_t mark = first.find("%s");
    if (mark != std::string::npos) first.replace(mark, 2, std::string(9000, 'a'));
    // The long line goes in a request line of its own.
    if (mark != std::string::npos) first = "GET /" + std::string(9000, 'a') + " HTTP/1.1\\r\\n\\r\\n";
    g_browserOptions = "--first '" + first + "'";
    g_out = test::PeerTempDir("oauth-browser") + "\\seen-" + k.status + std::to_string(first.size());
    TestOAuthClient d;
    d.ClientId.AssignCStr("app");
    d.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
    d.BrowserResponseTimeout = 20;
    ASSERT_EQ(d.LaunchBrowserAndWait(false, false), 0) << d.Seen();
    const std::string seen = Seen();
    EXPECT_NE(seen.find(std::string("first b'HTTP/1.1 ") + k.status), std::string::npos) << seen;
    EXPECT_FALSE(d.AuthorizationCode.IsEmpty());
  }
}

class LaunchSink : public test::RecordingSink {
 public:
  int LaunchBrowser(const char** url, const char** command) override {
    RecordingSink::LaunchBrowser(url, command);
    if (!newURL.empty()) *url = newURL.c_str();
    if (!newCommand.empty()) *command = newCommand.c_str();
    return 0;
  }
  std::string newURL, newCommand;
};

TEST_F(OAuthBrowser, OnlyWebURLsReachTheShell) {
  for (const char* target : {"file:///etc/passwd", "C:\\Windows\\notepad.exe", "javascript:alert(1)"}) {
    LaunchSink sink;
    sink.newURL = target;
    c.Sink = &sink;
    EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 816);
    EXPECT_EQ(c.Error(),
              "Launch browser failed: the authorization URL is not an http or https URL.");
    EXPECT_TRUE(g_launches.empty());
    // The server this launch started stops again.
    EXPECT_FALSE(c.WebServer.IsListening());
  }
  // A server that listened before the launch (the host started it) keeps listening.
  ASSERT_EQ(c.StartWebServer(), 0);
  const int port = c.WebServer.GetLocalPort();
  LaunchSink sink;
  sink.newURL = "file:///etc/passwd";
  c.Sink = &sink;
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 816);
  EXPECT_TRUE(c.WebServer.IsListening());
  EXPECT_EQ(c.WebServer.GetLocalPort(), port);
  c.WebServer.Stop();
  c.Sink = &c.sink;
}

TEST_F(OAuthBrowser, ACommandWithAnArgumentAndTheTimeout) {
  plat::ShellFunctions none;
  plat::SetShellFunctionsForTesting(&none);  // no shell: the launch is skipped
  c.BrowserResponseTimeout = 1;
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 301);
  EXPECT_EQ(c.Error(), "Timeout.");
  EXPECT_FALSE(c.WebServer.IsListening());
  plat::SetShellFunctionsForTesting(&kTestShell);
  LaunchSink sink;
  sink.newCommand = "open --new-window";
  c.Sink = &sink;
  c.BrowserResponseTimeout = 20;
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen() << Seen();
  ASSERT_EQ(g_launches.size(), 1u);
  EXPECT_EQ(g_launches[0].substr(g_launches[0].rfind('|')), "|--new-window");
  c.Sink = &c.sink;
}

TEST_F(OAuthBrowser, AllowLaunchBrowserOffAndAHostReturnURL) {
  c.AllowLaunchBrowser = 0;
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 816);
  EXPECT_EQ(c.Error(), "AllowLaunchBrowser is false, launch browser failed.");
  c.AllowLaunchBrowser = 1;
  c.ReturnURL.AssignCStr("http://127.0.0.1:9/cb");
  plat::ShellFunctions none;
  plat::SetShellFunctionsForTesting(&none);
  EXPECT_EQ(c.LaunchBrowserAndWait(true, false), 0);
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 809);
}

TEST_F(OAuthBrowser, ImplicitGrantThroughTheFragmentResolverPage) {
  c.SetGrantType(1);
  g_browserOptions = "--implicit";
  ByteString out;
  ASSERT_EQ(c.GetAuthorization(out), 0) << c.Seen();
  EXPECT_EQ(std::string(out.CStr()).rfind("Bearer at%2Fcode-user%2B", 0), 0u) << out.CStr();
  const std::string seen = Seen();
  EXPECT_NE(seen.find("var getUrl = \\'http://localhost:"), std::string::npos) << seen;
  EXPECT_NE(seen.find("/OrvaneURLFragmentResolver?\\' + para\\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Authorization Successful"), std::string::npos) << seen;
  EXPECT_FALSE(c.WebServer.IsListening());
}

TEST_F(OAuthBrowser, FormPostAndAnErrorWithItsDescription) {
  g_browserOptions = "--post --query 'code=posted%2Bcode&state={state}'";
  ASSERT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen();
  EXPECT_STREQ(c.AuthorizationCode.CStr(), "posted+code");
  g_out += "2";
  g_browserOptions = "--query 'error=access_denied&error_description=The+user+said+no&state={state}'";
  c.AuthorizationCode.Clear();
  EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 812);
  EXPECT_EQ(c.Error(),
            "Error obtaining authorization code: access_denied.\nDescription: The user said no");
  EXPECT_NE(Seen().find("Authorization Failed"), std::string::npos);
}

TEST_F(OAuthBrowser, AdminConsentTakesTheTenant) {
  const OAuthServiceEndpoints endpoints = {"", "", "", "http://127.0.0.1:9/adminconsent?"};
  SetOAuthEndpointsForTesting(&endpoints);
  c.SetGrantType(4);
  g_browserOptions = "--query 'tenant=contoso&admin_consent=True&state={state}'";
  // No token is asked for: the grant ends without one.
  ByteString out;
  EXPECT_EQ(c.GetAuthorization(out), 801) << c.Seen();
  EXPECT_STREQ(c.Microsoft365AdminConsentTenant.CStr(), "contoso");
  EXPECT_EQ(c.AdminConsentGranted, 1);
  g_out += "2";
  g_browserOptions = "--query 'error=consent_required&state={state}'";
  c.Microsoft365AdminConsentTenant.Clear();
  EXPECT_EQ(c.GetAuthorization(out), 812);
  EXPECT_EQ(c.Error(), "Error obtaining authorization code: consent_required.");
  SetOAuthEndpointsForTesting(nullptr);
}

class StatusLineSink : public test::RecordingSink {
 public:
  int ReturnURL(const char** path, const char** query, const char** headers,
                const char** body) override {
    seen.push_back(std::string(*path) + " " + *query);
    *headers = "HTTP/1.1 302 Found\r\nLocation: https://example.com/done";
    *body = "";
    return 0;
  }
  std::vector<std::string> seen;
};

TEST_F(OAuthBrowser, AReturnURLHandlerGivesItsOwnStatusLine) {
  StatusLineSink sink;
  c.Sink = &sink;
  ASSERT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen();
  EXPECT_NE(Seen().find("answer b'HTTP/1.1 302 Found\\r\\nLocation: https://example.com/done\\r\\n"
                        "Content-Length: 0\\r\\n\\r\\n'"),
            std::string::npos)
      << Seen();
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].rfind("/ code=", 0), 0u) << sink.seen[0];
  c.Sink = &c.sink;
}

TEST_F(OAuthBrowser, ASecondRequestOnOneConnectionIsIgnored) {
  g_browserOptions =
      "--first 'GET /?code=first&state={state} HTTP/1.1\\r\\n\\r\\nGET /?code=second&state={state} "
      "HTTP/1.1\\r\\n\\r\\n'";
  ASSERT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen();
  EXPECT_STREQ(c.AuthorizationCode.CStr(), "first");
  const std::string seen = Seen();
  EXPECT_EQ(seen.find("HTTP/1.1", seen.find("HTTP/1.1") + 1), std::string::npos) << seen;
}

TEST_F(OAuthBrowser, TheServerListensOnLoopbackOnly) {
  ASSERT_EQ(c.StartWebServer(), 0);
  const int port = c.WebServer.GetLocalPort();
  const std::string list = test::PeerTempDir("oauth-ss") + "\\ss";
  test::RunPeerCommand("ss -Hltn > " + test::PeerPath(list));
  const std::string text = test::ReadWholeFile(list);
  const std::string mine = ":" + std::to_string(port) + " ";
  ASSERT_NE(text.find("127.0.0.1" + mine), std::string::npos) << text;
  EXPECT_EQ(text.find("0.0.0.0" + mine), std::string::npos) << text;
  EXPECT_EQ(text.find("*" + mine), std::string::npos) << text;
  EXPECT_EQ(c.Answer("WebServerActive"), "True");
  EXPECT_EQ(std::string(c.ReturnURL.CStr()), "http://localhost:" + std::to_string(port));
  c.WebServer.Stop();
  EXPECT_EQ(c.Answer("WebServerActive"), "False");
}

TEST_F(OAuthBrowser, InterruptAndReUseWebServer) {
  for (uint8_t reuse : {1, 0}) {
    plat::ShellFunctions none;
    plat::SetShellFunctionsForTesting(&none);
    c.ReUseWebServer = reuse;
    c.InterruptRequested = 1;
    EXPECT_EQ(c.LaunchBrowserAndWait(false, false), 0);
    EXPECT_EQ(c.WebServer.IsListening(), reuse != 0);
    c.InterruptRequested = 0;
    c.WebServer.Stop();
  }
}

TEST_F(OAuthBrowser, BadInputStoresNothingAndTheRedirectIsStillServed) {
  g_browserOptions =
      "--idle --first '\\x00\\xff\\x01garbage\\r\\n\\x80\\r\\n\\r\\n' "
      "--first 'POST / HTTP/1.1\\r\\n\\r\\ncode=nolength&state={state}' "
      "--first 'NONSENSE\\r\\n\\r\\n' --first 'GET\\r\\n\\r\\n' --first '@big 1048576'";
  c.BrowserResponseTimeout = 60;
  ASSERT_EQ(c.LaunchBrowserAndWait(false, false), 0) << c.Seen();
  const std::string seen = Seen();
  EXPECT_NE(seen.find("first b'HTTP/1.1 413 "), std::string::npos) << seen;
  EXPECT_NE(seen.find("answer b'HTTP/1.1 200 OK"), std::string::npos) << seen;
  EXPECT_STRNE(c.AuthorizationCode.CStr(), "nolength");
  EXPECT_FALSE(c.AuthorizationCode.IsEmpty());
}

}  // namespace
}  // namespace tavrel
