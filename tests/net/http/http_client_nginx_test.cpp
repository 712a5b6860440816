// The client against nginx on loopback: static files, gzip, kept-alive connections, redirects
// made with return, and cookies set with add_header.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"
#include "support/peer_command.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

class Nginx {
 public:
  Nginx() {
    dir_ = test::PeerTempDir("nginx");
    unixDir_ = test::PeerPath(dir_);
    HTTPClient sockets;  // starts the socket layer the port probe needs
    port_ = test::ClosedPort();
    std::string big;
    for (int i = 0; i < 40000; ++i) big += static_cast<char>('a' + i % 26);
    text_.clear();
    for (int i = 0; i < 2000; ++i)
      text_ += Cat(std::string("line "), std::to_string(i), std::string("\n"));
    Write("1k.bin", std::string(1024, 'k'));
    Write("40k.bin", big);
    Write("text.txt", text_);
    const std::string port = std::to_string(port_);
    const std::string conf = Cat(
        std::string("daemon off;\nmaster_process off;\nworker_processes 1;\npid "), unixDir_,
        std::string("/nginx.pid;\nerror_log "), unixDir_,
        std::string("/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                    "  access_log off;\n  types { text/plain txt; application/octet-stream bin; }\n"
                    "  client_body_temp_path "),
        unixDir_, std::string("/body;\n  proxy_temp_path "), unixDir_,
        std::string("/proxy;\n  fastcgi_temp_path "), unixDir_,
        std::string("/fcgi;\n  uwsgi_temp_path "), unixDir_,
        std::string("/uwsgi;\n  scgi_temp_path "), unixDir_,
        std::string("/scgi;\n  keepalive_requests 100;\n  gzip on;\n  gzip_types text/plain;\n"
                    "  gzip_min_length 10;\n  server {\n    listen 127.0.0.1:"),
        port, std::string(";\n    root "), unixDir_,
        std::string(
            "/www;\n    location = /moved { return 301 /text.txt; }\n"
            "    location = /found { return 302 /1k.bin; }\n"
            "    location = /cookie { add_header Set-Cookie \"n=v; Path=/\"; "
            "return 200 \"set\"; }\n"
            "    location = /show { return 200 \"cookie:$http_cookie conn:$connection\"; }\n"
            "  }\n}\n"));
    std::ofstream(Cat(dir_, Sep(), std::string("nginx.conf")), std::ios::binary) << conf;
    // A test that dies early leaves no server behind for long.
    test::RunPeerCommand(Cat(std::string("timeout 600 nginx -c "), unixDir_,
                             std::string("/nginx.conf -p "), unixDir_, std::string(" >"), unixDir_,
                             std::string("/out.txt 2>&1 &")));
    for (int i = 0; i < 1500 && !Ready(); ++i)
      tavrel::test::SleepAtLeast(std::chrono::milliseconds(20));
  }
  ~Nginx() {
    test::RunPeerCommand(Cat(std::string("kill $(cat "), unixDir_, std::string("/nginx.pid)")));
  }
  bool Ready() {
    std::ifstream pid(Cat(dir_, Sep(), std::string("nginx.pid")));
    std::string text;
    return pid >> text && !text.empty();
  }
  std::string URL(const std::string& path) const {
    return Cat(std::string("http://127.0.0.1:"), std::to_string(port_), path);
  }
  const std::string& text() const { return text_; }
  // What nginx said, for a failure message.
  std::string Output() const {
    std::string all;
    for (const char* name : {"out.txt", "error.log", "nginx.conf"}) {
      std::ifstream in(Cat(dir_, Sep(), std::string(name)));
      all += Cat(std::string(name), std::string(":\n"),
                 std::string(std::istreambuf_iterator<char>(in), {}), std::string("\n"));
    }
    return all;
  }

 private:
  std::string Sep() const { return dir_.find('\\') != std::string::npos ? "\\" : "/"; }
  void Write(const std::string& name, const std::string& content) {
    test::RunPeerCommand(Cat(std::string("mkdir -p "), unixDir_, std::string("/www")));
    std::ofstream(Cat(dir_, Sep(), std::string("www"), Sep(), name), std::ios::binary) << content;
  }
  std::string dir_, unixDir_, text_;
  int port_ = 0;
};

TEST(HTTPClientNginx, FilesGzipKeepAliveRedirectsAndCookies) {
  Nginx nginx;
  ASSERT_TRUE(nginx.Ready()) << "nginx did not start\n" << nginx.Output();
  test::RecordingHTTPClient c;
  c.KeepAlive = 1;
  ASSERT_EQ(0, c.Get(nginx.URL("/1k.bin").c_str())) << c.Text();
  EXPECT_EQ(c.Data(), std::string(1024, 'k'));
  ASSERT_EQ(0, c.Get(nginx.URL("/40k.bin").c_str())) << c.Text();
  ASSERT_EQ(c.Data().size(), 40000u);
  EXPECT_EQ(c.Data().substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
  // gzip on: the text comes compressed (and chunked) and is decoded.
  ASSERT_EQ(0, c.Get(nginx.URL("/text.txt").c_str())) << c.Text();
  EXPECT_STREQ(c.ResponseHeaders.Get("Content-Encoding"), "gzip");
  EXPECT_EQ(c.Data(), nginx.text());
  // Without compression the same file comes as it is.
  c.AllowHTTPCompression = 0;
  ASSERT_EQ(0, c.Get(nginx.URL("/text.txt").c_str())) << c.Text();
  EXPECT_STREQ(c.ResponseHeaders.Get("Content-Encoding"), "");
  EXPECT_EQ(c.Data(), nginx.text());
  c.AllowHTTPCompression = 1;
  // Kept alive: the requests so far and these share one connection.
  ASSERT_EQ(0, c.Get(nginx.URL("/show").c_str()));
  std::string first = c.Data();
  ASSERT_EQ(0, c.Get(nginx.URL("/show").c_str()));
  EXPECT_EQ(c.Data(), first);
  EXPECT_NE(first.find("conn:"), std::string::npos);
  // Redirects made with return.
  c.FollowRedirects = 1;
  ASSERT_EQ(0, c.Get(nginx.URL("/moved").c_str())) << c.Text();
  EXPECT_EQ(c.Data(), nginx.text());
  ASSERT_EQ(0, c.Get(nginx.URL("/found").c_str())) << c.Text();
  EXPECT_EQ(c.Data(), std::string(1024, 'k'));
  c.FollowRedirects = 0;
  EXPECT_EQ(151, c.Get(nginx.URL("/moved").c_str()));
  EXPECT_EQ(c.StatusCode, 301);
  // A cookie set with add_header goes back.
  ASSERT_EQ(0, c.Get(nginx.URL("/cookie").c_str()));
  ASSERT_EQ(c.Cookies.CookieCount(), 1);
  ASSERT_EQ(0, c.Get(nginx.URL("/show").c_str()));
  EXPECT_EQ(c.Data().rfind("cookie:n=v conn:", 0), 0u) << c.Data();
  // Connection: close ends it; the next request opens another.
  c.KeepAlive = 0;
  ASSERT_EQ(0, c.Get(nginx.URL("/show").c_str()));
  EXPECT_EQ(c.Connected, 0);
  EXPECT_NE(c.Data(), first);
}

}  // namespace
}  // namespace tavrel
