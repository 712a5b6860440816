// The client's server and proxy authentication against tests/peers/auth_peer.py (Digest in
// every form, the NTLM and Negotiate loops with scripted tokens, Basic) and curl as a
// cross-check of the peer.
#include <gtest/gtest.h>

#include <string>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "net/proxy/firewall_test_owner.h"
#include "support/peer_lines.h"
#include "support/script_peer.h"

namespace tavrel {
namespace {

using test::RecordingHTTPClient;
using test::ScriptedTokens;

// Takes an HTTP client through authentication challenges from a scripted server that echoes what
// it received, so a test can check the credentials sent as well as the result. AuthURL starts that
// server on its first call and builds URLs on its port; later calls share the same process, which
// lives until the program exits. A test sets scheme and credentials on its own client, sends, then
// reads the echo from Data, the error from Text, and where needed the scripted tokens or the log
// lines.
test::ScriptPeer* g_authPeer = nullptr;
// The static destructor ends the peer at program exit. If no test called AuthURL the pointer is
// still null, and deleting null does nothing.
struct AuthPeerStopper {
  ~AuthPeerStopper() { delete g_authPeer; }
} g_authPeerStopper;

std::string AuthURL(const std::string& path) {
  if (!g_authPeer) g_authPeer = new test::ScriptPeer("tests/peers/auth_peer.py", 2);
  return "http://127.0.0.1:" + std::to_string(g_authPeer->Value(0)) + path;
}

struct DigestCase {
  // Goes unchanged into the query string and is looked for again in the echoed header.
  const char* algorithm;
  const char* qop;
  // An auth-int digest also covers the request body, so the auth-int cases all post one.
  bool post;
};

TEST(HTTPAuth, DigestFormsAreAcceptedByTheServer) {
  const DigestCase cases[] = {{"MD5", "auth", false},          {"MD5", "auth-int", true},
                              {"MD5-sess", "auth", true},      {"MD5-sess", "auth-int", true},
                              {"SHA-256", "auth", false},      {"SHA-256", "auth-int", true},
                              {"SHA-256-sess", "auth", false}, {"MD5", "none", false}};
  for (const DigestCase& d : cases) {
    SCOPED_TRACE(std::string(d.algorithm) + " " + d.qop);
    RecordingHTTPClient c;
    c.SetAuthScheme(kAuthDigest);
    c.SetUser("user");
    c.SetPassword("secret");
    const std::string url = AuthURL(std::string("/digest?alg=") + d.algorithm + "&qop=" + d.qop);
    if (d.post) {
      // The quotes and the equals signs in the body show that it reaches the peer unaltered; the
      // echo puts it between the method and the header.
      c.PostData.AssignCStr("a=1&b=\"2\"");
      ASSERT_EQ(0, c.Post(url.c_str())) << c.Text();
      EXPECT_EQ(0u, c.Data().find("ok POST a=1&b=\"2\" Digest username=\"user\"")) << c.Data();
    } else {
      ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
      // A GET has no body, so its place in the echo is empty and two spaces follow the method.
      EXPECT_EQ(0u, c.Data().find("ok GET  Digest username=\"user\"")) << c.Data();
    }
    // The closing quote is part of the search text, so a header with algorithm="MD5-sess" does not
    // satisfy the MD5 case.
    EXPECT_NE(std::string::npos, c.Data().find(std::string("algorithm=\"") + d.algorithm + "\""));
  }
}

TEST(HTTPAuth, ReusedDigestCountsOnAndAnswersAStaleNonce) {
  RecordingHTTPClient c;
  c.SetAuthScheme(kAuthDigest);
  // With this set the client keeps the nonce from the first challenge, and the next request to the
  // same URL sends it again with the count raised from 00000001 to 00000002.
  c.ReuseDigest = 1;
  c.SetUser("user");
  c.SetPassword("secret");
  const std::string url = AuthURL("/digest?alg=MD5&qop=auth");
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  EXPECT_NE(std::string::npos, c.Data().find("nc=00000001"));
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  EXPECT_NE(std::string::npos, c.Data().find("nc=00000002")) << c.Data();
  ASSERT_EQ(0, c.Get(AuthURL("/digest/expire").c_str()));
  // The nonce is stale now: one more challenge, answered once.
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  // The count is back at 1, which shows that the answer used a new nonce; going on with the old
  // one would have given a higher number.
  EXPECT_NE(std::string::npos, c.Data().find("nc=00000001"));
}

TEST(HTTPAuth, WrongDigestPasswordEndsAfterOneRetry) {
  RecordingHTTPClient c;
  c.SetAuthScheme(kAuthDigest);
  c.SetUser("user");
  c.SetPassword("wrong");
  EXPECT_EQ(151, c.Get(AuthURL("/digest?alg=SHA-256&qop=auth").c_str()));
  EXPECT_EQ("HTTP protocol error. 401 Unauthorized.", c.Text());
  EXPECT_EQ(0, c.WWWRetryCount);
}

struct TokenLoopCase {
  int scheme;
  // Sent to the peer as the number of rounds it asks for. The table holds both sides of each
  // limit: NTLM passes with 2 and fails with 3, Negotiate passes with 6 and fails with 7.
  int rounds;
  int result;
};

TEST(HTTPAuth, NTLMAndNegotiateLoopsOnOneConnection) {
  const TokenLoopCase cases[] = {
      {kAuthNTLM, 2, 0},      {kAuthNTLM, 3, 151},      {kAuthNegotiate, 2, 0},
      {kAuthNegotiate, 6, 0}, {kAuthNegotiate, 7, 151},
  };
  for (const TokenLoopCase& t : cases) {
    const bool ntlm = t.scheme == kAuthNTLM;
    SCOPED_TRACE(std::string(ntlm ? "NTLM " : "Negotiate ") + std::to_string(t.rounds));
    RecordingHTTPClient c;
    ScriptedTokens tokens;
    c.AuthTokens = &tokens;
    c.SetAuthScheme(t.scheme);
    c.SetUser("DOM\\user");
    c.SetPassword("secret");
    c.PostData.AssignCStr("payload");
    const std::string url =
        AuthURL(std::string(ntlm ? "/ntlm" : "/negotiate") + "?rounds=" + std::to_string(t.rounds));
    EXPECT_EQ(t.result, c.Post(url.c_str())) << c.Text() << " " << c.Data();
    // The token source receives the user with its domain prefix still attached, also in the cases
    // that end in 401.
    EXPECT_EQ(std::string(ntlm ? "NTLM" : "Negotiate") + "|DOM\\user|secret", tokens.credentials);
    if (t.result == 0) {
      // The first request withheld its body; every later one carried it.
      std::string bodies = "0";
      // The peer lists the body length of each request, and "payload" has 7 bytes: two rounds give
      // "0,7", six give "0,7,7,7,7,7".
      for (int i = 1; i < t.rounds; ++i) bodies += ",7";
      // With two NTLM rounds this is "ok POST payload bodies=0,7 NTLM T2:C1"; the number after C
      // is one less than the rounds.
      const std::string expected = "ok POST payload bodies=" + bodies + " " +
                                   (ntlm ? "NTLM" : "Negotiate") + " T2:C" +
                                   std::to_string(t.rounds - 1);
      EXPECT_EQ(expected, c.Data());
      // The target name depends on the scheme: NTLM gets the bare host, Negotiate the service name
      // HTTP/host, both without the port.
      EXPECT_EQ(ntlm ? "NTLM|127.0.0.1|" : "Negotiate|HTTP/127.0.0.1|", tokens.calls.front());
    } else {
      EXPECT_EQ("HTTP protocol error. 401 Unauthorized.", c.Text());
    }
  }
}

TEST(HTTPAuth, NegotiateTakesTheConfiguredServicePrincipalName) {
  RecordingHTTPClient c;
  ScriptedTokens tokens;
  c.AuthTokens = &tokens;
  c.SetAuthScheme(kAuthNegotiate);
  c.KerberosSPN.AssignCStr("HTTP/web.example@EXAMPLE");
  ASSERT_EQ(0, c.Get(AuthURL("/negotiate?rounds=1").c_str())) << c.Text();
  EXPECT_EQ("Negotiate|HTTP/web.example@EXAMPLE|", tokens.calls.at(0));
}

TEST(HTTPAuth, WithoutATokenSourceTheConnectionsOwnContextServes) {
  RecordingHTTPClient c;
  c.SetAuthScheme(kAuthNTLM);
  // Selects the library's own NTLM code over the system package, so the message can be compared as
  // a whole string.
  c.Auth.UseSystemSSPI = 0;
  c.SetUser("DOM\\user");
  c.SetPassword("pw");
  // The scripted peer expects scripted tokens and refuses the real NEGOTIATE it was sent.
  c.Get(AuthURL("/ntlm").c_str());
  // The result of Get is ignored, since Authorization still holds the header after the refusal and
  // that header is what the test checks.
  EXPECT_STREQ(c.Authorization.CStr(),
               "NTLM TlRMTVNTUAABAAAAB5IIogMAAwAoAAAAAAAAAAAAAAAAAAAAAAAAD0RPTQ==");
  EXPECT_NE(std::string(c.Auth.GetLogText()).find("Generating negotiate data."), std::string::npos);
}

TEST(HTTPAuth, TheInternalKerberosClientNeedsAUserName) {
  // The internal Kerberos client is there; without a user name it sends nothing to the KDC.
  RecordingHTTPClient k;
  k.SetAuthScheme(kAuthNegotiate);
  k.UseInternalKerberos = 1;
  EXPECT_EQ(951, k.Get(AuthURL("/negotiate").c_str()));
  EXPECT_EQ("Invalid username.", k.Text());
}

TEST(HTTPAuth, BasicForms) {
  RecordingHTTPClient c;
  c.SetUser("user");
  // The setters rebuild Authorization at once, before any request is made. Basic encodes user,
  // colon and password, so the colon is there even while the password is empty.
  EXPECT_STREQ("Basic dXNlcjo=", c.Authorization.CStr());
  c.SetUser("");
  // With user and password both empty there is no header at all, while the next step shows that a
  // password alone is enough to bring it back.
  EXPECT_STREQ("", c.Authorization.CStr());
  c.SetPassword("pw");
  EXPECT_STREQ("Basic OnB3", c.Authorization.CStr());
  c.SetUser("user");
  c.SetPassword("secret");
  ASSERT_EQ(0, c.Get(AuthURL("/basic").c_str())) << c.Text();
  EXPECT_EQ("ok GET  Basic dXNlcjpzZWNyZXQ=", c.Data());
}

TEST(HTTPAuth, LogLinesMaskTheCredentials) {
  RecordingHTTPClient c;
  c.SetLogLevel(2);
  c.SetAuthScheme(kAuthDigest);
  c.SetUser("user");
  c.SetPassword("secret");
  ASSERT_EQ(0, c.Get(AuthURL("/digest?alg=MD5&qop=auth").c_str()));
  bool scheme = false, masked = false;
  for (const std::string& line : c.logs) {
    // The response attribute carries the hash derived from the password, so it may not show up in
    // a single log line.
    EXPECT_EQ(std::string::npos, line.find("response=")) << line;
    scheme = scheme || line.find("AuthScheme: Digest") != std::string::npos;
    masked = masked || line.find("Authorization: Digest ******") != std::string::npos;
  }
  EXPECT_TRUE(scheme);
  EXPECT_TRUE(masked);
}

TEST(HTTPAuth, CurlAgreesWithTheDigestPeer) {
  test::PeerDir dir("curl-digest");
  for (const char* path : {"/digest?alg=MD5&qop=auth", "/digest?alg=SHA-256&qop=auth"}) {
    const std::vector<std::string> lines =
        test::PeerLines(dir, "curl -s --digest -u user:secret '" + AuthURL(path) + "'");
    ASSERT_EQ(1u, lines.size()) << path;
    EXPECT_EQ(0u, lines[0].find("ok GET  Digest username=\"user\"")) << lines[0];
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The client's tunnel through a proxy that asks for Digest: the negotiation answers the chunked
// 407, the request then goes through the tunnel, and the log shows the CONNECT requests with
// the proxy credentials masked.
TEST(HTTPAuth, TunnelThroughADigestProxy) {
  test::ScriptPeer proxy("tests/peers/proxy_peer.py", 6);
  ASSERT_NE(0, proxy.Value(2));
  RecordingHTTPClient c;
  c.SetLogLevel(1);
  c.ProxyServer.AssignCStr("127.0.0.1");
  c.ProxyPort = proxy.Value(2);
  c.SetProxyAuthScheme(kAuthDigest);
  c.SetProxyUser("user");
  c.SetProxyPassword("secret");
  // The URL is plain http, so this setting is what makes the client open a CONNECT tunnel to reach
  // it.
  c.SetProxySSL(3);
  // The two sets of credentials are independent: the proxy's answer the 407 on the CONNECT, and
  // these go to the server as Basic inside the tunnel.
  c.SetUser("user");
  c.SetPassword("secret");
  ASSERT_EQ(0, c.Get(AuthURL("/basic").c_str())) << c.Text();
  EXPECT_EQ("ok GET  Basic dXNlcjpzZWNyZXQ=", c.Data());
  int requests = 0;
  for (const std::string& line : c.logs) {
    if (line.rfind("FirewallRequest: CONNECT 127.0.0.1:", 0) != 0) continue;
    ++requests;
    EXPECT_EQ(std::string::npos, line.find("response=")) << line;
    // The first CONNECT goes out without credentials and draws the challenge, so the masked header
    // is expected in the second.
    if (requests == 2) {
      EXPECT_NE(std::string::npos, line.find("Proxy-Authorization: Digest ******")) << line;
    }
  }
  EXPECT_EQ(2, requests);
}

}  // namespace
}  // namespace tavrel
