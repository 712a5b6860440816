/*
 * Checks where an engine gets its random bytes and clock, and what a copied engine takes over. The
 * first test plugs in a fixed environment to get exact bytes, then clears the pointer and checks
 * the default one by its properties. The second lets a copy read a record meant for the server it
 * was copied from.
 */
#include <gtest/gtest.h>

#include "platform/startup.h"
#include "tls/tls_engine.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

#if defined(_WIN32)
// The engines run inside started components: on Windows the start-up loads the system
// generator.
class StartedLibrary : public ::testing::Environment {
 public:
  void SetUp() override { plat::EnsureStarted(); }
};

// Registered during static initialisation, so SetUp runs before the first test; googletest owns
// the object and deletes it.
const ::testing::Environment* const kStarted =
    ::testing::AddGlobalTestEnvironment(new StartedLibrary);
#endif

TEST(TLSEnvironment, RandomWithTimeLeadsWithTheClock) {
  TLSEngine engine;
  test::tls::FixedEnvironment fixed;
  engine.environment = &fixed;
  ByteString random;
  ASSERT_EQ(0, engine.RandomWithTime(32, random));
  EXPECT_EQ("5f5e1000", test::tls::ToHex(random.Bytes(), 4));
  EXPECT_EQ(0x44, random.Bytes()[4]);
  // Fewer than five bytes carry no time.
  fixed.next = 0x40;
  ASSERT_EQ(0, engine.RandomWithTime(4, random));
  EXPECT_EQ("40414243", test::tls::ToHex(random.Bytes(), 4));
  engine.environment = nullptr;
  ByteString a, b;
  ASSERT_EQ(0, engine.RandomWithTime(32, a));
  ASSERT_EQ(0, engine.RandomWithTime(32, b));
  EXPECT_FALSE(a.Equals(b));
  const uint32_t now = DefaultTLSEnvironment().UnixTime();
  EXPECT_GT(now, 1700000000u);
  // The clock may tick between the two reads, so just the top byte is compared.
  EXPECT_EQ(now >> 24, a.Bytes()[0]);
  // A count from 1970 would be near 1,700,000,000,000 ms; this bound needs a much earlier epoch.
  EXPECT_GT(DefaultTLSEnvironment().CurrentTimeMillis(), 13000000000000ull);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// A copied engine carries the settings and keyed states: it reads what the original's peer
// sends next.
TEST(TLSEngineCopy, CopyConfigurationKeepsSettingsAndStates) {
  test::tls::EnginePair pair(0xC02F, 0x0303);
  pair.server.SetEnabledCipherSuites("tls_aes_128_gcm_sha256");
  pair.server.alpnProtocols.AssignCStr("h2");
  pair.server.enabledProtocols = 0x0C00;
  TLSEngine copy;
  test::tls::MemoryTransport owner;
  copy.Reset(&owner, 1);
  ASSERT_EQ(0, copy.CopyConfiguration(pair.server));
  EXPECT_STREQ("TLS_AES_128_GCM_SHA256", copy.enabledCipherSuites.CStr());
  EXPECT_STREQ("h2", copy.alpnProtocols.CStr());
  EXPECT_EQ(0, copy.role);
  EXPECT_EQ(0x0C00, copy.enabledProtocols);
  // The copy has run no handshake of its own, so its state is set by hand before it reads.
  copy.tlsState = 2;
  const test::tls::Bytes data(50, 'c');
  int32_t sent = 0;
  ASSERT_EQ(0, pair.client.SendApplicationData(data.data(), 50, sent));
  const test::tls::Bytes wire = pair.clientOwner.Take();
  ASSERT_EQ(0, copy.ReceiveData(wire.data(), static_cast<int32_t>(wire.size())));
  EXPECT_EQ(data, owner.delivered);
  copy.SetEnabledCipherSuites("");
  EXPECT_STREQ("*", copy.enabledCipherSuites.CStr());
}

}  // namespace
}  // namespace tavrel
