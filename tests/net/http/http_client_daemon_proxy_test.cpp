// The client through real proxies started on loopback: squid asking for Basic
// (basic_ncsa_auth) and Digest (digest_file_auth) credentials, with a second port that asks for
// none, and tinyproxy with the automatic ProxySSL mode. The target is the HTTP test peer.
// Each proxy runs once for its suite.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http_test_peer.h"
#include "net/daemon_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"

namespace tavrel {
namespace {

using test::Cat;
using test::DaemonPeer;
using test::RecordingHTTPClient;

// Every proxied test starts here. The tunnel mode is left as it was, so a test that needs a
// certain mode calls SetProxySSL itself.
void UseProxy(RecordingHTTPClient& c, int port, int scheme, const char* user,
              const char* password) {
  c.ProxyServer.AssignCStr("127.0.0.1");
  c.ProxyPort = port;
  c.SetProxyAuthScheme(scheme);
  c.SetProxyUser(user);
  c.SetProxyPassword(password);
}

// rfind with position 0 can match only at the start of a line, so a line that merely contains the
// text further in is not counted.
int CountLogs(const RecordingHTTPClient& c, const std::string& start) {
  int n = 0;
  for (const std::string& line : c.logs) n += line.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

// Counts whole, equal entries, unlike CountLogs, which compares prefixes.
int CountEvents(const RecordingHTTPClient& c, const std::string& event) {
  int n = 0;
  for (const std::string& e : c.events) n += e == event ? 1 : 0;
  return n;
}

// One squid serves all tests of the suite. Port(0) demands credentials and Port(1), named "open"
// in the configuration, does not. Each case makes a client of its own, so only the daemon is
// shared.
class SquidProxy : public ::testing::Test {
 protected:
  // The password files and the configuration must exist before Start, since squid reads them as it
  // comes up. A daemon that fails to start is reported by SetUp.
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("squid", 2);
    // squid started by root runs as cache_effective_user, which must reach its files.
    peer_->Run("chmod 777 . && htpasswd -bc passwd user secret && "
               "printf 'user:secret\\n' > digest.txt && chmod 644 passwd digest.txt");
    // squid takes the first http_access rule that matches, so "allow open" has to stand before
    // "allow users"; the other way round the open port would ask for credentials too. Both schemes
    // are offered on the first port, which leaves the choice to the client.
    peer_->Write("squid.conf",
                 "http_port 127.0.0.1:@PORT@\nhttp_port 127.0.0.1:@PORT2@ name=open\n"
                 "pid_filename @DIR@/squid.pid\ncache_log @DIR@/cache.log\naccess_log none\n"
                 "cache deny all\ncache_mem 1 MB\ncoredump_dir @DIR@\npinger_enable off\n"
                 "shutdown_lifetime 0 seconds\ncache_effective_user proxy\n"
                 "auth_param basic program /usr/lib/squid/basic_ncsa_auth @DIR@/passwd\n"
                 "auth_param basic realm proxy\n"
                 "auth_param digest program /usr/lib/squid/digest_file_auth @DIR@/digest.txt\n"
                 "auth_param digest realm proxy\n"
                 "acl open myportname open\nacl users proxy_auth REQUIRED\n"
                 "http_access allow open\nhttp_access allow users\nhttp_access deny all\n");
    // -N: no daemon, one process in the foreground.
    peer_->Start("squid -N -f @DIR@/squid.conf");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  // Checked before each test, so a daemon that did not come up shows its own output instead of a
  // row of connection errors.
  void SetUp() override {
    ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt") << peer_->Read("cache.log");
  }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> SquidProxy::peer_;

struct SquidCase {
  const char* name;
  int scheme;
  const char* password;
  int result;
  int challenges;  // 407 answers the client saw
};

TEST_F(SquidProxy, PlainProxyWithBasicAndDigestCredentials) {
  // Basic credentials go out with the first request: a good password sees no 407, a wrong one sees
  // one. Digest needs the nonce from a first 407, so success costs one challenge and a wrong
  // password two.
  const SquidCase cases[] = {
      {"basic", kAuthBasic, "secret", 0, 0},
      {"basic-wrong", kAuthBasic, "wrong", 151, 1},
      {"digest", kAuthDigest, "secret", 0, 1},
      {"digest-wrong", kAuthDigest, "wrong", kResultProxyAuth, 2},
  };
  for (const SquidCase& s : cases) {
    SCOPED_TRACE(s.name);
    // A fresh client per case keeps the 407 count and any earlier authentication state out of the
    // next case.
    RecordingHTTPClient c;
    UseProxy(c, peer_->Port(0), s.scheme, "user", s.password);
    EXPECT_EQ(s.result, c.Get(test::PeerURL("/echo/squid").c_str())) << c.Text();
    EXPECT_EQ(s.challenges, CountEvents(c, "Status 407"));
    if (s.result == 0) {
      EXPECT_EQ(0u, c.Data().find("GET /echo/squid HTTP/1.1\r\n")) << c.Data();
      EXPECT_NE(std::string::npos, c.Data().find("squid")) << c.Data();  // its Via line
    } else {
      // Both wrong passwords end in this text, although the result codes of Basic and Digest
      // differ.
      EXPECT_EQ("Proxy error: HTTP protocol error. 407 Proxy Authentication Required.", c.Text());
    }
  }
}

struct SquidTunnelCase {
  const char* name;
  // An index for DaemonPeer::Port, not a port number: 0 asks for credentials, 1 is open.
  int port;
  int scheme;
  const char* password;
  int result;
};

TEST_F(SquidProxy, TunnelsWithoutAndWithCredentials) {
  const SquidTunnelCase cases[] = {
      {"open", 1, kAuthBasic, "", 0},
      {"basic", 0, kAuthBasic, "secret", 0},
      {"digest", 0, kAuthDigest, "secret", 0},
      {"digest-wrong", 0, kAuthDigest, "wrong", 118},
  };
  for (const SquidTunnelCase& s : cases) {
    SCOPED_TRACE(s.name);
    RecordingHTTPClient c;
    c.SetLogLevel(1);
    UseProxy(c, peer_->Port(s.port), s.scheme, s.port == 1 ? "" : "user", s.password);
    // With 3 even this plain HTTP target is reached by CONNECT; the automatic mode 0 would send an
    // absolute URL, as the tinyproxy test shows.
    c.SetProxySSL(3);
    EXPECT_EQ(s.result, c.Get(test::PeerURL("/echo/tunnel").c_str())) << c.Text();
    // At least one rather than exactly one, because Digest has to repeat the CONNECT after the
    // challenge. The refused case logs its CONNECT as well.
    EXPECT_LE(1, CountLogs(c, "FirewallRequest: CONNECT 127.0.0.1:"));
    if (s.result == 0) {
      // Through the tunnel the request is the client's own, in origin form.
      EXPECT_EQ(0u, c.Data().find("GET /echo/tunnel HTTP/1.1\r\n")) << c.Data();
      // Inside a tunnel the proxy only relays bytes, so it cannot add its Via line.
      EXPECT_EQ(std::string::npos, c.Data().find("squid")) << c.Data();
      // The proxy's credentials went with the CONNECT, not to the origin.
      EXPECT_EQ(std::string::npos, c.Data().find("Proxy-Authorization")) << c.Data();
    }
  }
}

class TinyproxyAutomatic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("tinyproxy-auto");
    // The log file is part of the test: the request lines searched for below come from
    // tinyproxy.log.
    peer_->Write("tinyproxy.conf",
                 "Port @PORT@\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                 "ConnectPort 0\nPidFile \"@DIR@/tinyproxy.pid\"\nLogFile \"@DIR@/tinyproxy.log\"\n"
                 "LogLevel Connect\n");
    // -d keeps tinyproxy in the foreground, as -N does for squid.
    peer_->Start("tinyproxy -d -c @DIR@/tinyproxy.conf");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt"); }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> TinyproxyAutomatic::peer_;

TEST_F(TinyproxyAutomatic, HttpGoesAbsoluteAndHttpsTunnelled) {
  {
    RecordingHTTPClient c;
    c.SetLogLevel(1);
    UseProxy(c, peer_->Port(), kAuthBasic, "", "");
    // In mode 0 the scheme of the URL decides: http goes to the proxy as an absolute URL, https
    // through CONNECT.
    c.SetProxySSL(0);
    ASSERT_EQ(0, c.Get(test::PeerURL("/echo/plain").c_str())) << c.Text();
    EXPECT_EQ(0, CountLogs(c, "FirewallRequest: "));
    EXPECT_NE(std::string::npos, c.Data().find("tinyproxy")) << c.Data();  // its Via line
    // The proxy's log shows the request line as the client sent it; the echo shows only what the
    // proxy passed on.
    EXPECT_NE(std::string::npos, peer_->Read("tinyproxy.log").find("GET http://127.0.0.1:"))
        << peer_->Read("tinyproxy.log");
  }
  {
    // The test peer speaks no TLS: the tunnel stands, then the handshake fails.
    RecordingHTTPClient c;
    c.SetLogLevel(1);
    UseProxy(c, peer_->Port(), kAuthBasic, "", "");
    c.SetProxySSL(0);
    const std::string url =
        Cat("https://127.0.0.1:", std::to_string(test::HTTPPeerPorts().port), "/echo/secure");
    // Only failure is required here; the exact code of the broken handshake is left open.
    EXPECT_NE(0, c.Get(url.c_str()));
    // Exactly one CONNECT: the failed handshake does not lead to a second tunnel.
    EXPECT_EQ(1, CountLogs(c, Cat("FirewallRequest: CONNECT 127.0.0.1:",
                                  std::to_string(test::HTTPPeerPorts().port))));
    EXPECT_NE(std::string::npos, peer_->Read("tinyproxy.log").find("CONNECT 127.0.0.1:"))
        << peer_->Read("tinyproxy.log");
  }
}

}  // namespace
}  // namespace tavrel
