#include "oauth/token_response.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/codec/base64.h"
#include "support/peer_command.h"

namespace tavrel {
namespace {

class TokenResponseTest : public ::testing::Test {
 protected:
  int Read(const std::string& body) {
    return ReadTokenResponse(body.data(), static_cast<int32_t>(body.size()), response_, jwt_,
                             params_, fields_, error_);
  }

  JSONDocument response_;
  JSONDocument jwt_;
  OAuthParams params_;
  OAuthTokenFields fields_;
  ByteString error_;
};

TEST_F(TokenResponseTest, MembersBecomeReceivedParametersAndTokenFields) {
  params_.Add("state", "outgoing entries go too");
  ASSERT_EQ(Read(" \r\n{\"access_token\":\"at/+=\",\"token_type\":\"mac\",\"expires_in\":3599,"
                 "\"Refresh_Token\":\"rt\",\"scope\":\"a b\",\"note\":\"q\\\"x\"}\n"),
            0);
  EXPECT_STREQ(fields_.accessToken.CStr(), "at/+=");
  EXPECT_STREQ(fields_.refreshToken.CStr(), "rt");
  EXPECT_EQ(fields_.tokenType, kTokenMAC);
  EXPECT_EQ(fields_.accessTokenExpiration, 3599);
  EXPECT_TRUE(fields_.jwtPayload.IsEmpty());
  ASSERT_EQ(params_.Count(), 6);
  EXPECT_STREQ(params_.Name(0), "access_token");
  EXPECT_FALSE(params_.IsOutgoing(0));
  EXPECT_STREQ(params_.GetReceived("scope"), "a b");
  EXPECT_STREQ(params_.GetReceived("note"), "q\"x");
  EXPECT_EQ(TokenErrorResult(params_, true, error_), 0);
}

TEST_F(TokenResponseTest, JWTAccessTokenPayloadIsDecodedAndParsed) {
  // 24, 16 and 23 bytes: the unpadded middle piece is 0, 2 and 3 modulo 4 long.
  const std::string kPayloads[] = {"{\"sub\":\"u1\",\"aud\":\"api\"}", "{\"sub\":\"user-2\"}",
                                   "{\"sub\":\"abc\",\"n\":12345}"};
  for (const std::string& payload : kPayloads) {
    ByteString middle;
    Base64Encode(middle, payload.data(), static_cast<int32_t>(payload.size()), false, 1 << 30,
                 false);
    std::string unpadded(middle.CStr());
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    std::string token = "eyJhbGciOiJSUzI1NiJ9." + unpadded + ".c2ln";
    ASSERT_EQ(Read("{\"access_token\":\"" + token + "\"}"), 0) << token;
    EXPECT_EQ(std::string(fields_.jwtPayload.CStr()), payload);
    ASSERT_EQ(jwt_.SetXPath("/json/sub"), 0);
  }
  // Not three pieces, or a middle piece that is not base64: the payload stays as it was.
  for (const char* token : {"a.b", "a.b.c.d", "a.!!!.c", "a..c", "opaque"}) {
    fields_.jwtPayload.AssignCStr("kept");
    ASSERT_EQ(Read(std::string("{\"access_token\":\"") + token + "\"}"), 0) << token;
    EXPECT_STREQ(fields_.jwtPayload.CStr(), "kept") << token;
    EXPECT_STREQ(fields_.accessToken.CStr(), token);
  }
  // A payload that is base64 but not JSON ends the read with the document's code; the token
  // itself is kept.
  EXPECT_NE(Read("{\"access_token\":\"a.bm90IGpzb24=.c\"}"), 0);
  EXPECT_STREQ(fields_.accessToken.CStr(), "a.bm90IGpzb24=.c");
  EXPECT_STREQ(fields_.jwtPayload.CStr(), "not json");
}

// Real tokens carry their payload in base64url without padding (RFC 7515 2): python3-jwt makes
// them, with payloads whose encoding holds "-" and "_".
TEST_F(TokenResponseTest, JWTPayloadsOfPythonsTokensAreRead) {
  const std::string dir = test::PeerTempDir("jwtpayload");
  const char* script =
      "import jwt,base64,json\n"
      "out=[]\n"
      "for i in range(40):\n"
      "  claims={'sub':'user?>'+'~'*i+'\\u00e9\\u00ff?','n':i*7919,'aud':'api'*(i%5)}\n"
      "  t=jwt.encode(claims,'secret-key-of-32-bytes-or-longer',algorithm='HS256')\n"
      "  m=t.split('.')[1]\n"
      "  out.append(t+' '+base64.urlsafe_b64decode(m+'='*(-len(m)%4)).hex())\n"
      "open('out','w').write('\\n'.join(out)+'\\n')\n";
  {
    std::ofstream file(dir + "/make.py", std::ios::binary);
    file << script;
  }
  ASSERT_EQ(test::RunPeerCommand("cd '" + test::PeerPath(dir) + "' && /usr/bin/python3 make.py"),
            0);
  std::ifstream listing(dir + "/out");
  int tokens = 0;
  bool dash = false;
  bool underscore = false;
  for (std::string token, hex; listing >> token >> hex;) {
    std::string payload;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      payload += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    const std::string middle =
        token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
    dash = dash || middle.find('-') != std::string::npos;
    underscore = underscore || middle.find('_') != std::string::npos;
    fields_.jwtPayload.Clear();
    ASSERT_EQ(Read("{\"access_token\":\"" + token + "\",\"token_type\":\"Bearer\"}"), 0) << token;
    EXPECT_EQ(
        std::string(fields_.jwtPayload.CStr(), static_cast<size_t>(fields_.jwtPayload.Length())),
        payload)
        << token;
    ASSERT_EQ(jwt_.SetXPath("/json/aud"), 0) << token;
    ++tokens;
  }
  EXPECT_EQ(tokens, 40);
  EXPECT_TRUE(dash);
  EXPECT_TRUE(underscore);
}

TEST_F(TokenResponseTest, MalformedAnswers) {
  // A cut-off answer is no answer: it fails with the parser's code and text, and nothing of it
  // becomes a parameter or a token field.
  fields_.accessToken.AssignCStr("earlier");
  for (const char* body :
       {"{\"access_token\": \"tok-bad\", \"token_type\": \"MAC\", \"expires_in\": ",
        "{\"access_token\":\"at1\",\"refresh_token\":\"rt1\"",
        "{\"access_token\":\"at1\"} trailing"}) {
    SCOPED_TRACE(body);
    error_.Clear();
    const int rc = Read(body);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(rc, response_.LastErrorCode);
    EXPECT_FALSE(error_.IsEmpty());
    EXPECT_STREQ(error_.CStr(), response_.LastErrorText.CStr());
    EXPECT_EQ(params_.Count(), 0);
    EXPECT_STREQ(fields_.accessToken.CStr(), "earlier");
    EXPECT_TRUE(fields_.refreshToken.IsEmpty());
    EXPECT_EQ(fields_.tokenType, kTokenBearer);
  }
  ASSERT_EQ(Read("{\"access_token\":\"at1\",\"refresh_token\":\"rt1\"}"), 0);

  // A huge or negative lifetime is held within range; an empty one leaves the value.
  EXPECT_EQ(Read("{\"expires_in\":99999999999999999999999}"), 0);
  EXPECT_EQ(fields_.accessTokenExpiration, 2147483647);
  EXPECT_EQ(Read("{\"expires_in\":\"\"}"), 0);
  EXPECT_EQ(fields_.accessTokenExpiration, 2147483647);
  EXPECT_EQ(Read("{\"expires_in\":-5}"), 0);
  EXPECT_EQ(fields_.accessTokenExpiration, 0);

  // An HTML page or a form answer is not JSON; its secrets never reach the error text.
  EXPECT_EQ(Read("<html>Server Error</html>"), 811);
  EXPECT_STREQ(error_.CStr(), "Unexpected response: <html>Server Error</html>");
  EXPECT_EQ(Read("access_token=SECRETTOKEN&refresh_token=SECRETREFRESH"), 811);
  EXPECT_EQ(std::string(error_.CStr()).find("SECRET"), std::string::npos) << error_.CStr();
  EXPECT_EQ(Read("[{\"access_token\":\"x\"}]"), 811);
  EXPECT_EQ(Read(""), 811);
  EXPECT_STREQ(error_.CStr(), "Unexpected response: ");
  EXPECT_STREQ(fields_.accessToken.CStr(), "at1");  // fields set so far stay
}

TEST_F(TokenResponseTest, ErrorMembers) {
  ASSERT_EQ(Read("{\"error\":\"invalid_grant\",\"error_description\":\"Bad code\"}"), 0);
  EXPECT_EQ(TokenErrorResult(params_, false, error_), 811);
  EXPECT_STREQ(error_.CStr(), "Error: invalid_grant");
  EXPECT_EQ(TokenErrorResult(params_, true, error_), 811);
  EXPECT_STREQ(error_.CStr(), "Error: invalid_grant, description: Bad code");
  ASSERT_EQ(Read("{\"error\":\"access_denied\"}"), 0);
  EXPECT_EQ(TokenErrorResult(params_, true, error_), 811);
  EXPECT_STREQ(error_.CStr(), "Error: access_denied");
}

TEST(TokenType, NamesAndSetting) {
  OAuthTokenFields fields;
  EXPECT_STREQ(TokenTypeName(fields.tokenType), "Bearer");
  SetTokenType(fields, "MAC");
  EXPECT_STREQ(TokenTypeName(fields.tokenType), "MAC");
  SetTokenType(fields, "pop");
  EXPECT_EQ(fields.tokenType, kTokenMAC);
  SetTokenType(fields, "bearer");
  EXPECT_EQ(fields.tokenType, kTokenBearer);
  EXPECT_STREQ(TokenTypeName(7), "Unknown");
}

}  // namespace
}  // namespace tavrel
