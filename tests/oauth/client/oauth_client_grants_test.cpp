// The grants of the OAuth client against the fake authorization server (oauthlib), under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config_setting.h"
#include "oauth/pkce.h"
#include "oauth/unix_time.h"
#include "oauth_peer.h"

namespace tavrel {
namespace {

using test::OAuthLastBody;
using test::OAuthURL;
using test::TestOAuthClient;

const char kSecret[] = "s3cr&t+/=";
const char kSecretEncoded[] = "s3cr%26t%2B%2F%3D";

// The octets of RFC 7636, Appendix B.
int AppendixBOctets(int32_t count, ByteString& out) {
  static const uint8_t kOctets[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                      125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                      191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  return count == 32 ? out.Assign(kOctets, 32) : 200;
}

void Confidential(OAuthClient& c) {
  c.ClientId.AssignCStr("app");
  c.ClientSecret.AssignCStr(kSecret);
  c.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
  c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
}

std::string Authorize(OAuthClient& c, int expected = 0) {
  ByteString out;
  EXPECT_EQ(c.GetAuthorization(out), expected)
      << c.LastErrorText.CStr() << " " << c.TransferredData.CStr();
  return out.CStr();
}

TEST(OAuthClientGrants, AuthorizationCodeWithS256PKCEOfAppendixBPassesOAuthlib) {
  SetPKCERandomBytesForTesting(AppendixBOctets);
  TestOAuthClient c;
  Confidential(c);
  c.ReturnURL.AssignCStr("http://127.0.0.1/cb");
  c.CodeChallengeMethod = 2;
  ByteString first, second;
  ASSERT_EQ(c.GetAuthorizationURL(first), 0) << c.Error();
  ASSERT_EQ(c.GetAuthorizationURL(second), 0) << c.Error();
  SetPKCERandomBytesForTesting(nullptr);
  EXPECT_STREQ(first.CStr(), second.CStr());
  EXPECT_NE(std::strstr(first.CStr(),
                        "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                        "&code_challenge_method=S256&state="),
            nullptr)
      << first.CStr();
  EXPECT_STREQ(c.PKCEVerifier.CStr(), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  const std::string code = test::FollowAuthorizationURL(first.CStr());
  ASSERT_FALSE(code.empty());
  c.AuthorizationCode.AssignCStr(code.c_str());
  const std::string bearer = Authorize(c);
  EXPECT_EQ(bearer.rfind("Bearer at%2Fcode-user%2B", 0), 0u) << bearer;
  const std::string n = bearer.substr(bearer.rfind("%2B") + 3);
  EXPECT_EQ(OAuthLastBody(), "code=" + code +
                                 "&redirect_uri=http%3A%2F%2F127.0.0.1%2Fcb&client_id=app&client_"
                                 "secret=" +
                                 kSecretEncoded +
                                 "&code_verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk&grant_"
                                 "type=authorization_code");
  EXPECT_EQ(std::string(c.Token.refreshToken.CStr()), "rt/code-user+" + n);
  EXPECT_EQ(c.Token.accessTokenExpiration, 1000);
  // A token that is set makes the code grant return it without a request.
  c.Token.refreshToken.Clear();
  c.EncodeBearerToken = 0;
  EXPECT_EQ(Authorize(c), "Bearer at/code-user+" + n);
}

TEST(OAuthClientGrants, PlainPKCEAndTheEmptyRedirectURIRule) {
  for (bool includeEmpty : {true, false}) {
    TestOAuthClient c;
    Confidential(c);
    c.CodeChallengeMethod = 1;
    c.IncludeEmptyRedirectURI = includeEmpty ? 1 : 0;
    ByteString url;
    ASSERT_EQ(c.GetAuthorizationURL(url), 0);
    EXPECT_EQ(std::strstr(url.CStr(), "redirect_uri"), nullptr);
    EXPECT_EQ(std::strstr(url.CStr(), "code_challenge_method"), nullptr);
    const std::string code = test::FollowAuthorizationURL(url.CStr());
    c.AuthorizationCode.AssignCStr(code.c_str());
    EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fcode-user%2B", 0), 0u) << c.Error();
    EXPECT_EQ(OAuthLastBody(), "code=" + code + (includeEmpty ? "&redirect_uri=" : "") +
                                   "&client_id=app&client_secret=" + kSecretEncoded +
                                   "&code_verifier=" + c.PKCEVerifier.CStr() +
                                   "&grant_type=authorization_code");
  }
}

TEST(OAuthClientGrants, RefreshWithBasicCredentialsAndFormVariables) {
  TestOAuthClient c;
  Confidential(c);
  c.SetGrantType(2);
  c.Username.AssignCStr("alice");
  c.ClientSecret.AssignCStr("pw alice&1");
  ASSERT_EQ(Authorize(c).rfind("Bearer at%2Falice%2B", 0), 0u) << c.Error();
  c.Token.accessToken.Clear();
  const std::string refresh = c.Token.refreshToken.CStr();
  c.ClientSecret.AssignCStr(kSecret);
  c.AuthMethod = 1;
  c.AddFormVariable("audience", "x y");
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Falice%2B", 0), 0u) << c.Error();
  std::string raw = test::OAuthLastRequest();
  EXPECT_NE(raw.find("Authorization: Basic YXBwOnMzY3ImdCsvPQ==\r\n"), std::string::npos) << raw;
  EXPECT_EQ(OAuthLastBody(), "refresh_token=rt%2Falice%2B" + refresh.substr(9) +
                                 "&grant_type=refresh_token&audience=x%20y");
}

TEST(OAuthClientGrants, PasswordGrantWithAndWithoutAUserName) {
  TestOAuthClient c;
  Confidential(c);
  c.ClientProfile = 3;
  c.SetGrantType(2);
  c.AuthorizationScope.AssignCStr("read mail");
  // Without a user name the client identifier is the user.
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fapp%2B", 0), 0u) << c.Error();
  EXPECT_EQ(OAuthLastBody(), std::string("username=app&password=") + kSecretEncoded +
                                 "&scope=read%20mail&grant_type=password");
  EXPECT_TRUE(c.User.IsEmpty());
  EXPECT_TRUE(c.Password.IsEmpty());
  c.Username.AssignCStr("bob");
  c.ClientSecret.AssignCStr("pw-bob");
  c.Token.accessToken.Clear();
  c.Token.refreshToken.Clear();
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fbob%2B", 0), 0u) << c.Error();
  EXPECT_EQ(OAuthLastBody(),
            "client_id=app&username=bob&password=pw-bob&scope=read%20mail&grant_type=password");
  EXPECT_NE(test::OAuthLastRequest().find("Authorization: Basic Ym9iOnB3LWJvYg==\r\n"),
            std::string::npos);
}

TEST(OAuthClientGrants, ClientCredentialsInBasicOrInTheBody) {
  for (bool inBody : {false, true}) {
    TestOAuthClient c;
    Confidential(c);
    c.SetGrantType(3);
    c.IncludeClientCredsInBody = inBody ? 1 : 0;
    EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fapp%2B", 0), 0u) << c.Error();
    std::string raw = test::OAuthLastRequest();
    EXPECT_EQ(raw.find("Authorization:") != std::string::npos, !inBody) << raw;
    EXPECT_EQ(OAuthLastBody(), inBody ? std::string("grant_type=client_credentials&client_id=app&"
                                                    "client_secret=") +
                                            kSecretEncoded
                                      : std::string("grant_type=client_credentials"));
  }
}

TEST(OAuthClientGrants, DeviceFlowAnswersWithTheVerificationURLThenPolls) {
  TestOAuthClient c;
  c.ClientProfile = 2;
  Confidential(c);
  c.ServerAuthURL.AssignCStr(OAuthURL("/device/authorize").c_str());
  c.ServerTokenURL.AssignCStr(OAuthURL("/device/token").c_str());
  c.AuthorizationScope.AssignCStr("pending slow_down ok");
  Authorize(c, 809);
  EXPECT_EQ(c.Error(), "DeviceUserCode must be set before calling this method.");
  EXPECT_STREQ(c.AuthorizationURL.CStr(), "https://device.example/activate");
  EXPECT_EQ(c.Answer("DeviceUserCode"), "WDJB-MJHT");
  EXPECT_EQ(c.PollingInterval, 0);
  EXPECT_EQ(OAuthLastBody(), "client_id=app&scope=pending%20slow_down%20ok");
  const std::string deviceCode = c.AuthorizationCode.CStr();
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fdevice%2B", 0), 0u) << c.Error();
  EXPECT_EQ(c.PollingInterval, 5);  // slow_down
  EXPECT_EQ(OAuthLastBody(), "code=" + deviceCode +
                                 "&client_id=app&client_secret=" + kSecretEncoded +
                                 "&grant_type=http://oauth.net/grant_type/device/1.0");
  struct Script {
    const char* scope;
    const char* error;
  } scripts[] = {
      {"pending access_denied", "Error: access_denied"},
      {"expired_token", "Error: expired_token"},
      // The code's lifetime runs out first: three polls of at least a second each.
      {"expires=3 pending pending pending pending ok", "Error: authorization_pending"},
  };
  for (const Script& script : scripts) {
    TestOAuthClient d;
    d.ClientProfile = 2;
    Confidential(d);
    d.ServerAuthURL.AssignCStr(OAuthURL("/device/authorize").c_str());
    d.ServerTokenURL.AssignCStr(OAuthURL("/device/token").c_str());
    d.AuthorizationScope.AssignCStr(script.scope);
    Authorize(d, 809);
    Authorize(d, 811);
    EXPECT_EQ(d.Error(), script.error);
  }
}

// An interrupt while the device token is polled ends the poll with a code, and the object
// works again afterwards.
TEST(OAuthClientGrants, AnInterruptEndsTheDevicePoll) {
  TestOAuthClient c;
  c.ClientProfile = 2;
  Confidential(c);
  c.ServerAuthURL.AssignCStr(OAuthURL("/device/authorize").c_str());
  c.ServerTokenURL.AssignCStr(OAuthURL("/device/token").c_str());
  c.AuthorizationScope.AssignCStr("pending pending pending pending pending pending ok");
  Authorize(c, 809);
  int polls = 0;
  c.sink.onLog = [&](const std::string& line) {
    if (line.rfind("RequestBody: code=", 0) == 0 && ++polls == 2) c.Interrupt();
  };
  ByteString out;
  EXPECT_NE(c.GetAuthorization(out), 0);
  EXPECT_EQ(polls, 2);
  EXPECT_TRUE(c.Token.accessToken.IsEmpty());
  c.sink.onLog = nullptr;
  c.SetGrantType(3);
  c.ClientProfile = 0;
  c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fapp%2B", 0), 0u);
}

TEST(OAuthClientGrants, JWTBearerFromAServiceAccountKeyAndAClientAssertion) {
  TestOAuthClient c;
  c.ClientProfile = 4;
  ASSERT_EQ(c.ConfigText(("JWTJSONKey=" + test::OAuthPeerFile("service.json")).c_str(), nullptr), 0)
      << c.Error();
  EXPECT_STREQ(c.ClientId.CStr(), "svc-client-id");
  EXPECT_STREQ(c.JWTIssuer.CStr(), "svc@example.iam");
  EXPECT_EQ(c.JWTCertStoreType, 7);
  EXPECT_STREQ(c.ServerTokenURL.CStr(), OAuthURL("/jwt/token").c_str());
  c.JWTValidityTime = 600;
  c.JWTSubject.AssignCStr("carol");
  EXPECT_EQ(Authorize(c).rfind("Bearer at%2Fcarol%2B", 0), 0u) << c.Error();
  EXPECT_STREQ(c.GetReceivedParam("validity"), "600");
  EXPECT_EQ(OAuthLastBody(),
            std::string("assertion=") + c.JWTAssertion.CStr() +
                "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer");

  TestOAuthClient a;
  a.ClientProfile = 4;
  a.JWTServiceProvider = 1;
  a.ClientId.AssignCStr("assertion-client");
  a.ServerTokenURL.AssignCStr(OAuthURL("/jwt/token").c_str());
  a.JWTAudience.AssignCStr(OAuthURL("/jwt/token").c_str());
  a.JWTCertStoreType = 7;
  a.JWTCertStore.AssignCStr(test::ReadWholeFile(test::OAuthPeerFile("key.pem")).c_str());
  a.JWTCertSubject.AssignCStr("*");
  EXPECT_EQ(Authorize(a).rfind("Bearer at%2Fassertion-client%2B", 0), 0u) << a.Error();
  EXPECT_EQ(OAuthLastBody(),
            std::string("scope=&client_id=assertion-client&client_assertion_type=urn%3Aietf%"
                        "3Aparams%3Aoauth%3Aclient-assertion-type%3Ajwt-bearer&"
                        "client_assertion=") +
                a.JWTAssertion.CStr() + "&grant_type=client_credentials");
  EXPECT_TRUE(a.LastErrorText.IsEmpty() || a.Error().find("BEGIN") == std::string::npos);
  ByteString signature("kept:");
  ASSERT_EQ(a.SignJWT(ByteString("message"), signature), 0) << a.Error();
  EXPECT_EQ(signature.Length(), 5 + 256);  // appended: RS256 with a 2048-bit key

  // Keys that cannot sign: an EC key, and a key text that is not JSON.
  TestOAuthClient e;
  e.ClientProfile = 4;
  e.ServerTokenURL.AssignCStr(OAuthURL("/jwt/token").c_str());
  e.JWTCertStoreType = 7;
  e.JWTCertStore.AssignCStr(test::ReadWholeFile(test::OAuthPeerFile("ec.pem")).c_str());
  Authorize(e, 202);
  EXPECT_EQ(e.Error(), "The JWT signature operation failed: RSA certificate is required");
  EXPECT_EQ(e.SignJWT(ByteString("message"), signature), 202);
  e.JWTSignatureAlgorithm.AssignCStr("ES256");
  Authorize(e, 814);
  EXPECT_EQ(e.Error(), "Invalid JWT signature algorithm.");
  EXPECT_NE(e.ConfigText("JWTJSONKey={\"private_key\": ", nullptr), 0);
}

TEST(OAuthClientGrants, GrantChoiceAndItsCodes) {
  TestOAuthClient c;
  Confidential(c);
  c.ClientProfile = 1;
  Authorize(c, 809);
  EXPECT_EQ(c.Error(), "The AuthorizationCode property must be set before calling this method.");
  EXPECT_EQ(std::string(c.AuthorizationURL.CStr()).rfind(OAuthURL("/authorize?client_id=app&"), 0),
            0u);
  EXPECT_EQ(c.RefuseBrowserProfile(), 809);
  EXPECT_EQ(c.Error(),
            "GetAuthorization is not supported when ClientProfile is set to octBrowser.");
  // The code grant with a ReturnURL of the host's, so no redirect server: the browser event
  // sees the URL.
  TestOAuthClient b;
  Confidential(b);
  b.ReturnURL.AssignCStr("http://127.0.0.1/cb");
  Authorize(b, 809);
  ASSERT_EQ(b.sink.launched.size(), 1u);
  EXPECT_EQ(b.sink.launched[0].rfind(OAuthURL("/authorize?"), 0), 0u);
  // A URL the host set is opened as it is, once; then the engine builds its own again.
  ASSERT_EQ(b.ConfigText("AuthorizationURL=https://fixed.example/sign-in", nullptr), 0);
  Authorize(b, 809);
  ASSERT_EQ(b.sink.launched.size(), 2u);
  EXPECT_EQ(b.sink.launched[1], "https://fixed.example/sign-in");
  EXPECT_EQ(b.AutoAuthorizationURL, 1);
  b.AllowLaunchBrowser = 0;
  Authorize(b, 816);
  // Admin consent always waits at its own redirect server, a ReturnURL of the host's or not.
  TestOAuthClient a;
  Confidential(a);
  a.SetGrantType(4);
  a.ReturnURL.AssignCStr("http://127.0.0.1/cb");
  a.BrowserResponseTimeout = 1;
  Authorize(a, 301);
  EXPECT_FALSE(a.WebServer.IsListening());
  // A MAC token type is refused although the token came.
  TestOAuthClient m;
  Confidential(m);
  m.SetGrantType(2);
  m.ServerTokenURL.AssignCStr(
      OAuthURL(
          "/answer/7b226163636573735f746f6b656e223a2278222c22746f6b656e5f74797065223a224d4143227d")
          .c_str());  // {"access_token":"x","token_type":"MAC"}
  Authorize(m, 806);
  EXPECT_EQ(m.Error(), "Unsupported token type. Only the Bearer token type is allowed.");
  TestOAuthClient n;
  Confidential(n);
  n.ServerTokenURL.Clear();
  n.AuthorizationCode.AssignCStr("x");
  Authorize(n, 810);
  n.ClientId.Clear();
  Authorize(n, 803);
  EXPECT_EQ(n.Error(), "The ClientId property must be set before calling this method.");
}

}  // namespace
}  // namespace tavrel
