// Connections through a loopback proxy (tests/peers/proxy_peer.py) to the echo peer: every
// firewall type, with and without credentials, and the proxies that never answer or close.
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "daemon_peer.h"
#include "http/http_test_peer.h"
#include "loopback_peer.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/script_peer.h"

namespace tavrel {
namespace {

using test::Cat;
using test::Peer;
using test::RecordingClient;

struct ProxyPorts {
  int open = 0, auth = 0, digest = 0, silent = 0, closing = 0;
};

test::ScriptPeer* g_proxy = nullptr;
struct ProxyStopper {
  ~ProxyStopper() { delete g_proxy; }
} g_proxyStopper;

const ProxyPorts& Proxy() {
  static ProxyPorts ports;
  if (!g_proxy) {
    g_proxy = new test::ScriptPeer("tests/peers/proxy_peer.py", 6);
    ports = {g_proxy->Value(0), g_proxy->Value(1), g_proxy->Value(2), g_proxy->Value(3),
             g_proxy->Value(4)};
  }
  return ports;
}

void SetFirewall(RecordingClient& c, int type, int port, const char* user = "",
                 const char* password = "") {
  ASSERT_EQ(0, c.ConfigText(Cat("FirewallType=", std::to_string(type)).c_str(), nullptr));
  ASSERT_EQ(0, c.ConfigText("FirewallHost=127.0.0.1", nullptr));
  ASSERT_EQ(0, c.ConfigText(Cat("FirewallPort=", std::to_string(port)).c_str(), nullptr));
  ASSERT_EQ(0, c.ConfigText(Cat("FirewallUser=", user).c_str(), nullptr));
  ASSERT_EQ(0, c.ConfigText(Cat("FirewallPassword=", password).c_str(), nullptr));
}

std::string Received(const RecordingClient& c) {
  std::string all;
  for (const std::string& u : c.units) all += u;
  return all;
}

// Through the tunnel the echo peer answers what is sent, byte for byte.
void ExpectEcho(RecordingClient& c, const std::string& host, int port) {
  ASSERT_EQ(0, c.Open("ECHO", port, host)) << c.LastErrorText.CStr();
  const std::string payload("ping\0\x01\xff pong\r\n", 13);
  ASSERT_EQ(0, c.SendBytes(payload.data(), static_cast<uint32_t>(payload.size()), false, false));
  EXPECT_TRUE(c.PumpUntil([&] { return Received(c) == payload; })) << Received(c);
}

struct TunnelCase {
  const char* name;
  int type;
  const char* target;
  bool auth;
};

TEST(FirewallTraversal, EachTypeReachesTheEchoPeer) {
  const TunnelCase cases[] = {
      {"connect", 1, "127.0.0.1", false},      {"connect-basic", 1, "127.0.0.1", true},
      {"socks4", 2, "127.0.0.1", false},       {"socks4a", 10, "127.0.0.1", false},
      {"socks5", 3, "127.0.0.1", false},       {"socks5-domain", 3, "*127.0.0.1", false},
      {"socks5-rfc1929", 3, "127.0.0.1", true}};
  for (const TunnelCase& t : cases) {
    SCOPED_TRACE(t.name);
    RecordingClient c;
    SetFirewall(c, t.type, t.auth ? Proxy().auth : Proxy().open, t.auth ? "user" : "",
                t.auth ? "secret" : "");
    ExpectEcho(c, t.target, Peer().port4);
    EXPECT_EQ("Status Firewall connection complete. 0 OK", c.events.at(0));
  }
}

TEST(FirewallTraversal, HTTPClientLogsTheSocks5PasswordMasked) {
  test::RecordingHTTPClient c;
  c.SetLogLevel(1);
  for (const std::string& key :
       {std::string("FirewallType=3"), std::string("FirewallHost=127.0.0.1"),
        Cat("FirewallPort=", std::to_string(Proxy().auth)), std::string("FirewallUser=user"),
        std::string("FirewallPassword=secret")})
    ASSERT_EQ(0, c.ConfigText(key.c_str(), nullptr)) << key;
  ASSERT_EQ(0, c.Get(test::PeerURL("/echo/socks").c_str())) << c.Text();
  bool credentialsLogged = false;
  for (const std::string& line : c.logs) {
    EXPECT_EQ(std::string::npos, line.find("secret")) << line;
    credentialsLogged |= line == "FirewallRequest: 0x10x4user******";
  }
  EXPECT_TRUE(credentialsLogged);
}

TEST(FirewallTraversal, Socks5ToAnIPv6TargetTakesTheLongReply) {
  if (Peer().port6 == 0) GTEST_SKIP() << "the system has no IPv6 loopback";
  RecordingClient c;
  SetFirewall(c, 3, Proxy().open);
  ExpectEcho(c, "::1", Peer().port6);
}

TEST(FirewallTraversal, DigestTunnelAnswersAChunkedChallenge) {
  RecordingClient c;
  SetFirewall(c, 6, Proxy().digest, "user", "secret");
  ExpectEcho(c, "127.0.0.1", Peer().port4);
}

struct RefusalCase {
  const char* name;
  int type;
  int port;
  const char* user;
  const char* password;
  const char* text;
};

TEST(FirewallTraversal, RefusalsGiveTheirTexts) {
  const RefusalCase cases[] = {
      {"basic-missing", 1, Proxy().auth, "", "",
       "Firewall error. HTTP/1.1 407 Proxy Authentication Required."},
      {"basic-wrong", 1, Proxy().auth, "user", "wrong",
       "Firewall error. HTTP/1.1 407 Proxy Authentication Required."},
      {"socks5-wrong", 3, Proxy().auth, "user", "wrong", "firewall authentication failed: 1"},
      {"socks5-no-method", 3, Proxy().auth, "", "",
       "no acceptable firewall authentication methods"},
      {"digest-wrong", 6, Proxy().digest, "user", "wrong",
       "Firewall error after digest authentication. Expected a status code beginning with 2 but "
       "got: 403 Forbidden"},
      {"socks4-refused", 2, Proxy().open, "", "", "firewall request rejected or failed"},
  };
  for (const RefusalCase& r : cases) {
    SCOPED_TRACE(r.name);
    RecordingClient c;
    SetFirewall(c, r.type, r.port, r.user, r.password);
    const int port = std::string(r.name) == "socks4-refused" ? test::ClosedPort() : Peer().port4;
    EXPECT_EQ(118, c.Open("ECHO", port, "127.0.0.1"));
    EXPECT_STREQ(r.text, c.LastErrorText.CStr());
    EXPECT_EQ(0, c.Connected);
  }
}

TEST(FirewallTraversal, ProxiesThatNeverAnswerOrClose) {
  {
    RecordingClient c;
    SetFirewall(c, 1, Proxy().silent);
    c.SetTimeout(1, true);
    EXPECT_EQ(301, c.ConnectTo("127.0.0.1", Peer().port4)) << c.LastErrorText.CStr();
  }
  {
    RecordingClient c;
    SetFirewall(c, 3, Proxy().closing);
    c.SetTimeout(5, true);
    EXPECT_NE(0, c.ConnectTo("127.0.0.1", Peer().port4));
    bool reported = false;
    for (const std::string& e : c.events)
      if (e.find("Status Firewall host disconnected.") == 0) reported = true;
    EXPECT_TRUE(reported);
  }
}

TEST(FirewallTraversal, TypesWithoutAnIntermediaryAreRefused) {
  for (const char* type : {"FirewallType=7", "FirewallType=9", "FirewallType=11"}) {
    RecordingClient c;
    EXPECT_EQ(202, c.ConfigText(type, nullptr)) << type;
    EXPECT_STREQ("Invalid FirewallType value.", c.LastErrorText.CStr());
    EXPECT_EQ(0, c.Firewall.Type);
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(FirewallTraversal, MicrosocksWithRFC1929Credentials) {
  test::DaemonPeer socks("microsocks");
  ASSERT_TRUE(socks.Start("microsocks -i 127.0.0.1 -p @PORT@ -u user -P secret"));
  {
    RecordingClient c;
    SetFirewall(c, 3, socks.Port(), "user", "secret");
    ExpectEcho(c, "127.0.0.1", Peer().port4);
  }
  {
    RecordingClient c;
    SetFirewall(c, 3, socks.Port(), "user", "wrong");
    EXPECT_EQ(118, c.Open("ECHO", Peer().port4, "127.0.0.1"));
    EXPECT_EQ(0u, std::string(c.LastErrorText.CStr()).find("firewall authentication failed: "))
        << c.LastErrorText.CStr();
  }
}

TEST(FirewallTraversal, TinyproxyTunnelWithBasicCredentials) {
  test::DaemonPeer proxy("tinyproxy");
  proxy.Write("peer.conf",
              "Port @PORT@\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
              "Allow 127.0.0.1\nBasicAuth user secret\nPidFile \"@DIR@/tinyproxy.pid\"\n"
              "LogFile \"@DIR@/tinyproxy.log\"\n");
  ASSERT_TRUE(proxy.Start("tinyproxy -d -c @DIR@/peer.conf"));
  {
    RecordingClient c;
    SetFirewall(c, 1, proxy.Port(), "user", "secret");
    ExpectEcho(c, "127.0.0.1", Peer().port4);
  }
  {
    RecordingClient c;
    SetFirewall(c, 1, proxy.Port(), "user", "wrong");
    EXPECT_EQ(118, c.Open("ECHO", Peer().port4, "127.0.0.1"));
    EXPECT_EQ(0u, std::string(c.LastErrorText.CStr()).find("Firewall error. HTTP/1."))
        << c.LastErrorText.CStr();
  }
}

class DanteSocks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<test::DaemonPeer>("dante");
    // external: lo gives both loopback families for the outgoing connections.
    peer_->Write("sockd.conf",
                 "logoutput: @DIR@/sockd.log\ninternal: 127.0.0.1 port = @PORT@\n"
                 "external: lo\nsocksmethod: none\nclientmethod: none\n"
                 "user.privileged: root\nuser.unprivileged: nobody\n"
                 "client pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n"
                 "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n"
                 "socks pass { from: 0.0.0.0/0 to: ::/0 }\n");
    peer_->Start("danted -f @DIR@/sockd.conf -p @DIR@/sockd.pid");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt"); }
  static std::unique_ptr<test::DaemonPeer> peer_;
};
std::unique_ptr<test::DaemonPeer> DanteSocks::peer_;

TEST_F(DanteSocks, Socks4And5ReachTheEchoPeer) {
  const TunnelCase cases[] = {{"socks4", 2, "127.0.0.1", false},
                              {"socks5", 3, "127.0.0.1", false},
                              {"socks5-domain", 3, "*localhost", false}};
  for (const TunnelCase& t : cases) {
    SCOPED_TRACE(t.name);
    RecordingClient c;
    SetFirewall(c, t.type, peer_->Port());
    ExpectEcho(c, t.target, Peer().port4);
    EXPECT_EQ("Status Firewall connection complete. 0 OK", c.events.at(0));
  }
}

// dante answers a connect to ::1 with the 22-byte reply of an IPv6 address; the target's first
// bytes, sent at once, follow it and arrive intact.
TEST_F(DanteSocks, Socks5ToAnIPv6TargetDeliversItsFirstBytesIntact) {
  if (Peer().port6 == 0) GTEST_SKIP() << "the system has no IPv6 loopback";
  RecordingClient c;
  SetFirewall(c, 3, peer_->Port());
  ASSERT_EQ(0, c.Open("CHUNKS 0001ff0d0a7a", Peer().port6, "::1")) << c.LastErrorText.CStr();
  const std::string expected("\x00\x01\xff\r\nz", 6);
  EXPECT_TRUE(c.PumpUntil([&] { return Received(c) == expected; })) << Received(c).size();
  RecordingClient echo;
  SetFirewall(echo, 3, peer_->Port());
  ExpectEcho(echo, "::1", Peer().port6);
}

}  // namespace
}  // namespace tavrel
