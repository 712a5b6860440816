// The client's server authentication against real servers started on loopback: nginx
// auth_basic with an htpasswd file of apache2-utils, apache2 mod_auth_digest with a digest file.
// Each server runs once for its suite.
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

// Checks the client's Basic and Digest credentials against the password checks of nginx and
// apache2. Each fixture prepares its files, starts one server in SetUpTestSuite and shares it
// through the static peer_ until TearDownTestSuite drops it. SetUp stops a test when the server is
// not ready and shows its output. The tests use a fresh client for each set of credentials and
// build their addresses with URLOf, which reads the port from the running peer.
std::string URLOf(const DaemonPeer& peer, const std::string& path) {
  return Cat("http://127.0.0.1:", std::to_string(peer.Port()), path);
}

class NginxBasic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("nginx-basic");
    // The order of the two htpasswd calls matters: -c creates the file and would wipe an existing
    // one, while the second call adds the account whose password is empty.
    peer_->Run("mkdir -p www/basic && printf hello-basic > www/basic/index.txt && "
               "htpasswd -bc htpasswd user secret && htpasswd -b htpasswd empty ''");
    // Foreground mode without a master leaves a single process for the peer to manage. The
    // temporary paths all lie under the test's own directory, so nginx does not need its
    // system-wide ones.
    peer_->Write("nginx.conf",
                 "daemon off;\nmaster_process off;\nworker_processes 1;\npid @DIR@/nginx.pid;\n"
                 "error_log @DIR@/error.log info;\nevents { worker_connections 64; }\n"
                 "http {\n  access_log off;\n  client_body_temp_path @DIR@/body;\n"
                 "  proxy_temp_path @DIR@/proxy;\n  fastcgi_temp_path @DIR@/fcgi;\n"
                 "  uwsgi_temp_path @DIR@/uwsgi;\n  scgi_temp_path @DIR@/scgi;\n"
                 "  server {\n    listen 127.0.0.1:@PORT@;\n    root @DIR@/www;\n"
                 "    location /basic { auth_basic \"realm\"; "
                 "auth_basic_user_file @DIR@/htpasswd; }\n  }\n}\n");
    peer_->Start("nginx -c @DIR@/nginx.conf -p @DIR@");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  // A fatal failure in SetUp makes googletest skip the test body, so the cases never run against a
  // server that did not start.
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt"); }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> NginxBasic::peer_;

struct BasicCase {
  const char* name;
  const char* user;
  const char* password;
  int result;
  // Null for the accepted cases, which never read it.
  const char* logged;  // what nginx logs for a refusal
};

TEST_F(NginxBasic, CredentialsAreCheckedByTheServer) {
  const BasicCase cases[] = {
      {"right", "user", "secret", 0, nullptr},
      {"wrong", "user", "wrong", 151, "password mismatch"},
      {"empty-password", "empty", "", 0, nullptr},
      {"nothing-set", "", "", 151, "no user/password was provided"},
  };
  for (const BasicCase& b : cases) {
    SCOPED_TRACE(b.name);
    RecordingHTTPClient c;
    // When user and password are both empty the client sends no Authorization header, and nginx
    // logs that differently from a wrong password.
    c.SetUser(b.user);
    c.SetPassword(b.password);
    EXPECT_EQ(b.result, c.Get(URLOf(*peer_, "/basic/index.txt").c_str())) << c.Text();
    if (b.result == 0) {
      EXPECT_EQ("hello-basic", c.Data());
    } else {
      EXPECT_EQ("HTTP protocol error. 401 Unauthorized.", c.Text());
      // The log grows over the whole suite, so a text is proof of its own case only because the
      // two refusals are logged in different words.
      EXPECT_NE(std::string::npos, peer_->Read("error.log").find(b.logged));
    }
  }
}

class ApacheDigest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("apache2-digest");
    // htdigest asks for the password on a terminal: the file gets the line it writes,
    // user:realm:MD5(user:realm:password).
    peer_->Write("users.sh",
                 "mkdir -p www/digest && printf hello-digest > www/digest/index.txt\n"
                 "echo \"user:realm one:$(printf 'user:realm one:secret' | md5sum | cut -c1-32)\""
                 " > users.digest\n");
    // The hash input is built with printf, which adds no newline that would change the MD5, and
    // cut keeps the 32 hex digits without md5sum's file name column. The realm is part of the
    // hash, so "realm one" has to be the same in the line, in the hash input and in AuthName
    // below.
    peer_->Run("sh users.sh");
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string conf = "ServerRoot @DIR@\nListen 127.0.0.1:@PORT@\nServerName localhost\n"
                       "PidFile @DIR@/apache2.pid\nErrorLog @DIR@/error.log\nLogLevel info\n"
                       "Mutex file:@DIR@ default\nDocumentRoot @DIR@/www\n";
    // Each name becomes a line such as "LoadModule auth_digest_module
    // /usr/lib/apache2/modules/mod_auth_digest.so". The configuration stands alone, so a directive
    // used in it needs its module in this list.
    for (const char* m : {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user",
                          "auth_digest"})
      conf += Cat("LoadModule ", m, "_module ", modules, "mod_", m, ".so\n");
    conf += "<Location /digest>\n  AuthType Digest\n  AuthName \"realm one\"\n"
            "  AuthDigestProvider file\n  AuthUserFile @DIR@/users.digest\n"
            "  Require valid-user\n</Location>\n";
    peer_->Write("apache2.conf", conf);
    // -X: one process in the foreground, no daemon.
    peer_->Start("apache2 -X -f @DIR@/apache2.conf");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  // Start's outcome is not checked in SetUpTestSuite; a server that failed to start is reported
  // here, for each test.
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt"); }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> ApacheDigest::peer_;

TEST_F(ApacheDigest, TheServerAcceptsTheDigestAndRefusesAWrongPassword) {
  {
    RecordingHTTPClient c;
    c.SetAuthScheme(kAuthDigest);
    c.SetUser("user");
    c.SetPassword("secret");
    ASSERT_EQ(0, c.Get(URLOf(*peer_, "/digest/index.txt").c_str())) << c.Text();
    EXPECT_EQ("hello-digest", c.Data());
    // The same object again, with the digest counted on.
    c.ReuseDigest = 1;
    // By the second of these two requests the digest has been through a request with reuse
    // switched on, so apache has to accept a continued nonce count and not just the answer to a
    // fresh challenge.
    ASSERT_EQ(0, c.Get(URLOf(*peer_, "/digest/index.txt").c_str())) << c.Text();
    ASSERT_EQ(0, c.Get(URLOf(*peer_, "/digest/index.txt").c_str())) << c.Text();
    EXPECT_EQ("hello-digest", c.Data());
  }
  {
    // A new client, so no nonce or accepted digest from the block above can influence the refusal.
    RecordingHTTPClient c;
    c.SetAuthScheme(kAuthDigest);
    c.SetUser("user");
    c.SetPassword("wrong");
    EXPECT_EQ(151, c.Get(URLOf(*peer_, "/digest/index.txt").c_str()));
    EXPECT_EQ("HTTP protocol error. 401 Unauthorized.", c.Text());
  }
  {
    // The body follows the answered challenge.
    RecordingHTTPClient c;
    c.SetAuthScheme(kAuthDigest);
    c.SetUser("user");
    c.SetPassword("secret");
    c.PostData.AssignCStr("a=1");
    ASSERT_EQ(0, c.Post(URLOf(*peer_, "/digest/index.txt").c_str())) << c.Text();
    // The target is a static file, so the accepted POST returns the same content as a GET.
    EXPECT_EQ("hello-digest", c.Data());
  }
}

}  // namespace
}  // namespace tavrel
