/*
 * Checks the Curve25519 field, point and scalar code mostly by identities that need no stored
 * answers, and by fixed vectors at the edges of the ranges. One value can have several limb forms,
 * so the helpers turn field elements, points and table addends into canonical bytes, and
 * comparisons are made on those bytes. The point tests rebuild B from its encoding, form its
 * multiples by plain additions, and hold the tables, the fixed-base and the double-scalar
 * multiplications to the result. The random inputs come from generators with fixed seeds, so a
 * failing round repeats on the next run.
 */
#include <gtest/gtest.h>

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/point25519.h"

namespace tavrel {
namespace {

using namespace test::edwards;
using F = Field25519;

// The little-endian encoding of the base point B: the y coordinate, with the sign of x in the top
// bit, clear here. Base() decodes it, and multiplying by the scalar 1 must give it back.
const char kBaseEncoding[] = "5866666666666666666666666666666666666666666666666666666666666666";
// The order L of B, little-endian. Scalars that differ by a multiple of L give the same multiple
// of B, so the scalar tests expect L itself to reduce to zero.
const char kOrderL[] = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

// ToBytes writes the one value below p, so two elements with different limbs but equal values give
// equal bytes here.
Bytes Encode(const F& f) {
  Bytes out(32);
  F::ToBytes(out.data(), 32, f);
  return out;
}

// The result code is dropped, so callers must pass at least 32 bytes; FromBytes refuses fewer. Any
// 32 random bytes will do, because bit 255 is ignored and a value at or above p is taken modulo p.
F Decode(const Bytes& b) {
  F f;
  F::FromBytes(f, b.data(), Len(b));
  return f;
}

// A small value in either limb form: a negative one as the negation of its magnitude.
F Small(int32_t value) {
  F f;
  F::Zero(f);
  // The unary plus makes the expression a value, so decltype names a plain type to cast to and not
  // a reference. Only the magnitude is stored, which fits signed and unsigned limbs alike, and it
  // must fit in limb 0; the largest used here is 121666.
  f.v[0] = static_cast<decltype(+f.v[0])>(value < 0 ? -value : value);
  if (value < 0) F::Negate(f, f);
  return f;
}

// The encoding holds the affine point, so two extended forms of one point with different Z compare
// equal after this call.
Bytes EncodePoint(const Point25519Extended& p) {
  Bytes out(32);
  Point25519::EncodeExtended(out.data(), 32, p);
  return out;
}

// The decoder yields the negative of the encoded point, so B is recovered as identity - (-B), with
// SubCached doing the negation. The decode is checked with EXPECT, since a gtest ASSERT cannot be
// used in a function that returns a value.
Point25519Extended Base() {
  Point25519Extended minusB, b;
  Bytes enc = Hex(kBaseEncoding);
  EXPECT_EQ(1, Point25519::DecodeNegated(minusB, enc.data(), 32));
  Point25519::SetIdentity(b);
  Point25519Cached c;
  Point25519Completed t;
  Point25519::ToCached(c, minusB);
  Point25519::SubCached(t, b, c);
  Point25519::ToExtended(b, t);
  return b;
}

// One full addition: q is cached, added to p, and the completed result is brought back to extended
// form. The tests also call it with p equal to q, so it relies on an addition formula that doubles
// correctly.
Point25519Extended Add(const Point25519Extended& p, const Point25519Extended& q) {
  Point25519Cached c;
  Point25519Completed t;
  Point25519Extended r;
  Point25519::ToCached(c, q);
  Point25519::AddCached(t, p, c);
  Point25519::ToExtended(r, t);
  return r;
}

// The canonical bytes of an addend's three values, for comparing addends of any limb form.
Bytes AddendBytes(const Point25519Precomputed& q) {
  Bytes out = Encode(q.yPlusX), b = Encode(q.yMinusX), c = Encode(q.xy2d);
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Divides by Z first, so the three values (y + x, y - x and 2dxy) depend on the point alone and
// not on the additions that led to it. Without that step they could not be compared with the
// stored tables.
Point25519Precomputed ToAddend(const Point25519Extended& p) {
  F zInv, x, y;
  Point25519Precomputed q;
  F::Invert(zInv, p.Z);
  F::Mul(x, p.X, zInv);
  F::Mul(y, p.Y, zInv);
  F::Add(q.yPlusX, y, x);
  F::Sub(q.yMinusX, y, x);
  F::Mul(q.xy2d, x, y);
  F::Mul(q.xy2d, q.xy2d, kCurve25519D2);
  return q;
}

// Inputs are 32 little-endian bytes. Values at or above p must come back reduced: with bit 255
// dropped the first is 2^255 - 1, and taking away p = 2^255 - 19 leaves 18, which is 0x12. The
// last case shows the dropped bit alone: 9 with bit 255 set is still 9.
TEST(Field25519, DecodesAndEncodesTheEdgeValues) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // 2^256 - 1: bit 255 ignored, 2^255 - 1 = 18 (mod p)
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "1200000000000000000000000000000000000000000000000000000000000000"},
      // p itself and p + 1
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0100000000000000000000000000000000000000000000000000000000000000"},
      // p - 1 stays as it is
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"0900000000000000000000000000000000000000000000000000000000000080",
       "0900000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, ToHex(Encode(Decode(Hex(c.in))))) << c.in;

  F f;
  uint8_t buffer[33] = {};
  // For field elements the length is a minimum: 31 bytes are refused and 33 accepted. The point
  // decoder differs and takes exactly 32.
  EXPECT_EQ(kEdwardsBadLength, F::FromBytes(f, buffer, 31));
  EXPECT_EQ(kEdwardsBadLength, F::ToBytes(buffer, 31, f));
  EXPECT_EQ(0, F::FromBytes(f, buffer, 33));
  EXPECT_EQ(0, F::ToBytes(buffer, 33, f));
  // Small negative values and values just below zero encode as p minus them.
  EXPECT_EQ("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
            ToHex(Encode(Small(-1))));
  EXPECT_EQ(1, F::IsNegative(Small(-2)));  // p - 2 is odd
  // cases[1] is p itself, so the zero test must look at the value modulo p and not at the raw
  // limbs.
  EXPECT_EQ(0, F::IsNonZero(Decode(Hex(cases[1].in))));
}

TEST(Field25519, OperationsAgreeWithTheirDefinitions) {
  std::mt19937 rng(25519);
  for (int round = 0; round < 200; ++round) {
    F a = Decode(RandomBytes(rng, 32)), b = Decode(RandomBytes(rng, 32));
    F t, u, w;
    // This holds only when b is not zero. A random b is zero with negligible probability, and the
    // fixed seed gives the same values on each run.
    F::Mul(t, a, b);
    F::Invert(u, b);
    F::Mul(t, t, u);
    EXPECT_EQ(Encode(a), Encode(t));  // a b / b = a

    F::Square(t, a);
    F::Mul(u, a, a);
    EXPECT_EQ(Encode(u), Encode(t));
    F::SquareDouble(t, a);
    // u still holds a * a from the comparison above, so u + u is the expected 2 a^2.
    F::Add(u, u, u);
    EXPECT_EQ(Encode(u), Encode(t));

    F::MulA24(t, a);
    F::Mul(u, a, Small(121666));
    EXPECT_EQ(Encode(u), Encode(t));

    // PowP58(a)^8 a^5 = a^p = a
    F::PowP58(t, a);
    // Three squarings raise to the 8th power. PowP58 has the exponent (p - 5) / 8, so this gives
    // a^(p - 5), and the a^5 built next as (a^2)^2 * a completes a^p.
    for (int i = 0; i < 3; ++i) F::Square(t, t);
    F::Square(u, a);
    F::Square(u, u);
    F::Mul(u, u, a);
    F::Mul(t, t, u);
    EXPECT_EQ(Encode(a), Encode(t));

    // Sums and differences of one step feed the products.
    F::Sub(t, a, b);
    F::Add(t, t, b);
    // Multiplying by one brings the uncarried limbs of the sum back into range before the value is
    // encoded.
    F::Mul(t, t, Small(1));
    EXPECT_EQ(Encode(a), Encode(t));
    F::Negate(t, a);
    F::Add(w, t, a);
    // The sum -a + a is zero modulo p but may have limbs that are not zero; its product with b
    // must still count as zero.
    F::Mul(w, w, b);
    EXPECT_EQ(0, F::IsNonZero(w));

    F x = a, y = b;
    // Flag 0 must change nothing. Flag 1 then leaves x = b and y = a, and the final CondMove
    // copies y into x, which brings x back to a.
    F::CondSwap(x, y, 0);
    EXPECT_EQ(Encode(a), Encode(x));
    F::CondSwap(x, y, 1);
    EXPECT_EQ(Encode(b), Encode(x));
    EXPECT_EQ(Encode(a), Encode(y));
    F::CondMove(x, y, 1);
    EXPECT_EQ(Encode(a), Encode(x));
  }
  F zero, inv;
  F::Zero(zero);
  // Zero has no inverse. Invert must give 0 for it instead of failing, as raising 0 to the power p
  // - 2 does.
  F::Invert(inv, zero);
  EXPECT_EQ(0, F::IsNonZero(inv));
}

// The deepest uncarried chains the point formulas build (two sums or differences in a row, a
// negated difference) on the largest limbs a decoded value can have: each must feed a product
// exactly, as the same value taken one reduced step at a time.
TEST(Field25519, UncarriedChainsAtTheLimbBoundsMultiplyExactly) {
  std::mt19937 rng(2551);
  const Bytes top(32, 0xff);  // 2^256 - 1: every limb at its widest, the value above p
  // A product by one has the same value with its limbs carried, so this supplies the careful path
  // that the lazy chains are compared with.
  auto reduced = [](const F& f) {
    F r;
    F::Mul(r, f, Small(1));
    return r;
  };
  for (int round = 0; round < 200; ++round) {
    F v[6];
    // Round 0 puts the widest value in all six operands and round 1 in the multiplier g; the other
    // rounds are random.
    for (int i = 0; i < 6; ++i) v[i] = Decode(round == 0 ? top : RandomBytes(rng, 32));
    const F g = Decode(round == 1 ? top : RandomBytes(rng, 32));
    F chain, step, lazy, expected;
    // (v0 + v1) + v2, (v0 + v1) - v3, -(v4 - v5), (v4 - v5) + v2, (v0 - v1) - v3.
    for (int form = 0; form < 5; ++form) {
      switch (form) {
        case 0:
          F::Add(chain, v[0], v[1]);
          F::Add(chain, chain, v[2]);
          break;
        case 1:
          F::Add(chain, v[0], v[1]);
          F::Sub(chain, chain, v[3]);
          break;
        case 2:
          F::Sub(chain, v[4], v[5]);
          F::Negate(chain, chain);
          break;
        case 3:
          F::Sub(chain, v[4], v[5]);
          F::Add(chain, chain, v[2]);
          break;
        default:
          F::Sub(chain, v[0], v[1]);
          F::Sub(chain, chain, v[3]);
          break;
      }
      // The same value with a reduction after each step.
      switch (form) {
        case 0:
          F::Add(step, v[0], v[1]);
          // The call returns a separate element before Add writes to step, so using step as input
          // and output is sound here.
          F::Add(step, reduced(step), v[2]);
          break;
        case 1:
          F::Add(step, v[0], v[1]);
          F::Sub(step, reduced(step), v[3]);
          break;
        case 2:
          // -(v4 - v5) equals v5 - v4, so the reference needs one subtraction and no negation to
          // check the negated chain.
          F::Sub(step, v[5], v[4]);
          break;
        case 3:
          F::Sub(step, v[4], v[5]);
          F::Add(step, reduced(step), v[2]);
          break;
        default:
          F::Sub(step, v[0], v[1]);
          F::Sub(step, reduced(step), v[3]);
          break;
      }
      // The last sum or difference is reduced too, so the expected products get only carried
      // operands while lazy is computed from the raw chain.
      step = reduced(step);
      F::Mul(lazy, chain, g);
      F::Mul(expected, step, g);
      EXPECT_EQ(Encode(expected), Encode(lazy)) << round << " " << form;
      F::Square(lazy, chain);
      F::Mul(expected, step, step);
      EXPECT_EQ(Encode(expected), Encode(lazy)) << round << " " << form;
      F::SquareDouble(lazy, chain);
      // expected holds step^2 from the squaring check, so doubling it gives the value SquareDouble
      // must produce. This order of the three checks matters.
      F::Add(expected, expected, expected);
      // The doubled value is itself an uncarried sum, so it is reduced before it is encoded.
      EXPECT_EQ(Encode(reduced(expected)), Encode(lazy)) << round << " " << form;
    }
  }
}

// The curve constant is d = -121665 / 121666, so d * 121666 must equal -121665, which avoids a
// division. The third check accepts either square root of -1, because both have the square -1.
TEST(Field25519, ConstantsFollowFromTheCurve) {
  F t, u;
  F::Mul(t, kCurve25519D, Small(121666));
  F::Negate(u, Small(121665));
  EXPECT_EQ(Encode(u), Encode(t));
  F::Add(t, kCurve25519D, kCurve25519D);
  F::Mul(t, t, Small(1));
  EXPECT_EQ(Encode(kCurve25519D2), Encode(t));
  F::Square(t, kCurve25519SqrtM1);
  EXPECT_EQ(Encode(Small(-1)), Encode(t));
}

// Row r, column j of the base table must hold (j + 1) * 256^r * B; row 1, column 2 is 768 B. The
// second table holds the odd multiples (2j + 1) B, from B to 15 B, which are the digit sizes Slide
// produces.
TEST(Point25519, BaseTablesHoldTheMultiplesOfB) {
  Point25519Extended rowBase = Base();
  for (int row = 0; row < 32; ++row) {
    Point25519Extended p = rowBase;
    for (int j = 0; j < 8; ++j) {
      ASSERT_EQ(AddendBytes(ToAddend(p)), AddendBytes(BaseTable25519[row][j])) << row << " " << j;
      p = Add(p, rowBase);
    }
    // Eight doublings multiply by 256, one byte of the scalar, and so move to the next row.
    for (int k = 0; k < 8; ++k) rowBase = Add(rowBase, rowBase);
  }
  Point25519Extended b = Base(), twice = Add(b, b), p = b;
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(AddendBytes(ToAddend(p)), AddendBytes(OddMultiples25519[j])) << j;
    // Stepping by 2B from B visits the odd multiples only: B, 3B, 5B and so on.
    p = Add(p, twice);
  }
}

TEST(Point25519, DecodesOnlyCanonicalEncodings) {
  Point25519Extended p;
  // B decodes to -B: its encoding is B's with the sign bit flipped.
  Bytes enc = Hex(kBaseEncoding);
  ASSERT_EQ(1, Point25519::DecodeNegated(p, enc.data(), 32));
  Bytes minusB = enc;
  // Bit 7 of byte 31 is the sign of x. Negating a point changes x only, so one flipped bit turns
  // the encoding of B into that of -B.
  minusB[31] ^= 0x80;
  EXPECT_EQ(minusB, EncodePoint(p));

  struct Case {
    const char* encoding;
    int ok;
  } cases[] = {
      {"0100000000000000000000000000000000000000000000000000000000000000", 1},  // identity
      {"0100000000000000000000000000000000000000000000000000000000000080", 0},  // x = 0, sign set
      {"0200000000000000000000000000000000000000000000000000000000000000", 0},  // no root
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", 0},  // y = p
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", 0},  // y = p + 1
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", 1},  // y = -1
  };
  for (const auto& c : cases) {
    Bytes b = Hex(c.encoding);
    EXPECT_EQ(c.ok, Point25519::DecodeNegated(p, b.data(), 32)) << c.encoding;
    if (c.ok) {
      EXPECT_EQ(b, EncodePoint(p)) << c.encoding;  // both are their own negation
    }
  }
  // Points must be exactly 32 bytes long: one byte fewer or more is refused, even though the bytes
  // present are valid.
  EXPECT_EQ(0, Point25519::DecodeNegated(p, enc.data(), 31));
  EXPECT_EQ(0, Point25519::DecodeNegated(p, enc.data(), 33));

  uint8_t out[33];
  Point25519Projective q;
  // The values of p and q do not matter below; only the lengths are tested. EncodeProjective
  // demands exactly 32 bytes, while EncodeExtended treats 32 as a minimum and accepts 33.
  Point25519::ToProjective(q, p);
  EXPECT_EQ(kEdwardsBadLength, Point25519::EncodeProjective(out, 33, q));
  EXPECT_EQ(kEdwardsBadLength, Point25519::EncodeProjective(out, 31, q));
  EXPECT_EQ(kEdwardsBadLength, Point25519::EncodeExtended(out, 31, p));
  EXPECT_EQ(0, Point25519::EncodeExtended(out, 33, p));
}

TEST(Point25519, FixedBaseAndDoubleScalarMultiplicationsAgree) {
  Point25519Extended p;
  uint8_t scalar[32] = {};
  // A zero scalar must give the identity, x = 0 and y = 1, whose encoding is 1 followed by zero
  // bytes.
  ASSERT_EQ(0, Point25519::ScalarMultBase(p, scalar, 32));
  EXPECT_EQ(Hex("0100000000000000000000000000000000000000000000000000000000000000"),
            EncodePoint(p));
  scalar[0] = 1;
  Point25519::ScalarMultBase(p, scalar, 32);
  EXPECT_EQ(Hex(kBaseEncoding), EncodePoint(p));
  EXPECT_EQ(kEdwardsBadLength, Point25519::ScalarMultBase(p, scalar, 31));

  std::mt19937 rng(8032);
  const Point25519Extended b = Base();
  const uint8_t zero[32] = {};
  for (int round = 0; round < 20; ++round) {
    Bytes s = RandomBytes(rng, 32), t = RandomBytes(rng, 32);
    // Clearing the top bit keeps the scalars below 2^255. They are not reduced modulo L, so
    // scalars above the group order are exercised too.
    s[31] &= 127;
    t[31] &= 127;
    Point25519::ScalarMultBase(p, s.data(), 32);
    Point25519Projective r;
    Bytes viaVartime(32);
    // B is also passed as the variable point, so either scalar alone, with zero for the other,
    // must give [s]B. The two calls thus check each half of the double multiplication against the
    // fixed-base one.
    Point25519::DoubleScalarMultVartime(r, s.data(), b, zero);
    Point25519::EncodeProjective(viaVartime.data(), 32, r);
    EXPECT_EQ(EncodePoint(p), viaVartime);
    Point25519::DoubleScalarMultVartime(r, zero, b, s.data());
    Point25519::EncodeProjective(viaVartime.data(), 32, r);
    EXPECT_EQ(EncodePoint(p), viaVartime);

    // [s]B + [t]B against [s + t]B, with the sum taken modulo L.
    Point25519::DoubleScalarMultVartime(r, s.data(), b, t.data());
    Point25519::EncodeProjective(viaVartime.data(), 32, r);
    Bytes sum(32), one = Hex("01");
    one.resize(32);
    // MulAdd with a factor of one gives (s + t) mod L. The plain sum could exceed the range used
    // for scalars; reducing it leaves the point unchanged, because [L]B is the identity.
    Scalar25519::MulAdd(sum.data(), 32, s.data(), 32, one.data(), 32, t.data(), 32);
    Point25519::ScalarMultBase(p, sum.data(), 32);
    EXPECT_EQ(EncodePoint(p), viaVartime);
  }
}

TEST(Scalar25519, ReducesModuloTheGroupOrder) {
  struct Case {
    const char* in;
    const char* out;
  } reduce[] = {
      {kOrderL, "0000000000000000000000000000000000000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "000f9c44e31106a447938568a71b0ed065bef517d273ecce3d9a307c1b419903"},
      {"54b12eae62d11e887eb0766d1877f8c6eff26b5010af3177d161e79587a766ec"
       "30e4037458a9905cad87bd4c77e2983f27745ccb9a31052e944cf1b220eaa2c7",
       "40f741e2b52a273c6fd4a38f5973ed1dbd6ec73a0fee3a77fe057f82cc73b307"},
      // L - 1 and L + 1
      {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
       "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"},
      {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
       "0100000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const auto& c : reduce) {
    Bytes b = Hex(c.in);
    // Reduce takes 64 bytes, so the 32-byte cases are padded with zero high bytes, which keeps
    // their little-endian value. The result replaces the low 32 bytes in place.
    b.resize(64);
    ASSERT_EQ(0, Scalar25519::Reduce(b.data(), 64));
    EXPECT_EQ(c.out, ToHex(b.data(), 32)) << c.in;
  }
  uint8_t short63[64] = {1};
  EXPECT_EQ(kEdwardsBadLength, Scalar25519::Reduce(short63, 63));
  // A refused length must leave the buffer as it was.
  EXPECT_EQ(1, short63[0]);

  // s = (a * b + c) mod L. The first case is 1 * (L - 1) + 1 = L, which must come out as 0, so the
  // final reduction has to cover a result equal to L.
  struct MulAddCase {
    const char *a, *b, *c, *s;
  } mulAdd[] = {
      {"01", "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", "01", "00"},
      {"38b4e652e44da7f2370d9e260e27136550a4a3a6d07f5c0c332f8b1224083fd2",
       "2b902f8911e81818f8c99d5d5d9831957504d90e945de2e8f54ee781cc75f636",
       "d85099095aa300165a67036f9b540d6b8f0be21124179c3dd9f73817ce6e118d",
       "21dcb599b78abaac7d169e1acad03fd12fd5d6559c0f1047eca8f80a4d642e0f"},
      {"264aad6cb6dd210faf94acd3cf92c190237cb11f5d108cf25930263938b370a1",
       "b5769fa0f1483f95a90d9df2f130d60fcf04bd93f50ae69514da8c659ce2b10c",
       "ccdaebf990d19838b0d7ec0b3e97818ecb96c4dbadbe172296d5234a42b24c6b",
       "fc797b9441acb547aed2bf9f82a94d464661685f2cca5fce615e8e3bd83e830b"},
      {"a4e6ed24ec636a8ac0a1271e5866279238aaf84e58056d8f2fa8edd094ba97ae",
       "8b15442ee2db611a91bfe39469733a9247d58fa3c55018300372555fd235f118",
       "29fb388c22e44cb637f01210c3707a90b405420fb169779edfb5b9342405157f",
       "6bab8ac1cf616c6173f7365f362053737edff9abec46a254b83d960397a36700"},
  };
  for (const auto& c : mulAdd) {
    Bytes a = Hex(c.a), b = Hex(c.b), cc = Hex(c.c), expected = Hex(c.s), s(32);
    // Short strings such as 01 become full 32-byte little-endian scalars by appended zeros.
    a.resize(32), b.resize(32), cc.resize(32), expected.resize(32);
    ASSERT_EQ(0, Scalar25519::MulAdd(s.data(), 32, a.data(), 32, b.data(), 32, cc.data(), 32));
    EXPECT_EQ(ToHex(expected), ToHex(s)) << c.a;
    // The output may be one of the inputs.
    ASSERT_EQ(0, Scalar25519::MulAdd(a.data(), 32, a.data(), 32, b.data(), 32, cc.data(), 32));
    EXPECT_EQ(ToHex(expected), ToHex(a));
  }
  uint8_t x[32] = {};
  EXPECT_EQ(kEdwardsBadLength, Scalar25519::MulAdd(x, 32, x, 31, x, 32, x, 32));
  EXPECT_EQ(kEdwardsBadLength, Scalar25519::MulAdd(x, 31, x, 32, x, 32, x, 32));

  // reduce[3] is the L - 1 entry, so this index depends on the order of that table. L is the
  // smallest value that is not canonical and L - 1 the largest that is.
  Bytes l = Hex(kOrderL), below = Hex(reduce[3].in);
  EXPECT_EQ(0, Scalar25519::IsCanonical(l.data()));
  EXPECT_EQ(1, Scalar25519::IsCanonical(below.data()));
}

// A nonzero digit must be odd and within -15 to 15, so the eight odd multiples in the table, added
// or subtracted, cover each of them.
TEST(Scalar25519, SlideGivesOddDigitsThatSumToTheScalar) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    Bytes s = RandomBytes(rng, 32);
    s[31] &= 127;
    int8_t digits[256];
    Scalar25519::Slide(digits, s.data());
    // Re-add the digits with carries into a 33-byte little-endian number.
    std::vector<int64_t> acc(264, 0);
    for (int i = 0; i < 256; ++i) {
      ASSERT_TRUE(digits[i] == 0 || (digits[i] & 1)) << i;
      ASSERT_LE(digits[i], 15);
      ASSERT_GE(digits[i], -15);
      acc[i] += digits[i];
    }
    for (int i = 0; i < 263; ++i) {
      // This rounds down for negative values too. For -15 the low bit is 1, so carry is (-15 - 1)
      // / 2 = -8 and the slot becomes -15 + 16 = 1. Each slot passed ends as 0 or 1, a plain
      // binary digit.
      int64_t carry = (acc[i] - (acc[i] & 1)) / 2;
      acc[i] -= 2 * carry;
      acc[i + 1] += carry;
    }
    Bytes back(32, 0);
    for (int i = 0; i < 256; ++i) back[i / 8] |= static_cast<uint8_t>((acc[i] & 1) << (i % 8));
    EXPECT_EQ(ToHex(s), ToHex(back));
  }
}

}  // namespace
}  // namespace tavrel
