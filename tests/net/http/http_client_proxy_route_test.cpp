// Where a request goes with ProxyServer and ProxySSL: TLS to a plain proxy by ProxySSL, a
// CONNECT tunnel that does not outlive the ProxyServer it was made for, and the text of a
// tunnel the proxy closes without an answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "support/script_peer.h"

namespace tavrel {
namespace {

using test::PeerURL;
using test::RecordingHTTPClient;

class StatusClient : public RecordingHTTPClient {
 public:
  int OnConnectionStatus(const char* event, int code, const char* description) override {
    statuses.push_back(std::string(event) + "|" + std::to_string(code) + "|" + description);
    return HTTPClient::OnConnectionStatus(event, code, description);
  }
  std::vector<std::string> statuses;
};

TEST(HTTPClientProxyRoute, ProxySSLTwoSendsAnHTTPSURLToAPlainProxyInClear) {
  RecordingHTTPClient c;
  c.ProxyServer.AssignCStr("127.0.0.1");
  c.ProxyPort = test::HTTPPeerPorts().port;
  ASSERT_EQ(0, c.SetProxySSL(2));
  ASSERT_EQ(0, c.Get("https://example.invalid/echo/never-tls")) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET https://example.invalid/echo/never-tls HTTP/1.1\r\n", 0), 0u)
      << c.Data();
}

TEST(HTTPClientProxyRoute, ATunnelIsDroppedWhenTheRequestGoesDirect) {
  RecordingHTTPClient c;
  c.KeepAlive = 1;
  {
    test::ScriptPeer proxy("tests/peers/proxy_peer.py", 6);
    ASSERT_NE(0, proxy.Value(0));
    c.ProxyServer.AssignCStr("127.0.0.1");
    c.ProxyPort = proxy.Value(0);
    ASSERT_EQ(0, c.SetProxySSL(3));
    ASSERT_EQ(0, c.Get(PeerURL("/echo/tunnelled").c_str())) << c.Text();
    EXPECT_EQ(c.Data().rfind("GET /echo/tunnelled HTTP/1.1\r\n", 0), 0u) << c.Data();
  }
  // The proxy is gone: only a direct connection can answer, also on the kept-alive host.
  c.ProxyServer.Clear();
  ASSERT_EQ(0, c.SetProxySSL(0));
  ASSERT_EQ(0, c.Get(PeerURL("/echo/direct").c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo/direct HTTP/1.1\r\n", 0), 0u) << c.Data();
}

TEST(HTTPClientProxyRoute, ATunnelClosedWithoutAnAnswerKeepsTheStatusText) {
  test::ScriptPeer proxy("tests/peers/proxy_peer.py", 6);
  ASSERT_NE(0, proxy.Value(4));
  StatusClient c;
  c.ProxyServer.AssignCStr("127.0.0.1");
  c.ProxyPort = proxy.Value(4);
  ASSERT_EQ(0, c.SetProxySSL(3));
  EXPECT_EQ(10057, c.Get(PeerURL("/echo/closed").c_str()));
  // The failure says what the ConnectionStatus event said.
  EXPECT_EQ(c.Text(), "Firewall host disconnected.");
  bool reported = false;
  for (const std::string& s : c.statuses)
    reported |= s.rfind("Firewall host disconnected.|", 0) == 0;
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace tavrel
