#include "net/proxy/firewall_negotiation.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "net/proxy/firewall_test_owner.h"

namespace tavrel {
namespace {

using test::FirewallTestOwner;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

struct Scenario {
  const char* name;
  int type;
  std::string remoteHost;
  int32_t remotePort;
  std::string user, password, version, userAgent;
  // replies[i] is the intermediary's answer to request i.
  std::vector<std::string> replies;
  std::vector<std::string> requests;  // exact bytes; "" leaves a request unchecked
  std::string events;
  std::string data;  // what reaches the data path
  std::string lastError;
};

struct Outcome {
  std::vector<std::string> sent;
  std::string events, data, lastError;
};

// Runs a scenario, handing every reply over in pieces of split bytes (0: in one piece).
Outcome RunScenario(const Scenario& s, size_t split, const char* appEOL = "") {
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  owner.SetEOL(appEOL, static_cast<uint32_t>(std::strlen(appEOL)));
  owner.remoteHost = s.remoteHost;
  owner.remotePort = s.remotePort;
  EXPECT_EQ(0, n.SetType(s.type));
  n.User.AssignCStr(s.user.c_str());
  n.Password.AssignCStr(s.password.c_str());
  if (!s.version.empty()) n.HTTPVersion.AssignCStr(s.version.c_str());
  n.UserAgent.AssignCStr(s.userAgent.c_str());
  n.Host.AssignCStr("proxy.test");
  n.FirewallConnect(0);
  size_t next = 0;
  while (next < s.replies.size() && owner.sent.size() > next && n.Negotiating) {
    const std::string& reply = s.replies[next++];
    const size_t step = split == 0 ? reply.size() : split;
    for (size_t i = 0; i < reply.size(); i += step) owner.Receive(reply.substr(i, step));
  }
  owner.Drain();
  // The client nonce is random: a request that carries one is compared without it (the
  // response over it is checked by the Digest tests).
  static const std::regex kNonce("cnonce=\"[0-9a-f]{8}\", response=\"[0-9a-f]{32}\"");
  for (std::string& request : owner.sent)
    if (request.find("cnonce=") != std::string::npos)
      request = std::regex_replace(request, kNonce, "cnonce=\"C\", response=\"R\"");
  return {owner.sent, owner.events, owner.data_, owner.lastError};
}

class FirewallScenario : public testing::TestWithParam<Scenario> {};

TEST_P(FirewallScenario, EverySplitGivesTheSameExchange) {
  const Scenario& s = GetParam();
  const Outcome whole = RunScenario(s, 0);
  ASSERT_GE(whole.sent.size(), s.requests.size());
  for (size_t i = 0; i < s.requests.size(); ++i)
    if (!s.requests[i].empty()) {
      EXPECT_EQ(s.requests[i], whole.sent[i]) << "request " << i;
    }
  EXPECT_EQ(s.events, whole.events);
  EXPECT_EQ(s.data, whole.data);
  EXPECT_EQ(s.lastError, whole.lastError);
  size_t longest = 0;
  for (const std::string& r : s.replies) longest = std::max(longest, r.size());
  for (size_t split = 1; split < longest; ++split) {
    const Outcome o = RunScenario(s, split);
    EXPECT_EQ(whole.sent, o.sent) << "split " << split;
    EXPECT_EQ(whole.events, o.events) << "split " << split;
    EXPECT_EQ(whole.data, o.data) << "split " << split;
    EXPECT_EQ(whole.lastError, o.lastError) << "split " << split;
  }
}

const char kComplete[] = "status Firewall connection complete. 0\n";
std::string Opened() {
  return std::string(kComplete) + "complete 0\n";
}
std::string Failed(const std::string& text) {
  return std::string(kComplete) + "error 118 " + text + "\ncomplete 118\nclose\n";
}
std::string StatusFailed(const std::string& description) {
  return std::string(kComplete) + "error 118 " + description + "\ncomplete 118\nclose\n";
}

const std::string kSocks5Open = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});

// clang-format off
const Scenario kSocks[] = {
    {"Socks4Granted", 2, "10.0.0.5", 443, "ab", "", "", "", {Bytes({0, 90, 1, 187, 10, 0, 0, 5}) + "hello"},
     {Bytes({4, 1, 1, 0xBB, 10, 0, 0, 5, 'a', 'b', 0})}, Opened(), "hello", ""},
    {"Socks4Rejected", 2, "10.0.0.5", 443, "", "", "", "", {Bytes({0, 91, 0, 0, 0, 0, 0, 0})},
     {Bytes({4, 1, 1, 0xBB, 10, 0, 0, 5, 0})}, Failed("firewall request rejected or failed"), "",
     "firewall request rejected or failed"},
    {"Socks4NoIdentd", 2, "10.0.0.5", 443, "", "", "", "", {Bytes({0, 92, 0, 0, 0, 0, 0, 0})}, {},
     Failed("firewall request rejected because identd is not available"), "",
     "firewall request rejected because identd is not available"},
    {"Socks4OtherUser", 2, "10.0.0.5", 443, "", "", "", "", {Bytes({0, 93, 0, 0, 0, 0, 0, 0})}, {},
     Failed("firewall request rejected because identd reports different user"), "",
     "firewall request rejected because identd reports different user"},
    {"Socks4UnknownCode", 2, "10.0.0.5", 443, "", "", "", "", {Bytes({0, 0xF0, 0, 0, 0, 0, 0, 0})}, {},
     Failed("unknown firewall error: -16"), "", "unknown firewall error: -16"},
    {"Socks4UnresolvedTarget", 2, "no.such.name", 443, "", "", "", "", {}, {},
     Failed("Host not found"), "", "Host not found"},
    {"Socks4ANamesTheHost", 10, "h", 80, "ab", "", "", "", {Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + "xyz"},
     {Bytes({4, 1, 0, 80, 0, 0, 0, 1, 'a', 'b', 0, 'h', 0})}, Opened(), "xyz", ""},
    {"Socks5PlainGreetingAndDomain", 3, "*x.y", 8080, "", "", "", "",
     {Bytes({5, 0}), kSocks5Open + "tail"},
     {Bytes({5, 1, 0}), Bytes({5, 1, 0, 3, 3, 'x', '.', 'y', 0x1F, 0x90})}, Opened(), "tail", ""},
    {"Socks5CredentialsRFC1929", 3, "192.0.2.7", 80, "user", "pw", "", "",
     {Bytes({5, 2}), Bytes({1, 0}), kSocks5Open},
     {Bytes({5, 2, 0, 2}), Bytes({1, 4, 'u', 's', 'e', 'r', 2, 'p', 'w'}),
      Bytes({5, 1, 0, 1, 192, 0, 2, 7, 0, 80})}, Opened(), "", ""},
    {"Socks5OnlyUserOffersNoCredentials", 3, "192.0.2.7", 80, "user", "", "", "",
     {Bytes({5, 0}), kSocks5Open}, {Bytes({5, 1, 0})}, Opened(), "", ""},
    {"Socks5WrongPassword", 3, "192.0.2.7", 80, "user", "bad", "", "", {Bytes({5, 2}), Bytes({1, 0xFE})},
     {}, Failed("firewall authentication failed: -2"), "", "firewall authentication failed: -2"},
    {"Socks5NoAcceptableMethod", 3, "192.0.2.7", 80, "", "", "", "", {Bytes({5, 0xFF})}, {},
     Failed("no acceptable firewall authentication methods"), "",
     "no acceptable firewall authentication methods"},
    {"Socks5UnknownMethod", 3, "192.0.2.7", 80, "", "", "", "", {Bytes({5, 0x03})}, {},
     Failed("unknown firewall authentication method"), "", "unknown firewall authentication method"},
    {"Socks5ReplyDomainBound", 3, "192.0.2.7", 80, "", "", "", "",
     {Bytes({5, 0}), Bytes({5, 0, 0, 3, 4, 'a', 'b', 'c', 'd', 0, 80}) + "\x01\x02"}, {}, Opened(),
     "\x01\x02", ""},
    {"Socks5ReplyIPv6Bound", 3, "::1", 80, "", "", "", "",
     {Bytes({5, 0}), Bytes({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}) + "SSH-2.0"},
     {Bytes({5, 1, 0}), Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80})},
     Opened(), "SSH-2.0", ""},
    {"Socks5ReplyUnknownAddressType", 3, "192.0.2.7", 80, "", "", "", "",
     {Bytes({5, 0}), Bytes({5, 0, 0, 9, 1, 2, 3, 4, 5, 6})}, {}, Failed("address type not supported"), "",
     "address type not supported"},
    {"Socks5ReplyUnknownCode", 3, "192.0.2.7", 80, "", "", "", "",
     {Bytes({5, 0}), Bytes({5, 0x80, 0, 1, 0, 0, 0, 0, 0, 0})}, {}, Failed("unknown firewall error: -128"),
     "", "unknown firewall error: -128"},
};
// clang-format on

std::vector<Scenario> Socks5ReplyTable() {
  static const char* const kTexts[] = {
      "general SOCKS server failure", "connection not allowed by ruleset",
      "network unreachable",          "host unreachable",
      "connection refused",           "TTL expired",
      "command not supported",        "address type not supported"};
  std::vector<Scenario> out;
  static const char* const kNames[] = {"Rep1", "Rep2", "Rep3", "Rep4",
                                       "Rep5", "Rep6", "Rep7", "Rep8"};
  for (int code = 1; code <= 8; ++code)
    out.push_back({kNames[code - 1],
                   3,
                   "192.0.2.7",
                   80,
                   "",
                   "",
                   "",
                   "",
                   {Bytes({5, 0}), Bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0})},
                   {},
                   Failed(kTexts[code - 1]),
                   "",
                   kTexts[code - 1]});
  return out;
}

std::string Name(const testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Socks, FirewallScenario, testing::ValuesIn(kSocks), Name);
INSTANTIATE_TEST_SUITE_P(Socks5Replies, FirewallScenario, testing::ValuesIn(Socks5ReplyTable()),
                         Name);

// clang-format off
const Scenario kConnect[] = {
    {"NoAuthHTTP10HasNoHostLine", 1, "example.test", 443, "", "", "", "",
     {"HTTP/1.0 200 Connection established\r\n\r\n"},
     {"CONNECT example.test:443 HTTP/1.0\r\n\r\n"}, Opened(), "", ""},
    {"HTTP11HasHostAndAgent", 1, "example.test", 443, "", "", "HTTP/1.1", "agent/1",
     {"HTTP/1.1 200 OK\r\n\r\n"},
     {"CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\nUser-Agent: agent/1\r\n\r\n"},
     Opened(), "", ""},
    {"BasicWithOnlyAPassword", 1, "example.test", 443, "", "secret", "", "",
     {"HTTP/1.0 200 OK\r\n\r\n"},
     {"CONNECT example.test:443 HTTP/1.0\r\nProxy-Authorization: Basic OnNlY3JldA==\r\n\r\n"},
     Opened(), "", ""},
    {"TunnelBytesAfterTheHead", 1, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\nHELLO"},
     {"CONNECT example.test:443 HTTP/1.0\r\nProxy-Authorization: Basic dTpw\r\n\r\n"}, Opened(),
     "HELLO", ""},
    {"LFOnlyHead", 1, "example.test", 443, "", "", "", "", {"HTTP/1.0 200 OK\n\nabc"}, {}, Opened(),
     "abc", ""},
    {"ProxyAuthenticationRequired", 1, "example.test", 443, "", "", "", "",
     {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n"},
     {}, StatusFailed("HTTP/1.1 407 Proxy Authentication Required"), "",
     "Firewall error. HTTP/1.1 407 Proxy Authentication Required."},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Connect, FirewallScenario, testing::ValuesIn(kConnect), Name);

const char kNtlmFirst[] =
    "CONNECT example.test:443 HTTP/1.0\r\nProxy-Authorization: NTLM T1\r\n"
    "Proxy-Connection: Keep-Alive\r\n\r\n";
const char kNtlmSecond[] =
    "CONNECT example.test:443 HTTP/1.0\r\nProxy-Authorization: NTLM T2:CHAL\r\n"
    "Proxy-Connection: Keep-Alive\r\n\r\n";
const char kNtlm407[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
    "Proxy-Authenticate: NTLM CHAL\r\nContent-Length: 0\r\n\r\n";

// clang-format off
const Scenario kTokenTunnels[] = {
    {"NtlmContentLengthZero", 4, "example.test", 443, "DOM\\u", "p", "", "",
     {kNtlm407, "HTTP/1.1 200 Connection established\r\nVia: proxy\r\nX-B: 2\r\n\r\nDATA"},
     {kNtlmFirst, kNtlmSecond}, Opened(), "DATA", ""},
    {"NtlmBodyBeforeTheSecondRequest", 4, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 407 No\r\nProxy-Authenticate: NTLM CHAL\r\nContent-Length: 11\r\n\r\n<html>\r\n</>",
      "HTTP/1.1 200 OK\r\n\r\n"},
     {kNtlmFirst, kNtlmSecond}, Opened(), "", ""},
    {"NtlmChunkedBody", 4, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 407 No\r\nProxy-Authenticate: NTLM CHAL\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nab\r\nc\r\n3;x=1\r\nxyz\r\n0\r\nTrailer: t\r\n\r\n",
      "HTTP/1.1 200 OK\r\n\r\nafter"},
     {kNtlmFirst, kNtlmSecond}, Opened(), "after", ""},
    {"NtlmOpensAtOnce", 4, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 200 OK\r\nX: y\r\n\r\n"}, {kNtlmFirst}, Opened(), "", ""},
    {"NtlmUnexpectedFirstStatus", 4, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 502 Bad Gateway\r\n\r\n"}, {}, StatusFailed("HTTP/1.1 502 Bad Gateway"), "",
     "Firewall error while attempting NTLM authentication. Expected 401 or 407 but got: 502 Bad "
     "Gateway"},
    {"NtlmSecond407", 4, "example.test", 443, "u", "p", "", "", {kNtlm407,
      "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
     {}, StatusFailed("HTTP/1.1 407 Proxy Authentication Required"), "",
     "Firewall error after NTLM authentication. Expected a status code beginning with 2 but got: "
     "407 Proxy Authentication Required"},
    {"NegotiateHTTP11", 5, "example.test", 443, "u", "p", "HTTP/1.1", "ua",
     {"HTTP/1.1 407 No\r\nProxy-Authenticate: Negotiate CHAL\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 200 OK\r\n\r\n"},
     {"CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\nProxy-Authorization: "
      "Negotiate T1\r\nProxy-Connection: Keep-Alive\r\nUser-Agent: ua\r\n\r\n"},
     Opened(), "", ""},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(TokenTunnels, FirewallScenario, testing::ValuesIn(kTokenTunnels), Name);

const char kDigestFirst[] =
    "CONNECT example.test:443 HTTP/1.0\r\nHost: example.test:443\r\nContent-Length: 0\r\n"
    "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n";
const char kDigest407[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Digest realm=\"squid\", nonce=\"abc\", qop=\"auth\"\r\n"
    "Content-Length: 4\r\n\r\nbody";

// clang-format off
const Scenario kDigestTunnels[] = {
    {"DigestSecond204Opens", 6, "example.test", 443, "u", "p", "", "",
     {kDigest407, "HTTP/1.1 204 No Content\r\nX: 1\r\n\r\nTLS"}, {kDigestFirst, ""}, Opened(), "TLS",
     ""},
    {"DigestSecond403Fails", 6, "example.test", 443, "u", "p", "", "",
     {kDigest407, "HTTP/1.1 403 Forbidden\r\n\r\n"}, {}, StatusFailed("HTTP/1.1 403 Forbidden"), "",
     "Firewall error after digest authentication. Expected a status code beginning with 2 but got: "
     "403 Forbidden"},
    {"DigestChunked407", 6, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 407 X\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
      "Transfer-Encoding: chunked\r\n\r\n4\r\nab\r\n\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\n\r\n"},
     {kDigestFirst,
      "CONNECT example.test:443 HTTP/1.0\r\nHost: example.test:443\r\nContent-Length: 0\r\n"
      "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\nProxy-Authorization: Digest "
      "username=\"u\", realm=\"r\", nonce=\"n\", uri=\"example.test:443\", "
      "response=\"8a607a3364bc228d64eb437667a3b363\"\r\n\r\n"},
     Opened(), "", ""},
    {"DigestFirst2xxWaitsForTheHead", 6, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 200 OK\r\nVia: x\r\n\r\nB"}, {kDigestFirst}, Opened(), "B", ""},
    {"DigestUnexpectedFirstStatus", 6, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.0 500 Oops\r\n\r\n"}, {}, StatusFailed("HTTP/1.0 500 Oops"), "",
     "Firewall error while attempting digest authentication. Expected 401 or 407 but got: 500 Oops"},
    {"DigestUnsupportedAlgorithm", 6, "example.test", 443, "u", "p", "", "",
     {"HTTP/1.1 407 X\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512\r\n"
      "Content-Length: 0\r\n\r\n"},
     {}, Failed("Digest authentication error: unsupported algorithm."), "",
     "Digest authentication error: unsupported algorithm."},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(DigestTunnels, FirewallScenario, testing::ValuesIn(kDigestTunnels), Name);

// ---- single behaviours

TEST(FirewallNegotiation, TypesWithoutAnIntermediaryAreRefused) {
  FirewallNegotiation n;
  for (int type : {7, 8, 9, 11, -1, 255}) EXPECT_EQ(202, n.SetType(type)) << type;
  EXPECT_EQ(0, n.Type);
  for (int type : {0, 1, 2, 3, 4, 5, 6, 10}) EXPECT_EQ(0, n.SetType(type)) << type;
}

TEST(FirewallNegotiation, LineBreaksInRequestTextsFailBeforeSending) {
  struct Case {
    const char* host;
    const char* userAgent;
    const char* user;
  } cases[] = {{"a.test\r\nX: 1", "", ""}, {"a.test", "ua\nX", ""}, {"a.test", "", "u\r"}};
  for (const Case& c : cases) {
    for (int type : {1, 4, 6}) {
      FirewallNegotiation n;
      FirewallTestOwner owner(n);
      owner.remoteHost = c.host;
      n.SetType(type);
      n.UserAgent.AssignCStr(c.userAgent);
      n.User.AssignCStr(c.user);
      n.FirewallConnect(0);
      EXPECT_TRUE(owner.sent.empty()) << type;
      EXPECT_NE(std::string::npos, owner.events.find("complete 118")) << type;
      EXPECT_FALSE(n.Negotiating);
    }
  }
}

TEST(FirewallNegotiation, Socks5NameOver255BytesFailsBeforeSending) {
  for (size_t length : {256u, 255u}) {
    FirewallNegotiation n;
    FirewallTestOwner owner(n);
    owner.remoteHost = "*" + std::string(length, 'a');
    n.SetType(3);
    n.FirewallConnect(0);
    owner.Receive(Bytes({5, 0}));
    if (length > 255) {
      EXPECT_EQ(1u, owner.sent.size());
      EXPECT_NE(std::string::npos, owner.events.find("complete 118"));
    } else {
      ASSERT_EQ(2u, owner.sent.size());
      EXPECT_EQ(7u + 255u, owner.sent[1].size());
    }
  }
}

TEST(FirewallNegotiation, BoundsOfTheProxyReply) {
  const std::string hugeLine = "HTTP/1.1 407 X\r\nX-Long: " + std::string(kFirewallLineLimit, 'a');
  std::string manyLines = "HTTP/1.1 407 X\r\n";
  while (manyLines.size() <= static_cast<size_t>(kFirewallHeadLimit)) manyLines += "X-A: b\r\n";
  const std::string cases[] = {hugeLine, manyLines,
                               "HTTP/1.1 407 X\r\nContent-Length: 1048577\r\n\r\n",
                               "HTTP/1.1 407 X\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n"};
  for (const std::string& reply : cases) {
    FirewallNegotiation n;
    FirewallTestOwner owner(n);
    n.SetType(4);
    n.FirewallConnect(0);
    owner.buffer.Reserve(256 * 1024);
    owner.Receive(reply);
    EXPECT_NE(std::string::npos, owner.events.find("complete 118")) << reply.substr(0, 40);
    EXPECT_FALSE(n.Negotiating);
  }
}

TEST(FirewallNegotiation, ConnectFailureAndDirectConnections) {
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  n.SetType(1);
  n.FirewallConnect(10061);
  EXPECT_EQ("status Firewall connection failed. 10061\ncomplete 10061\n", owner.events);
  EXPECT_TRUE(owner.sent.empty());
  FirewallNegotiation direct;
  FirewallTestOwner directOwner(direct);
  direct.FirewallConnect(0);
  EXPECT_EQ("complete 0\n", directOwner.events);
  directOwner.Receive("plain");
  EXPECT_EQ("plain", directOwner.data_);
}

TEST(FirewallNegotiation, TunnelRestoresTheConnectionsTerminator) {
  const Scenario& s = kTokenTunnels[0];
  const Outcome o = RunScenario(s, 0, "\r\n");
  EXPECT_EQ(Opened(), o.events);
  EXPECT_EQ("DATA", o.data);  // no terminator yet: the rest waits as an incomplete unit
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  owner.SetEOL("\n", 1);
  n.SetType(4);
  n.FirewallConnect(0);
  owner.Receive(kNtlm407);
  owner.Receive("HTTP/1.1 200 OK\r\n\r\nline1\nline2\n");
  EXPECT_EQ("line1<\n>line2<\n>", owner.data_);
}

TEST(FirewallNegotiation, TokenSourceFailureCarriesItsText) {
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  owner.tokens.failCredentials = true;
  n.SetType(5);
  n.FirewallConnect(0);
  EXPECT_TRUE(owner.sent.empty());
  EXPECT_EQ("scripted token failure", owner.lastError);
  EXPECT_EQ("Negotiate||", owner.tokens.credentials);
}

TEST(FirewallNegotiation, TokensAskedWithTheSchemeTargetAndChallenge) {
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  n.SetType(4);
  n.User.AssignCStr("DOM\\u");
  n.Password.AssignCStr("pw");
  n.Host.AssignCStr("proxy.test");
  n.FirewallConnect(0);
  owner.Receive(kNtlm407);
  EXPECT_EQ("NTLM|DOM\\u|pw", owner.tokens.credentials);
  ASSERT_EQ(2u, owner.tokens.calls.size());
  EXPECT_EQ("NTLM|proxy.test|", owner.tokens.calls[0]);
  EXPECT_EQ("NTLM|proxy.test|CHAL", owner.tokens.calls[1]);
  EXPECT_NE(std::string::npos, owner.logs.find("2 Info token made"));
}

TEST(FirewallNegotiation, FailedSendRunsTheFailureRoutine) {
  FirewallNegotiation n;
  FirewallTestOwner owner(n);
  owner.failSend = true;
  n.SetType(2);
  owner.remoteHost = "10.0.0.1";
  n.FirewallConnect(0);
  EXPECT_EQ(Failed(""), owner.events);
}

}  // namespace
}  // namespace tavrel
