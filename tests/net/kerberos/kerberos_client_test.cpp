// The Kerberos client on its UDP socket against MIT's krb5kdc (a throwaway realm made by
// tests/peers/kdc_realm.sh on a free loopback port): whole runs for a password, for
// pre-authentication and for refusals, and the deadline when no KDC answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "auth/kerberos/kerberos_messages.h"
#include "core/codec/base64.h"
#include "net/http/http_client.h"
#include "net/http/http_test_peer.h"
#include "net/kerberos/kerberos_auth_client.h"
#include "net/kerberos/kerberos_client.h"
#include "platform/clock.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

class KerberosClientKDC : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("kerberos-client");
    const std::vector<std::string> started =
        test::PeerLines(*dir_, "bash " + std::string(TAVREL_SOURCE_DIR) +
                                   "/tests/peers/kdc_realm.sh " + dir_->unix + " auto");
    if (started.size() == 1) {
      pid_ = new std::string(started[0].substr(0, started[0].find(' ')));
      port_ = std::stoi(started[0].substr(started[0].find(' ') + 1));
    }
  }
  static void TearDownTestSuite() {
    if (pid_) test::RunPeerCommand("kill " + *pid_);
    delete pid_;
    delete dir_;
    pid_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(pid_) << "MIT Kerberos could not start the realm"; }

  static test::PeerDir* dir_;
  static std::string* pid_;
  static int port_;
};
test::PeerDir* KerberosClientKDC::dir_ = nullptr;
std::string* KerberosClientKDC::pid_ = nullptr;
int KerberosClientKDC::port_ = 0;

TEST_F(KerberosClientKDC, RunsOverUDPGiveTheNegotiateToken) {
  struct Run {
    const char* user;
    const char* password;
    int code;
    const char* text;
  } runs[] = {
      {"user@EXAMPLE.COM", "secret", 0, ""},
      {"bob@EXAMPLE.COM", "preauth-secret", 0, ""},
      {"nobody@EXAMPLE.COM", "x", 952,
       "Received KRB-ERROR response. Error Code: 0x6 (KDC_ERR_C_PRINCIPAL_UNKNOWN). Client not "
       "found in Kerberos database."},
      {"bob@EXAMPLE.COM", "wrong", 952,
       "Received KRB-ERROR response. Error Code: 0x18 (KDC_ERR_PREAUTH_FAILED). "
       "Pre-authentication information was invalid."},
  };
  KerberosClient client;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.user);
    ASSERT_EQ(0, client.SetKDCHost("127.0.0.1"));
    ASSERT_EQ(0, client.SetRemotePort(static_cast<uint32_t>(port_)));
    ASSERT_EQ(0, client.SetUserPrincipal(run.user));
    ASSERT_EQ(0, client.SetPassword(run.password));
    ASSERT_EQ(0, client.SetServicePrincipalName("HTTP/web.example.com"));
    ASSERT_EQ(0, client.SetEncryptionTypes("aes256-cts-hmac-sha1-96"));
    EXPECT_EQ(run.code, client.AuthenticateWithRetries(0));
    EXPECT_STREQ(run.text, client.ErrorText());
    EXPECT_FALSE(client.IsActive());
    ByteString token;
    ASSERT_EQ(0, client.GetAuthToken(token));
    if (run.code) {
      EXPECT_TRUE(token.IsEmpty());
      continue;
    }
    ByteString raw(token);
    ASSERT_EQ(0, Base64Decode(raw, false, true, false));
    Asn1Element gss;
    ASSERT_EQ(0, OpenKerberosElement(raw, 0x60, gss));
    EXPECT_EQ(3, gss.ChildCount());
    // The service accepts it with its keytab.
    KerberosSession service;
    ASSERT_EQ(0, service.LoadKeytab(dir_->Host("http.keytab").c_str()));
    ByteString reply;
    EXPECT_EQ(0, service.AcceptAPRequest(raw, true, reply)) << service.ErrorText.CStr();
  }
}

TEST_F(KerberosClientKDC, NoAnswerEndsTheRunAtTheDeadline) {
  KerberosClient client;
  ASSERT_EQ(0, client.SetTimeout(1, true));
  ASSERT_EQ(0, client.SetKDCHost("127.0.0.1"));
  // The KDC's own port plus one: nobody listens there.
  ASSERT_EQ(0, client.SetRemotePort(static_cast<uint32_t>(port_ == 65535 ? port_ - 1 : port_ + 1)));
  ASSERT_EQ(0, client.SetUserPrincipal("user@EXAMPLE.COM"));
  EXPECT_EQ(301, client.AuthenticateWithRetries(0));
  EXPECT_STREQ("Timeout.", client.ErrorText());
  // While the UDP socket is bound, TCP cannot take over.
  ASSERT_EQ(0, client.SetActive(true));
  EXPECT_EQ(202, client.SetUseTCP(true));
  EXPECT_STREQ("TCP cannot be enabled. UDP is already in use.", client.ErrorText());
  EXPECT_EQ(0, client.UseTCP);
  ASSERT_EQ(0, client.SetActive(false));
  EXPECT_EQ(0, client.SetUseTCP(true));
  EXPECT_EQ(1, client.UseTCP);
}

// A KDC over TCP played by tests/peers/kdc_tcp_peer.py in one of its modes (relaying to the
// realm's krb5kdc where it answers at all); stopped with the test.
struct TCPPeer {
  TCPPeer(test::PeerDir& dir, const std::string& mode, int kdcPort) : dir_(dir) {
    file_ = dir.Unix("tcp-" + mode + ".port");
    test::RunPeerCommand("rm -f " + file_ + " " + file_ + ".count; python3 " +
                         std::string(TAVREL_SOURCE_DIR) + "/tests/peers/kdc_tcp_peer.py " + mode +
                         " " + std::to_string(kdcPort) + " " + file_ + " > " + file_ +
                         ".log 2>&1 &");
    std::vector<std::string> line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
      line = test::PeerLines(dir, "cat " + file_ + " 2>/dev/null");
      if (line.empty()) test::RunPeerCommand("sleep 0.05");
    }
    if (line.size() == 1) {
      port = std::stoi(line[0]);
      pid_ = line[0].substr(line[0].find(' ') + 1);
    }
  }
  ~TCPPeer() {
    if (!pid_.empty()) test::RunPeerCommand("kill " + pid_);
  }
  // "CONNECTIONS REQUESTS" so far.
  std::string Counts() const {
    const std::vector<std::string> line =
        test::PeerLines(dir_, "cat " + file_ + ".count 2>/dev/null");
    return line.size() == 1 ? line[0] : "";
  }
  test::PeerDir& dir_;
  std::string file_, pid_;
  int port = 0;
};

void PrepareRun(KerberosClient& client, int port, const char* user, const char* password) {
  ASSERT_EQ(0, client.SetKDCHost("127.0.0.1"));
  ASSERT_EQ(0, client.SetRemotePort(static_cast<uint32_t>(port)));
  ASSERT_EQ(0, client.SetUserPrincipal(user));
  ASSERT_EQ(0, client.SetPassword(password));
  ASSERT_EQ(0, client.SetServicePrincipalName("HTTP/web.example.com"));
}

// The ticket of a successful run opens with the service's keytab.
void ExpectServiceAccepts(KerberosClient& client, test::PeerDir& dir) {
  ByteString token;
  ASSERT_EQ(0, client.GetAuthToken(token));
  ByteString raw(token);
  ASSERT_EQ(0, Base64Decode(raw, false, true, false));
  KerberosSession service;
  ASSERT_EQ(0, service.LoadKeytab(dir.Host("http.keytab").c_str()));
  ByteString reply;
  EXPECT_EQ(0, service.AcceptAPRequest(raw, true, reply)) << service.ErrorText.CStr();
}

// Straight to krb5kdc's TCP port (which closes after each answer, so each request may cross a
// close): password and pre-authentication runs, and a refusal.
TEST_F(KerberosClientKDC, RunsOverTCPToTheKDC) {
  KerberosClient client;
  ASSERT_EQ(0, client.SetUseTCP(true));
  for (int round = 0; round < 2; ++round) {
    PrepareRun(client, port_, "user@EXAMPLE.COM", "secret");
    ASSERT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
    ExpectServiceAccepts(client, *dir_);
    EXPECT_FALSE(client.IsActive());
    PrepareRun(client, port_, "bob@EXAMPLE.COM", "preauth-secret");
    ASSERT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
    ExpectServiceAccepts(client, *dir_);
  }
  PrepareRun(client, port_, "bob@EXAMPLE.COM", "wrong");
  EXPECT_EQ(952, client.AuthenticateWithRetries(0));
  EXPECT_STREQ(
      "Received KRB-ERROR response. Error Code: 0x18 (KDC_ERR_PREAUTH_FAILED). "
      "Pre-authentication information was invalid.",
      client.ErrorText());
}

// The stream as a KDC may cut it: every answer written twice in one write (the copy arrives
// when its exchange is over and is dropped), every answer in pieces down to single bytes of
// the prefix. Two runs each, on one connection.
TEST_F(KerberosClientKDC, TCPRecordsInAnySplitReachTheRun) {
  for (const char* mode : {"twice", "split"}) {
    SCOPED_TRACE(mode);
    TCPPeer peer(*dir_, mode, port_);
    ASSERT_NE(0, peer.port);
    KerberosClient client;
    ASSERT_EQ(0, client.SetUseTCP(true));
    for (const char* user : {"bob@EXAMPLE.COM", "user@EXAMPLE.COM"}) {
      PrepareRun(client, peer.port, user, *user == 'b' ? "preauth-secret" : "secret");
      ASSERT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
      ExpectServiceAccepts(client, *dir_);
    }
    // bob: AS-REQ, KRB-ERROR 25, AS-REQ, TGS-REQ; user: AS-REQ, TGS-REQ.
    EXPECT_EQ("1 5", peer.Counts());
  }
}

// The kept connection serves the same host and port only: a run to another KDC closes it and
// connects there, and the way back connects anew.
TEST_F(KerberosClientKDC, TCPConnectionFollowsTheKDC) {
  TCPPeer first(*dir_, "twice", port_), second(*dir_, "split", port_);
  ASSERT_NE(0, first.port);
  ASSERT_NE(0, second.port);
  KerberosClient client;
  ASSERT_EQ(0, client.SetUseTCP(true));
  for (const TCPPeer* peer : {&first, &first, &second, &first}) {
    PrepareRun(client, peer->port, "user@EXAMPLE.COM", "secret");
    ASSERT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
  }
  EXPECT_EQ("2 6", first.Counts());
  EXPECT_EQ("1 2", second.Counts());
}

// Streams that end the run: an announced length of 2 MiB is refused at its prefix, a KDC that
// closes or stays silent, KDCs that always refuse (each run of the retries reconnects nothing
// and counts its requests; a third KRB-ERROR 25 ends a run).
TEST_F(KerberosClientKDC, TCPFailuresEndTheRun) {
  struct Case {
    const char* mode;
    int32_t retries;
    int code;
    const char* text;
    const char* counts;
  } cases[] = {
      {"huge", 0, 10040, "Message too long", "1 1"},
      {"close", 0, 10057, "Connection closed.", "1 1"},
      {"silent", 0, 301, "Timeout.", "1 1"},
      {"unknown", 2, 952,
       "Received KRB-ERROR response. Error Code: 0x6 (KDC_ERR_C_PRINCIPAL_UNKNOWN). Client not "
       "found in Kerberos database.",
       "1 3"},
      {"preauth", 0, 952, nullptr, "1 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TCPPeer peer(*dir_, c.mode, port_);
    ASSERT_NE(0, peer.port);
    KerberosClient client;
    ASSERT_EQ(0, client.SetUseTCP(true));
    ASSERT_EQ(0, client.SetTimeout(2, true));
    PrepareRun(client, peer.port, "user@EXAMPLE.COM", "secret");
    const uint32_t start = plat::GetTickCount();
    EXPECT_EQ(c.code, client.AuthenticateWithRetries(c.retries));
    if (c.text) {
      EXPECT_STREQ(c.text, client.ErrorText());
    } else {
      EXPECT_NE(nullptr, std::strstr(client.ErrorText(), "0x19")) << client.ErrorText();
    }
    if (c.code != 301) {
      EXPECT_LT(plat::GetTickCount() - start, 1500u);
    }
    EXPECT_EQ(c.counts, peer.Counts());
    EXPECT_EQ(0, client.State);
  }
}

// Interrupt once the request is on its way ends the wait with "Interrupted.", on either
// transport; the next run is not interrupted.
class InterruptingClient : public KerberosClient {
 public:
  int ArmKDCTimeout() override {
    const int rc = KerberosClient::ArmKDCTimeout();
    if (interrupt) Interrupt();
    return rc;
  }
  bool interrupt = true;
};

TEST_F(KerberosClientKDC, InterruptEndsTheWait) {
  TCPPeer peer(*dir_, "silent", port_);
  ASSERT_NE(0, peer.port);
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "UDP");
    InterruptingClient client;
    ASSERT_EQ(0, client.SetUseTCP(tcp));
    PrepareRun(client, tcp ? peer.port : port_, "user@EXAMPLE.COM", "secret");
    const uint32_t start = plat::GetTickCount();
    EXPECT_EQ(301, client.AuthenticateWithRetries(0));
    EXPECT_STREQ("Interrupted.", client.ErrorText());
    EXPECT_LT(plat::GetTickCount() - start, 5000u);
    if (tcp) continue;
    client.interrupt = false;
    EXPECT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
  }
}

// A KRB-ERROR from another port reaches the client before each real answer: it is dropped, and
// the run ends with the ticket the KDC issued.
TEST_F(KerberosClientKDC, ForgedDatagramFromAnotherPortIsDropped) {
  test::RunPeerCommand("python3 " + std::string(TAVREL_SOURCE_DIR) + "/tests/peers/kdc_forger.py " +
                       std::to_string(port_) + " " + dir_->Unix("forger.port") + " > " +
                       dir_->Unix("forger.log") + " 2>&1 &");
  std::vector<std::string> port;
  for (int i = 0; i < 200 && port.empty(); ++i) {
    port = test::PeerLines(*dir_, "cat " + dir_->Unix("forger.port") + " 2>/dev/null");
    if (port.empty()) test::RunPeerCommand("sleep 0.05");
  }
  ASSERT_EQ(1u, port.size());
  KerberosClient client;
  ASSERT_EQ(0, client.SetKDCHost("127.0.0.1"));
  ASSERT_EQ(0, client.SetRemotePort(static_cast<uint32_t>(std::stoi(port[0]))));
  struct Stop {
    std::string pid;
    ~Stop() { test::RunPeerCommand("kill " + pid); }
  } stop{port[0].substr(port[0].find(' ') + 1)};
  ASSERT_EQ(0, client.SetUserPrincipal("bob@EXAMPLE.COM"));
  ASSERT_EQ(0, client.SetPassword("preauth-secret"));
  ASSERT_EQ(0, client.SetServicePrincipalName("HTTP/web.example.com"));
  EXPECT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
  ByteString token;
  ASSERT_EQ(0, client.GetAuthToken(token));
  EXPECT_FALSE(token.IsEmpty());
}

// Negotiate through the HTTP client's own Kerberos client: the KDC on port 88 of a loopback
// address of its own (the port HTTP keeps), the server MIT's GSS-API acceptor with the service
// keytab (tests/peers/negotiate_server.py).
TEST(KerberosHTTP, NegotiateWithTheInternalClient) {
  test::PeerDir dir("kerberos-http");
  const std::vector<std::string> started =
      test::PeerLines(dir, "KDC_ADDRESS=127.0.0.88 bash " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/peers/kdc_realm.sh " + dir.unix + " 88");
  ASSERT_EQ(1u, started.size()) << "MIT Kerberos could not start the realm on 127.0.0.88:88";
  const std::string kdcPid = started[0].substr(0, started[0].find(' '));
  test::RunPeerCommand("/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                       "/tests/peers/negotiate_server.py " + dir.unix + " > " +
                       dir.Unix("http.log") + " 2>&1 &");
  std::vector<std::string> server;
  for (int i = 0; i < 200 && server.empty(); ++i) {
    server = test::PeerLines(dir, "cat " + dir.Unix("http.port") + " 2>/dev/null");
    if (server.empty()) test::RunPeerCommand("sleep 0.05");
  }
  ASSERT_EQ(1u, server.size());
  const std::string port = server[0].substr(0, server[0].find(' '));
  const std::string serverPid = server[0].substr(server[0].find(' ') + 1);
  struct Case {
    const char* user;
    const char* password;
    int code;
    const char* text;
    const char* keytab = nullptr;
  } cases[] = {
      // The user's keytab alone: no password, no UseInternalKerberos.
      {"user@EXAMPLE.COM", "", 0, "ok user@EXAMPLE.COM", "user.keytab"},
      {"user@EXAMPLE.COM", "secret", 0, "ok user@EXAMPLE.COM"},
      {"bob@EXAMPLE.COM", "preauth-secret", 0, "ok bob@EXAMPLE.COM"},
      // Two runs within one second: the acceptor's replay cache sees two distinct tokens.
      {"user@EXAMPLE.COM", "secret", 0, "ok user@EXAMPLE.COM"},
      {"bob@EXAMPLE.COM", "wrong", 952,
       "Received KRB-ERROR response. Error Code: 0x18 (KDC_ERR_PREAUTH_FAILED). "
       "Pre-authentication information was invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    test::RecordingHTTPClient client;
    client.SetAuthScheme(kAuthNegotiate);
    client.UseInternalKerberos = c.keytab ? 0 : 1;
    if (c.keytab) client.KerberosKeytabFile.AssignCStr(dir.Host(c.keytab).c_str());
    client.KerberosKDC.AssignCStr("127.0.0.88");
    client.KerberosSPN.AssignCStr("HTTP/web.example.com");
    client.SetUser(c.user);
    client.SetPassword(c.password);
    const int rc = client.Get(("http://127.0.0.1:" + port + "/").c_str());
    EXPECT_EQ(c.code, rc) << client.Text();
    EXPECT_EQ(c.text, c.code ? client.Text() : client.Data());
  }
  test::RunPeerCommand("kill " + serverPid + " " + kdcPid);
}

// The client's settings, set and queried by name in any case; socket keys other than LocalHost,
// LocalPort and LogLevel are not the client's.
TEST(KerberosClientConfig, KeysSetAndAnswer) {
  struct Row {
    const char* setting;
    int code;
    const char* query;
    const char* answer;
  } rows[] = {
      {"EncryptionTypes=*", 0, "EncryptionTypes", "des-cbc-md5,rc4-hmac,aes128-cts-hmac-sha1-96"},
      {"encryptiontypes=AES256-CTS-HMAC-SHA1-96,aes128-cts-hmac-sha1-96", 0, "EncryptionTypes",
       "aes256-cts-hmac-sha1-96,aes128-cts-hmac-sha1-96"},
      {"EncryptionTypes=aes256-cts-hmac-sha1-96, aes128-cts-hmac-sha1-96", 954, "EncryptionTypes",
       "aes256-cts-hmac-sha1-96"},
      {"IncludePAC=true", 0, "IncludePAC", "True"},
      {"IncludePAC=false", 0, "includepac", "False"},
      {"KDCOptions=1073741840", 0, "KDCOptions", "1073741840"},
      {"MaxAuthRetryCount=2", 0, "MaxAuthRetryCount", "2"},
      {"LogKerberosPackets=true", 0, "LogKerberosPackets", "1"},
      {"EncodeAuthToken=false", 0, "EncodeAuthToken", "0"},
      {"UsePlatformKerberosAPI=true", 0, "UsePlatformKerberosAPI", "1"},
      {"UsePlatformKerberosAPI=false", 0, "UsePlatformKerberosAPI", "0"},
      {"UseTCP=true", 0, "UseTCP", "1"},
      {"UseTCP=false", 0, "UseTCP", "0"},
      {"LogLevel=3", 0, "LogLevel", "3"},
      {"LocalHost=127.0.0.1", 0, "LocalHost", "127.0.0.1"},
      {"LocalPort=0", 0, "LocalPort", "0"},
      {"CredentialsCacheFile=DIR:/tmp/none", 0, "CredentialsCacheFile", "DIR:/tmp/none"},
  };
  KerberosClient client;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    EXPECT_EQ(row.code, client.ConfigText(row.setting, nullptr));
    const char* answer = nullptr;
    EXPECT_EQ(0, client.ConfigText(row.query, &answer));
    ASSERT_NE(nullptr, answer);
    EXPECT_STREQ(row.answer, answer);
  }
  EXPECT_STREQ("Invalid encryption type:  aes128-cts-hmac-sha1-96",
               (client.ConfigText("EncryptionTypes=des-cbc-md5, aes128-cts-hmac-sha1-96", nullptr),
                client.ErrorText()));
  // The packet traces follow LogLevel: its value reaches the session's lines.
  EXPECT_EQ(3, client.KerberosSession::LogLevel);
  const char* answer = nullptr;
  EXPECT_EQ(-1, client.ConfigText("MaxPacketSize", &answer));
  EXPECT_EQ(-1, client.ConfigText("NoSuchKey=1", nullptr));
}

// KerberosIncludePAC of the HTTP client gives it its Kerberos client at once, asking for the
// PAC and talking TCP; UseInternalKerberos goes on with it.
TEST(KerberosClientConfig, IncludePACOfTheHTTPClientTakesTCP) {
  HTTPClient http;
  EXPECT_EQ(nullptr, http.KerberosAuthClient.Client.get());
  ASSERT_EQ(0, http.ConfigText("KerberosIncludePAC=true", nullptr));
  ASSERT_NE(nullptr, http.KerberosAuthClient.Client.get());
  EXPECT_EQ(1, http.KerberosAuthClient.Client->UseTCP);
  EXPECT_EQ(1, http.KerberosAuthClient.Client->IncludePAC);
  EXPECT_EQ(1, http.UseInternalKerberos);
  const char* answer = nullptr;
  ASSERT_EQ(0, http.ConfigText("KerberosIncludePAC", &answer));
  EXPECT_STREQ("True", answer);
}

// The keytab and krb5 configuration read by name; their names answer.
// The client over UDP and over TCP: offers of each AES type, rc4-hmac alone (MIT 1.20 grants no
// such session key), an unknown service, kinit's cache in place of the AS exchange (the KDC's
// log shows a TGS-REQ alone), and a KDC 10 minutes ahead (37 for the encrypted timestamp).
TEST_F(KerberosClientKDC, OffersCacheAndRefusalsOverBothTransports) {
  test::PeerDir ahead("kerberos-client-ahead");
  const std::vector<std::string> started =
      test::PeerLines(ahead, "KDC_FAKETIME=+10m bash " + std::string(TAVREL_SOURCE_DIR) +
                                 "/tests/peers/kdc_realm.sh " + ahead.unix + " auto");
  ASSERT_EQ(1u, started.size());
  const int aheadPort = std::stoi(started[0].substr(started[0].find(' ') + 1));
  struct Run {
    const char* types;
    const char* user;
    const char* password;
    const char* spn;
    bool cache, ahead;
    int code;
    const char* text;
  } runs[] = {
      {"aes128-cts-hmac-sha1-96", "user@EXAMPLE.COM", "secret", "HTTP/web.example.com", false,
       false, 0, ""},
      {"aes128-cts-hmac-sha256-128", "user@EXAMPLE.COM", "secret", "HTTP/web.example.com", false,
       false, 0, ""},
      {"aes256-cts-hmac-sha384-192", "bob@EXAMPLE.COM", "preauth-secret", "HTTP/web.example.com",
       false, false, 0, ""},
      {"rc4-hmac", "user@EXAMPLE.COM", "secret", "HTTP/web.example.com", false, false, 952,
       "Received KRB-ERROR response. Error Code: 0xe (KDC_ERR_ETYPE_NOSUPP). KDC has no support "
       "for encryption type."},
      {"aes256-cts-hmac-sha1-96", "user@EXAMPLE.COM", "secret", "HTTP/nowhere.example.com", false,
       false, 952,
       "Received KRB-ERROR response. Error Code: 0x7 (KDC_ERR_S_PRINCIPAL_UNKNOWN). Server not "
       "found in Kerberos database."},
      {"aes256-cts-hmac-sha1-96", "", "", "HTTP/web.example.com", true, false, 0, ""},
      {"aes256-cts-hmac-sha1-96", "bob@EXAMPLE.COM", "preauth-secret", "HTTP/web.example.com",
       false, true, 952,
       "Received KRB-ERROR response. Error Code: 0x25 (KRB_AP_ERR_SKEW). The clock skew is too "
       "great."},
  };
  for (bool tcp : {false, true}) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(run.types) + " " + run.user + " " + run.spn +
                   (run.cache ? " cache" : "") + (run.ahead ? " ahead" : "") +
                   (tcp ? " tcp" : " udp"));
      KerberosClient client;
      ASSERT_EQ(0, client.SetUseTCP(tcp));
      PrepareRun(client, run.ahead ? aheadPort : port_, run.user, run.password);
      ASSERT_EQ(0, client.SetServicePrincipalName(run.spn));
      ASSERT_EQ(0, client.SetEncryptionTypes(run.types));
      if (run.cache) {
        ASSERT_EQ(0, client.ConfigText(("CredentialsCacheFile=" + dir_->Host("ccache")).c_str(),
                                       nullptr));
      }
      std::ifstream before(dir_->Host("kdc.log"), std::ios::binary);
      const std::string logBefore((std::istreambuf_iterator<char>(before)),
                                  std::istreambuf_iterator<char>());
      EXPECT_EQ(run.code, client.AuthenticateWithRetries(0));
      EXPECT_STREQ(run.text, client.ErrorText());
      if (run.code) continue;
      ExpectServiceAccepts(client, *dir_);
      std::ifstream after(dir_->Host("kdc.log"), std::ios::binary);
      const std::string logged =
          std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>())
              .substr(logBefore.size());
      EXPECT_NE(std::string::npos, logged.find(": TGS_REQ ")) << logged;
      EXPECT_EQ(run.cache, logged.find(": AS_REQ ") == std::string::npos) << logged;
    }
  }
  test::RunPeerCommand("bash " + std::string(TAVREL_SOURCE_DIR) +
                       "/tests/peers/kdc_realm.sh stop " + ahead.unix);
}

TEST_F(KerberosClientKDC, FilesNamedInTheSettings) {
  KerberosClient client;
  const std::string keytab = dir_->Host("user.keytab"), conf = dir_->Host("krb5.conf");
  EXPECT_EQ(0, client.ConfigText(("KeytabFile=" + keytab).c_str(), nullptr));
  EXPECT_LT(0, client.KeytabFile.Entries.Count());
  const char* answer = nullptr;
  EXPECT_EQ(0, client.ConfigText("KerberosKeytabFile", &answer));
  EXPECT_EQ(keytab, answer);
  EXPECT_EQ(0, client.ConfigText(("Krb5Config=" + conf).c_str(), nullptr));
  EXPECT_EQ(0, client.ConfigText("Krb5Config", &answer));
  EXPECT_EQ(conf, answer);
  EXPECT_STREQ("EXAMPLE.COM", client.KerberosSession::Config.DefaultRealm.CStr());
  // Realm and KDC from that file: a run with the user's keytab alone.
  ASSERT_EQ(0, client.SetUserPrincipal("user"));
  ASSERT_EQ(0, client.SetServicePrincipalName("HTTP/web.example.com"));
  EXPECT_EQ(0, client.AuthenticateWithRetries(0)) << client.ErrorText();
  ExpectServiceAccepts(client, *dir_);
}

// Run in a Wine process of its own whose environment names the realm (KRB5_CONFIG is read by
// the platform's Kerberos library when the process starts): prints "RESULT <code> <text>" and,
// on success, "TOKEN <base64>".
TEST(KerberosPlatformHelper, DISABLED_Token) {
  KerberosClient client;
  ASSERT_EQ(0, client.ConfigText("UsePlatformKerberosAPI=true", nullptr));
  ASSERT_EQ(0, client.SetUserPrincipal(std::getenv("KPLAT_USER")));
  ASSERT_EQ(0, client.SetPassword(std::getenv("KPLAT_PASSWORD")));
  ASSERT_EQ(0, client.SetServicePrincipalName("HTTP/web.example.com"));
  const int rc = client.AuthenticateWithRetries(0);
  std::printf("RESULT %d %s\n", rc, client.ErrorText());
  ByteString token;
  ASSERT_EQ(0, client.GetAuthToken(token));
  if (!rc) std::printf("TOKEN %s\n", token.CStr());
}

// The platform's "Kerberos" package makes the token as Realm\UserName with the password: the
// service opens it with its keytab. A wrong password is the package's refusal, with its text.
TEST_F(KerberosClientKDC, PlatformPackageMakesTheToken) {
  struct Run {
    const char* password;
    std::string result;
  } runs[] = {{"secret", "RESULT 0 "}, {"wrong", ""}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.password);
    const std::vector<std::string> lines = test::PeerLines(
        *dir_, "KRB5_CONFIG=" + dir_->Unix("krb5.conf") +
                   " KPLAT_USER=user@EXAMPLE.COM KPLAT_PASSWORD=" + run.password + " wine " +
                   test::OwnExecutable() +
                   " --gtest_also_run_disabled_tests --gtest_filter=KerberosPlatformHelper.*");
    std::string result, token;
    for (const std::string& line : lines) {
      if (line.rfind("RESULT ", 0) == 0) result = line;
      if (line.rfind("TOKEN ", 0) == 0) token = line.substr(6);
    }
    if (!run.result.empty()) {
      EXPECT_EQ(run.result, result);
      ByteString raw(token.c_str());
      ASSERT_EQ(0, Base64Decode(raw, false, true, false));
      KerberosSession service;
      ASSERT_EQ(0, service.LoadKeytab(dir_->Host("http.keytab").c_str()));
      ByteString reply;
      EXPECT_EQ(0, service.AcceptAPRequest(raw, true, reply)) << service.ErrorText.CStr();
    } else {
      EXPECT_EQ(0u, result.rfind("RESULT 880 Could not acquire security credentials", 0)) << result;
      EXPECT_TRUE(token.empty());
    }
  }
}

}  // namespace
}  // namespace tavrel
