// Token information, discovery, redirects of the token endpoint, bad answers and the secrets in
// logs and error texts, under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "oauth/pkce.h"
#include "oauth_peer.h"
#include "support/hex_text.h"

namespace tavrel {
namespace {

using test::OAuthLastBody;
using test::OAuthURL;
using test::TestOAuthClient;

void PasswordClient(OAuthClient& c) {
  c.ClientId.AssignCStr("app");
  c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
  c.SetGrantType(2);
  c.Username.AssignCStr("alice");
  c.ClientSecret.AssignCStr("pw alice&1");
}

TEST(OAuthClientRequests, TokenInformationInLowerCaseNamesAndItsError) {
  TestOAuthClient c;
  PasswordClient(c);
  ByteString out;
  ASSERT_EQ(c.GetAuthorization(out), 0) << c.Error();
  c.TokenInfoURL.AssignCStr(OAuthURL("/tokeninfo").c_str());
  EXPECT_EQ(c.Answer("ValidateToken"), "");
  EXPECT_EQ(c.Answer("TokenInfoFieldCount"), "4");
  EXPECT_EQ(c.Answer("TokenInfoFieldName[0]"), "audience");
  EXPECT_EQ(c.Answer("TokenInfoFieldName[3]"), "user_id");
  EXPECT_EQ(c.Answer("TokenInfoFieldValue[3]"), "alice");
  EXPECT_EQ(c.Answer("TokenInfoFieldValue[9]"), "");
  // The token travels percent-encoded in the query.
  EXPECT_NE(test::OAuthLastRequest().find("?access_token=at%2Falice%2B"), std::string::npos);
  c.Token.accessToken.AssignCStr("unknown");
  EXPECT_EQ(c.ValidateToken(), 151);
  EXPECT_EQ(c.Error(), "invalid_token");
  EXPECT_EQ(c.Answer("TokenInfoFieldName[0]"), "error");
}

TEST(OAuthClientRequests, Office365DiscoveryFindsTheServiceAndRefreshesForItsResource) {
  static const std::string discovery = OAuthURL("/discovery/v2.0/me/services");
  static const OAuthServiceEndpoints endpoints = {"", discovery.c_str(),
                                                  "https://api.office.example/discovery/", ""};
  SetOAuthEndpointsForTesting(&endpoints);
  TestOAuthClient c;
  c.ClientId.AssignCStr("app");
  c.ClientSecret.AssignCStr("s3cr&t+/=");
  c.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
  c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
  c.Office365ServiceCapability.AssignCStr("mail");
  c.Office365ServiceAPIVersion.AssignCStr("V2.0");
  ByteString url, out;
  ASSERT_EQ(c.GetAuthorizationURL(url), 0);
  c.AuthorizationCode.AssignCStr(test::FollowAuthorizationURL(url.CStr()).c_str());
  EXPECT_EQ(c.GetAuthorization(out), 0) << c.Error();
  EXPECT_EQ(c.Answer("Office365ServiceEndpoint"), "https://mail.example/api/v2.0");
  EXPECT_EQ(c.Answer("Office365Resource"), "https://mail.example/");
  EXPECT_EQ(OAuthLastBody().rfind("refresh_token=rt%2Fcode-user%2B", 0), 0u);
  EXPECT_NE(
      OAuthLastBody().find("&grant_type=refresh_token&resource=https%3A%2F%2Fmail.example%2F"),
      std::string::npos)
      << OAuthLastBody();
  EXPECT_NE(test::OAuthLastRequest(1).find("Authorization: Bearer at%2Fcode-user%2B"),
            std::string::npos);
  EXPECT_NE(
      test::OAuthLastRequest(2).find("&resource=https%3A%2F%2Fapi.office.example%2Fdiscovery%2F"),
      std::string::npos);
  c.Office365ServiceCapability.AssignCStr("Calendar");
  c.Token.accessToken.AssignCStr("at/x");
  EXPECT_EQ(c.DiscoverService(), 151);  // 401 from the discovery service
  SetOAuthEndpointsForTesting(nullptr);
}

// A 307 of the token endpoint to another origin: it is followed only when the host's Redirect
// handler accepts it, and even then the Basic credentials of the client stay behind.
TEST(OAuthClientRequests, ARedirectToAnotherOriginNeverGetsTheCredentials) {
  for (int accept : {0, 1}) {
    TestOAuthClient c;
    c.ClientId.AssignCStr("app");
    c.ClientSecret.AssignCStr("s3cr&t+/=");
    c.SetGrantType(3);
    c.ServerTokenURL.AssignCStr(OAuthURL("/moved").c_str());
    c.sink.redirectAccept = accept;
    ByteString out;
    const int rc = c.GetAuthorization(out);
    int port = 0;
    const std::string raw = test::OAuthLastRequest(0, &port);
    if (!accept) {
      EXPECT_EQ(rc, 151);
      EXPECT_EQ(c.Error(), "HTTP protocol error. 307 Temporary Redirect.");
      EXPECT_EQ(port, test::OAuthPeerInfo().port);  // nothing reached the second server
      continue;
    }
    EXPECT_EQ(port, test::OAuthPeerInfo().secondPort) << raw;
    EXPECT_EQ(raw.find("Authorization"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("YXBw"), std::string::npos) << raw;
  }
}

TEST(OAuthClientRequests, BadAnswersGetTheirCodesAndKeepWhatCameBefore) {
  struct Case {
    std::string body;
    int code;
    std::string text;
  } cases[] = {
      {"<html><body>Internal error</body></html>", 811,
       "Unexpected response: <html><body>Internal error</body></html>"},
      {"not json access_token=secret-at", 811, "Unexpected response: not json access_token=******"},
      // A cut-off answer is refused whole, with the parser's text.
      {"{\"access_token\":\"part\",\"expires_in\":12,\"refr", 10232,
       "Invalid end state for parser."},
      {"{\"access_token\": \"tok-bad\", \"token_type\": \"Bearer\", \"expires_in\": ", 10232,
       "Invalid end state for parser."},
      {"{\"error\":\"invalid_grant\",\"error_description\":\"bad code\"}", 811,
       "Error: invalid_grant"},
      {"{\"access_token\":\"a.!!!.c\"}", 0, ""},
      {"{\"access_token\":\"x\",\"expires_in\":99999999999999}", 0, ""},
  };
  for (const Case& k : cases) {
    TestOAuthClient c;
    c.ClientId.AssignCStr("app");
    c.SetGrantType(3);
    c.ServerTokenURL.AssignCStr(OAuthURL("/answer/" + test::HexText(k.body)).c_str());
    EXPECT_EQ(c.ClientCredentialsGrant(), k.code) << k.body;
    EXPECT_EQ(c.Error(), k.text);
  }
  TestOAuthClient t;
  t.ClientId.AssignCStr("app");
  t.ServerTokenURL.AssignCStr(
      OAuthURL("/answer/" + test::HexText("{\"access_token\":\"part\",\"expires_in\":12,\"refr"))
          .c_str());
  EXPECT_EQ(t.ClientCredentialsGrant(), 10232);
  EXPECT_STREQ(t.Token.accessToken.CStr(), "");
  EXPECT_EQ(t.Token.accessTokenExpiration, 1000);
  t.ServerTokenURL.AssignCStr(
      OAuthURL("/answer/" + test::HexText("{\"access_token\":\"x\",\"expires_in\":99999999999999}"))
          .c_str());
  t.ClientCredentialsGrant();
  EXPECT_EQ(t.Token.accessTokenExpiration, 2147483647);
  t.Token.jwtPayload.AssignCStr("kept");
  t.ServerTokenURL.AssignCStr(
      OAuthURL("/answer/" + test::HexText("{\"access_token\":\"a.!!!.c\"}")).c_str());
  t.ClientCredentialsGrant();
  EXPECT_STREQ(t.Token.jwtPayload.CStr(), "kept");
  // A JWT access token: its payload is decoded and navigable.
  t.ServerTokenURL.AssignCStr(
      OAuthURL(
          "/answer/" +
          test::HexText("{\"access_token\":\"eyJhbGciOiJub25lIn0.eyJzdWIiOiJtZSIsIm4iOjF9.\"}"))
          .c_str());
  EXPECT_EQ(t.ClientCredentialsGrant(), 0) << t.Error();
  EXPECT_EQ(t.Answer("JWTPayload"), "{\"sub\":\"me\",\"n\":1}");
  ASSERT_EQ(t.ConfigText("JWTXPath=/json/sub", nullptr), 0);
  EXPECT_EQ(t.Answer("JWTXText"), "me");
  // The admin-consent grant adds the description.
  t.SetGrantType(4);
  t.ServerTokenURL.AssignCStr(OAuthURL("/answer/" + test::HexText(cases[4].body)).c_str());
  EXPECT_EQ(t.ClientCredentialsGrant(), 811);
  EXPECT_EQ(t.Error(), "Error: invalid_grant, description: bad code");
}

// Every secret the grants used, searched as raw bytes in everything the client logged and in
// its error texts.
TEST(OAuthClientRequests, LogsAndErrorTextsHoldNoSecret) {
  std::string seen;
  std::vector<std::string> secrets = {"s3cr&t+/=", "s3cr%26t%2B%2F%3D", "pw alice&1",
                                      "pw%20alice%261"};
  auto collect = [&](TestOAuthClient& c) {
    seen += c.Seen();
    const std::string token = c.Token.accessToken.CStr();
    if (!token.empty()) secrets.push_back(token);
    const std::string refresh = c.Token.refreshToken.CStr();
    if (!refresh.empty()) secrets.push_back(refresh);
  };
  {
    TestOAuthClient c;  // code with PKCE, then a refresh
    c.ClientId.AssignCStr("app");
    c.ClientSecret.AssignCStr("s3cr&t+/=");
    c.ServerAuthURL.AssignCStr(OAuthURL("/authorize").c_str());
    c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
    c.CodeChallengeMethod = 2;
    ByteString url, out;
    ASSERT_EQ(c.GetAuthorizationURL(url), 0);
    const std::string code = test::FollowAuthorizationURL(url.CStr());
    secrets.push_back(code);
    secrets.push_back(c.PKCEVerifier.CStr());
    c.AuthorizationCode.AssignCStr(code.c_str());
    EXPECT_EQ(c.GetAuthorization(out), 0) << c.Error();
    secrets.push_back(c.Token.accessToken.CStr());
    secrets.push_back(c.Token.refreshToken.CStr());
    c.Token.accessToken.Clear();
    EXPECT_EQ(c.GetAuthorization(out), 0) << c.Error();
    c.TokenInfoURL.AssignCStr(OAuthURL("/tokeninfo").c_str());
    EXPECT_EQ(c.ValidateToken(), 0);
    collect(c);
  }
  {
    TestOAuthClient c;  // password grant
    PasswordClient(c);
    ByteString out;
    EXPECT_EQ(c.ObtainToken(out), 0) << c.Error();
    collect(c);
  }
  {
    TestOAuthClient c;  // client credentials, refused
    c.ClientId.AssignCStr("app");
    c.ClientSecret.AssignCStr("s3cr&t+/=x");
    secrets.push_back("s3cr&t+/=x");
    c.SetGrantType(3);
    c.IncludeClientCredsInBody = 1;
    c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
    ByteString out;
    EXPECT_NE(c.GetAuthorization(out), 0);
    collect(c);
  }
  {
    TestOAuthClient c;  // device flow
    c.ClientProfile = 2;
    c.ClientId.AssignCStr("app");
    c.ClientSecret.AssignCStr("s3cr&t+/=");
    c.ServerAuthURL.AssignCStr(OAuthURL("/device/authorize").c_str());
    c.ServerTokenURL.AssignCStr(OAuthURL("/device/token").c_str());
    c.AuthorizationScope.AssignCStr("pending ok");
    ByteString out;
    EXPECT_EQ(c.GetAuthorization(out), 809);
    secrets.push_back(c.AuthorizationCode.CStr());
    EXPECT_EQ(c.GetAuthorization(out), 0) << c.Error();
    collect(c);
  }
  {
    TestOAuthClient c;  // JWT bearer and a client assertion
    c.ClientProfile = 4;
    ASSERT_EQ(c.LoadServiceAccountKey(test::OAuthPeerFile("service.json").c_str()), 0);
    ByteString out;
    EXPECT_EQ(c.GetAuthorization(out), 0) << c.Error();
    secrets.push_back(c.JWTAssertion.CStr());
    collect(c);
    TestOAuthClient a;
    a.ClientProfile = 4;
    a.JWTServiceProvider = 1;
    a.ClientId.AssignCStr("assertion-client");
    a.ServerTokenURL.AssignCStr(OAuthURL("/jwt/token").c_str());
    a.JWTAudience.AssignCStr(OAuthURL("/jwt/token").c_str());
    a.JWTCertStoreType = 7;
    a.JWTCertStore.AssignCStr(test::ReadWholeFile(test::OAuthPeerFile("key.pem")).c_str());
    EXPECT_EQ(a.GetAuthorization(out), 0) << a.Error();
    secrets.push_back(a.JWTAssertion.CStr());
    collect(a);
  }
  secrets.push_back("PRIVATE KEY");
  ASSERT_NE(seen.find("RequestBody"), std::string::npos);
  ASSERT_NE(seen.find("ResponseBody"), std::string::npos);
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret << "\n" << seen;
  }
}

TEST(OAuthClientRequests, ConfigKeysAnswerAndStoreAsTheyShould) {
  TestOAuthClient c;
  EXPECT_EQ(c.Answer("TokenInfoURL"), "https://www.googleapis.com/oauth2/v1/tokeninfo");
  EXPECT_EQ(c.Answer("DeviceGrantType"), "http://oauth.net/grant_type/device/1.0");
  EXPECT_EQ(c.Answer("WebServerHost"), "localhost");
  EXPECT_EQ(c.Answer("ReUseWebServer"), "1");
  EXPECT_EQ(c.Answer("WebServerActive"), "False");
  EXPECT_EQ(c.Answer("IncludeEmptyRedirectURI"), "True");
  EXPECT_EQ(c.Answer("AccessTokenExp"), "1000");
  EXPECT_EQ(c.Answer("AuthorizationTokenType"), "Bearer");
  EXPECT_EQ(c.Answer("JWTSignatureAlgorithm"), "RSA-SHA256");
  EXPECT_EQ(c.FollowRedirects, 1);
  ASSERT_EQ(c.ConfigText("JWTSignatureAlgorithm=rsa-sha256", nullptr), 0);
  EXPECT_STREQ(c.JWTSignatureAlgorithm.CStr(), "RS256");
  c.SetGrantType(7);
  EXPECT_EQ(c.GrantType, 0);
  ASSERT_EQ(c.ConfigText("AuthorizationURL=https://x/", nullptr), 0);
  EXPECT_EQ(c.AutoAuthorizationURL, 0);
  ASSERT_EQ(c.ConfigText("AuthorizationURL=", nullptr), 0);
  EXPECT_EQ(c.AutoAuthorizationURL, 1);
  ASSERT_EQ(c.ConfigText("FormVarCount=2", nullptr), 0);
  ASSERT_EQ(c.ConfigText("FormVarName[1]=grant_type", nullptr), 0);
  ASSERT_EQ(c.ConfigText("FormVarName[3]=lost", nullptr), 0);
  EXPECT_EQ(c.Answer("FormVarName[3]"), "");
  EXPECT_EQ(c.Answer("FormVarCount"), "2");
  EXPECT_TRUE(c.HasFormVarGrantType());
  ASSERT_EQ(c.ConfigText("Office365Resource=https://r/", nullptr), 0);
  EXPECT_EQ(c.Answer("FormVarCount"), "3");
  ASSERT_EQ(c.ConfigText("PKCEChallengeEncoding=2", nullptr), 0);
  EXPECT_EQ(c.Answer("CodeChallengeMethod"), "2");
  ASSERT_EQ(c.ConfigText("PasswordGrantUsername=zoe", nullptr), 0);
  EXPECT_EQ(c.Answer("Username"), "zoe");
  c.WebServerResponse.AssignCStr("page");
  ASSERT_EQ(c.ConfigText("ResponseLicenseURL=https://l/", nullptr), 0);
  EXPECT_TRUE(c.WebServerResponse.IsEmpty());
  c.ConfigText("AccessTokenExp=5", nullptr);  // passes on: read-only here
  EXPECT_EQ(c.Answer("AccessTokenExp"), "1000");
  EXPECT_EQ(c.GetParamName(0), std::string());
  EXPECT_EQ(c.SetParamValue(0, "x"), 169);
  EXPECT_EQ(c.Error(), "Invalid param index (out of range).");
  c.SetParamCount(1);
  EXPECT_TRUE(c.IsOutgoingParam(0));
  EXPECT_EQ(c.SetParamName(0, "scope"), 0);
  EXPECT_EQ(c.SetParamValue(0, "host scope"), 0);
  c.ClientId.AssignCStr("app");
  c.ServerAuthURL.AssignCStr("https://auth/?x=1");
  c.AuthorizationScope.AssignCStr("engine scope");
  ByteString url;
  ASSERT_EQ(c.GetAuthorizationURL(url), 0);
  EXPECT_EQ(std::string(url.CStr())
                .rfind("https://auth/?x=1&scope=host%20scope&client_id=app&"
                       "response_type=code&code_challenge=",
                       0),
            0u)
      << url.CStr();
  c.SetTokenType("mac");
  EXPECT_EQ(c.Answer("AuthorizationTokenType"), "MAC");
}

}  // namespace
}  // namespace tavrel
