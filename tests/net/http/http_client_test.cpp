#include "net/http/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/config_setting.h"
#include "http_test_peer.h"
#include "net/proxy/firewall_test_owner.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

using test::Gunzip;
using test::LastRequest;
using test::PeerURL;
using test::PieceURL;
using test::RecordingHTTPClient;

// ConfigText works both ways: a bare key asks for its value, and "key=value" with a null answer
// pointer sets it. A failing key is recorded with its name and gives an empty string, so a loop
// over many keys goes on and reports each bad one.
std::string Answer(HTTPClient& c, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(0, c.ConfigText(key, &answer)) << key;
  return answer ? answer : "";
}

// The length is counted from the body, so the response frames itself and the connection can stay
// open. Each line in extra must bring its own CRLF, because the blank line follows it directly:
// Ok("x", "Connection: close\r\n") ends in "Content-Length: 1", "Connection: close", a blank line
// and "x".
std::string Ok(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "\r\n" + body;
}

// The sign and size of windowBits choose the wrapper in zlib: 31 (15 + 16) writes gzip, 15 the
// zlib wrapper and -15 raw deflate with no wrapper at all.
std::string Compress(const std::string& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized for the worst case, with 32 bytes to spare, because deflate is called once
  // with Z_FINISH and must be able to finish in that call. The surplus is cut off afterwards by
  // total_out.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The value the client should put into its Host header for PeerURL. The port is part of it because
// the peer does not listen on the scheme's default port.
std::string Host() {
  return "127.0.0.1:" + std::to_string(test::HTTPPeerPorts().port);
}

// ---- configuration

TEST(HTTPClient, ConfigKeysAnswerInTheirFormsAndDefaults) {
  HTTPClient c;
  c.Reset();
  // The form of an answer belongs to the key and is pinned here as well as the value: KeepAlive
  // answers "False", while CompressHTTPRequest, also off, answers "0".
  const struct {
    const char* key;
    const char* answer;
  } defaults[] = {
      {"HTTPVersion", "1.1"},
      {"HTTPMethodOverride", "False"},
      {"MaxTransferredData", "0"},
      {"TransferredDataLimit", "0"},
      {"KeepAlive", "False"},
      {"AcceptEncoding", "gzip, deflate"},
      {"AllowHTTPCompression", "1"},
      {"ProxyAuthScheme", "0"},
      {"ProxyPort", "80"},
      {"EncodeURL", "False"},
      {"EncodeQueryString", "True"},
      {"EncodeRedirectLocation", "False"},
      {"Append", "False"},
      {"CreateLocalFileAttributes", "0"},
      {"GetOn302Redirect", "0"},
      {"AbsoluteURI", "False"},
      {"DebugTrace", "False"},
      {"DontClearCookiesOnUrlChange", "False"},
      {"UsePlatformHTTPClient", "False"},
      {"FollowRedirects", "0"},
      {"MaxRedirectAttempts", "20"},
      {"UseChunkedEncoding", "False"},
      {"ChunkSize", "16384"},
      {"PostDataAfterNegotiate", "True"},
      {"AllowIdenticalRedirectURL", "False"},
      {"UseWinInet", "False"},
      {"UseWinInetCookies", "True"},
      {"ReadContentLength", "False"},
      {"Loglevel", "1"},
      {"AllowHTTPFallback", "True"},
      {"UseInternalKerberos", "0"},
      {"AlwaysFireStartTransfer", "False"},
      {"UseIDNs", "0"},
      {"HTTP2LocalWindowSize", "2097152"},
      {"ReuseDigest", "0"},
      {"CompressHTTPRequest", "0"},
      {"HTTP2KeepaliveInterval", "0"},
      {"FallBackToHTTPProxy", "True"},
      {"InterruptImmediately", "True"},
      {"UseProxyAutoConfigURL", "True"},
      {"PreserveConnection", "False"},
      {"ProxyPassword", ""},
      {"StatusCode", "0"},
      {"BytesTransferred", "0"},
  };
  for (const auto& d : defaults) EXPECT_EQ(Answer(c, d.key), d.answer) << d.key;
  // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
  // What follows the prefix is left open.
  EXPECT_EQ(Answer(c, "UserAgent").rfind("Kestrum HTTP Component - ", 0), 0u);
  EXPECT_STREQ(c.Firewall.UserAgent.CStr(), c.UserAgent.CStr());

  // Every writable key takes a value and answers it back.
  const struct {
    // The text handed to ConfigText. The name ends at the first "=", so "HttpCookies=a=1" stores
    // "a=1".
    const char* set;
    const char* key;
    // The answer is the key's normal form and not the text that was set: "yes" comes back as
    // "True" for PreserveConnection, and "true" as "1" for UseIDNs. 5000000000 is beyond 32 bits,
    // so MaxTransferredData must be held and printed in a wider type.
    const char* answer;
  } writes[] = {
      {"HTTPMethodOverride=true", "HTTPMethodOverride", "True"},
      {"AllowHTTPCompression=false", "AllowHTTPCompression", "0"},
      {"MaxTransferredData=5000000000", "MaxTransferredData", "5000000000"},
      {"KeepAlive=1", "KeepAlive", "True"},
      {"AcceptEncoding=gzip", "AcceptEncoding", "gzip"},
      {"ProxyServer=proxy.test", "ProxyServer", "proxy.test"},
      // The password of a preconfigured proxy's credentials is never answered.
      {"ProxyServer=*user*secret", "ProxyServer", "*user*******"},
      {"ProxyServer=**secret", "ProxyServer", "********"},
      {"ProxyServer=*user*", "ProxyServer", "*user*"},
      {"ProxyServer=*user", "ProxyServer", "*user"},
      {"ProxyServer=*", "ProxyServer", "*"},
      {"ProxyPort=3128", "ProxyPort", "3128"},
      {"ProxyUser=pu", "ProxyUser", "pu"},
      {"ProxyAuthorization=Basic x", "ProxyAuthorization", "Basic x"},
      {"IfModifiedSince=Sat, 1 Jan 2000", "IfModifiedSince", "Sat, 1 Jan 2000"},
      {"EncodeURL=true", "EncodeURL", "True"},
      {"LocalFile=out.bin", "LocalFile", "out.bin"},
      {"GetOn302Redirect=true", "GetOn302Redirect", "1"},
      {"FollowRedirects=2", "FollowRedirects", "2"},
      {"HttpCookies=a=1", "HttpCookies", "a=1"},
      {"ChunkSize=100", "ChunkSize", "100"},
      {"OtherHeaders=X-A: 1", "OtherHeaders", "X-A: 1"},
      {"Loglevel=3", "Loglevel", "3"},
      {"HTTP2HeadersWithoutIndexing=a,b", "HTTP2HeadersWithoutIndexing", "a,b"},
      {"KerberosKDC=kdc", "KerberosKDC", "kdc"},
      {"UseIDNs=true", "UseIDNs", "1"},
      {"PreserveConnection=yes", "PreserveConnection", "True"},
      {"UserAgent=agent/1", "UserAgent", "agent/1"},
      {"CompressHTTPRequest=true", "CompressHTTPRequest", "1"},
  };
  // The writes go to one client in table order, so a later ProxyServer value replaces the one
  // before it. In those answers the password becomes six stars: "*user*secret" keeps "*user*" and
  // adds six, and "**secret" gives two plus six, eight in all. With no password after the second
  // star nothing is added.
  for (const auto& w : writes) {
    ASSERT_EQ(0, c.ConfigText(w.set, nullptr)) << w.set;
    EXPECT_EQ(Answer(c, w.key), w.answer) << w.set;
  }
  // The agent also goes into the CONNECT request of a tunnel.
  EXPECT_STREQ(c.Firewall.UserAgent.CStr(), "agent/1");
  // The proxy password is stored, never answered.
  ASSERT_EQ(0, c.ConfigText("ProxyPassword=secret", nullptr));
  EXPECT_EQ(Answer(c, "ProxyPassword"), "");
  // The empty answer above could also mean that the value was lost, so the field itself is read as
  // well.
  EXPECT_STREQ(c.ProxyPassword.CStr(), "secret");
}

TEST(HTTPClient, ConfigKeysWithSideEffects) {
  HTTPClient c;
  c.Reset();
  // For this key the value is a switch word: "on" in either case turns recording on, and "yes"
  // leaves it off although PreserveConnection takes "yes" as true.
  ASSERT_EQ(0, c.ConfigText("TransferredRequest=ON", nullptr));
  EXPECT_EQ(c.TransferredRequestOn, 1);
  ASSERT_EQ(0, c.ConfigText("TransferredRequest=yes", nullptr));
  EXPECT_EQ(c.TransferredRequestOn, 0);
  // The key also refills the counter of redirects left, so a new limit holds from the next request
  // on.
  ASSERT_EQ(0, c.ConfigText("MaxRedirectAttempts=3", nullptr));
  EXPECT_EQ(c.RedirectsRemaining, 3);
  // The token keeps its own trailing "=", and setting it writes the whole Authorization value with
  // "Negotiate " in front. The scheme moves to kAuthProprietary, the one used for a ready-made
  // value.
  ASSERT_EQ(0, c.ConfigText("KerberosToken=YII=", nullptr));
  EXPECT_EQ(c.AuthScheme, kAuthProprietary);
  EXPECT_EQ(Answer(c, "Authorization"), "Negotiate YII=");
  // The refusal does not undo the write: the call returns 202 and sets the error text, yet
  // HTTPVersion holds "3.0" afterwards. A caller that ignores the result goes on with that
  // version.
  EXPECT_EQ(202, c.ConfigText("HTTPVersion=3.0", nullptr));
  EXPECT_STREQ(c.HTTPVersion.CStr(), "3.0");
  EXPECT_STREQ(c.LastErrorText.CStr(),
               "Invalid HTTP version. Please use a supported HTTP version (1.0, 1.1, 2.0).");
  // The version also drives the ALPN offer: 2.0 sets "h2", and going back to 1.0 must empty it
  // again, or a later TLS handshake would still offer HTTP/2.
  ASSERT_EQ(0, c.ConfigText("HTTPVersion=2.0", nullptr));
  EXPECT_STREQ(c.ALPNExtension.CStr(), "h2");
  ASSERT_EQ(0, c.ConfigText("HTTPVersion=1.0", nullptr));
  EXPECT_STREQ(c.ALPNExtension.CStr(), "");
  c.TransferredData.AssignCStr("abc");
  // Here asking is the action: reading this key empties TransferredData and answers with an empty
  // text.
  EXPECT_EQ(Answer(c, "ResetTransferredData"), "");
  EXPECT_TRUE(c.TransferredData.IsEmpty());
}

TEST(HTTPClient, AuthenticationSettersFollowTheirRules) {
  HTTPClient c;
  c.Reset();
  // User and password are joined with a colon and encoded in Base64 as soon as both are set, so
  // "u" and "p" give "dTpw" without a request being made.
  c.SetUser("u");
  c.SetPassword("p");
  EXPECT_STREQ(c.Authorization.CStr(), "Basic dTpw");
  // Choosing Basic here leaves the user in place, while the change to Digest below clears user,
  // password and the Authorization value together. Credentials therefore have to be set after the
  // scheme, as in SetAuthScheme(kAuthDigest) followed by SetUser.
  c.SetAuthScheme(kAuthBasic);
  EXPECT_STREQ(c.User.CStr(), "u");
  c.SetAuthScheme(kAuthDigest);
  EXPECT_TRUE(c.User.IsEmpty() && c.Password.IsEmpty() && c.Authorization.IsEmpty());
  // NTLM authenticates a connection and not a single request, so its messages must share one
  // connection. The setter turns KeepAlive on for that reason.
  c.SetAuthScheme(kAuthNTLM);
  EXPECT_EQ(c.KeepAlive, 1);
  c.SetAuthScheme(kAuthOAuth);
  // A ready-made value is at home under OAuth, so that scheme stays. Under Basic the same call
  // moves the scheme to kAuthProprietary, since the text no longer comes from User and Password.
  c.SetAuthorization("Bearer t");
  EXPECT_EQ(c.AuthScheme, kAuthOAuth);
  c.SetAuthScheme(kAuthBasic);
  c.SetAuthorization("Custom x");
  EXPECT_EQ(c.AuthScheme, kAuthProprietary);
  c.ProxyUser.AssignCStr("pu");
  c.SetProxyAuthScheme(kAuthNone);
  EXPECT_TRUE(c.ProxyUser.IsEmpty());
}

TEST(HTTPClient, LogsMaskCredentialsAndTokens) {
  HTTPClient c;
  c.Reset();
  ByteString out;
  // The masked copy goes to out. The password, and the token and code parameters in both query and
  // fragment, become six stars whatever their length, while the user name and "a=1" stay readable.
  ASSERT_EQ(0, c.MaskURLForLog("http://u:pw@h/p?a=1&access_token=T&code=C#id_token=I", out));
  EXPECT_STREQ(out.CStr(),
               "http://u:******@h/p?a=1&access_token=******&code=******#id_token=******");
  c.SetAuthorization("Basic abc");
  ByteString head(
      "GET / HTTP/1.1\r\nAuthorization: Basic abc\r\nCookie: s=1\r\n"
      "Proxy-Authorization: Basic zz\r\n\r\n");
  // This one edits the text in place. With a Basic value the scheme word survives for the reader
  // of the log, whereas the Cookie and Proxy-Authorization values are replaced whole.
  ASSERT_EQ(0, c.MaskAuthorizationValue(head));
  EXPECT_STREQ(head.CStr(),
               "GET / HTTP/1.1\r\nAuthorization: Basic ******\r\nCookie: ******\r\n"
               "Proxy-Authorization: ******\r\n\r\n");
  // With a value that starts with "Token" nothing of it is kept, not even its first word.
  c.SetAuthorization("Token xyz");
  ByteString other("Authorization: Token xyz");
  c.MaskAuthorizationValue(other);
  EXPECT_STREQ(other.CStr(), "Authorization: ******");
  c.MaskSensitiveData = 0;
  ASSERT_EQ(0, c.MaskURLForLog("http://u:pw@h/", out));
  EXPECT_STREQ(out.CStr(), "http://u:pw@h/");
}

TEST(HTTPClient, TokenBodiesAreMaskedInTheDebugLog) {
  // Each secret has its own text, so a failure names the field that leaked. The first five go out
  // in the form body and the last two come back in the JSON answer.
  const char* secrets[] = {"cs-4711", "rt-4712", "pw-4713", "as-4714",
                           "cd-4715", "at-4716", "it-4717"};
  RecordingHTTPClient c;
  // The bodies are written to the log at this level, which the two flags below depend on.
  c.SetLogLevel(3);
  c.PostData.AssignCStr(
      "grant_type=refresh_token&client_id=app&client_secret=cs-4711&refresh_token=rt-4712"
      "&password=pw-4713&assertion=as-4714&code=cd-4715");
  c.ContentType.AssignCStr("application/x-www-form-urlencoded");
  // The spacing around the colons differs between the fields, and the id_token value holds an
  // escaped quote, so the masking has to cope with JSON as servers really format it.
  const std::string answer =
      "{\n  \"access_token\" : \"at-4716\",\n  \"token_type\" : \"Bearer\",\n"
      "  \"id_token\": \"it-4717\\\"x\"\n}";
  ASSERT_EQ(0, c.Post(PieceURL({Ok(answer, "Content-Type: application/json\r\n")}).c_str()))
      << c.Text();
  // Masking touches the log alone: the caller still gets the answer with its tokens.
  ASSERT_EQ(c.Data(), answer);
  // These flags keep the test from passing on an empty log, where no secret would be found either.
  // They also show that fields which are not secret, client_id and token_type, stay readable.
  bool bodyLogged = false, answerLogged = false;
  for (const std::string& line : c.logs) {
    for (const char* secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    bodyLogged |= line.rfind("RequestBody: grant_type=refresh_token&client_id=app", 0) == 0;
    answerLogged |= line.find("\"token_type\" : \"Bearer\"") != std::string::npos;
  }
  EXPECT_TRUE(bodyLogged && answerLogged);
  // An answer that arrives in pieces cut inside its name and inside its token.
  const std::string split = Ok("{\"refresh_token\": \"FIRSTHALFsecondhalf\"}");
  // The first cut falls between "refresh_" and "token", the second between "FIRSTHALF" and
  // "secondhalf". Masking each piece on its own would not recognise the name and would let half of
  // the token through.
  const size_t name = split.find("refresh_") + 8, token = split.find("secondhalf");
  // The lines of the first exchange must go, or they would be searched again below.
  c.logs.clear();
  ASSERT_EQ(0, c.Post(PieceURL({split.substr(0, name), split.substr(name, token - name),
                                split.substr(token)})
                          .c_str()))
      << c.Text();
  bool splitLogged = false;
  for (const std::string& line : c.logs) {
    EXPECT_EQ(line.find("FIRSTHALF"), std::string::npos) << line;
    EXPECT_EQ(line.find("secondhalf"), std::string::npos) << line;
    // Equality, not a search: the three pieces have to appear as one line, which means the body
    // was put together before it was masked.
    splitLogged |= line == "ResponseBody: {\"refresh_token\": \"******\"}";
  }
  EXPECT_TRUE(splitLogged);
  // Without masking the log shows what went and came.
  c.MaskSensitiveData = 0;
  // The client still holds the PostData of the first request, so with masking off the same secrets
  // must now show. This proves that they were in the logged text to begin with.
  c.logs.clear();
  ASSERT_EQ(0, c.Post(PieceURL({Ok(answer)}).c_str())) << c.Text();
  std::string all;
  for (const std::string& line : c.logs) all += line;
  EXPECT_NE(all.find("client_secret=cs-4711"), std::string::npos);
  EXPECT_NE(all.find("at-4716"), std::string::npos);
}

// ---- requests

TEST(HTTPClient, RequestHeadInItsFixedOrder) {
  // Nearly every optional header is set at once, so that the comparison below fixes their order as
  // well as their form. A new header in BuildRequest order changes this expected text.
  RecordingHTTPClient c;
  c.Accept.AssignCStr("text/plain");
  c.From.AssignCStr("me@example.com");
  c.Referer.AssignCStr("http://ref/");
  c.SetUserAgent("agent/1");
  c.IfModifiedSince.AssignCStr("Sat, 01 Jan 2000 00:00:00 GMT");
  c.Pragma.AssignCStr("no-cache");
  // The caller gives the bare range and the client adds the unit: "0-9" goes out as "bytes=0-9".
  c.Range.AssignCStr("0-9");
  c.SetAuthorization("Bearer tok");
  c.Cookies.Update("k", "v", "", "", "", false, true);
  // The surplus line ends are deliberate. They must be trimmed before the blank line is added,
  // since a blank line too early would end the head and turn what follows into a body.
  c.OtherHeaders.AssignCStr("X-One: 1\r\nX-Two: 2\r\n\r\n\n");
  ASSERT_EQ(0, c.Get(PeerURL("/echo/a?b=1").c_str())) << c.Text();
  // The whole text is compared, so an extra header, a lost one or a changed order fails here.
  EXPECT_EQ(c.Data(),
            "GET /echo/a?b=1 HTTP/1.1\r\nHost: " + Host() +
                "\r\nAuthorization: Bearer tok\r\nAccept: text/plain\r\n"
                "Accept-Encoding: gzip, deflate\r\nFrom: me@example.com\r\nUser-Agent: agent/1\r\n"
                "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\nReferer: http://ref/\r\n"
                "Pragma: no-cache\r\nRange: bytes=0-9\r\nCookie: k=v\r\nConnection: close\r\n"
                "X-One: 1\r\nX-Two: 2\r\n\r\n");
  EXPECT_EQ(c.StatusCode, 200);
  EXPECT_EQ(c.Connected, 0);  // Connection: close
}

TEST(HTTPClient, ConnectionHeaderByVersionAndKeepAliveOnOneConnection) {
  RecordingHTTPClient c;
  c.KeepAlive = 1;
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  // HTTP/1.1 connections persist by default, so keeping one needs no header. HTTP/1.0 has to ask
  // for it, which the "Keep-Alive" check below covers.
  EXPECT_EQ(c.Data().find("Connection"), std::string::npos);
  // The peer numbers its connections, and LastRequest(1) gives the latest request before the
  // inspection itself. The number is kept to compare with later requests.
  int first = LastRequest(1).connection;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str())) << c.Text();
  EXPECT_EQ(LastRequest(1).connection, first);  // five requests, one TCP connection
  c.ConfigText("HTTPVersion=1.0", nullptr);
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_NE(c.Data().find("GET /echo HTTP/1.0\r\n"), std::string::npos);
  EXPECT_NE(c.Data().find("\r\nConnection: Keep-Alive\r\n"), std::string::npos);
  // The server's "Connection: close" ends the connection; the next request opens another.
  c.ConfigText("HTTPVersion=1.1", nullptr);
  ASSERT_EQ(0, c.Get(PieceURL({Ok("x", "Connection: close\r\n")}).c_str()));
  EXPECT_EQ(c.Connected, 0);
  // Read after the closed exchange, so it is the number of the connection that the server ended
  // and the next request must show a different one.
  int before = LastRequest(1).connection;
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_NE(LastRequest(1).connection, before);
}

TEST(HTTPClient, HostCarriesAPortOtherThanTheDefaultAndBracketsIPv6) {
  RecordingHTTPClient c;
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_NE(c.Data().find("\r\nHost: " + Host() + "\r\n"), std::string::npos);
  // Zero means that the peer has no IPv6 port, as on a machine without IPv6, and this part is then
  // left out.
  int port6 = test::HTTPPeerPorts().port6;
  if (port6) {
    std::string url = "http://[::1]:" + std::to_string(port6) + "/echo";
    ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
    EXPECT_NE(c.Data().find("\r\nHost: [::1]:" + std::to_string(port6) + "\r\n"),
              std::string::npos);
  }
  // A Host line of the caller's takes the place of the client's own. Both checks are needed,
  // because a request with two Host headers would pass the second one alone.
  c.OtherHeaders.AssignCStr("Host: other");
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_EQ(c.Data().find("Host: 127"), std::string::npos);
  EXPECT_NE(c.Data().find("\r\nHost: other\r\n"), std::string::npos);
}

TEST(HTTPClient, EveryActionCustomVerbAndMethodOverride) {
  RecordingHTTPClient c;
  c.SetURL(PeerURL("/echo").c_str(), false);
  // The numbers are those DoAction takes. HEAD (3) is tested apart, because its answer has no body
  // in which the request could come back.
  const struct {
    int action;
    const char* line;
  } actions[] = {{1, "GET /echo"},
                 {2, "POST /echo"},
                 {5, "PUT /echo"},
                 {6, "DELETE /echo"},
                 {7, "PATCH /echo"}};
  for (const auto& a : actions) {
    ASSERT_EQ(0, c.DoAction(a.action)) << a.line << c.Text();
    EXPECT_EQ(c.Data().rfind(a.line, 0), 0u) << c.Data();
  }
  // The answer to HEAD may state a length but brings no body, and a client that waited for one
  // would run into its timeout. The request line is therefore checked through what the peer
  // recorded.
  ASSERT_EQ(0, c.DoAction(3));  // HEAD: the head ends the response
  EXPECT_EQ(c.StatusCode, 200);
  EXPECT_EQ(c.Data(), "");
  EXPECT_EQ(LastRequest(1).raw.rfind("HEAD /echo HTTP/1.1", 0), 0u);
  // The custom verb replaces the word in the request line while action 2 still decides the rest,
  // so the body goes out with its Content-Length. It stays set until it is cleared below.
  c.CustomVerb.AssignCStr("PROPFIND");
  c.PostData.AssignCStr("<x/>");
  ASSERT_EQ(0, c.DoAction(2));
  EXPECT_EQ(c.Data().rfind("PROPFIND /echo HTTP/1.1", 0), 0u);
  EXPECT_NE(c.Data().find("\r\nContent-Length: 4\r\n\r\n<x/>"), std::string::npos);
  c.CustomVerb.Clear();
  c.PostData.Clear();
  // The real method moves into a header and POST takes its place in the request line, for servers
  // or proxies that let few methods through.
  c.HTTPMethodOverride = 1;
  ASSERT_EQ(0, c.DoAction(7));
  EXPECT_EQ(c.Data().rfind("POST /echo HTTP/1.1\r\nX-HTTP-Method-Override: PATCH\r\n", 0), 0u);
  c.ConfigText("HTTPVersion=2.0", nullptr);
  // The flag is still 1, but under version 2.0 the override does not apply.
  EXPECT_FALSE(c.IsMethodOverride());
  // Action 0 while idle does nothing; 4 resets the request.
  EXPECT_EQ(0, c.DoAction(0));
  EXPECT_EQ(0, c.DoAction(4));
  EXPECT_TRUE(c.URL.IsEmpty() && c.Target.host.IsEmpty() && c.TransferredData.IsEmpty());
}

TEST(HTTPClient, PlainProxyGetsTheAbsoluteForm) {
  RecordingHTTPClient c;
  c.ProxyServer.AssignCStr("127.0.0.1");
  c.ProxyPort = test::HTTPPeerPorts().port;
  // Names under .invalid never resolve, so an answer at all proves that the request went to the
  // proxy. Host names the target with its port 8080 and not the proxy.
  ASSERT_EQ(0, c.Get("http://example.invalid:8080/echo/p?q=1")) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET http://example.invalid:8080/echo/p?q=1 HTTP/1.1\r\n"
                           "Host: example.invalid:8080\r\n",
                           0),
            0u)
      << c.Data();
  // The scheme check is the proxy's business.
  ASSERT_EQ(0, c.Get("ftp://example.invalid/echo")) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET ftp://example.invalid/echo HTTP/1.1\r\n", 0), 0u);
  // BuildRequestLine is called directly, without a connection, so the negotiated version must be
  // filled in by hand. With ProxySSL 3 the request travels inside a tunnel, where the other end is
  // the server itself, and the path alone is sent: "GET /p".
  ByteString line;
  c.ProxySSL = 3;
  c.SetURL("http://h:81/p", false);
  c.NegotiatedHTTPVersion.AssignCStr("1.1");
  ASSERT_EQ(0, c.BuildRequestLine("GET", false, true, line));
  EXPECT_EQ(std::string(line.CStr()).rfind("GET /p HTTP/1.1\r\n", 0), 0u);
}

TEST(HTTPClient, ProxyCredentialsGoOnlyToAPlainProxy) {
  const std::string credentials = "Proxy-Authorization: Basic cHU6c2VjcmV0cHA=\r\n";
  const struct {
    const char* name;
    // Whether a proxy is configured. The proxy user and password are set in each case, so they
    // must also stay unused where no proxy takes part.
    bool proxy;
    const char* exceptions;
    // Whether the proxy credentials should reach the other side. It goes with the absolute form of
    // the request line, because both depend on the same choice of route.
    bool sent;
  } cases[] = {
      {"direct", false, "", false},
      {"plain proxy", true, "", true},
      {"bypassed host", true, "127.0.0.1", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingHTTPClient c;
    c.SetProxyUser("pu");
    c.SetProxyPassword("secretpp");
    if (k.proxy) {
      c.ProxyServer.AssignCStr("127.0.0.1");
      // The peer answers on this port too, so the request succeeds by either route and the route
      // shows in the text of the request alone.
      c.ProxyPort = test::HTTPPeerPorts().secondPort;
    }
    c.ProxyExceptionsList.AssignCStr(k.exceptions);
    ASSERT_EQ(0, c.Get(PeerURL("/echo/cred").c_str())) << c.Text();
    EXPECT_EQ(k.sent, c.Data().find(credentials) != std::string::npos) << c.Data();
    // Only the proxy is given the absolute form.
    EXPECT_EQ(k.sent, c.Data().rfind("GET http://", 0) == 0) << c.Data();
  }
}

TEST(HTTPClient, BodiesFromMemoryFileAndChunks) {
  RecordingHTTPClient c;
  c.ContentType.AssignCStr("text/plain");
  c.PostData.AssignCStr("hello");
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  EXPECT_NE(c.Data().find("\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"),
            std::string::npos);
  // Chunked with ChunkSize 0: 16384-byte chunks, then the last chunk.
  c.PostData.Clear();
  std::string big(40000, 'b');
  // A running alphabet instead of one letter: 16384 is not a multiple of 26 (it leaves 4), so each
  // chunk starts on another letter and a swapped or repeated chunk is noticed.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  c.PostData.Assign(big.data(), static_cast<int32_t>(big.size()));
  c.UseChunkedEncoding = 1;
  c.ChunkSize = 0;
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  // Chunk sizes are in hexadecimal: 4000 is 16384 and 1c40 is 7232, and 16384 + 16384 + 7232 makes
  // the 40000 bytes. The zero chunk and the blank line close the body.
  std::string expect = "4000\r\n" + big.substr(0, 16384) + "\r\n4000\r\n" +
                       big.substr(16384, 16384) + "\r\n1c40\r\n" + big.substr(32768) +
                       "\r\n0\r\n\r\n";
  std::string echoed = c.Data();
  EXPECT_NE(echoed.find("\r\nTransfer-Encoding: chunked\r\n\r\n" + expect), std::string::npos);
  // A 40000-byte file goes out as 16384, 16384 and 7232 bytes.
  std::string dir = test::PeerTempDir("http-body");
  // The separator follows the one already in the directory's path, so the file name is valid on
  // Windows and elsewhere.
  std::string file = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "body.bin";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(big.data(), 1, big.size(), f);
  // Closing writes out what is still buffered, and the client opens the file by name afterwards. A
  // file left open could be read short.
  std::fclose(f);
  // Memory and file are two sources for the same body, so the first is emptied to be sure that the
  // bytes come from the file.
  c.PostData.Clear();
  c.PostDataFile.AssignCStr(file.c_str());
  ASSERT_EQ(0, c.Put(PeerURL("/echo").c_str())) << c.Text();
  EXPECT_NE(c.Data().find("\r\n\r\n" + expect), std::string::npos);
  c.UseChunkedEncoding = 0;
  ASSERT_EQ(0, c.Put(PeerURL("/echo").c_str())) << c.Text();
  EXPECT_NE(c.Data().find("\r\nContent-Length: 40000\r\n\r\n" + big), std::string::npos);
  c.PostDataFile.AssignCStr((file + ".missing").c_str());
  // A body file that cannot be opened gives 302, the same code that a local file gives when it
  // cannot be written.
  EXPECT_EQ(302, c.Put(PeerURL("/echo").c_str()));
}

// A size of 0 stands for "unknown" and not for "empty": the client cannot state a Content-Length
// and has to send the body in chunks until a read brings nothing more.
class UnsizedStream : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  int64_t Size() override { return 0; }
};

TEST(HTTPClient, AnEarlyAnswerEndsTheBody) {
  RecordingHTTPClient c;
  // 8 << 20 is 8 MiB, far more than usually fits into the socket buffers, so the answer arrives
  // while the body is still being sent. The client has to notice it then, and keep both status and
  // body, instead of failing on a send that cannot finish.
  std::string big(8 << 20, 'e');
  c.PostData.Assign(big.data(), static_cast<int32_t>(big.size()));
  EXPECT_EQ(151, c.Post(PeerURL("/early").c_str()));
  EXPECT_EQ(c.StatusCode, 413);
  EXPECT_EQ(c.Text(), "HTTP protocol error. 413 Request Entity Too Large.");
  EXPECT_EQ(c.Data(), "too big");
}

TEST(HTTPClient, UnsizedStreamGoesChunkedUnder11AndIsRefusedUnder10) {
  RecordingHTTPClient c;
  UnsizedStream stream("streamed body", 13);
  c.BodyStream = &stream;
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  // The chunk size "d" is 13, the length of "streamed body".
  EXPECT_NE(c.Data().find("\r\nTransfer-Encoding: chunked\r\n\r\nd\r\nstreamed body\r\n0\r\n\r\n"),
            std::string::npos);
  // Taken after the first exchange. HTTP/1.0 knows no chunked coding and the length is unknown, so
  // the second request must be refused with 202 while this count stays as it is.
  int connections = test::PeerConnections();
  c.ConfigText("HTTPVersion=1.0", nullptr);
  UnsizedStream again("x", 1);
  c.BodyStream = &again;
  EXPECT_EQ(202, c.Post(PeerURL("/echo").c_str()));
  // The client holds a plain pointer, and both streams are declared after it and so destroyed
  // before it. The pointer is cleared while its target still exists.
  c.BodyStream = nullptr;
  EXPECT_EQ(test::PeerConnections(), connections);
}

TEST(HTTPClient, CompressedBodiesAnnounceGzip) {
  RecordingHTTPClient c;
  std::string text(5000, 'z');
  c.PostData.Assign(text.data(), static_cast<int32_t>(text.size()));
  c.CompressHTTPRequest = 1;
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  test::RecordedRequest r = LastRequest(1);
  // The Content-Length that follows is the size of the compressed bytes, since those are what the
  // receiver has to count.
  EXPECT_NE(r.Head().find("\r\nContent-Encoding: gzip\r\nContent-Length: "), std::string::npos);
  EXPECT_EQ(Gunzip(r.Body()), text);
  c.UseChunkedEncoding = 1;
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str())) << c.Text();
  r = LastRequest(1);
  EXPECT_NE(r.Head().find("\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"),
            std::string::npos);
  // De-chunk and inflate.
  std::string body = r.Body(), joined;
  size_t at = 0;
  for (;;) {
    size_t eol = body.find("\r\n", at);
    size_t size = std::stoul(body.substr(at, eol - at), nullptr, 16);
    if (size == 0) break;
    joined += body.substr(eol + 2, size);
    // Steps over the size line's CRLF, the data and the CRLF behind it. For "5\r\nhello\r\n" at 0,
    // eol is 1 and the next chunk starts at 1 + 2 + 5 + 2 = 10.
    at = eol + 2 + size + 2;
  }
  EXPECT_EQ(Gunzip(joined), text);
}

TEST(HTTPClient, HttpCookiesGoOnceThenTheListIsUsed) {
  RecordingHTTPClient c;
  c.Cookies.Update("list", "1", "", "", "", false, true);
  // The literal text replaces the cookie list for one request and is not merged with it: the
  // Cookie line ends right after "literal=2". It is used up by that request, so the next one falls
  // back to the list.
  c.HttpCookies.AssignCStr("literal=2");
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_NE(c.Data().find("\r\nCookie: literal=2\r\n"), std::string::npos);
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_NE(c.Data().find("\r\nCookie: list=1\r\n"), std::string::npos);
}

TEST(HTTPClient, ServerCookiesGoBackOnlyWhereTheyMatch) {
  RecordingHTTPClient c;
  ASSERT_EQ(0, c.Get(PieceURL({Ok("",
                                  "Set-Cookie: s=1; Path=/echo\r\n"
                                  "Set-Cookie: d=2; Domain=other.example\r\n"
                                  "Set-Cookie: sec=3; Secure\r\n")})
                         .c_str()));
  EXPECT_EQ(c.Cookies.CookieCount(), 2);  // the foreign Domain is refused
  // The event is fired for the refused cookie too. A handler therefore sees what the server sent,
  // which is more than what the list keeps.
  EXPECT_NE(std::find(c.events.begin(), c.events.end(), "SetCookie d=2 other.example "),
            c.events.end());
  ASSERT_EQ(0, c.Get(PeerURL("/echo/x").c_str()));
  EXPECT_NE(c.Data().find("\r\nCookie: s=1\r\n"), std::string::npos);  // Secure stays home
  // "/echoelse" begins with the cookie's path "/echo" but is not below it, because the match has
  // to end at a slash. The secure cookie stays out here as well, as the URL is plain HTTP.
  ASSERT_EQ(0, c.Get(PeerURL("/echoelse").c_str()));
  EXPECT_EQ(c.Data().find("Cookie"), std::string::npos);
  // The second port is another server: a caller's URL there drops the server cookies.
  ASSERT_EQ(0, c.Get(PeerURL("/echo", test::HTTPPeerPorts().secondPort).c_str()));
  EXPECT_EQ(c.Data().find("Cookie"), std::string::npos);
  // The list is emptied, not just held back, so returning to the first port would not bring the
  // cookies back either.
  EXPECT_EQ(c.Cookies.CookieCount(), 0);
}

TEST(HTTPClient, ThousandsOfSetCookieLinesAreReadWellInsideTheTimeout) {
  RecordingHTTPClient c;
  // The limit checked below is half of this timeout. Reading whose cost per line grows with the
  // number of lines already read would show up as time long before it fails.
  c.SetTimeoutSeconds(8);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, c.Get(PeerURL("/cookies?n=3000").c_str())) << c.Text();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(c.Cookies.CookieCount(), 3000);
  EXPECT_LT(seconds, 4.0);
  ASSERT_EQ(0, c.Get(PeerURL("/echo/c").c_str())) << c.Text();
  // The cookies go back in the order in which they came, joined by "; ", and the last one ends the
  // line.
  EXPECT_NE(c.Data().find("Cookie: c0=v; c1=v; "), std::string::npos);
  EXPECT_NE(c.Data().find("; c2999=v\r\n"), std::string::npos);
}

// A client whose Header event takes its time: the head outlasts the Timeout.
class SlowHeaderClient : public RecordingHTTPClient {
 public:
  // At 20 ms for each field, the 400 cookie lines take at least 8 seconds, although data is there
  // all the time. A timeout that was started afresh with each line would never strike.
  int FireHeader(const char*, const char*) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
  }
};

TEST(HTTPClient, TheTimeoutHoldsWhileALongHeadIsRead) {
  SlowHeaderClient c;
  c.SetTimeoutSeconds(1);
  const auto start = std::chrono::steady_clock::now();
  // The one second covers the response as a whole. The bound of 3 seconds below leaves room for a
  // slow machine and is still well short of the 8 seconds that the full head would need.
  EXPECT_EQ(301, c.Get(PeerURL("/cookies?n=400").c_str()));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(c.Text(), "Timeout.");
  EXPECT_LT(seconds, 3.0);
  // The next request meets none of that response.
  c.SetTimeoutSeconds(10);
  // Much of the old head is still unread when the timeout strikes. If that connection were used
  // again, those lines would be taken for this answer.
  ASSERT_EQ(0, c.Get(PieceURL({Ok("after")}).c_str())) << c.Text();
  EXPECT_EQ(c.Data(), "after");
}

TEST(HTTPClient, ACookieWithABareCROrNulIsNotKept) {
  RecordingHTTPClient c;
  // The blank line is missing on purpose, since each case adds its cookie line and then ends the
  // head.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
  // The bare CR reads as a blank; a field holding NUL is refused with the response.
  ASSERT_EQ(0, c.Get(PieceURL({head + "Set-Cookie: poison=a\rb; Path=/\r\n\r\n"}).c_str()))
      << c.Text();
  // The length is given because a C string would end at the NUL: 12 for "Set-Cookie: ", 7 for the
  // cookie and 4 for the two line ends make 23. It has to be changed together with the text.
  EXPECT_EQ(
      151, c.Get(PieceURL({head + std::string("Set-Cookie: nul=a\0b\r\n\r\n", 23)}, true).c_str()));
  // Either way the next requests go out.
  ASSERT_EQ(0, c.Get(PeerURL("/echo/after").c_str())) << c.Text();
  EXPECT_NE(c.Data().find("GET /echo/after HTTP/1.1\r\n"), std::string::npos);
  EXPECT_EQ(c.Data().find("nul="), std::string::npos);
  // The cookie is kept with a blank where the CR stood. Sent back unchanged, the CR could split
  // the Cookie line of later requests.
  EXPECT_NE(c.Data().find("\r\nCookie: poison=a b\r\n"), std::string::npos) << c.Data();
}

TEST(HTTPClient, HeadFieldsWithABareCROrNulFromAHostileServer) {
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
  ASSERT_EQ(0, c.Get(PieceURL({ok + "X-CR: a\rb\r\n\r\nok"}).c_str())) << c.Text();
  // The stored header and the Header event must agree, so the CR is replaced before the field is
  // handed to either.
  EXPECT_STREQ(c.ResponseHeaders.Get("X-CR"), "a b");
  EXPECT_NE(std::find(c.events.begin(), c.events.end(), "Header X-CR: a b"), c.events.end());
  const struct {
    const char* name;
    // The rest of the response, built with explicit lengths (16, 16 and 27) so that the NUL stays
    // in the text. It stands in a value, in a name and in a Location, the last of which would
    // otherwise be cut to "/echo/a" and followed.
    std::string head;
  } refused[] = {
      {"value", ok + std::string("X-Nul: a\0b\r\n\r\nok", 16)},
      {"name", ok + std::string("X-N\0ul: ab\r\n\r\nok", 16)},
      {"Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n" +
                       std::string("Location: /echo/a\0.evil\r\n\r\n", 27)},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.name);
    // Read anew in each round, because each refused response costs one connection of its own.
    const int before = test::PeerConnections();
    EXPECT_EQ(151, c.Get(PieceURL({k.head}, true).c_str()));
    EXPECT_EQ(c.Text(), "A header field of the response holds a NUL byte.");
    EXPECT_EQ(test::PeerConnections(), before + 1);  // no redirect followed
  }
}

TEST(HTTPClient, EveryTransferCodingIsUndoneOrRefused) {
  const std::string text = "the body under a transfer coding";
  const std::string gz = Compress(text, 31);
  char size[16];
  // The chunk's size line, in hexadecimal as chunked coding wants it, with its CRLF.
  std::snprintf(size, sizeof size, "%zx\r\n", gz.size());
  const std::string chunkedGzip = size + gz + "\r\n0\r\n\r\n";
  RecordingHTTPClient c;
  // AllowHTTPCompression is about content codings. A transfer coding belongs to the message itself
  // and must be undone with the setting on or off, or the caller would get raw gzip bytes.
  for (int compression : {1, 0}) {
    SCOPED_TRACE(compression);
    c.AllowHTTPCompression = static_cast<uint8_t>(compression);
    ASSERT_EQ(0, c.Get(PieceURL({"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
                                 chunkedGzip})
                           .c_str()))
        << c.Text();
    EXPECT_EQ(c.Data(), text);
  }
  // The coding is refused by name, before the body matters: the body here is just the last chunk,
  // so there is nothing that could fail to decode.
  EXPECT_EQ(
      151,
      c.Get(PieceURL({"HTTP/1.1 200 OK\r\nTransfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n"}, true)
                .c_str()));
  EXPECT_EQ(c.Text(), "The response uses a transfer coding that is not supported.");
}

TEST(HTTPClient, TextsWithLineBreaksAreRefusedBeforeAByteIsSent) {
  const struct {
    const char* name;
    // Puts one bad text into a fresh client. The lambdas capture nothing, so they fit a plain
    // function pointer, and each case reaches the request through a different property.
    void (*set)(HTTPClient&);
  } cases[] = {
      {"method", [](HTTPClient& c) { c.CustomVerb.AssignCStr("GET\r\nX: 1"); }},
      {"Accept", [](HTTPClient& c) { c.Accept.AssignCStr("a\nb"); }},
      {"UserAgent", [](HTTPClient& c) { c.SetUserAgent("a\rb"); }},
      {"Referer", [](HTTPClient& c) { c.Referer.Assign("a\0b", 3); }},
      {"Range", [](HTTPClient& c) { c.Range.AssignCStr("1-\r\n"); }},
      {"ContentType", [](HTTPClient& c) { c.ContentType.AssignCStr("t\r\nX: y"); }},
      {"Authorization", [](HTTPClient& c) { c.SetAuthorization("Bearer a\r\nX: 1"); }},
      {"cookie",
       [](HTTPClient& c) { c.Cookies.Update("a", "b\r\nX: 1", "", "", "", false, true); }},
      {"HttpCookies", [](HTTPClient& c) { c.HttpCookies.AssignCStr("a=1\nX: 2"); }},
      {"OtherHeaders lone LF", [](HTTPClient& c) { c.OtherHeaders.AssignCStr("X: 1\nY: 2"); }},
      {"OtherHeaders lone CR", [](HTTPClient& c) { c.OtherHeaders.AssignCStr("X: 1\rY: 2"); }},
      {"OtherHeaders empty line",
       [](HTTPClient& c) { c.OtherHeaders.AssignCStr("X: 1\r\n\r\nGET / HTTP/1.1"); }},
  };
  // The comparison at the end covers all the cases together: not one of them may have opened a
  // connection.
  int connections = test::PeerConnections();
  for (const auto& k : cases) {
    // A new client for each case, since a bad text left over from the case before would refuse the
    // request by itself and hide a property that is not checked.
    RecordingHTTPClient c;
    k.set(c);
    EXPECT_EQ(202, c.Get(PeerURL("/echo").c_str())) << k.name;
    EXPECT_NE(c.Text().find("The request was not sent"), std::string::npos) << k.name;
  }
  RecordingHTTPClient c;
  // The URL is a way into the request line as well, so it falls under the same rule.
  EXPECT_EQ(202, c.Get((PeerURL("/echo") + "\r\nX: 1").c_str()));
  EXPECT_EQ(test::PeerConnections(), connections);
}

// ---- responses

TEST(HTTPClient, ResponseFramingsInSegments) {
  const struct {
    const char* name;
    // How the response is cut up for sending. The cuts fall where a parser has to remember its
    // state: inside the body, between CR and LF, and between an interim and a final response.
    std::vector<std::string> pieces;
    // Whether the peer closes after the last piece. The case without a length needs it, because
    // the close is the only end its body has.
    bool close;
    const char* body;
  } cases[] = {
      {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe", "llo"}, false, "hello"},
      {"chunked, CR and LF apart",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r", "\n3\r",
        "\nabc\r\n0\r\n\r\n"},
       false,
       "helloabc"},
      {"to the close", {"HTTP/1.1 200 OK\r\n\r\nuntil", " close"}, true, "until close"},
      {"100 then 200",
       {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
       false,
       "ok"},
  };
  for (const auto& k : cases) {
    RecordingHTTPClient c;
    ASSERT_EQ(0, c.Get(PieceURL(k.pieces, k.close).c_str())) << k.name << c.Text();
    EXPECT_EQ(c.Data(), k.body) << k.name;
    // One Status event for the final answer and none for the interim 100, which is read and
    // dropped. The chunk extension ";ext=1" is skipped in the same quiet way.
    EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "Status 200"), 1) << k.name;
    EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "Status 100"), 0) << k.name;
  }
  for (const char* status : {"204 No Content", "304 Not Modified"}) {
    RecordingHTTPClient c;
    c.KeepAlive = 1;
    // These statuses never have a body, whatever the head announces. The peer sends none and keeps
    // the connection open, so waiting for the 10 bytes would end in a timeout.
    std::string head = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 10\r\n\r\n";
    int result = c.Get(PieceURL({head}).c_str());
    EXPECT_EQ(c.Data(), "");
    EXPECT_EQ(c.StatusCode, std::atoi(status));
    // Either result is accepted, as the point here is the framing and not how the status is
    // judged.
    EXPECT_TRUE(result == 0 || result == 151) << status;
    EXPECT_EQ(c.Connected, 1) << status;  // nothing was left to read to the close
  }
}

TEST(HTTPClient, ResponseErrorsCarryTheirTexts) {
  const struct {
    // The peer closes after these pieces, so a body cut short is seen as such at once: "hello" is
    // 5 of the 10 bytes announced. The last case sends no byte at all and counts as a closed
    // connection, not as a bad response.
    std::vector<std::string> pieces;
    int code;
    const char* text;
  } cases[] = {
      {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"},
       165,
       "Connection was closed before all data was received. Http response data is incomplete."},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
       164,
       "Connection was closed before all chunked data was received. Chunked data is incomplete."},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n"},
       164,
       "Illegal or missing hexadecimal sequence in chunked-encoding."},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
       151,
       "The response carries both Transfer-Encoding and Content-Length."},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc"},
       151,
       "The response carries differing Content-Length values."},
      {{"HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'x') + "\r\n\r\n"},
       151,
       "A line of the response is longer than the maximum."},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " + std::string(20000, 't') +
        "\r\n\r\n"},
       151,
       "A line of the response is longer than the maximum."},
      {{""}, 10057, "Connection closed."},
  };
  for (const auto& k : cases) {
    RecordingHTTPClient c;
    c.KeepAlive = 1;
    EXPECT_EQ(k.code, c.Get(PieceURL(k.pieces, true).c_str())) << k.text;
    EXPECT_EQ(c.Text(), k.text);
    // KeepAlive is on, yet the connection has to go: after a framing error the client cannot know
    // where the next response would start.
    EXPECT_EQ(c.Connected, 0) << k.text;
    // Every StartTransfer of the response has its EndTransfer.
    EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "StartTransfer 1"),
              std::count(c.events.begin(), c.events.end(), "EndTransfer 1"))
        << k.text;
  }
  // Each filler line is 1010 bytes, 8 for the name, 1000 for the value and 2 for the line end.
  // That is well below the 20000 refused above, so it is the limit on the whole head that is hit
  // and not the one on a line.
  std::string head = "HTTP/1.1 200 OK\r\n";
  while (head.size() < 270000) head += "X-Fill: " + std::string(1000, 'f') + "\r\n";
  RecordingHTTPClient c;
  EXPECT_EQ(151, c.Get(PieceURL({head + "\r\n"}, true).c_str()));
  EXPECT_EQ(c.Text(), "The response head is longer than the maximum.");
}

TEST(HTTPClient, DecodesGzipAndBothDeflateForms) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\n";
  // Both 15 and -15 are announced as "deflate", because servers use that name for data with the
  // zlib wrapper and for data without it. The client has to find out from the bytes.
  for (int bits : {31, 15, -15}) {
    RecordingHTTPClient c;
    std::string coding = bits == 31 ? "gzip" : "deflate";
    std::string body = Compress(text, bits);
    std::string response = Ok(body, "Content-Encoding: " + coding + "\r\n");
    // Byte 100 lies a little behind the head, so the compressed data itself is split and the
    // decoder must carry its state from one read to the next.
    ASSERT_EQ(0, c.Get(PieceURL({response.substr(0, 100), response.substr(100)}).c_str()))
        << bits << c.Text();
    EXPECT_EQ(c.Data(), text) << bits;
  }
  RecordingHTTPClient c;
  std::string gz = Compress(text, 31);
  // A gzip stream ends with 8 bytes, 4 of checksum and 4 of length, so the sixth byte from the end
  // is inside the checksum. The data still inflates completely, and the checksum alone can reveal
  // the damage.
  gz[gz.size() - 6] ^= 1;  // the CRC-32
  EXPECT_EQ(151, c.Get(PieceURL({Ok(gz, "Content-Encoding: gzip\r\n")}).c_str()));
  EXPECT_EQ(c.Text(), "Could not decompress content.");
}

TEST(HTTPClient, MaxTransferredDataKeepsTheFirstBytesAndTransferSeesAll) {
  RecordingHTTPClient c;
  // The limit is on what is kept, not on what is read. The pieces are 60 and 190 bytes, so it is
  // reached inside the second one: 60 + 40 are kept.
  c.MaxTransferredData = 100;
  std::string body(250, 'm');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('0' + i % 10);
  ASSERT_EQ(
      0, c.Get(PieceURL({Ok(body.substr(0, 60)).substr(0, 0) +
                             "HTTP/1.1 200 OK\r\nContent-Length: 250\r\n\r\n" + body.substr(0, 60),
                         body.substr(60)})
                   .c_str()));
  EXPECT_EQ(c.Data(), body.substr(0, 100));
  // The Transfer event gets the full 250 bytes, and the count and the percentage follow these, not
  // the 100 kept.
  EXPECT_EQ(c.transferred, body);
  EXPECT_EQ(c.lastReceived, 250);
  EXPECT_EQ(c.lastPercent, 100);
}

TEST(HTTPClient, LocalFileAppendAndStream) {
  std::string dir = test::PeerTempDir("http-local");
  std::string file = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "out.txt";
  RecordingHTTPClient c;
  c.SetLocalFile(file.c_str());
  ASSERT_EQ(0, c.Get(PieceURL({Ok("first")}).c_str())) << c.Text();
  // A body that goes to a file is not also held in memory.
  EXPECT_EQ(c.Data(), "");
  // Without this flag the second response would replace the file's content. With it the file must
  // read "first+second".
  c.AppendToFile = 1;
  ASSERT_EQ(0, c.Get(PieceURL({Ok("+second")}).c_str())) << c.Text();
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_TRUE(f);
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), "first+second");
  // A file that cannot be created fails the action with its code and text.
  c.AppendToFile = 0;
  c.SetLocalFile((dir + "/no/such/dir/x").c_str());
  EXPECT_EQ(302, c.Get(PieceURL({Ok("x")}).c_str()));
  EXPECT_EQ(c.Text(), "Can't open local file for writing.");
  MemoryDataStream stream;
  // SetLocalFile drops the output stream, as SmallAccessors checks, so the stream has to be set
  // after this call.
  c.SetLocalFile("");
  c.OutputStream = &stream;
  ASSERT_EQ(0, c.Get(PieceURL({Ok("into the stream")}).c_str())) << c.Text();
  EXPECT_STREQ(stream.Content().CStr(), "into the stream");
  // A stream that refuses the bytes fails the action with the text; the rest is not read.
  class FullStream : public MemoryDataStream {
   public:
    // Reports a failed write, as a full disk would.
    int32_t Write(const void*, int32_t) override { return -1; }
  } full;
  c.OutputStream = &full;
  c.KeepAlive = 1;
  EXPECT_EQ(302, c.Get(PieceURL({Ok("refused")}).c_str()));
  EXPECT_EQ(c.Text(), "Error writing to LocalFile.");
  // The rest of the body was left unread, so the connection cannot be kept although KeepAlive is
  // on.
  EXPECT_EQ(c.Connected, 0);
}

TEST(HTTPClient, BytesAfterAResponseRetireTheConnection) {
  RecordingHTTPClient c;
  c.KeepAlive = 1;
  // A second response smuggled behind the first is never read as the answer to the next request.
  ASSERT_EQ(0, c.Get(PieceURL({Ok("first") + Ok("smuggled")}).c_str())) << c.Text();
  EXPECT_EQ(c.Data(), "first");
  // Nothing was asked that the extra bytes could answer, so the connection is given up together
  // with them. The next request opens a new one and must see its own echo.
  EXPECT_EQ(c.Connected, 0);
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_EQ(c.Data().rfind("GET /echo HTTP/1.1", 0), 0u);
  // A clean response keeps the connection.
  ASSERT_EQ(0, c.Get(PieceURL({Ok("clean")}).c_str()));
  EXPECT_EQ(c.Connected, 1);
}

TEST(HTTPClient, ResetClosesAKeptConnectionAndRestoresTheDefaults) {
  RecordingHTTPClient c;
  c.KeepAlive = 1;
  c.FollowRedirects = 1;
  c.ConfigText("UserAgent=x", nullptr);
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  // Makes sure that there is a kept connection for Reset to close, without which the socket check
  // below would prove nothing.
  ASSERT_EQ(c.Connected, 1);
  ASSERT_EQ(0, c.Reset());
  EXPECT_EQ(c.Socket, plat::kInvalidSocket);
  EXPECT_EQ(c.KeepAlive, 0);
  EXPECT_EQ(c.FollowRedirects, 0);
  EXPECT_EQ(Answer(c, "UserAgent").rfind("Kestrum HTTP Component - ", 0), 0u);
  c.SetTimeout(10, true);
  // A client that was reset can be used again at once, without being built anew.
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
}

TEST(HTTPClient, SmallAccessors) {
  HTTPClient c;
  c.Reset();
  // The literal is split because a hexadecimal escape takes as many digits as follow: the "c" of
  // "cher" would be read as part of "\xBC".
  c.SetURL(
      "http://b\xC3\xBC"
      "cher.example/x",
      false);
  EXPECT_STREQ(c.Target.host.CStr(),
               "b\xC3\xBC"
               "cher.example");
  // The host is converted while the URL is being set, so the flag has to come first and the same
  // URL is set again.
  c.UseIDNs = 1;
  c.SetURL(
      "http://b\xC3\xBC"
      "cher.example/x",
      false);
  EXPECT_STREQ(c.Target.host.CStr(), "xn--bcher-kva.example");
  const uint8_t good[] = {0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 3, 'n', 0, 0xAA};
  int64_t position = 0;
  EXPECT_EQ(0, c.CheckGzipHeader(good, sizeof good, position));
  // On success position is left on the first byte behind the header, here index 12 of 13, past the
  // optional name. It goes in as well as out, which is why it is set back to 0 before each call.
  EXPECT_EQ(position, 12);
  const uint8_t method[] = {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3};
  position = 0;
  EXPECT_EQ(102, c.CheckGzipHeader(method, sizeof method, position));
  EXPECT_STREQ(c.LastErrorText.CStr(), "The GZIP header is invalid.");
  position = 0;
  // With 11 bytes the zero that ends the name is missing. The check must report that and not read
  // on beyond the given length.
  EXPECT_EQ(102, c.CheckGzipHeader(good, 11, position));  // the name is cut
  c.TransferredData.AssignCStr("body");
  const char* data = nullptr;
  int32_t length = 0;
  c.GetTransferredData(&data, &length);
  // Built from pointer and length, since a body may hold zero bytes and its length is given
  // separately.
  EXPECT_EQ(std::string(data, length), "body");
  c.SetPostDataEncoding(1);
  EXPECT_STREQ(c.ContentType.CStr(), "multipart/form-data");
  // A number without a known content type is stored all the same, and the content type stays as it
  // was.
  c.SetPostDataEncoding(9);
  EXPECT_STREQ(c.ContentType.CStr(), "multipart/form-data");
  EXPECT_EQ(c.PostDataEncoding, 9);
  c.AddFormVar("a", "1", 1);
  c.AddFormVar("b", "2", 1);
  // Names and values are two lists that belong together by index, so removing a variable has to
  // shorten both.
  EXPECT_EQ(0, c.RemoveFormVar(1));
  EXPECT_EQ(c.FormNames.Count(), 1);
  EXPECT_EQ(c.FormValues.Count(), 1);
  c.SetLocalFile("x");
  MemoryDataStream stream;
  c.OutputStream = &stream;
  // File and stream exclude each other as targets, and the one that was set last wins. The client
  // lets go of the pointer and the caller keeps the stream.
  c.SetLocalFile("y");
  EXPECT_EQ(c.OutputStream, nullptr);
}

// ---- redirects

std::string Redirect(int status, const std::string& location, const std::string& body = "moved") {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(HTTPClient, RedirectsByStatusFollowModeAndMethod) {
  const struct {
    int status;
    // The value of FollowRedirects. Mode 2 is the stricter one: a PUT answered with 301 is
    // followed under 1 and ends with 151 under 2.
    int follow;
    int action;
    int result;
    const char* method;  // of the followed request
    // Whether the payload goes along. It is set on each client, so a request that has become a GET
    // must leave it out by itself: 303 turns POST into GET, while 302, 307 and 308 keep method and
    // body here.
    bool body;
  } cases[] = {
      {301, 1, 1, 0, "GET", false}, {302, 1, 1, 0, "GET", false}, {303, 1, 2, 0, "GET", false},
      {302, 1, 2, 0, "POST", true}, {307, 1, 2, 0, "POST", true}, {308, 1, 7, 0, "PATCH", true},
      {301, 1, 5, 0, "PUT", true},  {301, 2, 5, 151, "", false},  {301, 0, 1, 151, "", false},
      {302, 2, 1, 0, "GET", false}, {303, 2, 2, 0, "GET", false},
  };
  for (const auto& k : cases) {
    RecordingHTTPClient c;
    c.FollowRedirects = static_cast<uint8_t>(k.follow);
    c.PostData.AssignCStr("payload");
    c.SetURL(PieceURL({Redirect(k.status, "/echo/after")}).c_str(), false);
    int result = c.DoAction(k.action);
    std::string label = std::to_string(k.status) + " follow " + std::to_string(k.follow) +
                        " action " + std::to_string(k.action);
    EXPECT_EQ(result, k.result) << label << " " << c.Text();
    if (k.result) {
      EXPECT_EQ(c.StatusCode, k.status) << label;
      // A redirect body is withheld while redirects are followed.
      EXPECT_EQ(c.Data(), k.follow ? "" : "moved") << label;
      continue;
    }
    EXPECT_EQ(c.Data().rfind(std::string(k.method) + " /echo/after HTTP/1.1", 0), 0u) << label;
    EXPECT_EQ(c.Data().find("payload") != std::string::npos, k.body) << label;
    // The response that redirects gives no transfer events, so the caller sees one transfer for
    // the whole chain.
    EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "StartTransfer 1"), 1) << label;
  }
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  // Turns a POST into a GET on 302. The table above shows the same status without it, where POST
  // and payload are kept.
  c.GetOn302Redirect = 1;
  c.PostData.AssignCStr("payload");
  ASSERT_EQ(0, c.Post(PieceURL({Redirect(302, "/echo/g")}).c_str()));
  EXPECT_EQ(c.Data().rfind("GET /echo/g HTTP/1.1", 0), 0u);
  // 304 is never followed.
  EXPECT_EQ(151, c.Get(PieceURL({"HTTP/1.1 304 Not Modified\r\nLocation: /echo\r\n\r\n"}).c_str()));
}

TEST(HTTPClient, RedirectLimitsIdenticalURLAndMissingLocation) {
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  c.ConfigText("MaxRedirectAttempts=2", nullptr);
  // Built from the end, because each answer has to contain the URL of the next. The chain makes
  // three redirects before /echo, one too many for a limit of 2 and well within 5.
  std::string third = PieceURL({Redirect(302, PeerURL("/echo"))});
  std::string second = PieceURL({Redirect(302, third)});
  std::string first = PieceURL({Redirect(302, second)});
  EXPECT_EQ(310, c.Get(first.c_str()));
  EXPECT_EQ(c.Text(), "There were too many redirects.");
  c.ConfigText("MaxRedirectAttempts=5", nullptr);
  ASSERT_EQ(0, c.Get(first.c_str())) << c.Text();
  // A redirect to the URL just asked for, by its text or by what it resolves to.
  for (const char* url : {"/self", "/self?rel=1"}) {
    RecordingHTTPClient loop;
    loop.FollowRedirects = 1;
    // The first path redirects by its full URL and the second by a relative one. The comparison
    // must therefore be made after the location is resolved.
    EXPECT_EQ(151, loop.Get(PeerURL(url).c_str())) << url;
    EXPECT_EQ(loop.Text(), "Attempting to redirect to identical URL.  Aborting connection.");
    // With the check off nothing but the limit ends the loop, and the result becomes 310 instead
    // of 151.
    loop.AllowIdenticalRedirectURL = 1;
    loop.ConfigText("MaxRedirectAttempts=3", nullptr);
    EXPECT_EQ(310, loop.Get(PeerURL(url).c_str())) << url;
  }
  RecordingHTTPClient d;
  d.FollowRedirects = 1;
  EXPECT_EQ(151, d.Get(PieceURL({"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"}).c_str()));
  EXPECT_EQ(d.Text(), "HTTP protocol error. Expected header 'redirectlocation' was not found.");
}

TEST(HTTPClient, URLPortsBeyond16BitsOrNotNumbersAreRefused) {
  RecordingHTTPClient c;
  const int port = test::HTTPPeerPorts().port;
  ASSERT_EQ(0, c.Get(PeerURL("/echo/first").c_str())) << c.Text();
  // Counted after a request that worked, so the client has a valid port from before that it might
  // wrongly fall back on.
  const int connections = test::PeerConnections();
  // Each would reach the peer: the first wraps to its port, the others took the last URL's.
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(port + 65536) + "/echo/wrapped",
        std::string("http://127.0.0.1:8o/echo/letters"),
        std::string("http://127.0.0.1:0/echo/zero")}) {
    // Ports are 16 bits wide, so port + 65536 cut to that width is port again and would reach the
    // peer unnoticed. The other two, one with a letter and one of zero, must not be replaced by a
    // default.
    EXPECT_EQ(152, c.Get(url.c_str())) << url;
    EXPECT_EQ(c.Text(), "Invalid port in URL.") << url;
  }
  EXPECT_EQ(test::PeerConnections(), connections);
  // A redirect to such a port is refused the same way.
  c.FollowRedirects = 1;
  EXPECT_EQ(152, c.Get(PieceURL({Redirect(302, "http://127.0.0.1:" + std::to_string(port + 65536) +
                                                   "/echo/moved")})
                           .c_str()));
  // The one new connection fetched the redirect itself. None was made for the target.
  EXPECT_EQ(test::PeerConnections(), connections + 1);
}

TEST(HTTPClient, TheFragmentStaysWithTheClient) {
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  ASSERT_EQ(0, c.Get(PeerURL("/echo/own#frag").c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo/own HTTP/1.1\r\n", 0), 0u) << c.Data();
  // A redirect's fragment stays out of its request and in the URL.
  ASSERT_EQ(0, c.Get(PieceURL({Redirect(302, "/echo/frag#sec")}).c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo/frag HTTP/1.1\r\n", 0), 0u) << c.Data();
  // The fragment is for the client's own use: it is missing in the request line but stays in the
  // URL property, where the caller can read it.
  EXPECT_EQ(std::string(c.URL.CStr()), PeerURL("/echo/frag#sec"));
  // A Location without one keeps the original's (RFC 9110 section 10.2.2), relative or not.
  ASSERT_EQ(0, c.Get((PieceURL({Redirect(302, "/echo/plain")}) + "#orig").c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo/plain HTTP/1.1\r\n", 0), 0u) << c.Data();
  EXPECT_EQ(std::string(c.URL.CStr()), PeerURL("/echo/plain#orig"));
  ASSERT_EQ(0, c.Get((PieceURL({Redirect(302, PeerURL("/echo/abs"))}) + "#o2").c_str()))
      << c.Text();
  EXPECT_EQ(std::string(c.URL.CStr()), PeerURL("/echo/abs#o2"));
  // The whole URL as the target (AbsoluteURI) leaves it out too.
  c.AbsoluteURI = 1;
  ASSERT_EQ(0, c.Get(PeerURL("/echo/whole#frag").c_str())) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET " + PeerURL("/echo/whole") + " HTTP/1.1\r\n", 0), 0u) << c.Data();
}

TEST(HTTPClient, CredentialsStayWithTheCallersOrigin) {
  // Same host, other port. That is enough to make another origin, so it stands for a foreign
  // server here.
  const int other = test::HTTPPeerPorts().secondPort;
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  c.SetAuthorization("Bearer secret-token");
  ASSERT_EQ(0, c.Get(PieceURL({Redirect(302, PeerURL("/echo/there", other))}).c_str())) << c.Text();
  EXPECT_EQ(c.Data().find("Authorization"), std::string::npos);
  // The value is left out of the one request and not erased, which is why the next request to the
  // caller's own origin can carry it again.
  EXPECT_STREQ(c.Authorization.CStr(), "Bearer secret-token");  // the property stays
  // The same origin gets it.
  ASSERT_EQ(0, c.Get(PieceURL({Redirect(302, "/echo/here")}).c_str()));
  EXPECT_NE(c.Data().find("\r\nAuthorization: Bearer secret-token\r\n"), std::string::npos);
  // Basic credentials too.
  RecordingHTTPClient b;
  b.FollowRedirects = 1;
  b.SetUser("u");
  b.SetPassword("p");
  // Here the value was made from User and Password and not given ready-made, and it has to be held
  // back just the same.
  ASSERT_EQ(0, b.Get(PieceURL({Redirect(307, PeerURL("/echo", other))}).c_str()));
  EXPECT_EQ(b.Data().find("Authorization"), std::string::npos);
}

TEST(HTTPClient, BodyIsReplayedToAnotherOriginOnlyWhenTheHostAccepts) {
  const int other = test::HTTPPeerPorts().secondPort;
  RecordingHTTPClient c;
  c.FollowRedirects = 1;
  c.SetAuthorization("Bearer t");
  c.PostData.AssignCStr("private body");
  std::string url = PieceURL({Redirect(307, PeerURL("/echo", other))});
  // A 307 asks for the same body again, this time by another server. Without the consent of the
  // Redirect handler it is not sent, and the action ends with the redirect's status as an error.
  EXPECT_EQ(151, c.Post(url.c_str()));
  EXPECT_NE(
      std::find(c.events.begin(), c.events.end(), "Redirect " + PeerURL("/echo", other) + " 0"),
      c.events.end());
  // Makes the recording client's Redirect handler accept. That releases the body but not the
  // credentials, as the last check shows.
  c.redirectAccept = 1;
  ASSERT_EQ(0, c.Post(url.c_str())) << c.Text();
  EXPECT_NE(c.Data().find("private body"), std::string::npos);
  EXPECT_EQ(c.Data().find("Authorization"), std::string::npos);
}

// ---- failures of the exchange

TEST(HTTPClient, RefusalsBeforeConnecting) {
  RecordingHTTPClient c;
  c.SetURL("http:///nohost", false);
  // An empty host is found when the action starts; setting such a URL is not checked here.
  EXPECT_EQ(152, c.DoAction(1));
  EXPECT_EQ(c.Text(), "No server specified in URL");
  // The scheme is refused on a direct route, whereas PlainProxyGetsTheAbsoluteForm sends an ftp
  // URL to the proxy without complaint.
  EXPECT_EQ(153, c.Get("ftp://127.0.0.1/x"));
  EXPECT_EQ(c.Text(), "Specified URLScheme (ftp) is invalid.");
}

// Starts a second action from inside an event of the first, the one moment at which a single
// thread can find the client busy.
class ReentrantClient : public RecordingHTTPClient {
 public:
  int FireStatus(const char* version, int32_t code, const char* description) override {
    nested = DoAction(1);
    // Copied at once, because the outer action is still running and may write its own text later.
    nestedText = Text();
    return RecordingHTTPClient::FireStatus(version, code, description);
  }
  // Stays at -1 if the event never comes, so the test cannot pass without the nested call.
  int nested = -1;
  std::string nestedText;
};

TEST(HTTPClient, ASecondActionWhileOneRunsIsBusy) {
  ReentrantClient c;
  // The outer action must still succeed: the refusal may not disturb the exchange that is under
  // way.
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_EQ(c.nested, 143);
  EXPECT_EQ(c.nestedText, "Busy performing current action.");
}

TEST(HTTPClient, TimeoutClosesAndTheNextRequestUsesAFreshConnection) {
  RecordingHTTPClient c;
  c.KeepAlive = 1;
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  c.SetTimeout(1, true);
  // The kept connection is open at this point, and the answer to this request could still arrive
  // on it later. Closing it is what keeps such an answer away from the next request.
  EXPECT_EQ(301, c.Get(PeerURL("/hold").c_str()));
  EXPECT_EQ(c.Connected, 0);
  c.SetTimeout(10, true);
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_EQ(c.Data().rfind("GET /echo HTTP/1.1", 0), 0u);
}

TEST(HTTPClient, StatusErrorsAndResponseHeaders) {
  RecordingHTTPClient c;
  EXPECT_EQ(151, c.Get(PieceURL({"HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 2\r\n\r\n{}"})
                           .c_str()));
  EXPECT_EQ(c.Text(), "HTTP protocol error. 404 Not Found.");
  // An error status fails the action, but the body is delivered as usual, since it often explains
  // the error.
  EXPECT_EQ(c.Data(), "{}");
  EXPECT_TRUE(c.IsJSONResponse());
  ByteString value;
  // Names are found whatever their case, as HTTP requires; the server wrote "Content-Type".
  EXPECT_EQ(0, c.GetResponseHeader("content-type", value));
  EXPECT_STREQ(value.CStr(), "application/json");
  EXPECT_STREQ(c.ResponseHeaders.Get("Content-Length"), "2");
  EXPECT_EQ(151, c.Get(PieceURL({"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 "Content-Length: 0\r\n\r\n"})
                           .c_str()));
  // The prefix follows from the status 407 alone, as no proxy is set on this client.
  EXPECT_EQ(c.Text(), "Proxy error: HTTP protocol error. 407 Proxy Authentication Required.");
}

TEST(HTTPClient, ChallengesAreReadIntoTheirRecords) {
  RecordingHTTPClient c;
  c.SetAuthScheme(kAuthDigest);
  EXPECT_EQ(151, c.Get(PieceURL({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest "
                                 "realm=\"r1\", qop=\"auth,auth-int\", nonce=\"n1\", "
                                 "opaque=\"o1\"\r\nContent-Length: 0\r\n\r\n"})
                           .c_str()));
  EXPECT_STREQ(c.ServerDigest.realm.CStr(), "r1");
  // The server offers a list of two, and the record keeps the one that will be used.
  EXPECT_STREQ(c.ServerDigest.qop.CStr(), "auth");
  EXPECT_STREQ(c.ServerDigest.nonce.CStr(), "n1");
  // The client's own nonce is made when the challenge is read. Its value is not predictable, so
  // just its length is checked.
  EXPECT_EQ(c.ServerDigest.cnonce.Length(), 8);
  test::ScriptedTokens tokens;
  // Supplies the NTLM tokens from the test, so the result does not depend on an account of the
  // machine.
  c.AuthTokens = &tokens;
  c.SetAuthScheme(kAuthNTLM);
  EXPECT_EQ(151, c.Get(PieceURL({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM TlRMTVNTUAAC"
                                 "\r\nProxy-Authenticate: Digest realm=\"p\"\r\n"
                                 "Content-Length: 0\r\n\r\n"})
                           .c_str()));
  // Both challenges came in one response, and each goes into its own record: the server's token
  // here and the proxy's Digest below.
  EXPECT_STREQ(c.WWWServerToken.CStr(), "TlRMTVNTUAAC");
  EXPECT_STREQ(c.ProxyDigest.realm.CStr(), "p");
}

TEST(HTTPClient, RecordsAndTracesTheRequest) {
  RecordingHTTPClient c;
  c.ConfigText("TransferredRequest=on", nullptr);
  c.DebugTrace = 1;
  c.AlwaysFireStartTransfer = 1;
  c.PostData.AssignCStr("recorded body");
  ASSERT_EQ(0, c.Post(PeerURL("/echo").c_str()));
  EXPECT_EQ(Answer(c, "TransferredRequest"), "recorded body");
  std::string sent = Answer(c, "SentHeaders");
  EXPECT_EQ(sent.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n");
  // /echo gives back head and body, so the first part of Data(), as long as the recorded head,
  // must equal it byte for byte.
  EXPECT_EQ(c.Data().substr(0, sent.size()), sent);  // what the server got is what was kept
  // The number is the direction: 0 for what is sent and 1 for what is received.
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "StartTransfer 0"), 1);
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "EndTransfer 0"), 1);
  // Without a body AlwaysFireStartTransfer still gives both send-side events.
  c.events.clear();
  // The body recorded above is still set, but a GET does not send it.
  ASSERT_EQ(0, c.Get(PeerURL("/echo").c_str()));
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "StartTransfer 0"), 1);
  EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "EndTransfer 0"), 1);
  // The count covers the body of the last response without its head.
  EXPECT_EQ(Answer(c, "BytesTransferred"), std::to_string(c.Data().size()));
}

TEST(HTTPClient, SingleLineModeIsStoredUntilTheNextStatusLine) {
  RecordingHTTPClient c;
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.ConfigText("SingleLineMode=true", nullptr));
  EXPECT_EQ("1", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.Get(PeerURL("/echo/single").c_str())) << c.Text();
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
  ASSERT_EQ(0, c.ConfigText("SingleLineMode=1", nullptr));
  // Resetting is the second way to clear the value, tested apart from the status line because no
  // request is made here.
  c.Reset();
  EXPECT_EQ("0", Answer(c, "SingleLineMode"));
}

// ---- forms

TEST(HTTPClient, FormsPostOrQueryTheVariables) {
  RecordingHTTPClient c;
  c.SetURL(PeerURL("/echo/form").c_str(), false);
  c.SetPostDataEncoding(0);
  // The last argument is the length of the value, 8 for "John Doe" and 3 for "1=2".
  c.AddFormVar("name", "John Doe", 8);
  c.AddFormVar("x&y", "1=2", 3);
  ASSERT_EQ(0, c.SubmitForm(1)) << c.Text();
  // A blank becomes %20 and not "+", and "&" and "=" inside names and values are escaped so that
  // they cannot be taken for separators. The 27 bytes are 15 for the first pair, 1 for the "&" and
  // 11 for the second.
  EXPECT_NE(c.Data().find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 27\r\n\r\nname=John%20Doe&x%26y=1%3D2"),
            std::string::npos)
      << c.Data();
  // The same variables now go into the query, and the method becomes GET although the call is
  // unchanged.
  c.FormEncoding = 1;
  ASSERT_EQ(0, c.SubmitForm(1));
  EXPECT_EQ(c.Data().rfind("GET /echo/form?name=John%20Doe&x%26y=1%3D2 HTTP/1.1\r\n", 0), 0u);
  // Drops the variables and puts the content type back to the form default, so a following form
  // starts empty.
  ASSERT_EQ(0, c.ResetFormPost());
  EXPECT_EQ(c.FormNames.Count(), 0);
  EXPECT_STREQ(c.ContentType.CStr(), "application/x-www-form-urlencoded");
}

}  // namespace
}  // namespace tavrel
