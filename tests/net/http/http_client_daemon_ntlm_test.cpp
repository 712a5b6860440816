// NTLM against real servers, each with the own NTLM code and with the system's SSPI package:
// apache2 with mod_auth_gssapi over gss-ntlmssp (GssapiAllowedMech ntlmssp answers the raw NTLM
// scheme; the account in NTLM_USER_FILE), and squid for proxy NTLM, whose helper is Samba's
// ntlm_auth checking the one account of the suite (squid-2.5-ntlmssp with the account as its
// local password): a plain request answered by 407 and a CONNECT tunnel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "http_test_peer.h"
#include "net/daemon_peer.h"
#include "net/http/http_client.h"
#include "net/loopback_peer.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Cat;
using test::DaemonPeer;
using test::RecordingHTTPClient;

// Puts NTLM and Negotiate through apache2 and squid, with a case table switching between the
// library's own NTLM code and the system's SSPI. Each fixture writes a configuration, starts its
// server once per suite, keeps it in the static peer_ and refuses to run a test while it is not
// ready. The NTLM tests join the client's log with JoinedLogs and search it for the steps taken
// and for a leaked password. The Kerberos fixture also creates a realm and sends its request from
// a second run of this program, which hands the outcome back as one printed line.
std::string JoinedLogs(const RecordingHTTPClient& c) {
  std::string log;
  for (const std::string& line : c.logs) log += line + "\n";
  return log;
}

class ApacheNTLM : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("apache2-ntlm");
    peer_->Run(
        "mkdir -p www/ntlm && printf hello-ntlm > www/ntlm/index.txt && "
        "printf 'DOM:user:secret\\n' > users");
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string conf =
        "ServerRoot @DIR@\nListen 127.0.0.1:@PORT@\nServerName localhost\n"
        "PidFile @DIR@/apache2.pid\nErrorLog @DIR@/error.log\nLogLevel info\n"
        "Mutex file:@DIR@ default\nDocumentRoot @DIR@/www\n";
    // Builds lines such as "LoadModule auth_gssapi_module
    // /usr/lib/apache2/modules/mod_auth_gssapi.so"; the server loads nothing beyond this list.
    for (const char* m : {"mpm_prefork", "authn_core", "authz_core", "authz_user", "auth_gssapi"})
      conf += Cat("LoadModule ", m, "_module ", modules, "mod_", m, ".so\n");
    // The NTLM exchange is bound to its connection.
    conf +=
        "<Location /ntlm>\n  AuthType GSSAPI\n  AuthName ntlm\n  GssapiAllowedMech ntlmssp\n"
        "  GssapiConnectionBound On\n  Require valid-user\n</Location>\n";
    peer_->Write("apache2.conf", conf);
    // The variable is set through env on the command line, so it applies to this apache process
    // alone and not to the test program.
    peer_->Start("env NTLM_USER_FILE=@DIR@/users apache2 -X -f @DIR@/apache2.conf");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt"); }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> ApacheNTLM::peer_;

struct NTLMServerCase {
  const char* name;
  // Copied into Auth.UseSystemSSPI: 0 takes the own NTLM code, 1 the system's package.
  int systemSSPI;
  // Also the text that must be absent from the log, so it has to be a word that no log line
  // contains for another reason.
  const char* password;
  bool accepted;
};

TEST_F(ApacheNTLM, ServerNTLMWithTheOwnCodeAndThroughSSPI) {
  // Both implementations run with a right and a wrong password, so a server that let everyone in
  // would fail the test.
  const NTLMServerCase cases[] = {
      {"own", 0, "secret", true},
      {"own-wrong", 0, "wrong", false},
      {"sspi", 1, "secret", true},
      {"sspi-wrong", 1, "wrong", false},
  };
  for (const NTLMServerCase& s : cases) {
    SCOPED_TRACE(s.name);
    RecordingHTTPClient c;
    c.SetLogLevel(2);
    c.Auth.UseSystemSSPI = s.systemSSPI;
    c.SetAuthScheme(kAuthNTLM);
    c.SetUser("DOM\\user");
    c.SetPassword(s.password);
    const int result =
        c.Get(Cat("http://127.0.0.1:", std::to_string(peer_->Port()), "/ntlm/index.txt").c_str());
    const std::string log = JoinedLogs(c);
    if (s.accepted) {
      // The server's error log is added to the message because the client sees no more of a
      // refusal than the 401.
      EXPECT_EQ(0, result) << c.Text() << "\n" << log << peer_->Read("error.log");
      EXPECT_EQ("hello-ntlm", c.Data());
    } else {
      EXPECT_EQ(151, result) << c.Data();
      EXPECT_EQ("HTTP protocol error. 401 Unauthorized.", c.Text());
    }
    // Checked for the refused cases too: it shows that the client got as far as generating its
    // authentication data and did not give up at the first 401.
    EXPECT_NE(std::string::npos, log.find("Generating authentication data.")) << log;
    EXPECT_EQ(std::string::npos, log.find(s.password)) << log;
  }
}

class SquidNTLM : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("squid-ntlm", 1);
    // Squid gives up root for the user proxy, which then has to create its pid and log files in
    // this directory.
    peer_->Run("chmod 777 .");
    // Caching is denied so that each accepted request has to reach the origin server. The access
    // rules apply in order, so a request without a valid account falls through to the final deny.
    // A shutdown lifetime of zero keeps the teardown from waiting for open connections.
    peer_->Write("squid.conf",
                 "http_port 127.0.0.1:@PORT@\n"
                 "pid_filename @DIR@/squid.pid\ncache_log @DIR@/cache.log\naccess_log none\n"
                 "cache deny all\ncache_mem 1 MB\ncoredump_dir @DIR@\npinger_enable off\n"
                 "shutdown_lifetime 0 seconds\ncache_effective_user proxy\n"
                 "auth_param ntlm program /usr/bin/ntlm_auth "
                 "--helper-protocol=squid-2.5-ntlmssp --username user --domain DOM "
                 "--password secret\n"
                 "auth_param ntlm children 2\n"
                 "acl users proxy_auth REQUIRED\nhttp_access allow users\nhttp_access deny all\n");
    // The -N option keeps squid in the foreground as the process that the peer started.
    peer_->Start("squid -N -f @DIR@/squid.conf");
  }
  static void TearDownTestSuite() { peer_.reset(); }
  void SetUp() override {
    // Squid writes its startup errors to cache.log, so the output file alone might not explain a
    // failure.
    ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt") << peer_->Read("cache.log");
  }
  static std::unique_ptr<DaemonPeer> peer_;
};
std::unique_ptr<DaemonPeer> SquidNTLM::peer_;

struct NTLMProxyCase {
  const char* name;
  int systemSSPI;
  const char* password;
  // Chooses what the proxy challenges: the GET itself when false, a CONNECT sent ahead of it when
  // true.
  bool tunnel;
  bool accepted;
};

TEST_F(SquidNTLM, ProxyNTLMWithTheOwnCodeAndThroughSSPI) {
  const NTLMProxyCase cases[] = {
      {"own", 0, "secret", false, true},
      {"own-wrong", 0, "wrong", false, false},
      {"sspi", 1, "secret", false, true},
      {"sspi-wrong", 1, "wrong", false, false},
      {"own-tunnel", 0, "secret", true, true},
      {"sspi-tunnel", 1, "secret", true, true},
      {"own-tunnel-wrong", 0, "wrong", true, false},
  };
  for (const NTLMProxyCase& s : cases) {
    SCOPED_TRACE(s.name);
    RecordingHTTPClient c;
    c.SetLogLevel(2);
    c.Auth.UseSystemSSPI = s.systemSSPI;
    c.ProxyServer.AssignCStr("127.0.0.1");
    c.ProxyPort = peer_->Port(0);
    c.SetProxyAuthScheme(kAuthNTLM);
    c.SetProxyUser("DOM\\user");
    c.SetProxyPassword(s.password);
    // The target is plain http, so without this the client would send the GET to squid directly
    // and no tunnel would be opened.
    if (s.tunnel) c.SetProxySSL(3);
    const int result = c.Get(test::PeerURL("/echo/ntlm").c_str());
    const std::string log = JoinedLogs(c);
    if (s.accepted) {
      EXPECT_EQ(0, result) << c.Text() << "\n" << log;
      // The peer echoes the request it received. It shows a bare path in both modes, since squid
      // rewrites the absolute URL of the direct case and the tunnel carries the client's own
      // request line.
      EXPECT_EQ(0u, c.Data().find("GET /echo/ntlm HTTP/1.1\r\n")) << c.Data();
    } else {
      // Plain requests and tunnels share this branch, so it asks for a failure without fixing the
      // code.
      EXPECT_NE(0, result) << c.Data();
    }
    // Both rounds are in the log, the password never.
    EXPECT_NE(std::string::npos, log.find("password(len)=\"")) << log;
    EXPECT_EQ(std::string::npos, log.find(s.password)) << log;
  }
}

// HTTP Negotiate with Kerberos: apache2 with mod_auth_gssapi (GssapiAllowedMech krb5 ntlmssp,
// the service's keys in a keytab) in a throw-away realm (tests/peers/kdc_realm.sh). Wine's
// Kerberos reads KRB5_CONFIG from the environment its process started with, so the case runs
// this program again with the realm's settings (ApacheNegotiateHelper.DISABLED_Get).
TEST(ApacheNegotiateHelper, DISABLED_Get) {
  RecordingHTTPClient c;
  c.SetLogLevel(2);
  c.SetAuthScheme(kAuthNegotiate);
  c.KerberosSPN.AssignCStr("HTTP/localhost");
  c.SetUser("TAVREL.TEST\\user");
  // NEG_PASSWORD and NEG_URL must both be in the environment; Get puts them in front of the
  // command.
  c.SetPassword(std::getenv("NEG_PASSWORD"));
  const int result = c.Get(std::getenv("NEG_URL"));
  // The result is printed and not asserted, because the parent process compares this line. The
  // page goes last, as its content may hold spaces or line breaks.
  std::printf("RESULT %d NTLM %d DATA %s\n", result, c.NegotiateIsNTLM, c.Data().c_str());
}

class ApacheNegotiate : public ::testing::Test {
 protected:
  // Start and stop share this prefix, so both calls see the same realm and service; the arguments
  // appended later choose the action.
  static std::string RealmScript() {
    return "REALM=TAVREL.TEST SERVICE=HTTP/localhost KDC_TCP_ONLY=1 bash " +
           test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/kdc_realm.sh");
  }
  static void SetUpTestSuite() {
    peer_ = std::make_unique<DaemonPeer>("apache2-negotiate");
    // True only if the whole chain of commands exits with 0. The keytab is made readable for
    // everyone because apache's worker may run under another user than the one that created it.
    realm_ =
        peer_->Run(RealmScript() +
                   " @DIR@ auto && mkdir -p www/neg && printf hello-negotiate > www/neg/index.txt "
                   "&& chmod 644 http.keytab") == 0;
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string conf =
        "ServerRoot @DIR@\nListen 127.0.0.1:@PORT@\nServerName localhost\n"
        "PidFile @DIR@/apache2.pid\nErrorLog @DIR@/error.log\nLogLevel info\n"
        "Mutex file:@DIR@ default\nDocumentRoot @DIR@/www\n";
    for (const char* m : {"mpm_prefork", "authn_core", "authz_core", "authz_user", "auth_gssapi"})
      conf += Cat("LoadModule ", m, "_module ", modules, "mod_", m, ".so\n");
    conf +=
        "<Location /neg>\n  AuthType GSSAPI\n  AuthName negotiate\n"
        "  GssapiAllowedMech krb5 ntlmssp\n  GssapiCredStore keytab:@DIR@/http.keytab\n"
        "  GssapiConnectionBound On\n  Require valid-user\n</Location>\n";
    peer_->Write("apache2.conf", conf);
    // Apache gets the realm's settings but, unlike in ApacheNTLM, no NTLM_USER_FILE, so it is
    // given no account for a client that falls back to NTLM.
    peer_->Start("env KRB5_CONFIG=@DIR@/krb5.conf apache2 -X -f @DIR@/apache2.conf");
  }
  static void TearDownTestSuite() {
    // The realm has to be stopped first: the command runs through peer_ and in its directory, and
    // the reset drops both.
    peer_->Run(RealmScript() + " stop @DIR@");
    peer_.reset();
  }
  void SetUp() override {
    // Checked ahead of the server, because a missing keytab would make apache's trouble look like
    // the cause when the realm had failed.
    ASSERT_TRUE(realm_) << peer_->Read("kdb.log") << peer_->Read("kdc.out");
    ASSERT_TRUE(peer_->ready()) << peer_->Read("out.txt");
  }
  static std::string Get(const std::string& password) {
    const test::PeerDir& dir = peer_->dir();
    // The settings stand in front of wine so that they are in the environment when the child
    // process starts. The password is not quoted, so it may not contain characters with a meaning
    // to the shell.
    const std::vector<std::string> lines =
        test::PeerLines(dir, "KRB5_CONFIG=" + dir.Unix("krb5.conf") + " NEG_PASSWORD=" + password +
                                 " NEG_URL=http://127.0.0.1:" + std::to_string(peer_->Port()) +
                                 "/neg/index.txt wine " + test::OwnExecutable() +
                                 " --gtest_also_run_disabled_tests "
                                 "--gtest_filter=ApacheNegotiateHelper.DISABLED_Get");
    // The child's output also holds googletest's own lines, so the answer is found by its prefix.
    for (const std::string& line : lines) {
      if (line.rfind("RESULT ", 0) == 0) return line;
    }
    // Reached if the child crashed or never ran; the text matches neither expectation, so the test
    // fails with a readable value.
    return "no answer";
  }
  static std::unique_ptr<DaemonPeer> peer_;
  static bool realm_;
};
std::unique_ptr<DaemonPeer> ApacheNegotiate::peer_;
bool ApacheNegotiate::realm_ = false;

TEST_F(ApacheNegotiate, KerberosTokenIsAcceptedAndNotCountedAsNTLM) {
  EXPECT_EQ(Get("secret"), "RESULT 0 NTLM 0 DATA hello-negotiate") << peer_->Read("error.log");
  // With a wrong password Wine's Negotiate falls back to NTLM, which the server refuses.
  const std::string wrong = Get("wrong");
  // Only the start is compared, because the text after DATA is the server's own error page.
  EXPECT_EQ(wrong.rfind("RESULT 151 NTLM 1 DATA ", 0), 0u) << wrong;
}

}  // namespace
}  // namespace tavrel
