// The fake OAuth server of the client tests (tests/peers/oauth_server.py) and a client that
// records its Log events and what the LaunchBrowser and Redirect events saw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "oauth/client/oauth_client.h"
#include "oauth/client/oauth_client_sink.h"
#include "platform/shell_functions.h"
#include "support/oauth_server_peer.h"
#include "support/test_paths.h"

namespace tavrel::test {

using OAuthPeer = OAuthServerPeer;

// The shell table of the tests: empty, so a launch opens nothing.
const plat::ShellFunctions& NoShellForTests();

// Starts the server on first use; it stops when the test program ends.
inline const OAuthPeer& OAuthPeerInfo() {
  return OAuthServer();
}
std::string OAuthURL(const std::string& path, int port = 0);
// The URL on the server's TLS port.
std::string OAuthTLSURL(const std::string& path);
// The raw request (head and body) `back` places before the newest, and the port it came to.
std::string OAuthLastRequest(int back = 0, int* port = nullptr);
std::string OAuthLastBody(int back = 0);
// How many tokens the server issued for a user, subject or client.
int OAuthIssued(const std::string& name);
// The path of a file the server wrote, as the test opens it.
inline std::string OAuthPeerFile(const char* name) {
  return OAuthServerFile(name);
}
// Follows the authorization URL at the fake endpoint as a browser would and returns the code
// of the redirect (empty when there was none).
std::string FollowAuthorizationURL(const std::string& url, std::string* location = nullptr);

class RecordingSink : public OAuthClientSink {
 public:
  int Log(int32_t* level, const char** message, const char** type) override;
  int Redirect(const char** location, int32_t* accept) override;
  int LaunchBrowser(const char** url, const char** command) override;

  std::vector<std::string> logs;  // "type: message"
  std::vector<std::string> launched;
  int redirectAccept = -1;                        // forced answer of Redirect, -1 leaves it
  std::function<void(const std::string&)> onLog;  // sees each "type: message" line first
};

class TestOAuthClient : public OAuthClient {
 public:
  TestOAuthClient();
  std::string Error() const { return LastErrorText.CStr(); }
  std::string Answer(const std::string& key);
  // Everything the client logged, and its error text.
  std::string Seen() const;

  RecordingSink sink;
};

}  // namespace tavrel::test
