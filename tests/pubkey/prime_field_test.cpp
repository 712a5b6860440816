// FixedBigInteger and the prime-field operations: edge cases, and seeded random cases on all
// 23 fields of the curve table checked by Python's integers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pubkey/ec/compact_field.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/fixed_big_integer.h"
#include "pubkey/ec/prime_field.h"
#include "pubkey/pubkey_test_support.h"
#include "support/seeded_random.h"

namespace tavrel {
namespace {

// Takes big-endian hex. An odd number of digits gets a leading 0, since the bytes are read in
// pairs: "c" becomes "0c".
FixedBigInteger FromHex(const std::string& hex) {
  const std::string even = hex.size() % 2 ? test::Cat("0", hex) : hex;
  const auto bytes = test::HexBytes(even);
  FixedBigInteger x;
  EXPECT_EQ(FixedBigInteger::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()), x), 0);
  return x;
}

// Leading zeros are dropped so that equal values give equal text whatever their word counts, and
// zero gives "0". The sign is not shown: -4 gives "4".
std::string HexOf(const FixedBigInteger& x) {
  ByteString b;
  EXPECT_EQ(x.ToBytes(b), 0);
  std::string s = test::BytesHex(b);
  const size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

// The word count that p gets here sizes the field elements made from it.
FixedBigInteger Prime(const ECCurve& curve) {
  FixedBigInteger p;
  EXPECT_EQ(FixedBigInteger::FromByteString(curve.p, nullptr, p), 0);
  return p;
}

// An element of the field from the seeded generator (p's count).
FixedBigInteger RandomElement(test::SeededRandom& random, const FixedBigInteger& p) {
  FixedBigInteger x;
  FieldZero(p, x);
  // Words run from least to most significant, each joined from two 16-bit draws.
  for (int32_t i = 0; i < p.count; ++i) x.words[i] = (random(0x10000) << 16) | random(0x10000);
  // About one draw in eight starts with p's own top word. The loop below halves the top word until
  // x is under p, at the latest when that word is 0. For 2^255 - 19 the top word 7fffffff nearly
  // always stays; for P-256, whose second word is 1, a random second word is nearly always larger,
  // so ffffffff drops to 7fffffff.
  if (random(8) == 0) x.words[p.count - 1] = p.words[p.count - 1];  // near p
  while (FieldCompare(x, p, p) >= 0) x.words[p.count - 1] >>= 1;
  return x;
}

// Python's integers check the result lines "<p> <op> <a> <b> <result>" (field_check.py).
void CheckWithPython(const std::string& lines) {
  // The whole batch goes through one file and one run of the script, as starting Python for each
  // line would be slow.
  const std::string dir = test::PeerTempDir(test::CurrentTestName());
  // Binary mode keeps the line ends as they are on every platform.
  FILE* f = std::fopen((dir + "/field.txt").c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(lines.data(), 1, lines.size(), f);
  std::fclose(f);
  EXPECT_EQ(test::RunPeerCommand(test::Cat("/usr/bin/python3 ", TAVREL_SOURCE_DIR,
                                           "/tests/pubkey/field_check.py ", test::PeerPath(dir),
                                           "/field.txt > ", test::PeerPath(dir), "/check.txt")),
            0);
  std::string check;
  test::ReadFile(dir + "/check.txt", check);
  // The leading space matters: without it "10 wrong" would match too. An empty or missing report
  // fails here as well.
  EXPECT_NE(check.find(" 0 wrong"), std::string::npos) << check.substr(0, 2000);
}

TEST(FixedBigInteger, EdgeCases) {
  const uint8_t zeros[4] = {}, five[5] = {1, 2, 3, 4, 5};
  FixedBigInteger x;
  ASSERT_EQ(FixedBigInteger::FromBytes(zeros, 4, x), 0);
  // The count follows the input's length, not its value: four zero bytes make one word, no bytes
  // make none, and five bytes make two. In the last case the first byte, 1, is alone in the upper
  // word.
  EXPECT_EQ(x.count, 1);
  EXPECT_TRUE(x.IsZero());
  ASSERT_EQ(FixedBigInteger::FromBytes(zeros, 0, x), 0);
  EXPECT_EQ(x.count, 0);
  ASSERT_EQ(FixedBigInteger::FromBytes(five, 5, x), 0);
  EXPECT_EQ(x.count, 2);
  EXPECT_EQ(x.words[1], 1u);
  // Wider than the capacity: refused, nothing written.
  std::vector<uint8_t> wide(1537, 0xAB);
  FixedBigInteger kept = FromHex("1234");
  // The refused call must leave the earlier value 1234 in place. The limit is 384 words of 4
  // bytes, so 1536 bytes still fit and 1537 do not.
  EXPECT_EQ(FixedBigInteger::FromBytes(wide.data(), 1537, kept), 0x5000);
  EXPECT_EQ(HexOf(kept), "1234");
  EXPECT_EQ(FixedBigInteger::FromBytes(wide.data(), 1536, kept), 0);
  EXPECT_EQ(kept.count, 384);

  ByteString out;
  const std::string w33(66, 'f'), w31(62, 'e');
  // 66 digits are 33 bytes, one too many for a 32-byte field, and are refused rather than cut. 62
  // digits are 31 bytes and get one zero byte in front.
  EXPECT_EQ(FromHex(w33).ToFixedBytes(32, out), 1419);
  FixedBigInteger zero;
  zero.SetZero();
  ASSERT_EQ(zero.ToFixedBytes(32, out), 0);
  EXPECT_EQ(test::BytesHex(out), std::string(64, '0'));
  ASSERT_EQ(FromHex(w31).ToFixedBytes(32, out), 0);
  EXPECT_EQ(test::BytesHex(out), test::Cat("00", w31));

  const FixedBigInteger m = FromHex("fffffffb00000001");
  FixedBigInteger r;
  ASSERT_EQ(FixedBigInteger::Mod(m, m, r), 0);
  EXPECT_TRUE(r.IsZero());
  EXPECT_EQ(FixedBigInteger::Mod(m, zero, r), 0x5001);

  FixedBigInteger gcd, coefficient;
  // The coefficient is the inverse of the first operand where the gcd is 1: 3 * 5 = 15 = 2 * 7 +
  // 1. Below, 0xc and 0x12 are 12 and 18, with gcd 6.
  ASSERT_EQ(FixedBigInteger::ExtendedBinaryGcd(FromHex("3"), FromHex("7"), gcd, coefficient), 0);
  EXPECT_EQ(HexOf(gcd), "1");
  EXPECT_EQ(HexOf(coefficient), "5");
  ASSERT_EQ(FixedBigInteger::ExtendedBinaryGcd(FromHex("c"), FromHex("12"), gcd, coefficient), 0);
  EXPECT_EQ(HexOf(gcd), "6");
  EXPECT_EQ(FixedBigInteger::ExtendedBinaryGcd(zero, FromHex("7"), gcd, coefficient), 0x5001);

  // Signed addition and subtraction, the result in an operand.
  FixedBigInteger a = FromHex("5"), b = FromHex("9");
  // 5 - 9 gives magnitude 4 with nonNegative 0, and adding 9 brings back 5 with the flag at 1. The
  // flag is checked apart because HexOf leaves the sign out.
  ASSERT_EQ(FixedBigInteger::Subtract(a, b, a), 0);
  EXPECT_EQ(HexOf(a), "4");
  EXPECT_EQ(a.nonNegative, 0u);
  ASSERT_EQ(FixedBigInteger::Add(a, b, a), 0);
  EXPECT_EQ(HexOf(a), "5");
  EXPECT_EQ(a.nonNegative, 1u);
  // All-ones words force a carry through every position: (2^64 - 1)(2^32 - 1) = 2^96 - 2^64 - 2^32
  // + 1.
  ASSERT_EQ(FixedBigInteger::Multiply(FromHex("ffffffffffffffff"), FromHex("ffffffff"), a), 0);
  EXPECT_EQ(HexOf(a), "fffffffeffffffff00000001");

  // Products past the capacity are refused rather than written past the words.
  FixedBigInteger big;
  // 1000 bytes are 250 words, so the square would need about 500 words where 384 fit.
  ASSERT_EQ(FixedBigInteger::FromBytes(wide.data(), 1000, big), 0);
  EXPECT_EQ(FixedBigInteger::Multiply(big, big, r), 0x5000);

  // 3^5 = 243 = 22 * 11 + 1, hence 1. The modulus 0xc is even and is refused.
  ASSERT_EQ(FixedBigInteger::ModExp(FromHex("3"), FromHex("5"), FromHex("b"), r), 0);
  EXPECT_EQ(HexOf(r), "1");
  EXPECT_EQ(FixedBigInteger::ModExp(FromHex("3"), FromHex("5"), FromHex("c"), r), 0x5001);
}

TEST(PrimeField, EdgeCases) {
  const FixedBigInteger p256 = Prime(NamedCurveTableEntry(0));
  const FixedBigInteger p25519 = Prime(NamedCurveTableEntry(3));
  FixedBigInteger zero, one, r, s1, s2;
  FieldZero(p256, zero);
  FieldOne(p256, one);
  // 0 - 1 has to wrap to p - 1.
  FpSub(zero, one, p256, r);
  EXPECT_EQ(HexOf(r), "ffffffff00000001000000000000000000000000fffffffffffffffffffffffe");
  // 1 is odd, so p is added before halving: the result is (p + 1) / 2, which needs no inverse of
  // 2.
  FpHalve(one, p256, r);
  EXPECT_EQ(HexOf(r), "7fffffff80000000800000000000000000000000800000000000000000000000");
  // Starts at a value that is neither answer, so a call that leaves it unwritten would show.
  int32_t found = -1;
  // Square roots for p = 3 (mod 4) and p = 5 (mod 8).
  ASSERT_EQ(FpSqrt(zero, p256, kReductionP256, found, r), 0);
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(FieldIsZero(r, p256));
  for (const FixedBigInteger* p : {&p256, &p25519}) {
    const uint32_t id = p == &p256 ? kReductionP256 : kReductionGeneric;
    FixedBigInteger four, square;
    FieldSmall(4, *p, four);
    // 4 has two roots, 2 and p - 2, and either may come back, so the root is checked by squaring
    // it.
    ASSERT_EQ(FpSqrt(four, *p, id, found, r), 0);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(FpSqr(r, *p, s1, s2, id, square), 0);
    EXPECT_EQ(FieldCompare(square, four, *p), 0);
    // -1 is a non-residue for p = 3 (mod 4); 2 is one for p = 5 (mod 8).
    FixedBigInteger nonResidue;
    if (p == &p256) {
      FieldOne(*p, one);
      FieldZero(*p, zero);
      FpSub(zero, one, *p, nonResidue);
    } else {
      FieldSmall(2, *p, nonResidue);
    }
    // Having no root is an answer, not a failure: the call returns 0 and found is 0.
    ASSERT_EQ(FpSqrt(nonResidue, *p, id, found, r), 0);
    EXPECT_EQ(found, 0);
  }
  // A zero divisor and a modulus that is even or zero fail without looping.
  FieldZero(p256, zero);
  FieldOne(p256, one);
  EXPECT_EQ(FpDiv(one, zero, p256, r), 0x5001);
  EXPECT_EQ(FpInverse(zero, p256, r), 0x5001);
  // The even modulus is 2^128, five words long. The element one is rebuilt for it because an
  // element has to match its modulus in word count.
  FixedBigInteger even = FromHex("100000000000000000000000000000000"), nothing;
  nothing.SetZero();
  FieldOne(even, one);
  EXPECT_EQ(FpDiv(one, one, even, r), 0x5001);
  EXPECT_EQ(FpInverse(one, even, r), 0x5001);
  EXPECT_EQ(FpInverse(one, nothing, r), 0x5001);
  EXPECT_EQ(FpReduce(one, even, s1, s2, kReductionGeneric, r), 0x5001);
  // A modulus that is not prime: a divisor sharing a factor has no inverse.
  const FixedBigInteger fifteen = FromHex("f");
  FixedBigInteger three;
  FieldSmall(3, fifteen, three);
  // 3 divides 15, so 3 has no inverse there. Dividing 3 by itself must fail too, rather than give
  // 1.
  EXPECT_EQ(FpDiv(three, three, fifteen, r), 0x5001);
}

TEST(PrimeField, ReductionsOnEveryField) {
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& curve = NamedCurveTableEntry(i);
    const FixedBigInteger p = Prime(curve);
    FixedBigInteger pMinus1, one, square, r, s1, s2, pp;
    FieldOne(p, one);
    FixedBigInteger zero;
    FieldZero(p, zero);
    FpSub(zero, one, p, pMinus1);
    // A curve with a reduction of its own is run twice, so both the generic and the special path
    // meet the same edge values.
    std::vector<uint32_t> ids = {kReductionGeneric};
    if (curve.reductionId != kReductionGeneric) ids.push_back(curve.reductionId);
    for (uint32_t id : ids) {
      // (p - 1)^2 is the largest product of two reduced elements and must reduce to 1.
      ASSERT_EQ(FpSqr(pMinus1, p, s1, s2, id, square), 0);
      EXPECT_TRUE(FieldIsOne(square, p)) << i << " " << std::hex << id;
      EXPECT_EQ(square.count, p.count);
      // p * p lies just above any product of reduced elements and must come out as 0, not as p.
      // The count check shows that small results keep p's full width.
      ASSERT_EQ(FixedBigInteger::Multiply(p, p, pp), 0);
      ASSERT_EQ(FpReduce(pp, p, s1, s2, id, r), 0);
      EXPECT_TRUE(FieldIsZero(r, p)) << i << " " << std::hex << id;
      EXPECT_EQ(r.count, p.count);
    }
  }
}

// A NIST id given with another prime of the same size reduces generically.
TEST(PrimeField, NistIdsServeOnlyTheirPrime) {
  const FixedBigInteger k1 = Prime(*FindNamedCurve(14));  // secp256k1, 8 words like P-256
  FixedBigInteger pMinus1, one, zero, square, s1, s2;
  FieldOne(k1, one);
  FieldZero(k1, zero);
  FpSub(zero, one, k1, pMinus1);
  // P-256's id fits secp256k1 in word count, so size alone cannot tell the two primes apart; the
  // other two ids belong to longer primes. Folding by the wrong prime's rule would give something
  // other than 1.
  for (uint32_t id : {kReductionP256, kReductionP384, kReductionP521}) {
    ASSERT_EQ(FpSqr(pMinus1, k1, s1, s2, id, square), 0);
    EXPECT_TRUE(FieldIsOne(square, k1)) << std::hex << id;
  }
}

TEST(PrimeField, MatchesPythonOnEveryField) {
  // A fixed seed repeats the same cases on each run, so a reported line can be reproduced.
  test::SeededRandom random(77);
  std::string lines;
  // A missing second operand is written as "-", which keeps five fields on each line.
  auto add = [&](const FixedBigInteger& p, const char* op, const FixedBigInteger& a,
                 const FixedBigInteger* b, const std::string& result) {
    lines +=
        HexOf(p) + " " + op + " " + HexOf(a) + " " + (b ? HexOf(*b) : "-") + " " + result + "\n";
  };
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& curve = NamedCurveTableEntry(i);
    const FixedBigInteger p = Prime(curve);
    for (int k = 0; k < 25; ++k) {
      const FixedBigInteger a = RandomElement(random, p), b = RandomElement(random, p);
      FixedBigInteger r, s1, s2;
      FpAdd(a, b, p, r);
      add(p, "add", a, &b, HexOf(r));
      FpSub(a, b, p, r);
      add(p, "sub", a, &b, HexOf(r));
      FpHalve(a, p, r);
      add(p, "halve", a, nullptr, HexOf(r));
      ASSERT_EQ(FpMul(a, b, p, s1, s2, curve.reductionId, r), 0);
      add(p, "mul", a, &b, HexOf(r));
      // The same product by the generic reduction goes out as a second "mul" line, so each path is
      // checked against Python and not merely against the other.
      ASSERT_EQ(FpMul(a, b, p, s1, s2, kReductionGeneric, r), 0);
      add(p, "mul", a, &b, HexOf(r));
      // Zero has no inverse, and a failing call would end the test through ASSERT.
      if (!FieldIsZero(b, p)) {
        ASSERT_EQ(FpInverse(b, p, r), 0);
        add(p, "inv", b, nullptr, HexOf(r));
        ASSERT_EQ(FpDiv(a, b, p, r), 0);
        add(p, "div", a, &b, HexOf(r));
      }
      int32_t found = 0;
      ASSERT_EQ(FpSqrt(a, p, curve.reductionId, found, r), 0);
      add(p, "sqrt", a, nullptr, found ? HexOf(r) : "none");
    }
  }
  CheckWithPython(lines);
}

// The Montgomery field of the point multiplications on every field and every group order of the
// curve table (P-256's p and n by their own kernels and p's addition chain): products, squares
// and inverses, the edge values 0, 1 and p - 1 among them, checked by Python's integers.
TEST(CompactField, MatchesPythonOnEveryFieldAndOrder) {
  test::SeededRandom random(256);
  std::string lines;
  for (int32_t i = 0; i < kNamedCurveCount; ++i) {
    const ECCurve& curve = NamedCurveTableEntry(i);
    // Both moduli matter: the field prime p for coordinates and the group order n for scalars.
    for (const ByteString* modulus : {&curve.p, &curve.n}) {
      FixedBigInteger p;
      ASSERT_EQ(FixedBigInteger::FromByteString(*modulus, nullptr, p), 0);
      p.Normalize();
      CompactField f;
      if (f.Init(p) != 0) continue;  // an even or oversized modulus has no Montgomery field
      FixedBigInteger one, zero, pMinus1;
      FieldOne(p, one);
      FieldZero(p, zero);
      FpSub(zero, one, p, pMinus1);
      for (int k = 0; k < 12; ++k) {
        // Round 0 multiplies p - 1 by itself, giving 1; round 1 has a = 1 and round 2 has b = 0,
        // each with a random partner. From round 3 on both are random.
        const FixedBigInteger a = k == 0 ? pMinus1 : k == 1 ? one : RandomElement(random, p);
        const FixedBigInteger b = k == 0 ? pMinus1 : k == 2 ? zero : RandomElement(random, p);
        CompactElement ma, mb, mr;
        // Both operands enter Montgomery form here, and each result leaves it before being
        // written, since Python checks plain integers. Mul takes aR and bR to abR, so a missing or
        // extra factor R would show as a wrong product.
        f.ToMontgomery(a, ma);
        f.ToMontgomery(b, mb);
        FixedBigInteger r;
        f.Mul(ma, mb, mr);
        f.FromMontgomery(mr, r);
        lines += HexOf(p) + " mul " + HexOf(a) + " " + HexOf(b) + " " + HexOf(r) + "\n";
        // Squares are written as "mul" with a twice, so Sqr is held to the same check as Mul.
        f.Sqr(ma, mr);
        f.FromMontgomery(mr, r);
        lines += HexOf(p) + " mul " + HexOf(a) + " " + HexOf(a) + " " + HexOf(r) + "\n";
        f.Add(ma, mb, mr);
        f.FromMontgomery(mr, r);
        lines += HexOf(p) + " add " + HexOf(a) + " " + HexOf(b) + " " + HexOf(r) + "\n";
        f.Sub(ma, mb, mr);
        f.FromMontgomery(mr, r);
        lines += HexOf(p) + " sub " + HexOf(a) + " " + HexOf(b) + " " + HexOf(r) + "\n";
        // Zero has no inverse, so it gets no "inv" line.
        if (!FieldIsZero(a, p)) {
          f.Invert(ma, mr);
          f.FromMontgomery(mr, r);
          lines += HexOf(p) + " inv " + HexOf(a) + " - " + HexOf(r) + "\n";
        }
      }
    }
  }
  CheckWithPython(lines);
}

}  // namespace
}  // namespace tavrel
