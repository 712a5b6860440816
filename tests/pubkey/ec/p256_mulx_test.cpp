// The MULX kernels of P-256's Montgomery products and squares (modulo p and modulo the order n)
// against the portable ones: every pair of values whose limbs come from the carry-heavy patterns
// (all ones, 2^32 - 1, 2^63, 0, 1, ...), the values next to the modulus among them, and a long
// run of random values.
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

// Limbs run from the least significant to the most significant, so the last entry holds the top 64
// bits.
constexpr uint64_t kP[4] = {0xffffffffffffffffu, 0x00000000ffffffffu, 0, 0xffffffff00000001u};
constexpr uint64_t kN[4] = {0xf3b9cac2fc632551u, 0xbce6faada7179e84u, 0xffffffffffffffffu,
                            0xffffffff00000000u};

// A modulus with its two kernels.
struct Kernels {
  const char* name;
  const uint64_t* modulus;
  // The portable kernels take CompactLimb arrays and the MULX ones plain 64-bit words, so operands
  // are copied limb by limb before a comparison.
  void (*portable)(const CompactLimb*, const CompactLimb*, CompactLimb*);
  void (*mulx)(const uint64_t*, const uint64_t*, uint64_t*);
  void (*square)(const uint64_t*, uint64_t*);
};

const Kernels kKernels[] = {
    {"p", kP, compact::MulP256, compact::P256MulxMul, compact::P256MulxSqr},
    {"n", kN, compact::MulN256, compact::N256MulxMul, compact::N256MulxSqr}};

// Strictly less, decided by the highest limb that differs; a value equal to the modulus is not
// below it. The tests use it to keep operands reduced.
bool Below(const uint64_t* v, const uint64_t* m) {
  for (int i = 3; i >= 0; --i) {
    if (v[i] != m[i]) return v[i] < m[i];
  }
  return false;
}

constexpr int kP256LimbsLast = compact::kP256Limbs - 1;

// The build must contain the kernels, the processor must have both BMI2 and ADX, and limbs must be
// 64 bits wide. Without the processor check the kernels could stop the test with an illegal
// instruction.
bool KernelRuns() {
  const CpuFeatures f = DetectedCpuFeatures();
  return compact::P256MulxBuilt() && f.bmi2 && f.adx && kLimbBits == 64;
}

void ExpectSameProduct(const Kernels& k, const uint64_t* a, const uint64_t* b) {
  // Zero-filled, because the arrays may be longer than the four limbs that are copied in.
  CompactLimb expected[kCompactLimbs] = {};
  CompactLimb la[kCompactLimbs] = {}, lb[kCompactLimbs] = {};
  for (int i = 0; i < 4; ++i) {
    la[i] = static_cast<CompactLimb>(a[i]);
    lb[i] = static_cast<CompactLimb>(b[i]);
  }
  k.portable(la, lb, expected);
  uint64_t got[4];
  k.mulx(a, b, got);
  // This compares addresses, not values: the squaring kernel is checked when a caller passes one
  // array twice. The pair loop below does so once for each value.
  if (a == b) {
    uint64_t square[4];
    k.square(a, square);
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(square[i], static_cast<uint64_t>(expected[i])) << "square";
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(got[i], static_cast<uint64_t>(expected[i]))
        << "mod " << k.name << ", limb " << i << " of " << std::hex << a[3] << ":" << a[2] << ":"
        << a[1] << ":" << a[0] << " x " << b[3] << ":" << b[2] << ":" << b[1] << ":" << b[0];
  }
}

TEST(P256Mulx, MatchesThePortableProductOnCarryHeavyLimbs) {
  if (!KernelRuns()) GTEST_SKIP() << "no BMI2/ADX here";
  // Seven patterns in four limbs make 2401 combinations. The two largest patterns as top limb lie
  // above either modulus, which leaves 5 x 343 = 1715 values.
  const uint64_t patterns[] = {0,
                               1,
                               0xffffffffu,
                               0x100000000u,
                               0x8000000000000000u,
                               0xfffffffffffffffeu,
                               0xffffffffffffffffu};
  for (const Kernels& k : kKernels) {
    const uint64_t* m = k.modulus;
    std::vector<Value> values;
    for (uint64_t l3 : patterns)
      for (uint64_t l2 : patterns)
        for (uint64_t l1 : patterns)
          for (uint64_t l0 : patterns) {
            const uint64_t v[4] = {l0, l1, l2, l3};
            if (Below(v, m)) values.push_back(Value(v, v + 4));
          }
    // The modulus minus 1, 2 and 2^32 - 1 (whose reductions carry through every limb).
    values.push_back({m[0] - 1, m[1], m[2], m[3]});
    // The lowest limb of both moduli is larger than 0xffffffff, so these subtractions do not
    // borrow and the upper limbs can be copied as they are.
    values.push_back({m[0] - 2, m[1], m[2], m[3]});
    values.push_back({m[0] - 0xffffffffu, m[1], m[2], m[3]});
    ASSERT_GT(values.size(), 1000u);
    for (const Value& a : values)
      for (const Value& b : values) {
        ExpectSameProduct(k, a.data(), b.data());
        // A fatal failure inside the helper returns from the helper alone. Without this check the
        // loop would go on through nearly three million pairs.
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

TEST(P256Mulx, MatchesThePortableProductOnRandomValuesAndInPlace) {
  if (!KernelRuns()) GTEST_SKIP() << "no BMI2/ADX here";
  for (const Kernels& k : kKernels) {
    // The fixed seed makes a failure repeatable, and both moduli start from the same sequence.
    std::mt19937_64 random(256);
    uint64_t a[4], b[4];
    for (int i = 0; i < 200000; ++i) {
      // Draws again until the value is reduced. The top limb of either modulus is so close to 2^64
      // that a repeat happens about once in 2^32 draws.
      do {
        for (uint64_t& l : a) l = random();
      } while (!Below(a, k.modulus));
      do {
        for (uint64_t& l : b) l = random();
      } while (!Below(b, k.modulus));
      ExpectSameProduct(k, a, b);
      if (HasFatalFailure()) return;
    }
    // out may be either input (the point formulas square in place).
    uint64_t x[4] = {a[0], a[1], a[2], a[3]};
    CompactLimb expected[kCompactLimbs] = {};
    CompactLimb la[kCompactLimbs] = {};
    for (int i = 0; i < 4; ++i) la[i] = static_cast<CompactLimb>(a[i]);
    k.portable(la, la, expected);
    // Both inputs and the output are one array, so the kernel must not store a result limb while
    // it still needs the input. The expected value was computed from a separate copy.
    k.mulx(x, x, x);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], static_cast<uint64_t>(expected[i])) << k.name;
  }
}

// The sums and differences modulo p (assembly on x86-64) against the portable loops, on the same
// carry-heavy values: a carry out of the top limb, results equal to p, borrows through every limb.
TEST(P256Mulx, SumsAndDifferencesMatchThePortableOnes) {
  if (kLimbBits != 64) GTEST_SKIP() << "the 32-bit build adds on its portable loops";
  const uint64_t patterns[] = {
      0, 1, 0xffffffffu, 0x100000000u, 0xfffffffffffffffeu, 0xffffffffffffffffu};
  std::vector<Value> values;
  // The top limbs sit at and just below that of p. With kP[3] itself on top, the comparison with p
  // is decided in the lower limbs.
  for (uint64_t l3 : {uint64_t{0}, uint64_t{1}, kP[3] - 1, kP[3], 0x8000000000000000u})
    for (uint64_t l2 : patterns)
      for (uint64_t l1 : patterns)
        for (uint64_t l0 : patterns) {
          const uint64_t v[4] = {l0, l1, l2, l3};
          if (Below(v, kP)) values.push_back(Value(v, v + 4));
        }
  // Adding 1 to p - 1 gives exactly p, which has to come out as 0.
  values.push_back({kP[0] - 1, kP[1], kP[2], kP[3]});
  ASSERT_GT(values.size(), 500u);
  for (const Value& a : values)
    for (const Value& b : values) {
      CompactLimb la[kCompactLimbs] = {}, lb[kCompactLimbs] = {}, sum[kCompactLimbs] = {},
                  difference[kCompactLimbs] = {}, expectedSum[kCompactLimbs] = {},
                  expectedDifference[kCompactLimbs] = {};
      for (int i = 0; i < 4; ++i) {
        la[i] = static_cast<CompactLimb>(a[static_cast<size_t>(i)]);
        lb[i] = static_cast<CompactLimb>(b[static_cast<size_t>(i)]);
      }
      // The portable loops give the reference and write to arrays of their own, before la and lb
      // are overwritten further down.
      compact::ModAdd<0>(la, lb, compact::kP256, compact::kP256Limbs, expectedSum);
      compact::ModSub<0>(la, lb, compact::kP256, compact::kP256Limbs, expectedDifference);
      compact::AddP256(la, lb, sum);
      compact::SubP256(la, lb, difference);
      // Runs over the whole array and not just four limbs, so anything written above the top limb
      // is noticed too.
      for (int i = 0; i < kCompactLimbs; ++i) {
        ASSERT_EQ(sum[i], expectedSum[i]) << "sum, limb " << i;
        ASSERT_EQ(difference[i], expectedDifference[i]) << "difference, limb " << i;
      }
      // In place, as the point formulas use them.
      compact::AddP256(la, lb, la);
      ASSERT_EQ(la[0], expectedSum[0]);
      // A value minus itself must be 0 and not p, here with one array as both inputs and output.
      compact::SubP256(lb, lb, lb);
      ASSERT_EQ(lb[0] | lb[1] | lb[kP256LimbsLast], CompactLimb{0});
    }
}

}  // namespace
}  // namespace tavrel
