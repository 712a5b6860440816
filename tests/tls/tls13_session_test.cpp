// The session record's times and tests, the engine's resumption condition, and the version a
// server takes from supported_versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

// Drives the session record with a clock that moves only when a test changes now, so validity and
// ticket age can be checked to the millisecond. The first test hands that clock straight to the
// session methods; the second installs it as the engine's environment, where it decides whether
// the engine's own session may be resumed. The last test needs no clock and runs a table of
// version offers, each against a fresh server engine.
class Clock : public test::tls::FixedEnvironment {
 public:
  uint64_t CurrentTimeMillis() override { return now; }
  uint64_t now = 1000000;
};

TEST(TLS13Session, TimesAndTests) {
  Clock clock;
  TLSSession s;
  EXPECT_FALSE(s.IsValid(clock));
  EXPECT_FALSE(s.HoldsTLS13Ticket());
  s.sessionId = ByteString("id", 2);
  EXPECT_FALSE(s.IsValid(clock));  // no master secret
  // One byte is enough here: with an id set, the session becomes valid as soon as the secret is
  // not empty, whatever its length.
  s.masterSecret.Assign(reinterpret_cast<const uint8_t*>("m"), 1);
  EXPECT_TRUE(s.IsValid(clock));
  EXPECT_TRUE(s.MatchesId(ByteString("id", 2)));
  EXPECT_FALSE(s.MatchesId(ByteString("i", 1)));
  // With a ticket only its lifetime counts.
  s.ticket = ByteString("t", 1);
  // The lifetime is in seconds and the clock in milliseconds. Created at 1000000, the ticket is
  // still valid at 1009999 and expired at 1010000, when its age equals the lifetime.
  s.ticketLifetime = 10;
  s.ticketAgeAdd = 0xFFFFFFF0u;
  s.SetCreatedTime(clock);
  EXPECT_TRUE(s.HoldsTLS13Ticket());
  clock.now += 9999;
  EXPECT_TRUE(s.IsValid(clock));
  // The sum comes back in 64 bits without wrapping. Its low 32 bits are the sum modulo 2^32, where
  // adding 0xFFFFFFF0 is the same as subtracting 16, so 9999 becomes 9983.
  EXPECT_EQ(uint64_t{9999} + 0xFFFFFFF0u, s.ObfuscatedTicketAge(clock));
  EXPECT_EQ(9999u - 16u, static_cast<uint32_t>(s.ObfuscatedTicketAge(clock)));
  clock.now += 1;
  EXPECT_FALSE(s.IsValid(clock));
  TLSSession later;
  clock.now += 5;
  later.SetCreatedTime(clock);
  EXPECT_TRUE(s.IsOlderThan(later));
  EXPECT_FALSE(later.IsOlderThan(s));
  s.serverName.AssignCStr("example.com");
  EXPECT_TRUE(s.MatchesHost("example.com"));
  EXPECT_FALSE(s.MatchesHost("EXAMPLE.com"));
  EXPECT_FALSE(s.MatchesHost("example.co"));
  TLSSession nonceOnly;
  // The explicit length makes the zero byte count as a one-byte nonce, and a nonce without a
  // ticket is enough.
  nonceOnly.ticketNonce = ByteString("\x00", 1);
  EXPECT_TRUE(nonceOnly.HoldsTLS13Ticket());
}

TEST(TLS13Session, CanResume) {
  Clock clock;
  test::tls::MemoryTransport owner;
  TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.environment = &clock;
  EXPECT_FALSE(engine.CanResume());
  engine.session.ticket = ByteString("t", 1);
  engine.session.ticketLifetime = 1;
  engine.session.SetCreatedTime(clock);
  EXPECT_TRUE(engine.CanResume());
  engine.reuseSession = 0;
  EXPECT_FALSE(engine.CanResume());
  engine.reuseSession = 1;
  // Exactly 1000 ms uses up the one-second lifetime, although reuse is on again. The copy below is
  // taken from this expired session, so copying does not depend on validity.
  clock.now += 1000;
  EXPECT_FALSE(engine.CanResume());
  // The ticket fields travel with the configuration.
  TLSEngine copy;
  copy.Reset(&owner, 1);
  engine.session.ticketNonce = ByteString("n", 1);
  engine.session.ticketAgeAdd = 5;
  engine.session.resumptionSecret.Assign(reinterpret_cast<const uint8_t*>("rs"), 2);
  ASSERT_EQ(0, copy.CopyConfiguration(engine));
  EXPECT_TRUE(copy.session.ticketNonce.Equals(engine.session.ticketNonce));
  EXPECT_TRUE(copy.session.resumptionSecret.Equals(engine.session.resumptionSecret));
  EXPECT_EQ(5u, copy.session.ticketAgeAdd);
  EXPECT_EQ(1u, copy.session.ticketLifetime);
  EXPECT_EQ(engine.session.createdTime, copy.session.createdTime);
}

TEST(TLS13Session, NegotiateSupportedVersion) {
  const struct {
    int32_t mask;
    std::vector<uint16_t> offered;
    bool refuse13;
    uint16_t legacy;
    uint16_t chosen;
    std::string error;
  } cases[] = {
      {0x3C00, {0x0304, 0x0303}, false, 0x0303, 0x0304, ""},
      {0x3C00, {0x0304, 0x0303}, true, 0x0303, 0x0303, ""},
      {0x0C00, {0x7A7A, 0x0304, 0x0303}, false, 0x0303, 0x0303, ""},
      {0x1C00, {0x0304, 0x0303}, false, 0x0303, 0x0303, ""},  // one TLS 1.3 bit is not enough
      {0x3000,
       {0x0303, 0x0302},
       false,
       0x0303,
       0,
       "276 Negotiate SSL version failed: client wants TLS1.2,TLS1.1"},
      {0x3000, {0x7A7A}, false, 0x0303, 0, "276 Negotiate SSL version failed: client wants 0x7A7A"},
      {0x3C00, {0x0304}, false, 0x0200, 0, "278 SSL 2.0 not supported"},
  };
  for (const auto& c : cases) {
    test::tls::MemoryTransport owner;
    TLSEngine engine;
    engine.Reset(&owner, 0);
    engine.enabledProtocols = c.mask;
    // Starts at a value that no row expects, so the failing rows show that the engine itself
    // writes 0.
    uint16_t chosen = 1;
    const int rc = engine.NegotiateSupportedVersion(c.legacy, c.offered, c.refuse13, chosen);
    EXPECT_EQ(c.chosen, chosen);
    if (c.error.empty()) {
      EXPECT_EQ(0, rc);
    } else {
      EXPECT_NE(0, rc);
      ASSERT_FALSE(owner.errors.empty());
      EXPECT_EQ(c.error, owner.errors.back());
    }
  }
}

}  // namespace
}  // namespace tavrel
