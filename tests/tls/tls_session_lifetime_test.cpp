// Sessions resumed by session id live a limited time: the server's cache entries and the
// client's saved session are refused for resumption once their lifetime (24 hours unless the
// cache is given another) has passed since the full handshake that made them; resuming does
// not make a session younger.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/sleep_at_least.h"
#include "tls/tls_conversation.h"

namespace tavrel {
namespace {

using test::tls::Conversation;

constexpr int32_t kTLS12 = 0x0C00;
constexpr uint64_t kDay = 24ull * 60 * 60 * 1000;

// A listening server's engine whose cache its connections share.
struct Listener {
  Listener() {
    engine.Reset(&owner, 0);
    engine.enabledProtocols = kTLS12;
    test::tls::LoadOwnCertificate(engine, test::tls::TheServerFiles().dir + "/rsa");
  }
  test::tls::AcceptingTransport owner;
  TLSEngine engine;
};

// A connection of the listener with a client that takes the earlier client's session (none
// when earlier is null); whether both ends resumed.
bool Connect(Listener& listener, const TLSEngine* earlier, TLSEngine* keep = nullptr,
             int64_t ageShift = 0) {
  Conversation talk(kTLS12, 0xC02F, "");
  EXPECT_EQ(0, talk.server.CopyConfiguration(listener.engine));
  if (earlier) {
    EXPECT_EQ(0, talk.client.CopyConfiguration(*earlier));
  }
  talk.client.enabledProtocols = kTLS12;
  talk.client.reuseSession = 1;
  talk.client.session.createdTime -= static_cast<uint64_t>(ageShift);
  EXPECT_EQ(0, talk.Handshake()) << talk.Failures();
  EXPECT_EQ(talk.client.resumed, talk.server.resumed);
  talk.ExchangeData();
  if (keep) {
    EXPECT_EQ(0, keep->CopyConfiguration(talk.client));
  }
  return talk.client.resumed != 0;
}

TEST(TLSSessionLifetime, ClientOffersASessionIdForADayAtMost) {
  Listener listener;
  EXPECT_EQ(SessionCache::kDefaultLifetime, listener.engine.sessionCache->lifetime);
  TLSEngine saved;
  ASSERT_FALSE(Connect(listener, nullptr, &saved));
  EXPECT_NE(0u, saved.session.createdTime);
  const uint64_t made = saved.session.createdTime;
  EXPECT_TRUE(Connect(listener, &saved, nullptr, static_cast<int64_t>(kDay - 60000)));
  // A day and a second old: offered no more, a full handshake.
  EXPECT_FALSE(Connect(listener, &saved, nullptr, static_cast<int64_t>(kDay + 1000)));
  // Resuming keeps the time of the full handshake.
  TLSEngine resumed;
  ASSERT_TRUE(Connect(listener, &saved, &resumed));
  EXPECT_EQ(made, resumed.session.createdTime);
  // The client's own cache gives its lifetime too.
  saved.sessionCache->lifetime = 60;
  EXPECT_FALSE(Connect(listener, &saved, nullptr, 61000));
}

TEST(TLSSessionLifetime, ServerResumesWithinTheCacheLifetimeOnly) {
  Listener listener;
  listener.engine.sessionCache->lifetime = 2;
  TLSEngine saved;
  ASSERT_FALSE(Connect(listener, nullptr, &saved));
  const auto start = std::chrono::steady_clock::now();
  test::SleepAtLeast(std::chrono::milliseconds(1200));
  // Resumed after 1.2 s: the entry it adds again keeps the first one's time.
  EXPECT_TRUE(Connect(listener, &saved));
  test::SleepAtLeast(start + std::chrono::milliseconds(2200) - std::chrono::steady_clock::now());
  EXPECT_FALSE(Connect(listener, &saved));
}

TEST(TLSSessionLifetime, CacheDropsExpiredEntries) {
  SessionCache cache;
  cache.lifetime = 0;
  TLSSession s;
  const uint8_t id[32] = {7};
  s.sessionId.Assign(id, 32);
  s.masterSecret.Assign(id, 32);
  ASSERT_EQ(0, cache.Add(s));
  CachedSession found;
  EXPECT_FALSE(cache.Find(s.sessionId, found));
  EXPECT_EQ(0, cache.Count());
  cache.lifetime = 1;
  ASSERT_EQ(0, cache.Add(s));
  EXPECT_TRUE(cache.Find(s.sessionId, found));
  test::SleepAtLeast(std::chrono::milliseconds(1100));
  cache.Purge();
  EXPECT_EQ(0, cache.Count());
}

}  // namespace
}  // namespace tavrel
