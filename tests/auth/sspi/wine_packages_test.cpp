// What Wine's secur32 answers where the tests run no server of their own: recorded as Wine
// answers, so a later Wine that serves more fails here and the check is then made real.
#include <gtest/gtest.h>

#include <string>

#include "auth/ntlm/kerberos_oid.h"
#include "auth/ntlm/ntlm_test_support.h"
#include "auth/sspi/auth_context.h"
#include "core/codec/base64.h"
#include "net/socket_base.h"

namespace tavrel {
namespace {

std::string Decoded(const ByteString& text) {
  ByteString bytes;
  bytes.AssignString(text);
  if (Base64Decode(bytes, false, true, false)) return std::string();
  return std::string(bytes.CStr(), static_cast<std::size_t>(bytes.Length()));
}

TEST(WineSecur32, NegotiateWithoutAPrincipalFallsBackToARawNTLMToken) {
  SocketBase socket;
  ASSERT_EQ(socket.OwnAuthTokens.SetCredentials("Negotiate", "DOM\\user", "pw"), 0)
      << socket.Auth.GetErrorText();
  ByteString token;
  ASSERT_EQ(socket.OwnAuthTokens.GetAuthToken(token, "Negotiate", "HTTP/nobody.invalid", ""), 0)
      << socket.Auth.GetErrorText();
  const std::string bytes = Decoded(token);
  // Not SPNEGO: the NTLMSSP message itself.
  EXPECT_EQ(bytes.substr(0, 8), std::string("NTLMSSP\0", 8));
  EXPECT_FALSE(TokenHasKerberosOID(token.CStr()));
  EXPECT_TRUE(socket.OwnAuthTokens.TokenIsNTLM());
  const std::string log = socket.OwnAuthTokens.LogText();
  EXPECT_NE(log.find("auth=\"Negotiate\", remote host=\"HTTP/nobody.invalid\""), std::string::npos);
  EXPECT_NE(log.find("Generated token - Found NTLM token:"), std::string::npos);
  // The token this side produced stays out of the masked trace.
  EXPECT_EQ(log.find("Raw Data"), std::string::npos);
  EXPECT_EQ(log.find("pw\""), std::string::npos);
}

TEST(WineSecur32, NTLMOfTheLoggedOnUserNeedsWinbindd) {
  // No user and no password: the package takes the logged-on user's credentials. Wine's NTLM
  // makes the NEGOTIATE, and asks winbindd for the answer to a CHALLENGE; the tests run none.
  SSPIContext context;
  ASSERT_EQ(context.SetCredentials("NTLM", "", ""), 0) << context.ErrorText().CStr();
  ByteString token;
  ASSERT_EQ(context.InitFirstToken("peer", token), 0) << context.ErrorText().CStr();
  ASSERT_GE(token.Length(), 12);
  EXPECT_EQ(std::string(token.CStr(), 12), std::string("NTLMSSP\0\x01\0\0\0", 12));
  const std::string challenge =
      test::Challenge(0x00828205, "12345678", test::Utf16("DOM"),
                      test::PairsBytes({{2, test::Utf16("DOM")}, {1, test::Utf16("SRV")}}));
  const int result =
      context.ConsumeToken("peer", reinterpret_cast<const uint8_t*>(challenge.data()),
                           static_cast<int32_t>(challenge.size()), nullptr, 0, token);
  EXPECT_EQ(result, 881);
  // Wine 8 answers SEC_E_INVALID_TOKEN, and its message table has no text for it.
  EXPECT_STREQ(context.ErrorText().CStr(),
               "Error consuming security token (0x80090308): Unknown error.");
}

}  // namespace
}  // namespace tavrel
