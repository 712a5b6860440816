// ObtainToken and the token cache with an injected clock, under Wine.
#include <gtest/gtest.h>

#include <string>

#include "oauth/unix_time.h"
#include "oauth_peer.h"

namespace tavrel {
namespace {

using test::OAuthIssued;
using test::OAuthLastBody;
using test::OAuthURL;
using test::TestOAuthClient;

int64_t g_now = 0;
int64_t Clock() {
  return g_now;
}

class OAuthClientCache : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1800000000;
    SetUnixClockForTesting(Clock);
  }
  void TearDown() override { SetUnixClockForTesting(nullptr); }

  static void PasswordUser(OAuthClient& c, const char* user, const char* password) {
    c.ClientId.AssignCStr("app");
    c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
    c.SetGrantType(2);
    c.Username.AssignCStr(user);
    c.ClientSecret.AssignCStr(password);
  }
  static std::string Obtain(OAuthClient& c) {
    ByteString token;
    EXPECT_EQ(c.ObtainToken(token), 0) << c.LastErrorText.CStr();
    return token.CStr();
  }
  // The next grant must ask again: the token fields are what a host clears.
  static void ForgetToken(OAuthClient& c) {
    c.Token.accessToken.Clear();
    c.Token.refreshToken.Clear();
  }
};

TEST_F(OAuthClientCache, ReusedFor899SecondsThenRefreshed) {
  TestOAuthClient c;
  PasswordUser(c, "alice", "pw alice&1");
  const int before = OAuthIssued("alice");
  const std::string first = Obtain(c);
  EXPECT_EQ(first.rfind("at%2Falice%2B", 0), 0u);
  EXPECT_EQ(OAuthIssued("alice"), before + 1);
  ForgetToken(c);
  g_now += 899;
  EXPECT_EQ(Obtain(c), first);
  EXPECT_EQ(OAuthIssued("alice"), before + 1);
  ForgetToken(c);
  g_now += 1;
  const std::string second = Obtain(c);
  EXPECT_NE(second, first);
  EXPECT_EQ(OAuthIssued("alice"), before + 2);
  EXPECT_EQ(OAuthLastBody().rfind("refresh_token=rt%2Falice%2B", 0), 0u) << OAuthLastBody();
  bool refreshing = false, obtained = false;
  for (const std::string& line : c.sink.logs) {
    refreshing |= line == "Info: Refreshing OAuth token.";
    obtained |= line ==
                "Info: OAuth token obtained. (token=******, refresh_token=******, "
                "timestamp=1800000900, expire=1000)";
  }
  EXPECT_TRUE(refreshing && obtained) << c.Seen();
}

TEST_F(OAuthClientCache, ALifetimeOfZeroIsNeverFreshButItsRefreshTokenIsUsed) {
  TestOAuthClient c;
  c.ClientId.AssignCStr("app");
  c.SetGrantType(3);
  // {"access_token":"short","expires_in":0,"refresh_token":"r0"}
  c.ServerTokenURL.AssignCStr(
      OAuthURL("/answer/7b226163636573735f746f6b656e223a2273686f7274222c22657870697265735f696e22"
               "3a302c22726566726573685f746f6b656e223a227230227d")
          .c_str());
  EXPECT_EQ(Obtain(c), "short");
  ForgetToken(c);
  EXPECT_EQ(Obtain(c), "short");
  EXPECT_EQ(OAuthLastBody(), "refresh_token=r0&client_id=app&grant_type=refresh_token");
}

TEST_F(OAuthClientCache, ScopesUsersSubjectsAndObjectsKeepTheirOwnTokens) {
  TestOAuthClient c;
  PasswordUser(c, "alice", "pw alice&1");
  c.AuthorizationScope.AssignCStr("one");
  const std::string one = Obtain(c);
  ForgetToken(c);
  c.AuthorizationScope.AssignCStr("two");
  const std::string two = Obtain(c);
  EXPECT_NE(one, two);
  ForgetToken(c);
  c.AuthorizationScope.AssignCStr("one");
  EXPECT_EQ(Obtain(c), one);
  // Another user of the same client gets a token of its own.
  ForgetToken(c);
  const int bobBefore = OAuthIssued("bob");
  PasswordUser(c, "bob", "pw-bob");
  EXPECT_EQ(Obtain(c).rfind("at%2Fbob%2B", 0), 0u);
  EXPECT_EQ(OAuthIssued("bob"), bobBefore + 1);
  // A second object with the same settings has an empty cache.
  TestOAuthClient other;
  PasswordUser(other, "bob", "pw-bob");
  EXPECT_NE(Obtain(other), Obtain(c));
  EXPECT_EQ(OAuthIssued("bob"), bobBefore + 2);
  // Two impersonated subjects of one service account.
  TestOAuthClient j;
  j.ClientProfile = 4;
  ASSERT_EQ(j.LoadServiceAccountKey(test::OAuthPeerFile("service.json").c_str()), 0) << j.Error();
  g_now = UnixTimeNow();  // the server checks exp against its own clock
  SetUnixClockForTesting(nullptr);
  j.JWTSubject.AssignCStr("dave");
  const std::string dave = Obtain(j);
  ForgetToken(j);
  j.JWTSubject.AssignCStr("erin");
  const std::string erin = Obtain(j);
  EXPECT_EQ(dave.rfind("at%2Fdave%2B", 0), 0u);
  EXPECT_EQ(erin.rfind("at%2Ferin%2B", 0), 0u);
  ForgetToken(j);
  j.JWTSubject.AssignCStr("dave");
  EXPECT_EQ(Obtain(j), dave);
}

TEST_F(OAuthClientCache, AClockPast2038) {
  g_now = 4102444800LL;  // 2100-01-01
  TestOAuthClient c;
  PasswordUser(c, "alice", "pw alice&1");
  const std::string first = Obtain(c);
  ForgetToken(c);
  g_now += 899;
  EXPECT_EQ(Obtain(c), first);
  bool logged = false;
  for (const std::string& line : c.sink.logs) {
    logged |= line.find("timestamp=4102444800, expire=1000)") != std::string::npos;
  }
  EXPECT_TRUE(logged) << c.Seen();
}

TEST_F(OAuthClientCache, ResetEmptiesTheCacheAndKeepsTheClientIdentity) {
  TestOAuthClient c;
  PasswordUser(c, "alice", "pw alice&1");
  const std::string first = Obtain(c);
  ASSERT_EQ(c.Reset(), 0);
  EXPECT_STREQ(c.ClientId.CStr(), "app");
  EXPECT_STREQ(c.ClientSecret.CStr(), "pw alice&1");
  EXPECT_STREQ(c.Username.CStr(), "alice");
  EXPECT_EQ(c.Cache.Count(), 0);
  c.ServerTokenURL.AssignCStr(OAuthURL("/token").c_str());
  EXPECT_NE(Obtain(c), first);
}

}  // namespace
}  // namespace tavrel
