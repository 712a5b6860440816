// The WinINet path through tinyproxy with Basic credentials, with Wine's WinINet.
#include <gtest/gtest.h>

#include <string>

#include "net/daemon_peer.h"
#include "wininet_test_client.h"

namespace tavrel {
namespace {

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
  proxy.Write("tinyproxy.conf",
              "Port @PORT@\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
              "BasicAuth user secret\nPidFile \"@DIR@/tinyproxy.pid\"\n"
              "LogFile \"@DIR@/tinyproxy.log\"\nLogLevel Connect\n");
  ASSERT_TRUE(proxy.Start("tinyproxy -d -c @DIR@/tinyproxy.conf")) << proxy.Read("out.txt");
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

}  // namespace
}  // namespace tavrel
