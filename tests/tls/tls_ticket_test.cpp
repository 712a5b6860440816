#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tls/tls_ticket.h"

namespace tavrel {
namespace {

TLSTicketState Sample() {
  ByteString secret;
  secret.AppendRepeated(0x5A, 48);
  TLSTicketState state(0x0304, 0x1302, secret, 1700000000u);
  state.maxEarlyData = 16384;
  return state;
}

// The fixed layout, a round trip, and every kind of damage passed over.
TEST(TLSTicket, LayoutRoundTripAndDamage) {
  ByteString ticket;
  ASSERT_EQ(0, ProtectTicket(Sample(), ticket));
  const int32_t n = 2 + 2 + 2 + 48 + 4 + 4;
  ASSERT_EQ(16 + 16 + 2 + n + 32, ticket.Length());
  EXPECT_EQ(0, std::memcmp(ticket.Bytes(), "FEI45 Gjwblb Ltc", 16));
  EXPECT_EQ(n, ticket.Bytes()[32] << 8 | ticket.Bytes()[33]);
  ByteString again;
  ASSERT_EQ(0, ProtectTicket(Sample(), again));
  EXPECT_FALSE(std::memcmp(ticket.Bytes() + 16, again.Bytes() + 16, 16) == 0);  // fresh IV

  TLSTicketState out;
  ASSERT_EQ(0, UnprotectTicket(out, ticket.Bytes(), ticket.Length()));
  EXPECT_EQ(0x0304, out.version);
  EXPECT_EQ(0x1302, out.suite);
  EXPECT_TRUE(out.secret.Equals(Sample().secret));
  EXPECT_EQ(1700000000u, out.created);
  EXPECT_EQ(16384u, out.maxEarlyData);

  for (int32_t at : {0, 20, 33, 40, ticket.Length() - 1}) {
    ByteString changed;
    changed.AppendString(ticket);
    changed.Bytes()[at] ^= 1;
    TLSTicketState state;
    // The MAC covers the key name, the IV, the length and the encrypted state.
    EXPECT_EQ(kResultBadTicket, UnprotectTicket(state, changed.Bytes(), changed.Length())) << at;
  }
  TLSTicketState state;
  EXPECT_EQ(kResultBadTicket, UnprotectTicket(state, ticket.Bytes(), ticket.Length() - 1));
  EXPECT_EQ(kResultBadTicket, UnprotectTicket(state, ticket.Bytes(), 40));
  EXPECT_EQ(kResultBadTicket, UnprotectTicket(state, nullptr, 0));
}

TEST(TLSTicket, LifetimeLimit) {
  EXPECT_TRUE(TicketIsFresh(1000, 1000 + 604800));
  EXPECT_FALSE(TicketIsFresh(1000, 1000 + 604801));
  EXPECT_FALSE(TicketIsFresh(1000, 999));  // issued in the future
}

// Connections on several threads share one process key: each opens the others' tickets.
TEST(TLSTicket, OneKeyAcrossThreads) {
  std::vector<ByteString> tickets(4);
  std::vector<std::thread> threads;
  for (auto& t : tickets) threads.emplace_back([&t] { ProtectTicket(Sample(), t); });
  for (auto& t : threads) t.join();
  for (const ByteString& t : tickets) {
    TLSTicketState out;
    EXPECT_EQ(0, UnprotectTicket(out, t.Bytes(), t.Length()));
  }
}

}  // namespace
}  // namespace tavrel
