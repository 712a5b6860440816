/*
 * Runs the client tests inside one platform startup and gives them their view of the fake
 * authorization server. The URL builders ask for the server's port, which starts the server on
 * first use, and the query functions read its records back over plain HTTP through one shared
 * fetch. A recording sink, wired into the test client by its constructor, keeps log lines and
 * browser launches for the tests to inspect.
 */
#include "oauth_peer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/shell_functions.h"
#include "platform/startup.h"

namespace tavrel::test {

namespace {

// The client tests run between one StaticInit and its StaticDestroy, as a host's would.
class NetworkStartup : public ::testing::Environment {
 public:
  // The platform is initialised first and the shell table replaced after it. GoogleTest calls this
  // once before the first test and takes ownership of the environment object.
  void SetUp() override {
    plat::GlobalStaticInit();
    // No test opens the machine's browser: the browser tests put their own shell in place.
    plat::SetShellFunctionsForTesting(&NoShellForTests());
  }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new NetworkStartup);

// A plain GET on a helper client; the body, and the response headers in headers.
std::string Fetch(const std::string& url, std::string* headers = nullptr) {
  HTTPClient inspector;
  inspector.Reset();
  inspector.SetTimeout(10, true);
  EXPECT_EQ(0, inspector.Get(url.c_str())) << inspector.LastErrorText.CStr();
  if (headers) {
    headers->assign(inspector.TransferredHeaders.CStr(), inspector.TransferredHeaders.Length());
  }
  return std::string(inspector.TransferredData.CStr(), inspector.TransferredData.Length());
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  // The line feed put in front lets one search for "\nname:" match the first line too, and only at
  // a line start.
  std::string lowered = "\n" + head;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string key = "\n" + name + ":";
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lowered.find(key);
  if (at == std::string::npos) return "";
  // The added line feed shifts positions by one against head, hence the minus 1. For "X-Port: 80"
  // the key has 8 characters and is found at 0, giving 7, the place after the colon.
  at += key.size() - 1;
  while (at < head.size() && head[at] == ' ') ++at;
  return head.substr(at, head.find("\r\n", at) - at);
}

}  // namespace

const plat::ShellFunctions& NoShellForTests() {
  // Static, because its address is handed to the platform and must outlive the call.
  static const plat::ShellFunctions none;
  return none;
}

std::string OAuthURL(const std::string& path, int port) {
  if (port == 0) port = OAuthPeerInfo().port;
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string OAuthTLSURL(const std::string& path) {
  return "https://127.0.0.1:" + std::to_string(OAuthPeerInfo().tlsPort) + path;
}

std::string OAuthLastRequest(int back, int* port) {
  std::string headers;
  std::string raw = Fetch(OAuthURL("/last/" + std::to_string(back)), &headers);
  if (port) *port = std::atoi(HeaderValue(headers, "X-Port").c_str());
  return raw;
}

std::string OAuthLastBody(int back) {
  std::string raw = OAuthLastRequest(back);
  size_t at = raw.find("\r\n\r\n");
  return at == std::string::npos ? "" : raw.substr(at + 4);
}

int OAuthIssued(const std::string& name) {
  return std::atoi(Fetch(OAuthURL("/count/" + name)).c_str());
}

std::string FollowAuthorizationURL(const std::string& url, std::string* location) {
  HTTPClient browser;
  browser.Reset();
  browser.SetTimeout(10, true);
  // The redirect itself is the result here, so it must not be followed; its target is read from
  // the Location header.
  browser.FollowRedirects = 0;
  browser.Get(url.c_str());
  std::string head(browser.TransferredHeaders.CStr(), browser.TransferredHeaders.Length());
  std::string target = HeaderValue(head, "Location");
  if (location) *location = target;
  size_t at = target.find("code=");
  if (at == std::string::npos) return "";
  at += 5;
  // Without a following & the count becomes huge and substr returns the rest of the string.
  return target.substr(at, target.find('&', at) - at);
}

int RecordingSink::Log(int32_t* level, const char** message, const char** type) {
  (void)level;
  std::string line = std::string(*type) + ": " + *message;
  // The callback runs before the line is stored, so it still sees the list without it.
  if (onLog) onLog(line);
  logs.push_back(line);
  return 0;
}

int RecordingSink::Redirect(const char** location, int32_t* accept) {
  logs.push_back(std::string("Redirect: ") + *location);
  if (redirectAccept >= 0) *accept = redirectAccept;
  return 0;
}

int RecordingSink::LaunchBrowser(const char** url, const char** command) {
  (void)command;
  launched.push_back(*url);
  return 0;
}

TestOAuthClient::TestOAuthClient() {
  // Defaults come first, so that they cannot undo the timeout, sink and log level set after them.
  SetDefaults();
  SetTimeout(10, true);
  Sink = &sink;
  SetLogLevel(3);
}

std::string TestOAuthClient::Answer(const std::string& key) {
  const char* answer = nullptr;
  EXPECT_EQ(0, ConfigText(key.c_str(), &answer)) << key;
  return answer ? answer : "";
}

std::string TestOAuthClient::Seen() const {
  std::string all;
  for (const std::string& line : sink.logs) all += line + "\n";
  return all + LastErrorText.CStr();
}

}  // namespace tavrel::test
