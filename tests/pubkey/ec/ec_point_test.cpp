// The group law against repeated affine additions, the constant-time multiplication against
// the binary one, and the edge cases of the point routines.
#include <gtest/gtest.h>

#include <random>

#include "pubkey/ec/ec_test_util.h"

namespace tavrel {
namespace {

using test::ec::CurveByName;
using test::ec::FieldHex;
using test::ec::Numbers;
using test::ec::SamePoint;

FixedBigInteger Small(uint32_t v) {
  FixedBigInteger k;
  k.SetWord(v);
  return k;
}

FixedBigInteger RandomBelow(const FixedBigInteger& n, std::mt19937& rng) {
  FixedBigInteger k;
  k.SetZero();
  k.count = n.count;
  for (int32_t i = 0; i < n.count; ++i) k.words[i] = rng();
  k.words[n.count - 1] &= n.words[n.count - 1];
  if (!FixedBigInteger::IsGreater(n, k)) k.words[n.count - 1] >>= 1;
  return k;
}

class PointOnCurve : public ::testing::TestWithParam<std::string> {};

TEST_P(PointOnCurve, MultiplicationsAgreeWithRepeatedAddition) {
  const Numbers c(CurveByName(GetParam()));
  bool on = false;
  ASSERT_EQ(0, EcpIsOnCurve(c.g.x, c.g.y, c.a, c.b, c.p, c.reductionId, on));
  EXPECT_TRUE(on);
  // k G for k = 1 .. 20 by additions passes through the doubling of equal points (2G = G + G).
  EcAffinePoint sum;
  EcpSetInfinity(c.p, sum);
  for (uint32_t k = 1; k <= 20; ++k) {
    ASSERT_EQ(0, EcpAddAffine(sum, c.g, c.p, c.a, c.reductionId, sum));
    EcAffinePoint binary, secret;
    FixedBigInteger scalar = Small(k);
    ASSERT_EQ(0, EcpMultiply(c.g, c.p, c.a, scalar, c.reductionId, binary));
    scalar.count = c.n.count;
    ASSERT_EQ(0, EcpMultiplySecret(c.g, c.p, c.a, c.b, scalar, c.reductionId, secret));
    EXPECT_TRUE(SamePoint(sum, binary)) << k;
    EXPECT_TRUE(SamePoint(sum, secret)) << k;
  }
  EcAffinePoint doubled, added;
  ASSERT_EQ(0, EcpDoubleAffine(c.g, c.p, c.a, c.reductionId, doubled));
  ASSERT_EQ(0, EcpAddAffine(c.g, c.g, c.p, c.a, c.reductionId, added));
  EXPECT_TRUE(SamePoint(doubled, added));

  std::mt19937 rng(7);
  for (int i = 0; i < 3; ++i) {
    const FixedBigInteger k = RandomBelow(c.n, rng);
    EcAffinePoint binary, secret;
    ASSERT_EQ(0, EcpMultiply(c.g, c.p, c.a, k, c.reductionId, binary));
    ASSERT_EQ(0, EcpMultiplySecret(c.g, c.p, c.a, c.b, k, c.reductionId, secret));
    EXPECT_TRUE(SamePoint(binary, secret));
    ASSERT_EQ(0, EcpIsOnCurve(secret.x, secret.y, c.a, c.b, c.p, c.reductionId, on));
    EXPECT_TRUE(on);
  }
}

TEST_P(PointOnCurve, OrderEdgeScalars) {
  const Numbers c(CurveByName(GetParam()));
  FixedBigInteger n = c.n, nMinus1;
  FixedBigInteger one = Small(1);
  ASSERT_EQ(0, FixedBigInteger::Subtract(n, one, nMinus1));
  FixedBigInteger zero = Small(0);
  // 0 and n give infinity, 1 gives G, n - 1 gives -G; both multiplications.
  for (int secret = 0; secret < 2; ++secret) {
    auto mul = [&](FixedBigInteger k, EcAffinePoint& out) {
      if (!secret) return EcpMultiply(c.g, c.p, c.a, k, c.reductionId, out);
      k.count = c.n.count;
      return EcpMultiplySecret(c.g, c.p, c.a, c.b, k, c.reductionId, out);
    };
    EcAffinePoint r;
    ASSERT_EQ(0, mul(zero, r));
    EXPECT_TRUE(r.IsInfinity());
    ASSERT_EQ(0, mul(n, r));
    EXPECT_TRUE(r.IsInfinity());
    ASSERT_EQ(0, mul(one, r));
    EXPECT_TRUE(SamePoint(r, c.g));
    ASSERT_EQ(0, mul(nMinus1, r));
    FixedBigInteger negY, fzero;
    FieldZero(c.p, fzero);
    FpSub(fzero, c.g.y, c.p, negY);
    EXPECT_EQ(FieldHex(r.x), FieldHex(c.g.x));
    EXPECT_EQ(FieldHex(r.y), FieldHex(negY));
    // P + (-P) is infinity.
    EcAffinePoint sum;
    ASSERT_EQ(0, EcpAddAffine(c.g, r, c.p, c.a, c.reductionId, sum));
    EXPECT_TRUE(sum.IsInfinity());
  }
  // An x with count 0 is the point at infinity.
  EcAffinePoint inf, r;
  EcpSetInfinity(c.p, inf);
  ASSERT_EQ(0, EcpMultiply(inf, c.p, c.a, one, c.reductionId, r));
  EXPECT_TRUE(r.IsInfinity());
}

INSTANTIATE_TEST_SUITE_P(Curves, PointOnCurve,
                         ::testing::ValuesIn(test::ec::WeierstrassCurveNames()));

TEST(EcPoint, RecoverYGivesBothRoots) {
  for (const char* name : {"secp256r1", "secp224k1", "brainpoolp256r1", "secp521r1"}) {
    const Numbers c(CurveByName(name));
    FixedBigInteger y0, y1, sum;
    int32_t found0 = 0, found1 = 0;
    ASSERT_EQ(0, EcpRecoverY(0, c.g.x, c.a, c.b, c.p, c.reductionId, found0, y0));
    ASSERT_EQ(0, EcpRecoverY(1, c.g.x, c.a, c.b, c.p, c.reductionId, found1, y1));
    ASSERT_TRUE(found0 && found1) << name;
    EXPECT_EQ(y0.words[0] & 1, 0u);
    EXPECT_EQ(y1.words[0] & 1, 1u);
    FpAdd(y0, y1, c.p, sum);
    EXPECT_TRUE(FieldIsZero(sum, c.p)) << name;
    EXPECT_TRUE(FieldHex(c.g.y) == FieldHex(y0) || FieldHex(c.g.y) == FieldHex(y1)) << name;
  }
  // An x off the curve: x = 0 on P-256 has b = 5ac6...: find an x with no root among small ones.
  const Numbers c(CurveByName("secp256r1"));
  int misses = 0;
  for (uint32_t v = 1; v < 20; ++v) {
    FixedBigInteger x, y;
    FieldSmall(v, c.p, x);
    int32_t found = 0;
    ASSERT_EQ(0, EcpRecoverY(0, x, c.a, c.b, c.p, c.reductionId, found, y));
    if (!found) {
      ++misses;
    } else {
      bool on = false;
      ASSERT_EQ(0, EcpIsOnCurve(x, y, c.a, c.b, c.p, c.reductionId, on));
      EXPECT_TRUE(on);
    }
  }
  EXPECT_GT(misses, 0);
}

TEST(EcPoint, JacobianDoublingsAgree) {
  // P-256 has a = -3: both doublings give 2G.
  const Numbers c(CurveByName("secp256r1"));
  EcJacobianPoint j, d1, d2;
  j.X = c.g.x;
  j.Y = c.g.y;
  FieldOne(c.p, j.Z);
  ASSERT_EQ(0, EcpDouble(j, c.p, c.a, c.reductionId, d1));
  ASSERT_EQ(0, EcpDoubleAm3(j, c.p, c.reductionId, d2));
  EcAffinePoint a1, a2, expected;
  ASSERT_EQ(0, EcpToAffine(d1, c.p, c.reductionId, a1));
  ASSERT_EQ(0, EcpToAffine(d2, c.p, c.reductionId, a2));
  ASSERT_EQ(0, EcpDoubleAffine(c.g, c.p, c.a, c.reductionId, expected));
  EXPECT_TRUE(SamePoint(a1, expected));
  EXPECT_TRUE(SamePoint(a2, expected));
  // The mixed addition of a point to itself doubles it.
  EcJacobianPoint m;
  ASSERT_EQ(0, EcpAddMixed(j, c.g, c.p, c.a, c.reductionId, m));
  ASSERT_EQ(0, EcpToAffine(m, c.p, c.reductionId, a1));
  EXPECT_TRUE(SamePoint(a1, expected));
}

// The verification's comparison of x(u1 G + u2 Q) mod n with r against the affine sum, on random
// scalars of several curves, and on P-256 for a point whose x lies at or above n (x = r + n).
TEST(EcPoint, MultiplyTwoMatchesTheAffineX) {
  std::mt19937 rng(2561);
  for (const char* name : {"secp256r1", "secp384r1", "brainpoolp256r1", "secp160k1"}) {
    const ECCurve& curve = CurveByName(name);
    const Numbers c(curve);
    FixedBigInteger n = c.n;
    n.Normalize();
    EcAffinePoint q;
    ASSERT_EQ(0, EcpMultiply(c.g, c.p, c.a, RandomBelow(n, rng), c.reductionId, q));
    for (int round = 0; round < 6; ++round) {
      FixedBigInteger u1 = RandomBelow(n, rng), u2 = RandomBelow(n, rng);
      u1.Normalize();
      u2.Normalize();
      EcAffinePoint sum;
      ASSERT_EQ(0, EcpMultiplyTwo(curve, u1, q, u2, sum));
      FixedBigInteger r, wrong;
      sum.x.Normalize();
      ASSERT_EQ(0, FixedBigInteger::Mod(sum.x, n, r));
      r.Normalize();
      int32_t match = -1;
      ASSERT_EQ(0, EcpMultiplyTwoMatchesX(curve, u1, q, u2, r, n, match));
      EXPECT_EQ(1, match) << name << " " << round;
      ASSERT_EQ(0, FixedBigInteger::AddWord(r, 1, wrong));
      ASSERT_EQ(0, EcpMultiplyTwoMatchesX(curve, u1, q, u2, wrong, n, match));
      EXPECT_EQ(0, match) << name << " " << round;
    }
  }
  // P-256: Q = (x, y) with n <= x < p, u1 = 0, u2 = 1: only r = x - n matches.
  const ECCurve& curve = CurveByName("secp256r1");
  const Numbers c(curve);
  FixedBigInteger n = c.n;
  n.Normalize();
  EcAffinePoint q;
  int32_t found = 0;
  FixedBigInteger x = n;
  for (int tries = 0; tries < 64 && !found; ++tries) {
    ASSERT_EQ(0, FixedBigInteger::AddWord(n, static_cast<uint32_t>(tries), x));
    x.count = c.p.count;
    ASSERT_EQ(0, EcpRecoverY(0, x, c.a, c.b, c.p, c.reductionId, found, q.y));
  }
  ASSERT_TRUE(found);
  x.Copy(q.x);
  FixedBigInteger zero, one, r;
  zero.SetZero();
  one.SetWord(1);
  ASSERT_EQ(0, FixedBigInteger::Subtract(x, n, r));
  r.Normalize();
  int32_t match = -1;
  ASSERT_EQ(0, EcpMultiplyTwoMatchesX(curve, zero, q, one, r, n, match));
  EXPECT_EQ(1, match);
  FixedBigInteger other;
  ASSERT_EQ(0, FixedBigInteger::AddWord(r, 1, other));
  ASSERT_EQ(0, EcpMultiplyTwoMatchesX(curve, zero, q, one, other, n, match));
  EXPECT_EQ(0, match);
}

}  // namespace
}  // namespace tavrel
