// Negotiate through the HTTP client's own Kerberos client against apache2 with mod_auth_gssapi
// (tests/peers/apache_gssapi.sh: krb5 mechanism only, the service keytab, no Basic fallback),
// the realm's KDC on port 88 of a loopback address of its own (the port HTTP keeps).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http/http_client.h"
#include "net/http/http_test_peer.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

bool HasLogLine(const test::RecordingHTTPClient& client, const std::string& line) {
  for (const std::string& log : client.logs)
    if (log == line) return true;
  return false;
}

TEST(KerberosApache, InternalClientIsAcceptedAsTheUser) {
  test::PeerDir dir("kerberos-apache");
  const std::string peers = std::string(TAVREL_SOURCE_DIR) + "/tests/peers/";
  const std::vector<std::string> kdc =
      test::PeerLines(dir, "CLIENT=alice REALM=TEST.REALM KDC_ADDRESS=127.0.0.89 bash " + peers +
                               "kdc_realm.sh " + dir.unix + " 88");
  ASSERT_EQ(1u, kdc.size()) << "MIT Kerberos could not start the realm on 127.0.0.89:88";
  struct Stop {
    std::string pids;
    ~Stop() { test::RunPeerCommand("kill " + pids); }
  } stop{kdc[0].substr(0, kdc[0].find(' '))};
  const std::vector<std::string> apache =
      test::PeerLines(dir, "bash " + peers + "apache_gssapi.sh " + dir.unix);
  ASSERT_EQ(1u, apache.size()) << "apache2 did not start";
  const std::string port = apache[0].substr(0, apache[0].find(' '));
  stop.pids.push_back(' ');
  stop.pids.append(apache[0].substr(apache[0].find(' ') + 1));

  struct Case {
    const char* name;
    const char* password;
    bool keytab;
    const char* setting;  // an HTTP setting made before the request
    bool tcp;
  } cases[] = {
      {"password", "secret", false, nullptr, false},
      {"keytab alone", "", true, nullptr, false},
      // Two runs within one second: the server's replay cache sees two distinct tokens.
      {"again at once", "secret", false, nullptr, false},
      {"again at once, keytab", "", true, nullptr, false},
      // The PAC asked for, which takes the KDC over TCP.
      {"PAC over TCP", "secret", false, "KerberosIncludePAC=true", true},
      {"retries allowed", "secret", false, "KerberosMaxAuthRetryCount=2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingHTTPClient client;
    client.SetAuthScheme(kAuthNegotiate);
    if (c.keytab) {
      client.KerberosKeytabFile.AssignCStr(dir.Host("user.keytab").c_str());
    } else {
      client.UseInternalKerberos = 1;
    }
    if (c.setting) {
      ASSERT_EQ(0, client.ConfigText(c.setting, nullptr));
    }
    client.KerberosKDC.AssignCStr("127.0.0.89");
    client.KerberosSPN.AssignCStr("HTTP/web.example.com");
    client.SetUser("alice@TEST.REALM");
    client.SetPassword(c.password);
    ASSERT_EQ(0, client.SetLogLevel(3));
    EXPECT_EQ(0, client.Get(("http://127.0.0.1:" + port + "/ok.txt").c_str())) << client.Text();
    EXPECT_EQ("ok", client.Data());
    EXPECT_TRUE(HasLogLine(client, "Kerberos: [Kerberos] Starting authentication"));
    EXPECT_TRUE(HasLogLine(client, "Kerberos: [Kerberos] Authentication complete"));
    const char* transport = c.tcp ? "Kerberos: [Kerberos] Transport Protocol: TCP"
                                  : "Kerberos: [Kerberos] Transport Protocol: UDP";
    EXPECT_TRUE(HasLogLine(client, transport));
    EXPECT_TRUE(HasLogLine(client, "Kerberos: [Kerberos] Direction: 0, Description: KRB_TGS_REQ"))
        << "the traced packets";
    // Neither the password nor a key reaches the log.
    for (const std::string& log : client.logs) {
      if (*c.password) {
        EXPECT_EQ(std::string::npos, log.find(c.password)) << log;
      }
    }
  }
  const std::vector<std::string> served = test::PeerLines(dir, "cat " + dir.Unix("access.log"));
  EXPECT_EQ(std::vector<std::string>(std::size(cases), "alice@TEST.REALM 200"), served);
}

}  // namespace
}  // namespace tavrel
