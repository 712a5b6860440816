#include "oauth/authorization_url.h"

#include <gtest/gtest.h>

#include <string>

#include "oauth/pkce.h"

#include "platform/cng_functions.h"

namespace tavrel {
namespace {

int AppendixBOctets(int32_t count, ByteString& out) {
  static const uint8_t kOctets[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                      125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                      191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  return count == 32 ? out.Assign(kOctets, 32) : 200;
}

class AuthorizationURLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::LoadCryptoApis();  // as the library's start-up does
    request_.clientId = "app id";
    request_.serverAuthURL = "https://auth.example/authorize";
    request_.returnURL = "http://localhost:8080/cb";
    request_.scope = "mail read";
    request_.pkceVerifier = &verifier_;
    request_.pkceChallenge = &challenge_;
    request_.state = &state_;
    params_.Add("state", "s1");
  }
  void TearDown() override { SetPKCERandomBytesForTesting(nullptr); }

  std::string Build(int expected = 0) {
    ByteString url;
    EXPECT_EQ(BuildAuthorizationURL(request_, params_, url, error_), expected);
    return url.CStr();
  }

  AuthorizationURLRequest request_;
  OAuthParams params_;
  ByteString verifier_, challenge_, state_, error_;
};

TEST_F(AuthorizationURLTest, DefaultParametersInOrderAndEncoded) {
  EXPECT_EQ(Build(),
            "https://auth.example/authorize?state=s1&client_id=app%20id&response_type=code"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A8080%2Fcb&scope=mail%20read");
  EXPECT_STREQ(state_.CStr(), "s1");
}

TEST_F(AuthorizationURLTest, QueryInEndpointAndHostParameters) {
  request_.serverAuthURL = "https://auth.example/authorize?tenant=x";
  request_.returnURL = "";
  request_.responseMode = "form_post";
  params_.Add("scope", "own");
  params_.AddReceived("expires_in", "10");  // a received entry never goes out
  EXPECT_EQ(Build(),
            "https://auth.example/authorize?tenant=x&state=s1&scope=own&client_id=app%20id"
            "&response_type=code&response_mode=form_post");
}

TEST_F(AuthorizationURLTest, ResponseTypeByGrantAndHook) {
  request_.grantType = kGrantImplicit;
  request_.codeChallengeMethod = kPKCES256;  // never for the implicit grant
  std::string url = Build();
  EXPECT_NE(url.find("&response_type=token&"), std::string::npos) << url;
  EXPECT_EQ(url.find("code_challenge"), std::string::npos) << url;

  params_.SetCount(1);
  request_.grantType = kGrantImplicit;
  request_.clientProfile = 1;  // the implicit choice belongs to the application profiles
  EXPECT_NE(Build().find("&response_type=code&"), std::string::npos);

  params_.SetCount(1);
  request_.responseType = "code id_token";
  EXPECT_NE(Build().find("&response_type=code%20id_token&"), std::string::npos);
}

TEST_F(AuthorizationURLTest, PKCEMethods) {
  SetPKCERandomBytesForTesting(AppendixBOctets);
  request_.returnURL = "";
  request_.scope = "";
  request_.codeChallengeMethod = kPKCES256;
  EXPECT_EQ(Build(),
            "https://auth.example/authorize?state=s1&client_id=app%20id&response_type=code"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256");
  EXPECT_STREQ(verifier_.CStr(), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");

  params_.SetCount(1);
  request_.codeChallengeMethod = kPKCEPlain;
  std::string url = Build();
  EXPECT_NE(url.find("&code_challenge=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            std::string::npos);
  EXPECT_EQ(url.find("code_challenge_method"), std::string::npos);

  params_.SetCount(1);
  request_.codeChallengeMethod = 0;
  EXPECT_EQ(Build().find("code_challenge"), std::string::npos);
}

TEST_F(AuthorizationURLTest, SecondBuildKeepsTheVerifierOfItsChallenge) {
  request_.codeChallengeMethod = kPKCES256;
  std::string first = Build();
  ByteString verifier(verifier_.CStr());
  std::string second = Build();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(verifier_.CStr(), verifier.CStr());
  // Once the list is emptied (a token response, a redirect), a new pair is made.
  params_.Clear();
  Build();
  EXPECT_STRNE(verifier_.CStr(), verifier.CStr());
}

TEST_F(AuthorizationURLTest, DefaultStateWhenTheHostGaveNone) {
  params_.Clear();
  std::string url = Build();
  ASSERT_EQ(state_.Length(), 43);
  EXPECT_EQ(url.substr(url.size() - 50), "&state=" + std::string(state_.CStr()));
  // The same state on a second build while the list stands; none for the password grant.
  ByteString kept(state_.CStr());
  Build();
  EXPECT_STREQ(state_.CStr(), kept.CStr());
  params_.Clear();
  state_.Clear();
  request_.grantType = kGrantPassword;
  EXPECT_EQ(Build().find("state="), std::string::npos);
  EXPECT_TRUE(state_.IsEmpty());
}

TEST_F(AuthorizationURLTest, AdminConsent) {
  request_.grantType = kGrantAdminConsent;
  request_.serverAuthURL = "";
  EXPECT_EQ(Build(),
            "https://login.microsoftonline.com/common/adminconsent?state=s1&client_id=app%20id"
            "&redirect_uri=http%3A%2F%2Flocalhost%3A8080%2Fcb");
}

TEST_F(AuthorizationURLTest, MissingSettings) {
  request_.clientId = "";
  EXPECT_EQ(Build(803), "");
  EXPECT_STREQ(error_.CStr(), "The ClientId property must be set before calling this method.");
  request_.clientId = "x";
  request_.serverAuthURL = "";
  EXPECT_EQ(Build(802), "");
  EXPECT_STREQ(error_.CStr(), "The ServerAuthURL property must be set before calling this method.");
  EXPECT_EQ(params_.Count(), 1);
}

TEST(OAuthParams, ListOperations) {
  OAuthParams p;
  EXPECT_EQ(p.SetName(0, "x"), kResultParamIndex);
  EXPECT_STREQ(kParamIndexText, "Invalid param index (out of range).");
  p.Add("Scope", "a");
  p.Add("scope", "b");  // replaces, without case
  p.AddDefault("scope", "c");
  p.AddDefault("empty", "");
  p.AddReceived("scope", "r");
  ASSERT_EQ(p.Count(), 2);
  EXPECT_STREQ(p.Value(0), "b");
  EXPECT_STREQ(p.GetReceived("SCOPE"), "r");
  EXPECT_STREQ(p.Get("scope"), "b");
  EXPECT_EQ(p.Find("scope", false), 1);
  EXPECT_EQ(p.SetCount(4), 0);
  EXPECT_TRUE(p.IsOutgoing(3));
  EXPECT_STREQ(p.Name(3), "");
  EXPECT_STREQ(p.Name(4), "");
  EXPECT_EQ(p.SetOutgoing(3, false), 0);
  EXPECT_FALSE(p.IsOutgoing(3));
  EXPECT_EQ(p.SetCount(1), 0);
  EXPECT_EQ(p.Count(), 1);
  EXPECT_EQ(p.SetValue(1, "x"), kResultParamIndex);
}

}  // namespace
}  // namespace tavrel
