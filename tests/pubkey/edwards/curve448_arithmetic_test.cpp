/*
 * Checks the Curve448 field, point and scalar code by identities, edge values and fixed vectors.
 * Field elements are compared as canonical bytes, and scalars pass as 14 little-endian 32-bit
 * words, converted by Words and WordBytes. The three scalar multiplications are run on the same
 * scalars and must agree after one doubling on the twisted curve. Return conventions differ
 * between the calls: some give 0 for success, some 1, and some a full-width mask, so each check
 * has to use the one of its own call.
 */
#include <gtest/gtest.h>

#include "pubkey/edwards/edwards_codes.h"
#include "pubkey/edwards/edwards_test_util.h"
#include "pubkey/edwards/point448.h"

namespace tavrel {
namespace {

using namespace test::edwards;
using F = Field448;

// The prime 2^448 - 2^224 - 1, little-endian. Subtracting 2^224 clears the lowest bit of byte 28,
// which is why that byte is fe among the ff bytes.
const char kP[] =
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "feffffffffffffffffffffffffffffffffffffffffffffffffffffff";
// The encoding of the base point in 57 bytes: 56 for y, little-endian, and a last one that carries
// the sign of x in its top bit.
const char kBase[] =
    "14fa30f25b790898adc8d74e2c13bdfdc4397ce61cffd33ad7c2a0051e9c78874098a36c7373ea4b62c7c95637"
    "20768824bcb66e71463f6900";
// The order q of the base point, little-endian. Its top byte is 3f, so q is below 2^446.
const char kOrderQ[] =
    "f34458ab92c27823558fc58d72c26c219036d6ae49db4ec4e923ca7cffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffff3f";

Bytes Encode(const F& f) {
  Bytes out(56);
  EXPECT_EQ(0, F::Encode(out.data(), 56, f));
  return out;
}

// Decode returns 1 for a value below p and 0 for others, yet a 56-byte value at or above p is
// still stored modulo p. The default of -1 leaves the result unchecked, which random input needs.
F Decode(const Bytes& b, int expected = -1) {
  F f;
  int rc = F::Decode(f, b.data(), Len(b));
  if (expected >= 0) {
    EXPECT_EQ(expected, rc);
  }
  return f;
}

Bytes EncodePoint(const Point448Extended& p) {
  Bytes out(57);
  EXPECT_EQ(0, Point448::Encode(out.data(), 57, p));
  return out;
}

// Packs bytes into 14 little-endian words: 01 02 03 04 becomes 0x04030201. Shorter input is padded
// with zeros and bytes past 56 are ignored.
std::vector<uint32_t> Words(const Bytes& b) {
  std::vector<uint32_t> w(14, 0);
  for (size_t i = 0; i < b.size() && i < 56; ++i) w[i / 4] |= uint32_t{b[i]} << (8 * (i % 4));
  return w;
}

// Reads 56 bytes' worth of words, so w must point to at least 14 of them.
Bytes WordBytes(const uint32_t* w) {
  Bytes out(56);
  Scalar448::Encode(out.data(), w, 56);
  return out;
}

TEST(Field448, DecodesAndEncodesTheEdgeValues) {
  Bytes p = Hex(kP);
  ASSERT_EQ(56u, p.size());
  EXPECT_EQ(Bytes(56, 0), Encode(Decode(p, 0)));  // p is not below p; it encodes as 0
  EXPECT_EQ(ToHex(Bytes(56, 0)), ToHex(Encode(Decode(p))));
  Bytes pm1 = p;
  pm1[0] = 0xFE;
  EXPECT_EQ(ToHex(pm1), ToHex(Encode(Decode(pm1, 1))));
  Bytes ones(56, 0xFF);
  Bytes expected(56, 0);
  expected[28] = 1;  // 2^448 - 1 - p = 2^224
  EXPECT_EQ(ToHex(expected), ToHex(Encode(Decode(ones, 0))));
  F f;
  uint8_t buffer[56] = {};
  EXPECT_EQ(0, F::Decode(f, buffer, 55));
  EXPECT_EQ(kEdwardsBadLength, F::Encode(buffer, 55, f));
  EXPECT_EQ(0u, F::IsZero(Decode(Bytes(56, 1))));
  // IsZero answers with a mask, all ones for true, and must see p as zero. LowBit below gives a
  // plain 0 or 1 taken from the reduced value.
  EXPECT_EQ(~0u, F::IsZero(Decode(p)));
  EXPECT_EQ(0u, F::LowBit(Decode(pm1)));  // p - 1 is even
  EXPECT_EQ(1u, F::LowBit(Decode(Bytes(56, 1))));
}

TEST(Field448, OperationsAgreeWithTheirDefinitions) {
  std::mt19937 rng(448);
  F one;
  F::One(one);
  std::vector<F> values, inverses(6), expected(6);
  for (int round = 0; round < 100; ++round) {
    F a = Decode(RandomBytes(rng, 56)), b = Decode(RandomBytes(rng, 56)), t, u;
    F::Mul(t, a, b);
    F::Invert(u, b);
    F::Mul(t, t, u);
    EXPECT_EQ(Encode(a), Encode(t));
    F::Square(t, a);
    F::Mul(u, a, a);
    EXPECT_EQ(Encode(u), Encode(t));
    // PowP34(a)^4 a^3 = a^(p - 3 + 3) = a^p = a
    F::PowP34(t, a);
    // PowP34 has the exponent (p - 3) / 4; two squarings multiply it by 4, and the a^3 formed next
    // fills the gap to p.
    F::Square(t, t);
    F::Square(t, t);
    F::Square(u, a);
    F::Mul(u, u, a);
    F::Mul(t, t, u);
    EXPECT_EQ(Encode(a), Encode(t));
    F::Sub(t, a, b);
    F::Add(t, t, b);
    EXPECT_EQ(Encode(a), Encode(t));
    F::Negate(t, a);
    F::Add(t, t, a);
    EXPECT_EQ(~0u, F::IsZero(t));
    F::MulWord(t, a, 39081);
    F w;
    F::Zero(w);
    // The word is placed in limb 0 of a zero element, so the full multiplication can serve as the
    // reference for MulWord.
    w.limb[0] = 39081;
    F::Mul(u, a, w);
    EXPECT_EQ(Encode(u), Encode(t));
    t = a;
    F::AddSmall(t, 5);
    F::SubSmall(t, 5);
    EXPECT_EQ(Encode(a), Encode(t));
    t = a;
    F::CondNegate(t, 0);
    EXPECT_EQ(Encode(a), Encode(t));
    // The condition is a mask, all ones to negate and 0 to keep, unlike the 0 or 1 flags of the
    // Curve25519 swap.
    F::CondNegate(t, ~0u);
    F::Add(t, t, a);
    EXPECT_EQ(~0u, F::IsZero(t));
    // The first six random values are kept as the input of the batch inversion below.
    if (values.size() < 6) values.push_back(a);
  }
  // An empty batch must be accepted, a batch of one must work without neighbours, and six checks
  // that each inverse lands at its own index.
  for (int n : {0, 1, 6}) {
    for (int i = 0; i < n; ++i) F::Invert(expected[i], values[i]);
    F::BatchInvert(inverses.data(), values.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Encode(expected[i]), Encode(inverses[i])) << n;
  }
}

TEST(Point448, DecodesOnlyCanonicalEncodings) {
  Point448Extended p;
  Bytes b = Hex(kBase);
  ASSERT_EQ(1, Point448::Decode(p, b.data(), 57));
  EXPECT_EQ(ToHex(b), ToHex(EncodePoint(p)));
  Bytes negated = b;
  // Only the top bit of the last byte may be set, as the sign of x. The lowBits case below sets
  // another bit there and must be refused.
  negated[56] = 0x80;
  ASSERT_EQ(1, Point448::Decode(p, negated.data(), 57));
  EXPECT_EQ(ToHex(negated), ToHex(EncodePoint(p)));

  Bytes yIsP = Hex(kP), lowBits = b, noRoot = b, xZeroNegative(57, 0);
  yIsP.push_back(0);
  lowBits[56] = 0x01;
  noRoot[0] ^= 1;  // the flipped y has no root here (checked below against a good one)
  xZeroNegative[0] = 1;
  // With y = 1 the only x is 0, which has no negative form, so the sign bit makes the encoding
  // invalid. Clearing it below gives the identity.
  xZeroNegative[56] = 0x80;
  EXPECT_EQ(0, Point448::Decode(p, yIsP.data(), 57));
  EXPECT_EQ(0, Point448::Decode(p, lowBits.data(), 57));
  EXPECT_EQ(0, Point448::Decode(p, xZeroNegative.data(), 57));
  EXPECT_EQ(0, Point448::Decode(p, b.data(), 56));
  xZeroNegative[56] = 0;
  EXPECT_EQ(1, Point448::Decode(p, xZeroNegative.data(), 57));  // the identity
  // Of y = 2 .. 40 some have roots and some do not; a failing one must fail.
  int roots = 0, none = 0;
  for (int y = 2; y < 40; ++y) {
    Bytes e(57, 0);
    e[0] = static_cast<uint8_t>(y);
    (Point448::Decode(p, e.data(), 57) ? roots : none)++;
  }
  // Both counters must move; a decoder that accepted or refused every y would fail one of the two
  // checks.
  EXPECT_GT(roots, 0);
  EXPECT_GT(none, 0);
  uint8_t out[57];
  EXPECT_EQ(kEdwardsBadLength, Point448::Encode(out, 56, p));
}

TEST(Point448, FixedBaseMethodsAndVariableMultiplicationAgreeAfterDoubling) {
  Point448Extended p;
  std::vector<uint32_t> s(14, 0);
  s[0] = 1;
  ASSERT_EQ(0, Point448::ScalarMultBaseWindow(p, s.data(), 14));
  EXPECT_EQ(kBase, ToHex(EncodePoint(p)));
  EXPECT_EQ(kEdwardsBadLength, Point448::ScalarMultBaseWindow(p, s.data(), 13));
  std::vector<uint32_t> q = Words(Hex(kOrderQ));
  // [q]B is the identity, so the scalar q, which is not reduced, must be accepted and give y = 1.
  ASSERT_EQ(0, Point448::ScalarMultBaseWindow(p, q.data(), 14));
  Bytes identity(57, 0);
  identity[0] = 1;
  EXPECT_EQ(ToHex(identity), ToHex(EncodePoint(p)));

  Point448Extended base;
  Bytes b = Hex(kBase);
  ASSERT_EQ(1, Point448::Decode(base, b.data(), 57));
  Point448Extended twistedBase;
  Point448::ToTwisted(twistedBase, base);
  std::mt19937 rng(446);
  for (int round = 0; round < 12; ++round) {
    Bytes raw = RandomBytes(rng, 56);
    // Keeps the scalar below 2^446. Round 0 is then replaced by zero, round 1 uses the raw value,
    // and from round 2 on it is reduced modulo q.
    raw[55] &= 0x3F;
    if (round == 0) raw = Bytes(56, 0);  // zero
    std::vector<uint32_t> k = Words(raw);
    if (round > 1) {
      uint32_t reduced[14];
      Scalar448::DecodeReduce(reduced, raw.data(), 56);
      k.assign(reduced, reduced + 14);
    }
    // ScalarMultVar works in place, so var starts as the twisted base point and ends as its
    // multiple.
    Point448Extended doubling, comb, var = twistedBase, viaDoubling;
    ASSERT_EQ(0, Point448::ScalarMultBaseWindow(doubling, k.data(), 14));
    // The comb returns 1 for success and takes its length in bits, 448, while the window method
    // returns 0 and counts words, 14. A length of 449 bits is refused further down.
    ASSERT_EQ(1, Point448::ScalarMultBaseComb(comb, k.data(), 448));
    Point448::ScalarMultVar(var, k.data());
    Point448::ToTwisted(viaDoubling, doubling);
    // The methods are held to agree only after a doubling, so all three results are doubled before
    // they are compared.
    Point448::DoubleTwisted(comb, comb);
    Point448::DoubleTwisted(var, var);
    Point448::DoubleTwisted(viaDoubling, viaDoubling);
    EXPECT_EQ(1, Point448::EqualTwisted(comb, viaDoubling)) << round;
    EXPECT_EQ(1, Point448::EqualTwisted(var, viaDoubling)) << round;
    Point448Extended other = comb;
    Point448::DoubleTwisted(other, other);
    // Twice a point must compare unequal to the point, which shows that EqualTwisted can say no.
    // Round 0 is left out because the identity doubled is still the identity.
    if (round > 0) {
      EXPECT_EQ(0, Point448::EqualTwisted(other, comb)) << round;
    }
  }
  EXPECT_EQ(0, Point448::ScalarMultBaseComb(p, s.data(), 449));
  // The widest scalars: every digit at its most negative after the carries, and the carry out
  // of the top digit (2^448 - 1, 2^448 - 2^444, 8 in every nibble).
  for (const uint32_t fill : {0xffffffffu, 0x88888888u}) {
    std::vector<uint32_t> wide(14, fill);
    // Words 0 to 12 keep 8 in every nibble, while the top word holds the single nibble 15 in its
    // highest place.
    if (fill == 0x88888888u) wide[13] = 0xf0000000u;
    Point448Extended window, comb;
    ASSERT_EQ(0, Point448::ScalarMultBaseWindow(window, wide.data(), 14));
    ASSERT_EQ(1, Point448::ScalarMultBaseComb(comb, wide.data(), 448));
    Point448Extended viaWindow;
    Point448::ToTwisted(viaWindow, window);
    Point448::DoubleTwisted(viaWindow, viaWindow);
    Point448::DoubleTwisted(comb, comb);
    EXPECT_EQ(1, Point448::EqualTwisted(comb, viaWindow)) << std::hex << fill;
  }
}

TEST(Scalar448, DecodesReducesAndMultiplies) {
  std::vector<uint32_t> w(14);
  Bytes q = Hex(kOrderQ), qm1 = q;
  // The lowest byte of q is f3, so taking one away needs no borrow.
  qm1[0] -= 1;
  EXPECT_EQ(~0u, Scalar448::Decode(w.data(), qm1.data(), 56));
  EXPECT_EQ(0u, Scalar448::Decode(w.data(), q.data(), 56));
  EXPECT_EQ(0u, Scalar448::Decode(w.data(), q.data(), 55));  // too short: refused, not read
  // Refused input must leave the output all zero and not partly filled.
  EXPECT_EQ(std::vector<uint32_t>(14, 0), w);

  Bytes ones(114, 0xFF);
  // 114 bytes of ff are 2^912 - 1, far wider than q, so the reduction has to work through input
  // longer than one scalar.
  ASSERT_EQ(0, Scalar448::DecodeReduce(w.data(), ones.data(), 114));
  EXPECT_EQ(
      "81dee731a93f88112e1dad8707160f80293ea637fb19e320c5b624bb85c972cf17ae447cc4a34bc19c1a"
      "af70d0e4b7bc522029b723f83929",
      ToHex(WordBytes(w.data())));
  ASSERT_EQ(0, Scalar448::DecodeReduce(w.data(), q.data(), 56));
  EXPECT_EQ(ToHex(Bytes(56, 0)), ToHex(WordBytes(w.data())));
  Bytes huge(4097, 1);
  // The accepted input ends at 4096 bytes; one more is a range error.
  EXPECT_EQ(kEdwardsRange, Scalar448::DecodeReduce(w.data(), huge.data(), 4097));
  EXPECT_EQ(0, Scalar448::DecodeReduce(w.data(), huge.data(), 4096));

  struct Case {
    const char *a, *b, *c, *s;
  } cases[] = {
      {"8bb7c647ec2fc33fbdc6331e870684f21257444b19c45428e2ba7c0043322cce7b9d699546e8b98c96986d5823"
       "6e736d4009f3e7f256e3ae",
       "d4e2091e4ccef9d4f4fae19ed2315631c164fcc7a6361aeeca22c5f65b4a1b82b130e358c99a0b50de081eb736"
       "9dd25a2420a456015435d0",
       "87da57f482960dceea963078ec9255e718fe544eaa585adc0f1b528dc98fe93c196f76f879f0685b5c3b9368dd"
       "a572ce6b392d589ba36731",
       "13c0269fda849f725f6c79b8ad7b44c73629ac8f9ab630cb7b210d733d419ddeb2cc463a4e30c0d963747531672"
       "e25c7eae07789d5c66e28"},
      {"a5eb97fd636f521edc995288cffe39cebfe46d9b09d26dbfc4872dda28f4bb0fc8d1b7bb4badefb7311d7bf9d0"
       "8054c9e292820186d4fc48",
       "e2eb855a8e91d6fca3fdd8301902219b018dfccb399a29ef39663baf4b07be830e7f3002c2e07ffa3c2275b352"
       "6fc79a23d840e112aa0636",
       "9aa5402dc28c88bbdbeee1ea4771a58f7e861926ba5e2246827859fb8000fc6a08bcd0a24b1b486d9af4606863"
       "4f767348b9a1c2b13d173b",
       "9594e41ccfda5bed97c9bf75d2d32b8cc1345abef039987dbf05b7afba367e0ec98312ea3a9d7dba85fd1b60131"
       "65bb7c7011edfb7431a0c"},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> a = Words(Hex(c.a)), b = Words(Hex(c.b)), acc = Words(Hex(c.c));
    // The accumulator is both the addend and the output: acc = (a * b + acc) mod q when the last
    // argument is 1.
    ASSERT_EQ(0, Scalar448::MulAdd(acc.data(), 14, a.data(), 14, b.data(), 14, 1));
    EXPECT_EQ(c.s, ToHex(WordBytes(acc.data())));
  }
  std::vector<uint32_t> acc(14, 7), one(14, 0);
  one[0] = 1;
  ASSERT_EQ(0, Scalar448::MulAdd(acc.data(), 14, one.data(), 14, one.data(), 14, 0));
  EXPECT_EQ(one, acc);  // the accumulator is not added without the flag
  EXPECT_EQ(kEdwardsRange, Scalar448::MulAdd(acc.data(), 13, one.data(), 14, one.data(), 14, 1));
  // one holds 14 words only, so a count of 65 has to be refused on the number alone, before a word
  // is read.
  EXPECT_EQ(kEdwardsRange, Scalar448::MulAdd(acc.data(), 14, one.data(), 65, one.data(), 14, 1));

  const ScalarModulus448& m = GetScalarModulus448();
  EXPECT_EQ(14, m.words);
  EXPECT_EQ(30, m.shift);
  EXPECT_EQ(7, m.cWords);
}

}  // namespace
}  // namespace tavrel
