#include "net/portable/transfer_rate.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(TransferRate, NoLimitAnswersMinusOne) {
  TransferRateWindow w;
  EXPECT_EQ(-1, w.Rate(0, 100000));
  EXPECT_EQ(-1, w.Rate(-5, 100000));
}

TEST(TransferRate, BytesPerSecondOfTheWindowRounded) {
  TransferRateWindow w;
  const uint64_t t0 = 1000000;
  EXPECT_EQ(0, w.Rate(1000, t0));  // the window starts now
  w.Add(10000, t0);
  EXPECT_EQ(0, w.Rate(1000, t0));
  EXPECT_EQ(20000, w.Rate(1000, t0 + 500));
  EXPECT_EQ(1000, w.Rate(1000, t0 + 10000));
  EXPECT_EQ(3333, w.Rate(1000, t0 + 3000));
}

TEST(TransferRate, WindowRestartsAfterAMinuteWithoutSending) {
  TransferRateWindow w;
  const uint64_t t0 = 5000000;
  w.Rate(1000, t0);
  w.Add(60000, t0);
  EXPECT_EQ(1000, w.Rate(1000, t0 + 60000));
  EXPECT_EQ(0, w.Rate(1000, t0 + 60001));
  EXPECT_EQ(0, w.bytes);
}

}  // namespace
}  // namespace tavrel
