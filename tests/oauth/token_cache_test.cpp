#include "oauth/token_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

std::string Key(const TokenCacheSettings& s) {
  ByteString key;
  EXPECT_EQ(FormatCacheKey(s, key), 0);
  return std::string(key.CStr(), key.Length());
}

TEST(TokenCache, KeyHoldsTheSettingsLinesAndOnlyADigestOfTheKeyStore) {
  TokenCacheSettings s;
  s.grantType = 2;
  s.clientId = "app";
  s.clientSecret = "sec";
  s.serverAuthURL = "https://a/";
  s.serverTokenURL = "https://t/";
  s.scope = "x y";
  s.username = "alice";
  s.jwtCertStore = "-----BEGIN PRIVATE KEY-----secret-----END PRIVATE KEY-----";
  s.jwtCertStoreLength = 59;
  std::string key = Key(s);
  EXPECT_EQ(
      key.rfind("OauthGrantType=2\r\nOauthClientID=app\r\nOauthClientSecret=sec\r\n"
                "OauthServerAuthURL=https://a/\r\nOauthServerTokenURL=https://t/\r\n"
                "OauthAuthorizationScope=x y\r\nOauthClientProfile=0\r\nOauthUsername=alice\r\n",
                0),
      0u);
  EXPECT_EQ(key.find("secret"), std::string::npos);
  EXPECT_NE(key.find("OauthJWTCertStoreSHA256="), std::string::npos);
  // Each setting that selects a token selects another entry.
  TokenCacheSettings t = s;
  t.username = "bob";
  EXPECT_NE(Key(t), key);
  t = s;
  t.jwtSubject = "other";
  EXPECT_NE(Key(t), key);
  t = s;
  t.clientId = "APP";
  EXPECT_NE(Key(t), key);
}

TEST(TokenCache, StoreReplacesFindIsExactAndCachesStaySeparate) {
  TokenCache cache, other;
  ByteString a("key-a"), b("key-b"), upper("KEY-A");
  ASSERT_EQ(cache.Store(a, "t1", "r1", 100, 1000), 0);
  ASSERT_EQ(cache.Store(b, "t2", "", 200, 0), 0);
  ASSERT_EQ(cache.Store(a, "t3", "r3", 5000000000LL, 3600), 0);
  EXPECT_EQ(cache.Count(), 2);
  CachedToken found;
  ASSERT_EQ(cache.Find(a, found), 0);
  EXPECT_STREQ(found.token.CStr(), "t3");
  EXPECT_STREQ(found.refreshToken.CStr(), "r3");
  EXPECT_EQ(found.timestamp, 5000000000LL);
  EXPECT_EQ(found.lifetime, 3600);
  ASSERT_EQ(cache.Find(upper, found), 0);
  EXPECT_TRUE(found.token.IsEmpty());
  EXPECT_EQ(found.timestamp, 0);
  ASSERT_EQ(other.Find(a, found), 0);
  EXPECT_TRUE(found.token.IsEmpty());
  ASSERT_EQ(cache.Clear(), 0);
  EXPECT_EQ(cache.Count(), 0);
}

TEST(TokenCache, FreshWhileNinetyPercentOfTheLifetimeHasNotPassed) {
  struct Case {
    int64_t timestamp, lifetime, now;
    bool fresh;
  } cases[] = {
      {1000, 1000, 1899, true},
      {1000, 1000, 1900, false},
      {1000, 0, 1000, false},
      {4102444800LL, 1000, 4102444800LL + 899, true},  // 2100
      {4102444800LL, 1000, 4102444800LL + 900, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTokenFresh(c.timestamp, c.lifetime, c.now), c.fresh) << c.now;
  }
}

}  // namespace
}  // namespace tavrel
