// Texts are UTF-8 on both sides; the client's reach it in hexadecimal, as Wine would convert
// the environment to the ANSI code page. The own NTLM client against real NTLM servers
// (tests/peers/ntlm_peer.py): impacket's reader with the responses recomputed from the password,
// Samba's ntlm_auth and gss-ntlmssp. The peer runs this program again as its client
// (NTLMPeerHelper.DISABLED_Step), once per message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "auth/ntlm/ntlm_client.h"
#include "auth/ntlm/ntlm_peer_run.h"
#include "auth/ntlm/ntlm_test_support.h"
#include "core/codec/base64.h"
#include "crypto/hash/hash_test_support.h"

namespace tavrel {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One message of the exchange, from the settings the peer passes on.
TEST(NTLMPeerHelper, DISABLED_Step) {
  const std::string out = Env("NTLM_PEER_OUT");
  ASSERT_FALSE(out.empty());
  const test::Bytes user = test::FromHex(Env("NTLM_PEER_CLIENT_USER_HEX"));
  const std::string userText(user.begin(), user.end());
  NTLMClient client;
  const test::Bytes password = test::FromHex(Env("NTLM_PEER_CLIENT_PASSWORD_HEX"));
  const std::string passwordText(password.begin(), password.end());
  client.SetCredentials("NTLM", userText.c_str(), passwordText.c_str());
  client.SetUseNTLMV2(Env("NTLM_PEER_V2") != "0");
  ByteString token;
  int result = client.GenerateToken(token, "NTLM", "peer", nullptr, 0);
  if (Env("NTLM_PEER_STEP") == "authenticate") {
    ByteString challenge;
    challenge.AssignCStr(Env("NTLM_PEER_CHALLENGE").c_str());
    Base64Decode(challenge, false, true, false);
    result = client.GenerateToken(token, "NTLM", "peer", challenge.Bytes(), challenge.Length());
  }
  std::ofstream file(out, std::ios::binary);
  if (result) {
    file << "ERROR " << result << " " << client.ErrorText().CStr() << "\n";
    return;
  }
  ByteString text;
  Base64Encode(text, token.Data(), token.Length(), false, 0, false);
  file << text.CStr() << "\n";
}

struct PeerCase {
  const char* name;
  const char* server;
  const char* serverUser;
  const char* clientUser;
  const char* clientPassword;
  const char* serverPassword;
  int v2;
  bool ess;    // impacket: the CHALLENGE offers extended session security
  int status;  // 0 accepted, 1 refused
};

using test::HexOf;

class NTLMPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(NTLMPeer, Exchange) {
  const PeerCase& c = GetParam();
  test::ExpectPeerAnswer(
      "NTLM_PEER_CLIENT_USER_HEX=" + HexOf(c.clientUser) + " NTLM_PEER_CLIENT_PASSWORD_HEX=" +
          HexOf(c.clientPassword) + " NTLM_PEER_V2=" + std::to_string(c.v2),
      std::string(c.server) + " --own-layout --hex --user " + HexOf(c.serverUser) +
          " --domain DOM --password " + HexOf(c.serverPassword) + (c.ess ? " --ess" : ""),
      "NTLMPeerHelper.DISABLED_Step", c.status);
}

const PeerCase kCases[] = {
    {"ImpacketV2", "impacket", "user", "DOM\\user", "Pass\xc3\xa9-1", "Pass\xc3\xa9-1", 1, false,
     0},
    {"ImpacketV2WrongPassword", "impacket", "user", "DOM\\user", "Pass\xc3\xa9-2", "Pass\xc3\xa9-1",
     1, false, 1},
    // The LM hash upper-cases ASCII letters only, so the LM check of NTLMv1 takes an ASCII
    // password.
    {"ImpacketV1", "impacket", "user", "DOM\\user", "Pass-1", "Pass-1", 0, false, 0},
    {"ImpacketV1ExtendedSessionSecurity", "impacket", "user", "DOM\\user", "Pass\xc3\xa9-1",
     "Pass\xc3\xa9-1", 0, true, 0},
    {"ImpacketV2Umlaut", "impacket", "j\xc3\xbcrgen", "DOM\\j\xc3\xbcrgen", "Pass\xc3\xa9-1",
     "Pass\xc3\xa9-1", 1, false, 0},
    {"NtlmAuthV2", "ntlm_auth", "user", "DOM\\user", "Pass\xc3\xa9-1", "Pass\xc3\xa9-1", 1, false,
     0},
    {"NtlmAuthV2WrongPassword", "ntlm_auth", "user", "DOM\\user", "wrong", "Pass\xc3\xa9-1", 1,
     false, 1},
    {"NtlmAuthV2Umlaut", "ntlm_auth", "j\xc3\xbcrgen", "DOM\\j\xc3\xbcrgen", "Pass\xc3\xa9-1",
     "Pass\xc3\xa9-1", 1, false, 0},
    {"NtlmAuthV1ExtendedSessionSecurity", "ntlm_auth", "user", "DOM\\user", "Pass\xc3\xa9-1",
     "Pass\xc3\xa9-1", 0, false, 0},
    {"GssNtlmsspV2", "gssntlmssp", "user", "DOM\\user", "Pass\xc3\xa9-1", "Pass\xc3\xa9-1", 1,
     false, 0},
    {"GssNtlmsspV2WrongPassword", "gssntlmssp", "user", "DOM\\user", "nope", "Pass\xc3\xa9-1", 1,
     false, 1},
    {"GssNtlmsspV2Umlaut", "gssntlmssp", "j\xc3\xbcrgen", "DOM\\j\xc3\xbcrgen", "Pass\xc3\xa9-1",
     "Pass\xc3\xa9-1", 1, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Servers, NTLMPeer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavrel
