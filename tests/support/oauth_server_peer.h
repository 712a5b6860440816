// The fake OAuth authorization server of the tests (tests/peers/oauth_server.py), started once
// per test program on first use and stopped when the program ends.
#pragma once

#include <string>

namespace tavrel::test {

struct OAuthServerPeer {
  int port = 0;        // 127.0.0.1: the authorization server over plain HTTP
  int secondPort = 0;  // 127.0.0.1: another origin that records what reaches it
  int tlsPort = 0;     // 127.0.0.1: the same endpoints over TLS (certificate of ca.pem's CA)
  std::string dir;     // key.pem, key-pkcs1.pem, ec.pem, service.json, thumbprint, ca.pem
};

const OAuthServerPeer& OAuthServer();
// The path of a file the server wrote, as the test opens it.
std::string OAuthServerFile(const char* name);

}  // namespace tavrel::test
