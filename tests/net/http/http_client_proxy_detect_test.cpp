// The system proxy under Wine: the user's Internet settings written with `wine reg add`, the
// firewall and the client's proxy taken from them, the bypass list, and the WinHTTP discovery
// with a script served on loopback or a script address that never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "http_test_peer.h"
#include "net/daemon_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"
#include "net/socket_base.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/winhttp.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/script_peer.h"
#include "support/sleep_at_least.h"
#include "wininet_test_client.h"

namespace tavrel {
namespace {

using test::RecordingHTTPClient;

const char kKey[] =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Writes the lines of a registry file under the Internet Settings key with one `wine reg
// import` (each Wine process started costs, so a test starts as few as it can).
void ImportSettings(const std::string& lines, const std::string& connections = "") {
  test::PeerDir dir("reg");
  std::string text = "REGEDIT4\r\n\r\n[" + std::string(kKey) + "]\r\n" + lines;
  if (!connections.empty())
    text += "\r\n[" + std::string(kKey) + "\\Connections]\r\n" + connections;
  std::FILE* f = std::fopen(dir.Host("settings.reg").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(
      0, test::RunPeerCommand("wine reg import " + dir.Unix("settings.reg") + " >/dev/null 2>&1"));
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The script address as the system keeps it: the AutoConfigURL value, and the connection
// settings record that WinHTTP reads (magic 0x46, a counter, the flags "direct" and "script
// address", empty proxy and bypass texts, then the address).
std::string ScriptURLLines(const std::string& url, std::string* connections) {
  auto word = [](uint32_t v) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02x,%02x,%02x,%02x,", v & 255, (v >> 8) & 255, (v >> 16) & 255,
                  v >> 24);
    return std::string(hex);
  };
  std::string blob =
      word(0x46) + word(1) + word(5) + word(0) + word(0) + word(static_cast<uint32_t>(url.size()));
  for (unsigned char c : url) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x,", c);
    blob += hex;
  }
  blob += word(0) + word(0) + word(0) + word(0);
  blob.pop_back();
  *connections = "\"DefaultConnectionSettings\"=hex:" + blob + "\r\n";
  return "\"AutoConfigURL\"=" + Quoted(url) + "\r\n";
}

// Each test writes the values it needs and removes them again.
class SystemProxy : public testing::Test {
 protected:
  void TearDown() override {
    ImportSettings(
        "\"ProxyEnable\"=-\r\n\"ProxyServer\"=-\r\n\"ProxyOverride\"=-\r\n"
        "\"AutoConfigURL\"=-\r\n",
        "\"DefaultConnectionSettings\"=-\r\n");
  }
  void Configure(int enable, const std::string& server, const std::string& bypass = "",
                 const std::string& scriptURL = "") {
    char dword[32];
    std::snprintf(dword, sizeof dword, "dword:%08x", enable);
    std::string lines =
        "\"ProxyEnable\"=" + std::string(dword) + "\r\n\"ProxyServer\"=" + Quoted(server) + "\r\n";
    if (!bypass.empty()) lines += "\"ProxyOverride\"=" + Quoted(bypass) + "\r\n";
    std::string connections;
    if (!scriptURL.empty()) lines += ScriptURLLines(scriptURL, &connections);
    ImportSettings(lines, connections);
  }
};

struct ListCase {
  const char* server;
  const char* url;
  int fallBack;
  const char* proxy;  // "" for none
  int32_t port;
  int ssl;
};

TEST_F(SystemProxy, RegistryListGivesTheClientsProxy) {
  const ListCase cases[] = {
      {"http=a.test:1;https=b.test:2", "https://x.test/", 1, "b.test", 2, 3},
      {"http=a.test:1;https=b.test:2", "http://x.test/", 1, "a.test", 1, 0},
      {"c.test:3128", "https://x.test/", 1, "c.test", 3128, 3},
      {"http=a.test:1", "https://x.test/", 1, "a.test", 1, 3},
      {"http=a.test:1", "https://x.test/", 0, "", 80, 0},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + c.url);
    Configure(1, c.server);
    RecordingHTTPClient client;
    client.UseProxyAutoConfigURL = 0;
    client.FallBackToHTTPProxy = static_cast<uint8_t>(c.fallBack);
    ASSERT_EQ(0, client.SetURL(c.url, false));
    ASSERT_EQ(0, client.ConfigText("ProxyAutoDetect=true", nullptr));
    EXPECT_STREQ(c.proxy, client.ProxyServer.CStr());
    EXPECT_EQ(c.port, client.ProxyPort);
    EXPECT_EQ(c.ssl, client.ProxySSL);
  }
}

TEST_F(SystemProxy, DisabledProxyConfiguresNothing) {
  Configure(0, "c.test:3128");
  RecordingHTTPClient client;
  client.UseProxyAutoConfigURL = 0;
  client.SetURL("http://x.test/", false);
  client.SetProxyAutoDetect(true);
  EXPECT_STREQ("", client.ProxyServer.CStr());
  EXPECT_EQ(0, client.Firewall.Type);
}

TEST_F(SystemProxy, FirewallAutoDetectTakesTheTunnelOrSocksEntry) {
  const std::pair<const char*, const char*> cases[] = {
      {"http=p1:8080;https=p2:8443", "1 p2 8443"},
      {"socks=s1:1080", "3 s1 1080"},
      {"p3:3128", "0  0"},
  };
  for (const auto& [server, expected] : cases) {
    Configure(1, server);
    RecordingHTTPClient client;
    ASSERT_EQ(0, client.ConfigText("FirewallAutoDetect=true", nullptr));
    EXPECT_EQ(expected, std::to_string(client.Firewall.Type) + " " + client.Firewall.Host.CStr() +
                            " " + std::to_string(client.Firewall.Port))
        << server;
  }
}

TEST_F(SystemProxy, OverrideListSendsHostsAroundTheProxy) {
  Configure(1, "c.test:3128", " *.Local.test ; 10.*;8081");
  RecordingHTTPClient client;
  client.UseProxyAutoConfigURL = 0;
  const std::pair<const char*, bool> cases[] = {{"http://a.local.test/", true},
                                                {"http://10.1.2.3/", true},
                                                {"http://x.test:8081/", true},
                                                {"http://local.test/", false},
                                                {"http://x.test/", false}};
  for (const auto& [url, bypass] : cases) {
    client.SetURL(url, false);
    client.SetProxyAutoDetect(true);
    EXPECT_STREQ("c.test", client.ProxyServer.CStr());
    EXPECT_EQ(bypass, client.BypassesProxy()) << url;
  }
}

// Sets the proxy variables of the environment for the test's lifetime and clears them after.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& value) {
    for (const char* name : kNames) _putenv((std::string(name) + "=" + value).c_str());
  }
  ~ProxyEnvironment() {
    for (const char* name : kNames) _putenv((std::string(name) + "=").c_str());
  }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTP_PROXY",
                                           "HTTPS_PROXY", "all_proxy", "no_proxy"};
};

TEST_F(SystemProxy, TheEnvironmentIsNotRead) {
  // A proxy in the environment that nothing answers: the library reads the registry alone.
  RecordingHTTPClient sockets;  // the start-up the port probe needs
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
  ProxyEnvironment environment(closed);
  ASSERT_STREQ(closed.c_str(), std::getenv("http_proxy"));
  {
    RecordingHTTPClient client;
    client.UseProxyAutoConfigURL = 0;
    client.SetURL("http://x.test/", false);
    client.SetProxyAutoDetect(true);
    EXPECT_STREQ("", client.ProxyServer.CStr());
    EXPECT_EQ(0, client.Firewall.Type);
  }
  {
    RecordingHTTPClient client;
    client.SetURL("http://x.test/", false);
    ASSERT_EQ(0, client.ConfigText("FirewallAutoDetect=true", nullptr));
    EXPECT_EQ(0, client.Firewall.Type);
  }
  {
    // A request goes straight to the server.
    RecordingHTTPClient client;
    ASSERT_EQ(0, client.Get(test::PeerURL("/echo/direct").c_str())) << client.Text();
    EXPECT_EQ(0u, client.Data().find("GET /echo/direct HTTP/1.1\r\n")) << client.Data();
  }
  Configure(1, "c.test:3128");
  {
    RecordingHTTPClient client;
    client.UseProxyAutoConfigURL = 0;
    client.SetURL("http://x.test/", false);
    client.SetProxyAutoDetect(true);
    EXPECT_STREQ("c.test", client.ProxyServer.CStr());
    EXPECT_EQ(3128, client.ProxyPort);
  }
}

TEST_F(SystemProxy, WithoutWinHTTPTheRegistryListServes) {
  Configure(1, "c.test:3128");
  plat::PretendWinHTTPMissing(true);
  RecordingHTTPClient client;
  client.SetURL("http://x.test/", false);
  EXPECT_EQ(0, client.DetectProxyAuto() == 0 ? 0 : 1);
  client.SetProxyAutoDetect(true);
  plat::PretendWinHTTPMissing(false);
  EXPECT_STREQ("c.test", client.ProxyServer.CStr());
  EXPECT_EQ(3128, client.ProxyPort);
}

constexpr uint32_t kWatchedMessage = plat::kWmUser + 21;

// A socket object that notes when its window receives the watched message.
class MessageWatcher : public SocketBase {
 public:
  MessageWatcher() { Reset(); }
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == kWatchedMessage && dispatchedAt == 0) dispatchedAt = plat::GetTickCount();
    return SocketBase::OnWindowMessage(message, wParam, lParam);
  }
  uint32_t dispatchedAt = 0;
};

// A script address that accepts and never answers: the wait ends after about five seconds
// while posted messages are still handled, then the registry list is used.
TEST_F(SystemProxy, AScriptThatNeverAnswersTimesOut) {
  Configure(1, "c.test:3128", "",
            "http://127.0.0.1:" + std::to_string(test::Peer().quietIPv4) + "/proxy.pac");
  plat::WinHTTPUserProxyConfig config;
  const bool configured = plat::WinHttpGetIEProxyConfigForCurrentUser(&config) &&
                          config.autoConfigUrl && *config.autoConfigUrl;
  plat::FreeWinHTTPText(config.autoConfigUrl);
  plat::FreeWinHTTPText(config.proxy);
  plat::FreeWinHTTPText(config.bypass);
  RecordingHTTPClient client;
  client.SetLogLevel(3);
  client.SetURL("http://x.test/", false);
  const uint32_t start = plat::GetTickCount();
  // A message posted a second into the wait, by another thread, to a window of this one.
  MessageWatcher watcher;
  std::thread poster([&] {
    test::SleepAtLeast(std::chrono::milliseconds(1000));
    plat::PostWindowMessage(watcher.Window, kWatchedMessage, 0, 0);
  });
  client.SetProxyAutoDetect(true);
  const uint32_t elapsed = plat::GetTickCount() - start;
  poster.join();
  if (elapsed >= 1500) {
    ASSERT_NE(0u, watcher.dispatchedAt) << "the posted message waited for the end";
    EXPECT_GE(watcher.dispatchedAt - start, 900u);
    EXPECT_LT(watcher.dispatchedAt - start, elapsed);
  }
  bool timedOut = false, urlLogged = false;
  for (const std::string& line : client.logs) {
    timedOut = timedOut || line.find("Error: PACURL timeout") != std::string::npos;
    urlLogged =
        urlLogged || line.find("System AutoConfigURL: http://127.0.0.1") != std::string::npos;
  }
  if (!configured) {
    // This Wine does not hand the script address to WinHTTP: discovery runs and ends within
    // the same wait.
    std::printf("NOTE: WinHttpGetIEProxyConfigForCurrentUser reports no AutoConfigURL here\n");
    EXPECT_LT(elapsed, 6500u);
  } else {
    if (!plat::HasWinHTTPProxyResolver())
      std::printf("NOTE: no asynchronous proxy resolver here: the blocking query is waited for\n");
    EXPECT_TRUE(urlLogged);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(elapsed, 4900u);
    EXPECT_LT(elapsed, 6500u);
  }
  EXPECT_STREQ("c.test", client.ProxyServer.CStr());
}

// A script served on loopback answers through WinHTTP: its proxy becomes the firewall.
TEST_F(SystemProxy, AServedScriptNamesTheFirewall) {
  test::PeerDir dir("pac");
  {
    std::FILE* f = std::fopen(dir.Host("proxy.pac").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:3128\"; }\n", f);
    std::fclose(f);
  }
  RecordingHTTPClient sockets;  // the start-up the port probe needs
  const int port = test::ClosedPort();
  test::RunPeerCommand("timeout 60 /usr/bin/python3 -m http.server --bind 127.0.0.1 " +
                       std::to_string(port) + " --directory " + dir.unix +
                       " >/dev/null 2>&1 & echo $! > " + dir.Unix("server.pid"));
  bool listening = false;
  for (int i = 0; i < 600 && !listening; ++i) {
    listening =
        test::RunPeerCommand("curl -sf -o /dev/null http://127.0.0.1:" + std::to_string(port) +
                             "/proxy.pac") == 0;
    if (!listening) tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(listening);
  Configure(1, "c.test:3128", "", "http://127.0.0.1:" + std::to_string(port) + "/proxy.pac");
  RecordingHTTPClient client;
  client.SetLogLevel(2);
  client.SetURL("http://x.test/", false);
  ASSERT_EQ(0, client.ConfigText("ProxyAutoDetect=true", nullptr));
  bool found = false;
  for (const std::string& line : client.logs)
    found = found || line.find("Found proxy for \"http://x.test/\"") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(1, client.Firewall.Type);
  EXPECT_STREQ("127.0.0.1", client.Firewall.Host.CStr());
  EXPECT_EQ(3128, client.Firewall.Port);
  // The discovery answered: the registry list is not used.
  EXPECT_STREQ("", client.ProxyServer.CStr());
  test::RunPeerCommand("kill $(cat " + dir.Unix("server.pid") + ")");
}

// A ProxyServer of "*user*password" asks WinINet for the proxy of the user's Internet
// settings, with the credentials after the star; ProxyUser and ProxyPassword, when set, take
// the place of their part. tinyproxy checks the Basic credentials (and answers 401 otherwise).
TEST_F(SystemProxy, StarProxyServerUsesTheRegistryProxyWithItsCredentials) {
  test::DaemonPeer proxy("wininet-preconfig");
  ASSERT_TRUE(test::StartBasicAuthProxy(proxy)) << proxy.Read("out.txt");
  Configure(1, "127.0.0.1:" + std::to_string(proxy.Port()));
  struct Case {
    const char* server;
    const char* user;
    const char* password;
    bool accepted;
  } cases[] = {
      {"*user*secret", "", "", true},
      {"*user*wrong", "", "", false},
      {"*nobody*wrong", "user", "secret", true},
      {"*user*secret", "", "other", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.server) + " " + k.user + " " + k.password);
    test::WinINetClient c;
    c.SetLogLevel(3);
    c.ProxyServer.AssignCStr(k.server);
    c.ProxyPort = 1;  // not used: the port comes from the settings
    if (*k.user) c.SetProxyUser(k.user);
    if (*k.password) c.SetProxyPassword(k.password);
    // WinINet pools connections per process: the peer's second port is asked through
    // proxies alone.
    const int result =
        c.Get(test::PeerURL("/echo/preconfigured", test::HTTPPeerPorts().secondPort).c_str());
    if (k.accepted) {
      ASSERT_EQ(0, result) << c.Text() << "\n" << proxy.Read("tinyproxy.log");
      EXPECT_EQ(0u, c.Data().find("GET /echo/preconfigured HTTP/1.")) << c.Data();
      EXPECT_NE(std::string::npos, c.Data().find("tinyproxy")) << c.Data();  // its Via line
    } else {
      EXPECT_EQ(151, result) << c.Text() << "\n" << proxy.Read("tinyproxy.log");
      EXPECT_EQ(0u, c.Text().find("401")) << c.Text();
    }
    const char* secrets[] = {"secret", "wrong", "other"};
    for (const std::string& line : c.logs) {
      for (const char* secret : secrets) EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
  }
}

}  // namespace
}  // namespace tavrel
