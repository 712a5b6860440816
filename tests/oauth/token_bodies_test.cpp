#include "oauth/token_bodies.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

class TokenBodiesTest : public ::testing::Test {
 protected:
  TokenBodiesTest() {
    s_.clientId = "app id";
    s_.clientSecret = "s&c=r+t";
    s_.authorizationCode = "c/1";
    s_.refreshToken = "r t";
    s_.returnURL = "http://127.0.0.1/cb";
    s_.scope = "read write";
    s_.pkceVerifier = "v~1";
    s_.jwtAssertion = "h.c.s";
    s_.deviceGrantType = "http://oauth.net/grant_type/device/1.0";
    s_.formNames = &names_;
    s_.formValues = &values_;
  }
  void AddForm(const char* name, const char* value) {
    names_.AppendCStr(name);
    values_.AppendCStr(value);
  }
  template <typename F>
  std::string Body(F build) {
    ByteString body("left over");
    EXPECT_EQ(build(s_, body), 0);
    return body.CStr();
  }

  TokenBodySettings s_;
  StringList names_, values_;
};

TEST_F(TokenBodiesTest, CodeExchangeAndRefreshInTheirOrder) {
  struct Case {
    bool refresh;
    int32_t authMethod;
    int32_t pkce;
    const char* returnURL;
    bool includeEmpty;
    const char* expected;
  } cases[] = {
      {false, 0, 0, "http://127.0.0.1/cb", true,
       "code=c%2F1&redirect_uri=http%3A%2F%2F127.0.0.1%2Fcb&client_id=app%20id&client_secret=s%26c%"
       "3Dr%2Bt&grant_type=authorization_code"},
      {false, 0, 2, "", true,
       "code=c%2F1&redirect_uri=&client_id=app%20id&client_secret=s%26c%3Dr%2Bt&code_verifier=v~1&"
       "grant_type=authorization_code"},
      {false, 1, 1, "", false, "code=c%2F1&code_verifier=v~1&grant_type=authorization_code"},
      {true, 0, 2, "", true,
       "refresh_token=r%20t&client_id=app%20id&client_secret=s%26c%3Dr%2Bt&grant_type=refresh_"
       "token"},
      {true, 1, 0, "x", true, "refresh_token=r%20t&grant_type=refresh_token"},
  };
  for (const Case& c : cases) {
    s_.authMethod = c.authMethod;
    s_.codeChallengeMethod = c.pkce;
    s_.returnURL = c.returnURL;
    s_.includeEmptyRedirectURI = c.includeEmpty;
    ByteString body;
    ASSERT_EQ(BuildTokenBody(s_, c.refresh, nullptr, body), 0);
    EXPECT_STREQ(body.CStr(), c.expected) << c.refresh << c.authMethod;
  }
}

TEST_F(TokenBodiesTest, ClientAssertionReplacesAMissingSecret) {
  s_.clientSecret = "";
  ByteString body;
  ASSERT_EQ(BuildTokenBody(s_, true, "a.b.c", body), 0);
  EXPECT_STREQ(body.CStr(),
               "refresh_token=r%20t&client_id=app%20id&client_assertion_type=urn%3Aietf%3Aparams%"
               "3Aoauth%3Aclient-assertion-type%3Ajwt-bearer&client_assertion=a.b.c&grant_type="
               "refresh_token");
}

TEST_F(TokenBodiesTest, AFormVariableNamedGrantTypeReplacesTheEnginesInEveryBody) {
  AddForm("resource", "https://r/");
  AddForm("grant_type", "custom");
  EXPECT_EQ(Body([](auto& s, auto& b) { return BuildTokenBody(s, false, nullptr, b); }),
            "code=c%2F1&redirect_uri=http%3A%2F%2F127.0.0.1%2Fcb&client_id=app%20id&client_secret="
            "s%26c%3Dr%2Bt&resource=https%3A%2F%2Fr%2F&grant_type=custom");
  EXPECT_EQ(Body(BuildPasswordBody),
            "username=app%20id&password=s%26c%3Dr%2Bt&scope=read%20write&resource=https%3A%2F%2Fr%"
            "2F&grant_type=custom");
  EXPECT_EQ(Body(BuildClientCredentialsBody),
            "scope=read%20write&resource=https%3A%2F%2Fr%2F&grant_type=custom");
  EXPECT_EQ(Body(BuildJWTProfileBody),
            "assertion=h.c.s&resource=https%3A%2F%2Fr%2F&grant_type=custom");
  s_.jwtServiceProvider = 1;
  EXPECT_EQ(Body(BuildJWTProfileBody),
            "scope=read%20write&client_id=app%20id&client_assertion_type=urn%3Aietf%3Aparams%"
            "3Aoauth%3Aclient-assertion-type%3Ajwt-bearer&client_assertion=h.c.s&resource=https%3A%"
            "2F%2Fr%2F&grant_type=custom");
  s_.jwtServiceProvider = 2;
  EXPECT_EQ(Body(BuildJWTProfileBody), "&resource=https%3A%2F%2Fr%2F&grant_type=custom");
}

TEST_F(TokenBodiesTest, PasswordAndClientCredentialBodies) {
  EXPECT_EQ(Body(BuildPasswordBody),
            "username=app%20id&password=s%26c%3Dr%2Bt&scope=read%20write&grant_type=password");
  s_.username = "alice@example";
  s_.scope = "";
  EXPECT_EQ(
      Body(BuildPasswordBody),
      "client_id=app%20id&username=alice%40example&password=s%26c%3Dr%2Bt&grant_type=password");
  EXPECT_EQ(Body(BuildClientCredentialsBody), "grant_type=client_credentials");
  s_.includeClientCredsInBody = true;
  AddForm("a", "1 2");
  EXPECT_EQ(Body(BuildClientCredentialsBody),
            "grant_type=client_credentials&a=1%202&client_id=app%20id&client_secret=s%26c%3Dr%2Bt");
}

TEST_F(TokenBodiesTest, DeviceBodiesCarryNoFormVariables) {
  AddForm("a", "1");
  EXPECT_EQ(Body(BuildDeviceCodeBody), "client_id=app%20id&scope=read%20write");
  EXPECT_EQ(Body(BuildDevicePollBody),
            "code=c%2F1&client_id=app%20id&client_secret=s%26c%3Dr%2Bt&grant_type=http://oauth.net/"
            "grant_type/device/1.0");
}

}  // namespace
}  // namespace tavrel
