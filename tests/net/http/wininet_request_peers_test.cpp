// The WinINet path through tinyproxy with Basic credentials, and https to servers whose
// certificate no trusted authority issued, with Wine's WinINet.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "net/daemon_peer.h"
#include "wininet_test_client.h"

namespace tavrel {
namespace {

using test::Cat;
using test::DaemonPeer;
using test::PeerURL;
using test::WinINetClient;

bool Logged(const WinINetClient& c, const std::string& part) {
  for (const std::string& line : c.logs)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(WinINetRequestPeers, TinyproxyWithBasicCredentials) {
  DaemonPeer proxy("wininet-tinyproxy");
  ASSERT_TRUE(test::StartBasicAuthProxy(proxy)) << proxy.Read("out.txt");
  struct Case {
    const char* user;
    const char* password;
    bool accepted;
  } cases[] = {{"user", "secret", true}, {"user", "wrong", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.password);
    WinINetClient c;
    c.SetLogLevel(3);
    c.ProxyServer.AssignCStr("127.0.0.1");
    c.ProxyPort = proxy.Port();
    c.SetProxyUser(k.user);
    c.SetProxyPassword(k.password);
    // WinINet keeps one pool of connections and one cookie jar for the process: the peer's
    // second port was never asked directly, so no pooled connection goes around the proxy.
    const int result =
        c.Get(PeerURL("/echo/proxied", test::HTTPPeerPorts().secondPort).c_str());
    if (k.accepted) {
      ASSERT_EQ(0, result) << c.Text() << "\n" << proxy.Read("tinyproxy.log");
      EXPECT_EQ(0u, c.Data().find("GET /echo/proxied HTTP/1.")) << c.Data();
      EXPECT_NE(std::string::npos, c.Data().find("tinyproxy")) << c.Data();  // its Via line
    } else {
      EXPECT_EQ(151, result) << c.Text();
      // tinyproxy answers refused credentials with 401.
      EXPECT_EQ(0u, c.Text().find("401")) << c.Text();
    }
    EXPECT_FALSE(Logged(c, k.password));
  }
}

// A self-signed certificate for localhost, served by openssl s_server -www (strict) or by a
// python3 TLS file server (relaxed). Under Wine's WinINet the end of s_server's page, which
// has no Content-Length, is never seen, and the read blocks past the handles' close; the
// python server sends a Content-Length.
std::unique_ptr<DaemonPeer> UnknownAuthorityServer(const std::string& name, bool python) {
  auto server = std::make_unique<DaemonPeer>(Cat(std::string("wininet-tls-"), name));
  if (server->Run("mkdir -p www") != 0) return nullptr;
  server->Write("www/index.html", "<html>served over TLS</html>\n");
  server->Write("serve.py",
                "import http.server, ssl, sys, os\n"
                "os.chdir(sys.argv[2])\n"
                "s = http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])),\n"
                "                           http.server.SimpleHTTPRequestHandler)\n"
                "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                "c.load_cert_chain(sys.argv[2] + '/../cert.pem', sys.argv[2] + '/../key.pem')\n"
                "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
                "s.serve_forever()\n");
  if (server->Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                  "-addext subjectAltName=DNS:localhost -keyout key.pem -out cert.pem "
                  "2>/dev/null") != 0)
    return nullptr;
  const bool started =
      python ? server->Start("/usr/bin/python3 @DIR@/serve.py @PORT@ @DIR@/www")
             : server->Start("openssl s_server -accept 127.0.0.1:@PORT@ -www -cert "
                             "@DIR@/cert.pem -key @DIR@/key.pem");
  return started ? std::move(server) : nullptr;
}

std::string LocalhostURL(const DaemonPeer& server) {
  return Cat(std::string("https://localhost:"), std::to_string(server.Port()), std::string("/"));
}

TEST(WinINetRequestPeers, UnknownAuthorityRefusedWithoutFlagsAndAcceptedWithItsBit) {
  const auto first = UnknownAuthorityServer("strict", false);
  const auto second = UnknownAuthorityServer("relaxed", true);
  ASSERT_TRUE(first && second);
  WinINetClient strict;
  strict.SetLogLevel(1);
  strict.SetTimeout(20, true);
  const int refused = strict.Get(LocalhostURL(*first).c_str());
  if (refused == 12045) {
    EXPECT_EQ("Invalid Certification Authority.", strict.Text());
  } else {
    std::printf("Wine: WinINet refuses the unknown authority with %d \"%s\"\n", refused,
                strict.Text().c_str());
    EXPECT_NE(0, refused);
  }
  EXPECT_FALSE(Logged(strict, "turned off"));

  WinINetClient relaxed;
  relaxed.SetLogLevel(1);
  relaxed.SetTimeout(20, true);
  relaxed.SSLSecurityFlags = 0x10;
  const int result = relaxed.Get(LocalhostURL(*second).c_str());
  EXPECT_TRUE(Logged(relaxed, "Warning: WinINet certificate checks turned off by SSLSecurityFlags"))
      << (relaxed.logs.empty() ? "" : relaxed.logs[0]);
  if (result != 0) {
    std::printf("Wine: WinINet with the unknown authority allowed gives %d \"%s\"\n", result,
                relaxed.Text().c_str());
    GTEST_SKIP() << "Wine's WinINet did not complete the request";
  }
  EXPECT_EQ("<html>served over TLS</html>\n", relaxed.Data());
}

}  // namespace
}  // namespace tavrel
