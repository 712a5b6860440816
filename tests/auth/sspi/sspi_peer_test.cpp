// Wine's secur32 (its NTLM package runs Samba's ntlm_auth as the client) against the real NTLM
// servers of tests/peers/ntlm_peer.py, through the SSPI context with explicit credentials. The
// peer starts this program again (SSPIPeerHelper.DISABLED_Exchange), which keeps its security
// context for the whole exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "auth/ntlm/ntlm_peer_run.h"
#include "auth/sspi/auth_context.h"
#include "core/codec/base64.h"
#include "crypto/hash/hash_test_support.h"

namespace tavrel {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FromHexText(const std::string& hex) {
  const test::Bytes b = test::FromHex(hex);
  return std::string(b.begin(), b.end());
}

void WriteToken(const std::string& path, int result, const char* error, const ByteString& token) {
  std::ofstream file(path + ".part", std::ios::binary);
  if (result) {
    file << "ERROR " << result << " " << error << "\n";
  } else {
    ByteString text;
    Base64Encode(text, token.Data(), token.Length(), false, 0, false);
    file << text.CStr() << "\n";
  }
  file.close();
  std::rename((path + ".part").c_str(), path.c_str());
}

TEST(SSPIPeerHelper, DISABLED_Exchange) {
  const std::string dir = "Z:" + Env("NTLM_PEER_DIR");
  AuthContext auth;
  auth.UseSystemSSPI = 1;
  int result = auth.SetCredentials(Env("NTLM_PEER_PACKAGE").c_str(),
                                   FromHexText(Env("NTLM_PEER_CLIENT_USER_HEX")).c_str(),
                                   FromHexText(Env("NTLM_PEER_CLIENT_PASSWORD_HEX")).c_str());
  ByteString token;
  if (!result) {
    result =
        auth.GenerateToken(token, Env("NTLM_PEER_PACKAGE").c_str(), "peer", nullptr, 0, nullptr);
  }
  WriteToken(dir + "/negotiate", result, auth.GetErrorText(), token);
  if (result) return;
  std::string challenge;
  for (int i = 0; i < 3000 && challenge.empty(); ++i) {
    std::ifstream in(dir + "/challenge", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    challenge = s.str();
    if (challenge.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ByteString bytes;
  bytes.AssignCStr(challenge.c_str());
  Base64Decode(bytes, false, false, true);
  result = auth.GenerateToken(token, Env("NTLM_PEER_PACKAGE").c_str(), "peer", bytes.Bytes(),
                              bytes.Length(), nullptr);
  WriteToken(dir + "/authenticate", result, auth.GetErrorText(), token);
}

struct PeerCase {
  const char* name;
  const char* server;
  const char* user;
  const char* clientPassword;
  int status;  // 0 accepted, 1 refused
};

using test::HexOf;

class SSPIPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SSPIPeer, Exchange) {
  const PeerCase& c = GetParam();
  test::ExpectPeerAnswer(
      "NTLM_PEER_PACKAGE=NTLM NTLM_PEER_CLIENT_USER_HEX=" + HexOf(std::string("DOM\\") + c.user) +
          " NTLM_PEER_CLIENT_PASSWORD_HEX=" + HexOf(c.clientPassword),
      std::string(c.server) + " --one-process --hex --user " + HexOf(c.user) +
          " --domain DOM --password " + HexOf("Pass\xc3\xa9-1"),
      "SSPIPeerHelper.DISABLED_Exchange", c.status);
}

const PeerCase kCases[] = {
    {"Impacket", "impacket", "user", "Pass\xc3\xa9-1", 0},
    {"ImpacketWrongPassword", "impacket", "user", "Pass\xc3\xa9-2", 1},
    {"NtlmAuth", "ntlm_auth", "user", "Pass\xc3\xa9-1", 0},
    {"NtlmAuthWrongPassword", "ntlm_auth", "user", "wrong", 1},
    {"NtlmAuthUmlaut", "ntlm_auth", "j\xc3\xbcrgen", "Pass\xc3\xa9-1", 0},
    {"GssNtlmssp", "gssntlmssp", "user", "Pass\xc3\xa9-1", 0},
    {"GssNtlmsspUmlaut", "gssntlmssp", "j\xc3\xbcrgen", "Pass\xc3\xa9-1", 0},
};

INSTANTIATE_TEST_SUITE_P(WineSecur32, SSPIPeer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavrel
