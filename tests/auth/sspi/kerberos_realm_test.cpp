// Wine's Kerberos and Negotiate (the i386 MIT libraries behind its kerberos.so) against a
// throw-away realm (tests/peers/kdc_realm.sh) with explicit credentials. Wine's Kerberos reads
// KRB5_CONFIG from the environment its process started with, so the cases run this program
// again with the realm's settings (KerberosRealmHelper.DISABLED_*).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "auth/ntlm/kerberos_oid.h"
#include "auth/sspi/auth_context.h"
#include "core/codec/base64.h"
#include "net/socket_auth_tokens.h"
#include "net/socket_base.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Prints one line the case reads back: the result, the Kerberos mark and the token's dump.
TEST(KerberosRealmHelper, DISABLED_FirstToken) {
  SocketBase socket;
  int result = socket.OwnAuthTokens.SetCredentials(Env("KRB_PACKAGE").c_str(), "TAVREL.TEST\\user",
                                                   Env("KRB_PASSWORD").c_str());
  ByteString token;
  if (!result) {
    result = socket.OwnAuthTokens.GetAuthToken(token, Env("KRB_PACKAGE").c_str(),
                                               Env("KRB_TARGET").c_str(), "");
  }
  std::printf("RESULT %d KERBEROS %d NTLM %d TEXT %s\n", result,
              result                              ? -1
              : TokenHasKerberosOID(token.CStr()) ? 1
                                                  : 0,
              socket.OwnAuthTokens.TokenIsNTLM() ? 1 : 0, socket.Auth.GetErrorText());
  std::printf("LOG %s\n", socket.OwnAuthTokens.LogText());
}

// The client of SASL GSSAPI: the Kerberos token, then the reply to the server's wrapped offer.
TEST(KerberosRealmHelper, DISABLED_SaslGssapi) {
  const std::string dir = "Z:" + Env("NTLM_PEER_DIR");
  SocketBase socket;
  int result = socket.OwnAuthTokens.SetCredentials("Kerberos", "TAVREL.TEST\\user", "secret");
  ByteString token;
  if (!result) result = socket.OwnAuthTokens.GetAuthToken(token, "Kerberos", "HTTP/localhost", "");
  if (result) {
    std::printf("RESULT %d TEXT %s\n", result, socket.Auth.GetErrorText());
    return;
  }
  {
    std::ofstream first(dir + "/first.part");
    first << token.CStr() << "\n";
  }
  std::rename((dir + "/first.part").c_str(), (dir + "/first").c_str());
  std::string offer;
  for (int i = 0; i < 3000 && offer.empty(); ++i) {
    std::ifstream in(dir + "/offer");
    std::getline(in, offer);
    if (offer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ByteString reply;
  result = SASLGSSAPISecurityLayerReply(socket, offer.c_str(), "user", reply);
  std::printf("RESULT %d TEXT %s\n", result, result ? socket.LastErrorText.CStr() : "");
  if (!result) {
    std::ofstream out(dir + "/reply");
    out << reply.CStr() << "\n";
  }
}

class KerberosRealm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("krb5-realm");
    started_ = test::RunPeerCommand(Script() + " " + dir_->unix + " auto") == 0;
  }
  static void TearDownTestSuite() {
    test::RunPeerCommand(Script() + " stop " + dir_->unix);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Script() {
    return "REALM=TAVREL.TEST SERVICE=HTTP/localhost KDC_TCP_ONLY=1 bash " +
           test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/kdc_realm.sh");
  }
  void SetUp() override { ASSERT_TRUE(started_) << ReadFile("kdb.log") << ReadFile("kdc.out"); }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_->Host(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The helper's RESULT line for a package, a password and a target, under the realm's settings.
  static std::string FirstToken(const std::string& package, const std::string& password,
                                const std::string& target) {
    const std::vector<std::string> lines =
        test::PeerLines(*dir_, "KRB5_CONFIG=" + dir_->Unix("krb5.conf") +
                                   " KRB_PACKAGE=" + package + " KRB_PASSWORD=" + password +
                                   " KRB_TARGET=" + target + " wine " + test::OwnExecutable() +
                                   " --gtest_also_run_disabled_tests "
                                   "--gtest_filter=KerberosRealmHelper.DISABLED_FirstToken");
    for (const std::string& line : lines) {
      if (line.rfind("RESULT ", 0) == 0) return line;
    }
    return "no answer";
  }
  static test::PeerDir* dir_;
  static bool started_;
};
test::PeerDir* KerberosRealm::dir_ = nullptr;
bool KerberosRealm::started_ = false;

TEST_F(KerberosRealm, KerberosAndNegotiateTokensCarryTheKerberosIdentifier) {
  // Wine's Negotiate hands out the Kerberos token itself (no SPNEGO wrapping).
  for (const char* package : {"Kerberos", "Negotiate"}) {
    EXPECT_EQ(FirstToken(package, "secret", "HTTP/localhost"), "RESULT 0 KERBEROS 1 NTLM 0 TEXT ")
        << package << ReadFile("kdc.log");
  }
}

TEST_F(KerberosRealm, NegotiateForATargetWithoutAPrincipalFallsBackToNTLM) {
  EXPECT_EQ(FirstToken("Negotiate", "secret", "HTTP/nobody.invalid"),
            "RESULT 0 KERBEROS 0 NTLM 1 TEXT ");
}

TEST_F(KerberosRealm, AWrongPasswordIsRefusedAsWineAnswers) {
  // Wine 8 refuses the credentials themselves with STATUS_UNSUCCESSFUL, which has no text there.
  EXPECT_EQ(FirstToken("Kerberos", "wrong", "HTTP/localhost"),
            "RESULT 880 KERBEROS -1 NTLM 0 TEXT Could not acquire security credentials "
            "(0xc0000001): Unknown error.");
}

TEST_F(KerberosRealm, SaslGssapiEndsWhereWineCannotUnwrap) {
  // Wine 8's DecryptMessage does not read the stream layout (0x80090308), so the reply to the
  // server's offer is never made; a Wine that unwraps it makes this case check the reply, seven
  // bytes plus the user: 01 00 00 00 "user".
  const std::vector<std::string> lines = test::PeerLines(
      *dir_,
      "KRB5_CONFIG=" + dir_->Unix("krb5.conf") + " KRB5_KTNAME=" + dir_->Unix("http.keytab") +
          " /usr/bin/python3 " +
          test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/peers/sasl_gssapi_peer.py") +
          " " + dir_->unix + " -- wine " + test::OwnExecutable() +
          " --gtest_also_run_disabled_tests "
          "--gtest_filter=KerberosRealmHelper.DISABLED_SaslGssapi");
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("RESULT 885 TEXT Could not decrypt message data (0x80090308): "),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("NO REPLY"), std::string::npos) << all;
}

}  // namespace
}  // namespace tavrel
