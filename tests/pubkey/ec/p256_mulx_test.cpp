// The MULX kernel of P-256's Montgomery product against the portable one: every pair of values
// whose limbs come from the carry-heavy patterns (all ones, 2^32 - 1, 2^63, 0, 1, ...), the
// values next to p among them, and a long run of random values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/cpu_features.h"
#include "pubkey/ec/compact_field.h"
#include "pubkey/ec/p256_mulx.h"

namespace tavrel {
namespace {

using Value = std::vector<uint64_t>;

constexpr uint64_t kP[4] = {0xffffffffffffffffu, 0x00000000ffffffffu, 0, 0xffffffff00000001u};

bool BelowP(const uint64_t* v) {
  for (int i = 3; i >= 0; --i) {
    if (v[i] != kP[i]) return v[i] < kP[i];
  }
  return false;
}

bool KernelRuns() {
  const CpuFeatures f = DetectedCpuFeatures();
  return compact::P256MulxBuilt() && f.bmi2 && f.adx && kLimbBits == 64;
}

void ExpectSameProduct(const uint64_t* a, const uint64_t* b) {
  CompactLimb expected[kCompactLimbs] = {};
  CompactLimb la[kCompactLimbs] = {}, lb[kCompactLimbs] = {};
  for (int i = 0; i < 4; ++i) {
    la[i] = static_cast<CompactLimb>(a[i]);
    lb[i] = static_cast<CompactLimb>(b[i]);
  }
  compact::MulP256(la, lb, expected);
  uint64_t got[4];
  compact::P256MulxMul(a, b, got);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(got[i], static_cast<uint64_t>(expected[i]))
        << "limb " << i << " of " << std::hex << a[3] << ":" << a[2] << ":" << a[1] << ":" << a[0]
        << " x " << b[3] << ":" << b[2] << ":" << b[1] << ":" << b[0];
  }
}

TEST(P256Mulx, MatchesThePortableProductOnCarryHeavyLimbs) {
  if (!KernelRuns()) GTEST_SKIP() << "no BMI2/ADX here";
  const uint64_t patterns[] = {0,
                               1,
                               0xffffffffu,
                               0x100000000u,
                               0x8000000000000000u,
                               0xfffffffffffffffeu,
                               0xffffffffffffffffu};
  std::vector<Value> values;
  for (uint64_t l3 : patterns)
    for (uint64_t l2 : patterns)
      for (uint64_t l1 : patterns)
        for (uint64_t l0 : patterns) {
          const uint64_t v[4] = {l0, l1, l2, l3};
          if (BelowP(v)) values.push_back(Value(v, v + 4));
        }
  // p - 1, p - 2 and p - 2^32 (whose reductions carry through every limb).
  values.push_back({kP[0] - 1, kP[1], kP[2], kP[3]});
  values.push_back({kP[0] - 2, kP[1], kP[2], kP[3]});
  values.push_back({kP[0] - 0xffffffffu, kP[1], kP[2], kP[3]});
  ASSERT_GT(values.size(), 1000u);
  for (const Value& a : values)
    for (const Value& b : values) {
      ExpectSameProduct(a.data(), b.data());
      if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(P256Mulx, MatchesThePortableProductOnRandomValuesAndInPlace) {
  if (!KernelRuns()) GTEST_SKIP() << "no BMI2/ADX here";
  std::mt19937_64 random(256);
  uint64_t a[4], b[4];
  for (int k = 0; k < 200000; ++k) {
    do {
      for (uint64_t& l : a) l = random();
    } while (!BelowP(a));
    do {
      for (uint64_t& l : b) l = random();
    } while (!BelowP(b));
    ExpectSameProduct(a, b);
    if (HasFatalFailure()) return;
  }
  // out may be either input (the point formulas square in place).
  uint64_t x[4] = {a[0], a[1], a[2], a[3]};
  CompactLimb expected[kCompactLimbs] = {};
  CompactLimb la[kCompactLimbs] = {};
  for (int i = 0; i < 4; ++i) la[i] = static_cast<CompactLimb>(a[i]);
  compact::MulP256(la, la, expected);
  compact::P256MulxMul(x, x, x);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], static_cast<uint64_t>(expected[i]));
}

}  // namespace
}  // namespace tavrel
