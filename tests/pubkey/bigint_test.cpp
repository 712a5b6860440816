// BigInteger against Python's integers, and the edge cases of the conversions and arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "crypto/random_source.h"
#include "platform/cpu_features.h"
#include "platform/heap.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/fixed_base_power.h"
#include "pubkey/bigint/montgomery.h"
#include "pubkey/pubkey_test_support.h"

namespace tavrel {
namespace {

using test::Hex;
using test::ToHex;

// Folds the code and the value into one text, such as E2002 or the hexadecimal number, so that
// failures and results are compared in the same way. The value is ignored when the code is not 0.
std::string Result(int code, const BigInteger& value) {
  return code ? test::Cat("E", std::to_string(code)) : ToHex(value);
}

// Runs one reference line; the computed result, or "E<code>".
std::string RunCase(const std::vector<std::string>& f) {
  // The first field names the operation, the operands follow, and the last field is the expected
  // result, which the caller compares.
  const std::string& op = f[0];
  BigInteger r;
  if (op == "bytes") {
    ByteString b;
    EXPECT_EQ(Hex(f[1]).ToBytes(b), 0);
    // The signed reader must give the number back.
    BigInteger back;
    EXPECT_EQ(back.FromSignedBytes(b.Bytes(), b.Length()), 0);
    EXPECT_TRUE(back.Equals(Hex(f[1]))) << f[1];
    return test::BytesHex(b);
  }
  if (op == "text") {
    // Digits in a radix from 2 to 32, with leading zeros.
    const std::string& text = f[3];
    // Here the fields are the radix, the sign and the digits, so this case must return before the
    // second field is read as a hexadecimal number.
    EXPECT_EQ(r.FromText(text.data(), static_cast<int32_t>(text.size()), std::stoi(f[1]),
                         f[2] == "-" ? -1 : 1),
              0);
    return ToHex(r);
  }
  const BigInteger a = Hex(f[1]);
  // Shifts and Pow take a plain decimal count in the third field, which is why they come before it
  // is parsed as a big number.
  if (op == "shl") return Result(a.ShiftLeft(std::stoi(f[2]), r), r);
  if (op == "shr") return Result(a.ShiftRight(std::stoi(f[2]), r), r);
  if (op == "pow") return Result(a.Pow(std::stoi(f[2]), r), r);
  const BigInteger b = Hex(f[2]);
  if (op == "add") return Result(a.Add(b, r), r);
  if (op == "sub") return Result(a.Subtract(b, r), r);
  if (op == "mul") {
    // The same operand twice takes the squaring.
    if (f[1] == f[2]) {
      // Square is checked here on its own, and the general product of the same operands still runs
      // below for the caller's comparison.
      BigInteger s;
      EXPECT_EQ(a.Square(s), 0);
      EXPECT_EQ(ToHex(s), f[4]);
    }
    return Result(a.Multiply(b, r), r);
  }
  if (op == "div") return Result(a.Divide(b, r), r);
  if (op == "rem") return Result(a.Remainder(b, r), r);
  if (op == "mod") return Result(a.Mod(b, r), r);
  if (op == "modinv") return Result(a.ModInverse(b, r), r);
  const BigInteger c = Hex(f[3]);
  if (op == "modpow") return Result(a.ModPow(b, c, r), r);
  if (op == "modpowsecret") {
    // Over the exponent's own words, or a public length longer than the modulus: the same
    // power. The ladder of 2 agrees with the public path.
    for (int32_t bits : {0, 4100}) {
      BigInteger s;
      EXPECT_EQ(Result(a.ModPowSecret(b, c, s, bits), s), f.back()) << "length " << bits;
    }
    // The ladder has 2 built in as its base, so the line's own base plays no part in this check.
    // Error codes are compared too, because Result turns both outcomes into text.
    BigInteger viaPublic, viaLadder;
    const int code = BigInteger(2).ModPow(b, c, viaPublic);
    EXPECT_EQ(Result(BigInteger::PowerOfTwoModSecret(b, c, 0, viaLadder), viaLadder),
              Result(code, viaPublic))
        << "2^" << f[2] << " mod " << f[3];
    return Result(a.ModPowSecret(b, c, r), r);
  }
  // An operation that the script produces but this chain does not know fails the test, so it
  // cannot go unnoticed.
  ADD_FAILURE() << "unknown operation " << op;
  return "";
}

TEST(BigInteger, MatchesPythonIntegers) {
  const auto lines = test::ReferenceLines("bigint_reference.py", "2024");
  // Without this check, a script that printed nothing or stopped early would leave the loop with
  // no failures and the test would pass.
  ASSERT_GT(lines.size(), 5000u);
  int failures = 0;
  for (const std::string& line : lines) {
    const auto f = test::Split(line);
    const std::string expected = f.back();
    const std::string got = RunCase(f);
    // All mismatches are counted, and the first 19 are printed with their input line.
    if (got != expected && ++failures < 20) ADD_FAILURE() << line << "\n  got " << got;
  }
  EXPECT_EQ(failures, 0);
}

// The result object is also an operand in each call, so a method that wrote its result before it
// had finished reading its operands would give a wrong number. The last call uses one object as
// base, exponent, modulus and result, and m^m mod m is 0.
TEST(BigInteger, ResultMayBeAnOperand) {
  BigInteger a = Hex("-123456789abcdef0123456789"), b = Hex("fedcba987654321");
  ASSERT_EQ(a.Multiply(b, a), 0);
  EXPECT_EQ(ToHex(a), "-121fa00ad77d7422358d290922e59bccce1833a9");
  ASSERT_EQ(a.Add(a, a), 0);
  EXPECT_EQ(ToHex(a), "-243f4015aefae8446b1a521245cb37999c306752");
  BigInteger m = Hex("fffffffb");
  ASSERT_EQ(m.ModPow(m, m, m), 0);
  EXPECT_TRUE(m.IsZero());
}

// One row of the table below. The computed text is already finished when the row is built, so the
// checking loop only compares strings.
struct EdgeCase {
  const char* name;
  std::string got;
  const char* expected;
};

// The signed big-endian form as hexadecimal. The number 128 needs a leading zero byte, 0080,
// because 80 alone reads back as -128.
std::string Bytes(const BigInteger& v) {
  ByteString b;
  EXPECT_EQ(v.ToBytes(b), 0);
  return test::BytesHex(b);
}

// Some rows pin down where similar methods differ. ModPow inverts for a negative exponent, so 3^-1
// mod 7 is 5, while ModExp ignores the exponent's sign: (-3)^5 = -243, which is 757 or 2f5 modulo
// 1000. For exponent 0 and modulus 1, ModExp gives 1, whereas ModPow gives 0 for modulus 1.
TEST(BigInteger, EdgeCases) {
  BigInteger r, fromBytes, signed80;
  const uint8_t zeros[3] = {0, 0, 0}, b80[1] = {0x80};
  // The sign argument is 1, but a zero magnitude must still come out with sign 0, or it would not
  // equal Zero().
  fromBytes.FromBytes(zeros, 3, 1);
  EXPECT_TRUE(fromBytes.Equals(BigInteger::Zero()));
  EXPECT_EQ(fromBytes.Sign(), 0);
  BigInteger u80;
  // The same byte is read twice, as the magnitude 128 here and as the two's complement number -128
  // below.
  u80.FromBytes(b80, 1, 1);
  signed80.FromSignedBytes(b80, 1);
  BigInteger hexFs, radix1, radix33;
  hexFs.FromText("ffffffffffffffff", 16, 16, 1);
  // A radix outside 2 to 32 leaves the number at 0, which the rows for 1 and 33 check.
  radix1.FromText("101", 3, 1, 1);
  radix33.FromText("101", 3, 33, 1);
  // Puts result codes into the same table as values. The rows expect 2003 for a zero or negative
  // modulus and for an even one in ModPowSecret, 2002 where no inverse exists, and 2004 for a
  // negative exponent in Pow.
  auto code = [&](int c) { return std::to_string(c); };
  BigInteger q;
  // Many rows share r: the comma operator computes into r and then turns it into text, and since a
  // braced list is evaluated from left to right, each row reads r before the next one overwrites
  // it. Negative numbers behave as two's complement: -5 >> 1 is -3, rounded down, and word 5 of -1
  // is all ones. Remainder follows the dividend (-7 rem 3 is -1), while Mod is never negative (2).
  // ModPowerOfTwo(8) leaves -1 alone but turns -12345 into bb, which is 100 - 45 in hexadecimal.
  const EdgeCase cases[] = {
      {"0x80 unsigned", ToHex(u80), "80"},
      {"0x80 unsigned bytes", Bytes(u80), "0080"},
      {"0x80 signed", ToHex(signed80), "-80"},
      {"-128 bytes", Bytes(signed80), "80"},
      {"zero bytes", Bytes(BigInteger::Zero()), "00"},
      {"bit length -128", std::to_string(BigInteger(-128).BitLength()), "7"},
      {"bit length -129", std::to_string(BigInteger(-129).BitLength()), "8"},
      {"-5 >> 1", (BigInteger(-5).ShiftRight(1, r), ToHex(r)), "-3"},
      {"-4 >> 1", (BigInteger(-4).ShiftRight(1, r), ToHex(r)), "-2"},
      {"-1 >> 40", (BigInteger(-1).ShiftRight(40, r), ToHex(r)), "-1"},
      {"1 >> 40", (BigInteger(1).ShiftRight(40, r), ToHex(r)), "0"},
      {"-7 rem 3", (BigInteger(-7).Remainder(BigInteger(3), r), ToHex(r)), "-1"},
      {"-7 mod 3", (BigInteger(-7).Mod(BigInteger(3), r), ToHex(r)), "2"},
      {"mod 0", code(BigInteger(7).Mod(BigInteger(0), r)), "2003"},
      {"mod -3", code(BigInteger(7).Mod(BigInteger(-3), r)), "2003"},
      {"-2 ^ 3", (BigInteger(-2).Pow(3, r), ToHex(r)), "-8"},
      {"0 ^ 0", (BigInteger(0).Pow(0, r), ToHex(r)), "1"},
      {"pow -1", code(BigInteger(2).Pow(-1, r)), "2004"},
      {"16 F digits", ToHex(hexFs), "ffffffffffffffff"},
      {"16 F words", std::to_string(hexFs.WordCount()), "2"},
      {"radix 1", ToHex(radix1), "0"},
      {"radix 33", ToHex(radix33), "0"},
      {"decimal text", (r.FromText("123456789012345678901234567890", 30, 10, 1), ToHex(r)),
       "18ee90ff6c373e0ee4e3f0ad2"},
      {"get word of -1", std::to_string(BigInteger(-1).GetWord(5)), "4294967295"},
      {"get word -2^32 at 0", std::to_string(Hex("-100000000").GetWord(0)), "0"},
      {"get word -2^32 at 1", std::to_string(Hex("-100000000").GetWord(1)), "4294967295"},
      {"test bit -2 bit 0", std::to_string(BigInteger(-2).TestBit(0)), "0"},
      {"lowest set bit 0", std::to_string(BigInteger(0).GetLowestSetBit()), "-1"},
      {"mod power of two", (Hex("-1").ModPowerOfTwo(8, r), ToHex(r)), "-1"},
      {"mod power of two wide", (Hex("-12345").ModPowerOfTwo(8, r), ToHex(r)), "bb"},
      {"mod word", std::to_string([] {
         // Packs two checks into one number. The input is -(2^64 + 1) = -18446744073709551617,
         // whose division by 10 leaves 7 as an unsigned remainder, and the thousands carry it. The
         // final 1 says that the quotient was right, which makes 7001.
         uint32_t rem = 0;
         BigInteger quotient;
         Hex("-10000000000000001").ModWord(10, rem, &quotient);
         return rem * 1000 + (ToHex(quotient) == "-1999999999999999" ? 1 : 0);
       }()),
       "7001"},
      {"divide by zero", (BigInteger(5).Divide(BigInteger(0), q), ToHex(q)), "0"},
      // Modular arithmetic.
      {"modpow m=1", (BigInteger(5).ModPow(BigInteger(3), BigInteger(1), r), ToHex(r)), "0"},
      {"modpow e=0", (BigInteger(5).ModPow(BigInteger(0), BigInteger(7), r), ToHex(r)), "1"},
      {"(-1)^4 mod 7", (BigInteger(-1).ModPow(BigInteger(4), BigInteger(7), r), ToHex(r)), "1"},
      {"3^-1 mod 7", (BigInteger(3).ModPow(BigInteger(-1), BigInteger(7), r), ToHex(r)), "5"},
      {"2^-1 mod 4", code(BigInteger(2).ModPow(BigInteger(-1), BigInteger(4), r)), "2002"},
      {"0^-1 mod 7", code(BigInteger(0).ModPow(BigInteger(-1), BigInteger(7), r)), "2002"},
      {"0^-3 mod 8", code(BigInteger(0).ModPow(BigInteger(-3), BigInteger(8), r)), "2002"},
      {"7^-1 mod 7", code(BigInteger(7).ModPow(BigInteger(-1), BigInteger(7), r)), "2002"},
      {"0^3 mod 7", (BigInteger(0).ModPow(BigInteger(3), BigInteger(7), r), ToHex(r)), "0"},
      {"3^5 mod 12", (BigInteger(3).ModPow(BigInteger(5), BigInteger(12), r), ToHex(r)), "3"},
      {"modpow m=0", code(BigInteger(3).ModPow(BigInteger(5), BigInteger(0), r)), "2003"},
      {"modexp e=0 m=1", (BigInteger(3).ModExp(BigInteger(0), BigInteger(1), r), ToHex(r)), "1"},
      {"modexp", (BigInteger(-3).ModExp(BigInteger(-5), BigInteger(1000), r), ToHex(r)), "2f5"},
      {"modexp m=-1", code(BigInteger(3).ModExp(BigInteger(5), BigInteger(-1), r)), "2003"},
      {"3^-1 mod 8", (BigInteger(3).ModInverse(BigInteger(8), r), ToHex(r)), "3"},
      {"2^-1 mod 4", code(BigInteger(2).ModInverse(BigInteger(4), r)), "2002"},
      {"x^-1 mod 1", (BigInteger(12345).ModInverse(BigInteger(1), r), ToHex(r)), "0"},
      {"inverse m=0", code(BigInteger(3).ModInverse(BigInteger(0), r)), "2003"},
      {"65537^-1 mod phi",
       (BigInteger(65537).ModInverse(BigInteger(int64_t{3232235520}), r), ToHex(r)), "45670001"},
      {"secret even modulus", code(BigInteger(3).ModPowSecret(BigInteger(5), BigInteger(12), r)),
       "2003"},
  };
  for (const EdgeCase& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(BigInteger, RandomBitsHasExactlyTheSize) {
  RandomSource source;
  // The sizes lie on both sides of the 32-bit and 64-bit word limits. BitLength must equal the
  // request, so the top bit is always set and no draw comes out shorter.
  for (int32_t bits : {1, 2, 31, 32, 33, 64, 65, 1000}) {
    BigInteger r;
    ASSERT_EQ(BigInteger::RandomBits(bits, source, r), 0);
    EXPECT_EQ(r.BitLength(), bits);
    EXPECT_EQ(r.Sign(), 1);
    if (bits == 33) {
      EXPECT_EQ(r.WordCount(), 2);
      // Words are stored from the most significant down. Of 33 bits only the top one falls into
      // the first word, so it is exactly 1.
      EXPECT_EQ(r.Words()[0], 1u);
    }
  }
}

// fast on the processor's products, portable on the portable code, both for the modulus m.
void InitFastAndPortable(const BigInteger& m, Montgomery& fast, Montgomery& portable) {
  ASSERT_EQ(fast.InitFixedTime(m), 0);
  // The switch is on during the set-up only. The products run later with it off, so the comparison
  // relies on each object keeping the path it was initialised with.
  ForcePortableCode(true);
  // The code is kept and asserted after the switch is off. An assertion in between would return
  // from the function and leave every later test on portable code.
  const int portableInit = portable.InitFixedTime(m);
  ForcePortableCode(false);
  ASSERT_EQ(portableInit, 0);
}

// The products on the processor's MULX/ADX rows (where it has them) agree with the portable
// ones for moduli of every limb count the rows take and the ones they leave to the portable code,
// with operands at the edges (0, 1, m - 1) and at random, and so do whole secret powers.
TEST(BigInteger, AcceleratedMontgomeryMatchesPortable) {
  RandomSource source;
  for (int32_t bits : {64, 255, 256, 512, 768, 1021, 1024, 1088, 1536, 2048, 3072, 4096}) {
    BigInteger m;
    // The modulus must be odd for Montgomery arithmetic, so even draws are thrown away.
    do {
      ASSERT_EQ(BigInteger::RandomBits(bits, source, m), 0);
    } while (!m.IsOdd() || m.BitLength() != bits);
    Montgomery fast, portable;
    InitFastAndPortable(m, fast, portable);
    // A fatal assertion in the helper returns from the helper only, so the caller has to stop by
    // itself before it uses objects that were not set up.
    if (HasFatalFailure()) return;
    const int32_t n = fast.Limbs();
    HeapWords<MontLimb> a, b, x, y;
    // The codes are combined with a bitwise or, so all four allocations run and one failure is
    // enough to stop the test.
    ASSERT_EQ(a.Allocate(n) | b.Allocate(n) | x.Allocate(n) | y.Allocate(n), 0);
    BigInteger top, va, vb;
    ASSERT_EQ(m.Subtract(BigInteger::One(), top), 0);
    const BigInteger* edges[] = {&BigInteger::Zero(), &BigInteger::One(), &top};
    for (int round = 0; round < 12; ++round) {
      // Rounds 0 to 8 go through all nine pairs of edge values: round 5 takes edge 5 / 3 = 1,
      // which is one, and edge 5 % 3 = 2, which is m - 1. Later rounds draw random values and
      // reduce them below m.
      if (round < 9) {
        ASSERT_EQ(va.Assign(*edges[round / 3]), 0);
        ASSERT_EQ(vb.Assign(*edges[round % 3]), 0);
      } else {
        ASSERT_EQ(BigInteger::RandomBits(bits, source, va), 0);
        ASSERT_EQ(va.Mod(m, va), 0);
        ASSERT_EQ(BigInteger::RandomBits(bits, source, vb), 0);
        ASSERT_EQ(vb.Mod(m, vb), 0);
      }
      // One conversion serves both objects, since they share the modulus and the limb layout. The
      // raw limbs of the products are compared, so both paths must also reduce fully and not just
      // agree modulo m.
      ASSERT_EQ(fast.ToMontFixedTime(va, a.Data()), 0);
      ASSERT_EQ(fast.ToMontFixedTime(vb, b.Data()), 0);
      fast.Mul(x.Data(), a.Data(), b.Data());
      portable.Mul(y.Data(), a.Data(), b.Data());
      EXPECT_EQ(std::memcmp(x.Data(), y.Data(), static_cast<size_t>(n) * sizeof(MontLimb)), 0)
          << bits << " mul " << round;
      fast.Sqr(x.Data(), a.Data());
      portable.Sqr(y.Data(), a.Data());
      EXPECT_EQ(std::memcmp(x.Data(), y.Data(), static_cast<size_t>(n) * sizeof(MontLimb)), 0)
          << bits << " sqr " << round;
    }
    // Whole secret powers on each path, against the division-based power, for exponents of 1,
    // 3 and 8 words and the modulus's length (windows of 2 to 5 bits).
    for (int32_t words : {1, 3, 8, m.WordCount()}) {
      std::vector<uint32_t> exponent(static_cast<size_t>(words));
      ASSERT_EQ(source.Generate(reinterpret_cast<uint8_t*>(exponent.data()), 0, words * 4), 0);
      BigInteger e, want, got;
      ASSERT_EQ(e.FromBytes(reinterpret_cast<const uint8_t*>(exponent.data()), words * 4), 0);
      // The base is whatever the last random round left in va, and this power gives the expected
      // value for both paths.
      ASSERT_EQ(va.ModPow(e, m, want), 0);
      for (Montgomery* mont : {&fast, &portable}) {
        std::vector<uint32_t> little(exponent.size());
        WordsLittleEndian(e, little.data(), words);
        ASSERT_EQ(mont->ToMontFixedTime(va, a.Data()), 0);
        // The number of words is passed separately from the exponent's value, so an exponent with
        // zero bits at the top is still handled at its full length.
        ASSERT_EQ(mont->PowSecret(a.Data(), little.data(), words, x.Data()), 0);
        ASSERT_EQ(mont->FromMont(x.Data(), got), 0);
        EXPECT_TRUE(got.Equals(want)) << bits << " " << words << (mont == &fast ? " fast" : "");
      }
    }
  }
}

// 1024-bit moduli (16 limbs of 64 bits) against the portable products where carries run far: moduli
// just below 2^1024 and just above 2^1023, operands of long runs of all-one or zero limbs, and
// chains of products and squares fed back into each other.
TEST(BigInteger, Products1024BitsCarryLikeThePortableOnes) {
  RandomSource source;
  const auto fromBytes = [](std::vector<uint8_t> bytes, BigInteger& out) {
    return out.FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  std::vector<BigInteger> moduli(4);
  std::vector<uint8_t> high(128, 0xff);
  high[127] = 0x97;  // 2^1024 - 105
  ASSERT_EQ(fromBytes(high, moduli[0]), 0);
  high[127] = 0xff;  // 2^1024 - 1
  ASSERT_EQ(fromBytes(high, moduli[1]), 0);
  std::vector<uint8_t> low(128, 0);
  low[0] = 0x80;
  low[127] = 0x01;  // 2^1023 + 1
  ASSERT_EQ(fromBytes(low, moduli[2]), 0);
  do {
    ASSERT_EQ(BigInteger::RandomBits(1024, source, moduli[3]), 0);
  } while (!moduli[3].IsOdd() || moduli[3].BitLength() != 1024);
  for (const BigInteger& m : moduli) {
    Montgomery fast, portable;
    InitFastAndPortable(m, fast, portable);
    if (HasFatalFailure()) return;
    const int32_t n = fast.Limbs();
    // The modulus fills its limbs to the last bit. There is no spare room at the top to absorb a
    // carry, which is what makes these sizes demanding.
    ASSERT_EQ(n * static_cast<int32_t>(sizeof(MontLimb)) * 8, 1024);
    const size_t size = static_cast<size_t>(n) * sizeof(MontLimb);
    HeapWords<MontLimb> a, b, x, y, chainFast, chainPortable;
    ASSERT_EQ(a.Allocate(n) | b.Allocate(n) | x.Allocate(n) | y.Allocate(n) |
                  chainFast.Allocate(n) | chainPortable.Allocate(n),
              0);
    // Operands: 64-bit words of all ones in the low, high or alternate halves, m - 1, m - 2,
    // random.
    std::vector<BigInteger> operands;
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::vector<uint8_t> bytes(128, 0);
      for (int32_t i = 0; i < 128; ++i) {
        // The bytes are big-endian, so byte 127 belongs to limb 0 and byte 0 to limb 15. Pattern 0
        // fills limbs 0 to 7, pattern 1 limbs 8 to 15, and pattern 2 the even ones.
        const int32_t limb = (127 - i) / 8;
        const bool ones = pattern == 0 ? limb < 8 : pattern == 1 ? limb >= 8 : limb % 2 == 0;
        if (pattern < 3 && ones) bytes[static_cast<size_t>(i)] = 0xff;
      }
      BigInteger v;
      if (pattern < 3) {
        ASSERT_EQ(fromBytes(bytes, v), 0);
      } else {
        // Pattern 3 keeps m - 1, pattern 4 takes one more away, and pattern 5 replaces the value
        // with a random one.
        ASSERT_EQ(m.Subtract(BigInteger::One(), v), 0);
        if (pattern == 4) {
          ASSERT_EQ(v.Subtract(BigInteger::One(), v), 0);
        }
        if (pattern == 5) {
          ASSERT_EQ(BigInteger::RandomBits(1024, source, v), 0);
        }
      }
      // Operands must lie below m. The high-half pattern, 2^1024 - 2^512, is already smaller than
      // 2^1024 - 105 but larger than 2^1023 + 1, so for that modulus it changes here.
      ASSERT_EQ(v.Mod(m, v), 0);
      operands.push_back(std::move(v));
    }
    for (int round = 0; round < 40; ++round) {
      BigInteger r;
      ASSERT_EQ(BigInteger::RandomBits(1024, source, r), 0);
      ASSERT_EQ(r.Mod(m, r), 0);
      operands.push_back(std::move(r));
    }
    for (size_t i = 0; i < operands.size(); ++i) {
      // With 46 operands the step of 7 shares no factor with the count, so each operand serves as
      // partner exactly once: index 0 meets 3, and index 7 meets 52 % 46 = 6. No operand meets
      // itself, which leaves equal factors to Sqr.
      const BigInteger& other = operands[(i * 7 + 3) % operands.size()];
      ASSERT_EQ(fast.ToMontFixedTime(operands[i], a.Data()), 0);
      ASSERT_EQ(fast.ToMontFixedTime(other, b.Data()), 0);
      fast.Mul(x.Data(), a.Data(), b.Data());
      portable.Mul(y.Data(), a.Data(), b.Data());
      ASSERT_EQ(std::memcmp(x.Data(), y.Data(), size), 0) << i << " mul";
      fast.Sqr(x.Data(), a.Data());
      portable.Sqr(y.Data(), a.Data());
      ASSERT_EQ(std::memcmp(x.Data(), y.Data(), size), 0) << i << " sqr";
      // Results fed back (aliased output), which reaches values near m on both paths alike.
      std::memcpy(chainFast.Data(), a.Data(), size);
      std::memcpy(chainPortable.Data(), a.Data(), size);
      // Each path continues from its own results, and the output is also an input, so this covers
      // writing in place too. The limbs are compared once, after all sixteen products.
      for (int step = 0; step < 8; ++step) {
        fast.Mul(chainFast.Data(), chainFast.Data(), b.Data());
        fast.Sqr(chainFast.Data(), chainFast.Data());
        portable.Mul(chainPortable.Data(), chainPortable.Data(), b.Data());
        portable.Sqr(chainPortable.Data(), chainPortable.Data());
      }
      ASSERT_EQ(std::memcmp(chainFast.Data(), chainPortable.Data(), size), 0) << i << " chain";
    }
  }
}

// b1^e1 b2^e2 by the paired power (the squarings shared) equals the two powers multiplied,
// for exponents of different lengths, of odd and even bit counts, and zero.
TEST(BigInteger, PairedPublicPowerMatchesTwoPowers) {
  RandomSource source;
  for (int32_t bits : {64, 521, 1024, 2048}) {
    BigInteger m;
    do {
      ASSERT_EQ(BigInteger::RandomBits(bits, source, m), 0);
    } while (!m.IsOdd() || m.BitLength() != bits);
    Montgomery mont;
    ASSERT_EQ(mont.InitWithSquare(m), 0);
    const int32_t n = mont.Limbs();
    HeapWords<MontLimb> x, y, out;
    ASSERT_EQ(x.Allocate(n) | y.Allocate(n) | out.Allocate(n), 0);
    // Only the first element names the pair type, and the braces after it take that type over. A
    // length of 0 skips the draw below and leaves the exponent at zero, so the pair 0, 0 expects
    // the product 1.
    for (auto [bits1, bits2] : {std::pair{0, 0}, {0, 17}, {1, 256}, {255, 256}, {160, 33}}) {
      BigInteger b1, b2, e1, e2, p1, p2, product, want, got;
      // The first base is 7 bits longer than the modulus and the second one bit shorter, so the
      // conversion has to reduce one and accept the other as it is.
      ASSERT_EQ(BigInteger::RandomBits(bits + 7, source, b1), 0);
      ASSERT_EQ(BigInteger::RandomBits(bits - 1, source, b2), 0);
      if (bits1) {
        ASSERT_EQ(BigInteger::RandomBits(bits1, source, e1), 0);
      }
      if (bits2) {
        ASSERT_EQ(BigInteger::RandomBits(bits2, source, e2), 0);
      }
      // The expected value takes the long way: two separate powers, a full product and one
      // division by m.
      ASSERT_EQ(b1.ModPow(e1, m, p1), 0);
      ASSERT_EQ(b2.ModPow(e2, m, p2), 0);
      ASSERT_EQ(p1.Multiply(p2, product), 0);
      ASSERT_EQ(product.Mod(m, want), 0);
      ASSERT_EQ(mont.ToMontFixedTime(b1, x.Data()), 0);
      ASSERT_EQ(mont.ToMontFixedTime(b2, y.Data()), 0);
      ASSERT_EQ(mont.PowPublicPair(x.Data(), e1, y.Data(), e2, out.Data()), 0);
      ASSERT_EQ(mont.FromMont(out.Data(), got), 0);
      EXPECT_TRUE(got.Equals(want)) << bits << " " << bits1 << " " << bits2;
    }
  }
}

// The fixed-time Montgomery set-up (no division) agrees with the division-based one: the same
// forms for inputs shorter than, as long as and several times longer than the modulus, and
// masked sums and differences that wrap around m.
TEST(BigInteger, FixedTimeMontgomeryMatchesDivision) {
  RandomSource source;
  for (int32_t bits : {2, 31, 33, 64, 65, 127, 521, 1024, 1031, 2048}) {
    BigInteger m, x, back, expected, sum, difference;
    // The modulus must be odd and greater than 1. For 2 bits that leaves only 3, the smallest
    // modulus tested.
    do {
      ASSERT_EQ(BigInteger::RandomBits(bits, source, m), 0);
    } while (!m.IsOdd() || m.Compare(BigInteger::One()) <= 0);
    Montgomery plain, fixed;
    ASSERT_EQ(plain.Init(m), 0);
    ASSERT_EQ(fixed.InitFixedTime(m), 0);
    ASSERT_EQ(plain.Limbs(), fixed.Limbs());
    const int32_t n = fixed.Limbs();
    HeapWords<MontLimb> a, b, c, d;
    ASSERT_EQ(a.Allocate(n) | b.Allocate(n) | c.Allocate(n) | d.Allocate(n), 0);
    // The inputs run from a single bit to three times the modulus's length. For a 64-bit modulus
    // they have 1, 63, 64, 133 and 192 bits.
    for (int32_t xBits : {1, bits - 1 > 0 ? bits - 1 : 1, bits, 2 * bits + 5, 3 * bits}) {
      ASSERT_EQ(BigInteger::RandomBits(xBits, source, x), 0);
      ASSERT_EQ(fixed.ToMontFixedTime(x, a.Data()), 0);
      ASSERT_EQ(fixed.FromMont(a.Data(), back), 0);
      ASSERT_EQ(x.Mod(m, expected), 0);
      EXPECT_TRUE(back.Equals(expected)) << bits << " " << xBits;
      // The division-based object gets the value already reduced, while the fixed-time one had to
      // reduce x itself. Equal limbs show that both use the same Montgomery form, so their values
      // can be exchanged.
      ASSERT_EQ(plain.ToMont(expected, b.Data()), 0);
      EXPECT_EQ(std::memcmp(a.Data(), b.Data(), static_cast<size_t>(n) * sizeof(MontLimb)), 0);
    }
    // (m - 1) + (m - 1) and 0 - (m - 1) wrap.
    BigInteger top;
    ASSERT_EQ(m.Subtract(BigInteger::One(), top), 0);
    ASSERT_EQ(fixed.ToMontFixedTime(top, a.Data()), 0);
    ASSERT_EQ(fixed.ToMontFixedTime(BigInteger::Zero(), b.Data()), 0);
    // The sum 2m - 2 must come back as m - 2 and the difference 1 - m as 1. With m = 3 these are 4
    // mod 3 = 1 and -2 mod 3 = 1.
    fixed.AddMod(c.Data(), a.Data(), a.Data());
    fixed.SubMod(d.Data(), b.Data(), a.Data());
    ASSERT_EQ(fixed.FromMont(c.Data(), sum), 0);
    ASSERT_EQ(fixed.FromMont(d.Data(), difference), 0);
    BigInteger two, wantSum;
    ASSERT_EQ(top.Add(top, two), 0);
    ASSERT_EQ(two.Mod(m, wantSum), 0);
    EXPECT_TRUE(sum.Equals(wantSum)) << bits;
    EXPECT_TRUE(difference.Equals(BigInteger::One())) << bits;
  }
}

// The comb of a fixed base gives the ladder's powers: random moduli, bases and exponents of
// every length up to the table's, the extreme exponents 0 and 2^bits - 1, and exponent sizes
// that leave the comb's last columns partly empty.
TEST(BigInteger, FixedBasePowerMatchesLadder) {
  RandomSource source;
  struct Case {
    int32_t modulusBits, exponentBits;
  } const cases[] = {{2, 1},      {65, 7},      {127, 39},   {521, 41},
                     {1031, 100}, {2048, 2048}, {1024, 1500}};
  for (const Case& c : cases) {
    BigInteger m, base;
    do {
      ASSERT_EQ(BigInteger::RandomBits(c.modulusBits, source, m), 0);
    } while (!m.IsOdd() || m.Compare(BigInteger::One()) <= 0);
    // The base is drawn 3 bits longer than the modulus, so Init has to cope with a base that is
    // not reduced.
    ASSERT_EQ(BigInteger::RandomBits(c.modulusBits + 3, source, base), 0);
    FixedBasePower powers;
    ASSERT_EQ(powers.Init(base, m, c.exponentBits), 0);
    // Exponents are taken by whole 32-bit words.
    const int32_t wordBits = (c.exponentBits + 31) / 32 * 32;
    BigInteger all, top, allWords;
    ASSERT_EQ(BigInteger::One().ShiftLeft(c.exponentBits, top), 0);
    ASSERT_EQ(top.Subtract(BigInteger::One(), all), 0);
    // From here on top holds 2^wordBits, the smallest exponent that is too long. The refusal check
    // after the loop relies on this value, so the two shifts must stay in this order.
    ASSERT_EQ(BigInteger::One().ShiftLeft(wordBits, top), 0);
    ASSERT_EQ(top.Subtract(BigInteger::One(), allWords), 0);
    std::vector<BigInteger> exponents;
    exponents.emplace_back(0);
    exponents.emplace_back(1);
    exponents.push_back(std::move(all));
    exponents.push_back(std::move(allWords));
    for (int32_t i = 0; i < 4; ++i) {
      BigInteger e;
      // Spreads four lengths evenly from 1 to the full size: 1, 34, 67 and 100 for exponents of
      // 100 bits.
      ASSERT_EQ(BigInteger::RandomBits(1 + i * (c.exponentBits - 1) / 3, source, e), 0);
      exponents.push_back(std::move(e));
    }
    for (const BigInteger& e : exponents) {
      BigInteger fast, plain;
      ASSERT_EQ(powers.Power(e, fast), 0);
      ASSERT_EQ(base.ModPowSecret(e, m, plain), 0);
      EXPECT_TRUE(fast.Equals(plain)) << c.modulusBits << " " << ToHex(e);
    }
    // Longer (by a word) or negative exponents are refused, not reduced.
    BigInteger result;
    // An exponent that is too long gets the same code as a negative one.
    EXPECT_EQ(powers.Power(top, result), kResultBigNegativeExponent);
    EXPECT_EQ(powers.Power(BigInteger(-1), result), kResultBigNegativeExponent);
  }
  // Without a successful Init, Power reports a bad modulus. An even modulus and the modulus 1 are
  // refused by Init, and the object stays not ready afterwards.
  FixedBasePower empty;
  BigInteger result;
  EXPECT_EQ(empty.Power(BigInteger(3), result), kResultBigBadModulus);
  EXPECT_EQ(empty.Init(BigInteger(2), BigInteger(10), 8), kResultBigBadModulus);
  EXPECT_EQ(empty.Init(BigInteger(2), BigInteger(1), 8), kResultBigBadModulus);
  EXPECT_FALSE(empty.Ready());
}

TEST(BigInteger, FailedAllocationGives200) {
  const BigInteger a = Hex("123456789abcdef0123456789abcdef0123456789");
  const BigInteger m = Hex("fedcba9876543210fedcba98765432111");
  // Moves the point of failure forward by one allocation per round, so that the error paths at
  // different depths of the three methods get their turn. The three calls of a round share one
  // allowance, and the product draws on it first.
  for (long allowed = 0; allowed < 40; ++allowed) {
    BigInteger r;
    plat::SetHeapFailureAfter(allowed);
    const int mul = a.Multiply(a, r);
    const int pow = a.ModPow(m, m, r);
    const int inv = a.ModInverse(m, r);
    // The hook is switched off before the results are checked, so a failed check cannot leave it
    // armed for other tests.
    plat::SetHeapFailureAfter(-1);
    // A call may succeed or report 200, but no other code may appear, such as a missing inverse
    // reported because memory ran out.
    EXPECT_TRUE(mul == 0 || mul == 200);
    EXPECT_TRUE(pow == 0 || pow == 200) << allowed << " " << pow;
    EXPECT_TRUE(inv == 0 || inv == 200) << allowed << " " << inv;
    // With no allocation allowed, the product and the power must both fail, which proves that the
    // hook reaches them.
    if (allowed == 0) {
      EXPECT_EQ(mul, 200);
      EXPECT_EQ(pow, 200);
    }
  }
}

}  // namespace
}  // namespace tavrel
