/*
 * Checks 32-bit tick arithmetic with fixed values on both sides of the wrap, then reads the
 * running clocks and holds them to loose bounds, since sleeps and separate clock reads never agree
 * exactly.
 */
#include "platform/clock.h"
#include "support/sleep_at_least.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

TEST(Clock, ElapsedTicksSurviveTheWrap) {
  struct Case {
    uint32_t start, now, elapsed;
  };
  const Case cases[] = {
      {1000, 1500, 500},
      {0xFFFFFF00u, 0x00000100u, 0x200},  // the counter wrapped after 49.7 days
      {0xFFFFFFFFu, 0, 1},
      {5, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::TickElapsed(c.start, c.now), c.elapsed);
}

TEST(Clock, TimeoutsPassOnlyAfterTheirTime) {
  // A deadline computed as start + timeout would wrap to a small number and look passed at
  // once; the elapsed-time test does not.
  const uint32_t start = 0xFFFFF000u;
  EXPECT_FALSE(plat::TickTimeoutPassed(start, 30000, start + 10));
  // The limit is exclusive: exactly 30000 ms elapsed has not passed, 30001 has. Here start + 30000
  // itself wraps, to 0x6530.
  EXPECT_FALSE(plat::TickTimeoutPassed(start, 30000, start + 30000));
  EXPECT_TRUE(plat::TickTimeoutPassed(start, 30000, start + 30001));
  EXPECT_FALSE(plat::TickTimeoutPassed(100, 30000, 200));
}

TEST(Clock, TickCountAdvancesInMilliseconds) {
  const uint32_t before = plat::GetTickCount();
  tavrel::test::SleepAtLeast(std::chrono::milliseconds(50));
  const uint32_t elapsed = plat::TickElapsed(before, plat::GetTickCount());
  // The floor lies below the 50 ms slept because a tick count may advance in coarse steps; the
  // ceiling leaves room for a busy machine.
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(Clock, SystemTimeMatchesTheStandardClock) {
  uint64_t fileTime = 0;
  ASSERT_TRUE(plat::GetSystemFileTime(&fileTime));
  // File time counts 100 ns units, so 10000 make a millisecond; the subtraction moves the 1601
  // epoch to 1970.
  const int64_t unixMs = static_cast<int64_t>(fileTime / 10000) - 11644473600000;
  const int64_t reference = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  EXPECT_LT(std::llabs(unixMs - reference), 2000);
}

TEST(Clock, LocalAndUtcRoundTrip) {
  const uint64_t utc = 133540000000000000u;  // 2024-03-05
  uint64_t local = 0, back = 0;
  ASSERT_TRUE(plat::UtcToZoneLocal(utc, &local));
  ASSERT_TRUE(plat::ZoneLocalToUtc(local, &back));
  EXPECT_EQ(back, utc);
  // Offsets of the zones in use lie within a day.
  const int64_t offset = static_cast<int64_t>(local - utc);
  EXPECT_LE(std::llabs(offset), int64_t{864000000000});
}

}  // namespace
