// The HTTP client over the own TLS engine against nginx on loopback: bodies of several records
// over TLS 1.0 to 1.3 on one kept-alive connection, with the server's certificate trusted
// through SSLServerCACerts, and the refusal when it is not trusted.
#include <gtest/gtest.h>

#include <algorithm>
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

using HTTPSClient = test::OwnEngineHTTPSClient;

// nginx with a self-signed certificate for localhost, serving a small and a large file with
// the protocols given, and a page whose includes nginx sends as a chunked body.
std::unique_ptr<DaemonPeer> StartNginx(const std::string& protocols) {
  auto peer = std::make_unique<DaemonPeer>("nginx-tls");
  peer->Run(
      "mkdir -p www && printf hello-tls > www/small.txt && "
      "printf 'begin\\n<!--# include virtual=\\042/large.txt\\042 -->\\nend\\n' > www/page.shtml && "
      "yes abcdefghijklmnopqrstuvwxyz | head -c 300000 > www/large.txt && openssl req -x509 -nodes "
      "-days 2 -newkey rsa:2048 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost -addext extendedKeyUsage=serverAuth "
      "-keyout server.key -out server.pem 2>/dev/null");
  peer->Write("nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\npid @DIR@/nginx.pid;\n"
              "error_log @DIR@/error.log info;\nevents { worker_connections 64; }\n"
              "http {\n  access_log off;\n  client_body_temp_path @DIR@/body;\n"
              "  proxy_temp_path @DIR@/proxy;\n  fastcgi_temp_path @DIR@/fcgi;\n"
              "  uwsgi_temp_path @DIR@/uwsgi;\n  scgi_temp_path @DIR@/scgi;\n"
              "  types { text/plain txt; text/html shtml; }\n  server {\n"
              "    location ~ \\.shtml$ { ssi on; }\n"
              "    listen 127.0.0.1:@PORT@ ssl;\n    root @DIR@/www;\n"
              "    ssl_certificate @DIR@/server.pem;\n    ssl_certificate_key @DIR@/server.key;\n"
              "    ssl_ciphers DEFAULT:@SECLEVEL=0;\n    ssl_protocols " +
                  protocols + ";\n  }\n}\n");
  peer->Start("nginx -c @DIR@/nginx.conf -p @DIR@");
  return peer;
}

std::string LargeBody() {
  std::string body;
  while (body.size() < 300000) body += "abcdefghijklmnopqrstuvwxyz\n";
  body.resize(300000);
  return body;
}

TEST(HTTPClientNginxTLS, GetsBodiesOverEachVersion) {
  const struct {
    const char* protocols;   // of nginx
    const char* clientMask;  // SSLEnabledProtocols of the client, "" for its default
  } cases[] = {{"TLSv1.2", ""}, {"TLSv1.1", ""}, {"TLSv1", ""}, {"TLSv1.3", "16320"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.protocols);
    auto nginx = StartNginx(k.protocols);
    ASSERT_TRUE(nginx->ready()) << nginx->Read("out.txt") << nginx->Read("error.log");
    HTTPSClient c;
    if (*k.clientMask) {
      ASSERT_EQ(0, c.ConfigText(Cat("SSLEnabledProtocols=", k.clientMask).c_str(), nullptr));
    }
    c.SSLServerCACerts.AssignCStr(nginx->Read("server.pem").c_str());
    c.KeepAlive = 1;
    const std::string base = Cat("https://localhost:", std::to_string(nginx->Port()), "/");
    ASSERT_EQ(0, c.Get(Cat(base, "small.txt").c_str())) << c.Text() << nginx->Read("error.log");
    EXPECT_EQ(200, c.StatusCode);
    EXPECT_EQ("hello-tls", c.Data());
    ASSERT_EQ(0, c.Get(Cat(base, "large.txt").c_str())) << c.Text();
    EXPECT_TRUE(c.Data() == LargeBody()) << c.Data().size();
    // One connection, one certificate decision, accepted as the engine found it.
    EXPECT_EQ(1, c.decisions);
    EXPECT_EQ(1, c.startingAccept);
    EXPECT_EQ("OK", c.status);
  }
}

// The default provider takes the platform's TLS (SChannel): nginx's self-signed certificate
// is no trusted root there, so the host accepts it; the bodies come over one kept-alive
// connection.
TEST(HTTPClientNginxTLS, GetsBodiesThroughThePlatformTLSByDefault) {
  for (const char* protocols : {"TLSv1.2", "TLSv1.1"}) {
    SCOPED_TRACE(protocols);
    auto nginx = StartNginx(protocols);
    ASSERT_TRUE(nginx->ready()) << nginx->Read("out.txt") << nginx->Read("error.log");
    HTTPSClient c;
    ASSERT_EQ(0, c.SetSSLProvider(kSSLProviderAutomatic));
    c.acceptAll = true;
    c.KeepAlive = 1;
    const std::string base = Cat("https://localhost:", std::to_string(nginx->Port()), "/");
    ASSERT_EQ(0, c.Get(Cat(base, "small.txt").c_str())) << c.Text() << nginx->Read("error.log");
    EXPECT_EQ(200, c.StatusCode);
    EXPECT_EQ("hello-tls", c.Data());
    ASSERT_EQ(0, c.Get(Cat(base, "large.txt").c_str())) << c.Text();
    EXPECT_TRUE(c.Data() == LargeBody()) << c.Data().size();
    c.events.clear();
    ASSERT_EQ(0, c.Get(Cat(base, "page.shtml").c_str())) << c.Text() << nginx->Read("error.log");
    EXPECT_TRUE(c.Data() == "begin\n" + LargeBody() + "\nend\n") << c.Data().size();
    EXPECT_NE(std::find(c.events.begin(), c.events.end(), "Header Transfer-Encoding: chunked"),
              c.events.end())
        << testing::PrintToString(c.events);
    EXPECT_EQ(1, c.decisions);
    EXPECT_EQ(0, c.startingAccept);
    EXPECT_FALSE(c.UsesOwnEngine());
    EXPECT_STREQ(std::string(protocols) == "TLSv1.2" ? "TLS1.2" : "TLS1.1",
                 c.SSLNegotiatedVersion.CStr());
  }
}

// ProxySSL 1: the connection to a plain proxy takes TLS whatever the URL scheme is; nginx as
// the proxy serves the absolute-form request from its own files.
TEST(HTTPClientNginxTLS, ProxySSLOneTakesTLSToAPlainProxy) {
  auto nginx = StartNginx("TLSv1.2");
  ASSERT_TRUE(nginx->ready()) << nginx->Read("out.txt");
  HTTPSClient c;
  c.SSLServerCACerts.AssignCStr(nginx->Read("server.pem").c_str());
  c.ProxyServer.AssignCStr("localhost");
  c.ProxyPort = nginx->Port();
  ASSERT_EQ(0, c.SetProxySSL(1));
  const std::string url = Cat("http://localhost:", std::to_string(nginx->Port()), "/small.txt");
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text() << nginx->Read("error.log");
  EXPECT_EQ("hello-tls", c.Data());
  EXPECT_EQ(1, c.decisions);
}

TEST(HTTPClientNginxTLS, RefusesAnUntrustedServer) {
  auto nginx = StartNginx("TLSv1.2");
  ASSERT_TRUE(nginx->ready()) << nginx->Read("out.txt");
  HTTPSClient c;
  const std::string url = Cat("https://localhost:", std::to_string(nginx->Port()), "/small.txt");
  EXPECT_EQ(280, c.Get(url.c_str())) << c.Text();
  EXPECT_EQ(1, c.decisions);
  EXPECT_EQ(0, c.startingAccept);
  EXPECT_EQ("", c.Data());
}

}  // namespace
}  // namespace tavrel
