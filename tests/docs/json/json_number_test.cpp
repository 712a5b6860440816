// Number texts read as doubles: exact to the bit beside the C library's strtod, on the hard
// cases of decimal conversion, the loose forms the tokenizer lets through, and seeded random
// values; and the numbers of a parsed tree.
#include "docs/json/json_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

uint64_t ValueBits(const std::string& text) {
  return Bits(JSONNumberValue(text.data(), static_cast<int32_t>(text.size())));
}

#ifndef _WIN32
// glibc's strtod rounds correctly; the C library of the Windows build is no such reference.
uint64_t StrtodBits(const std::string& text) {
  return Bits(std::strtod(text.c_str(), nullptr));
}
#endif

struct Case {
  const char* text;
  uint64_t bits;  // of the value strtod gives (and Python's float for the strict forms)
};

// Zeros, round-trip limits, 17-digit and long halfway cases, the subnormal and normal borders,
// overflow and underflow with their signs, exponents too large for any integer, and every loose
// form a number token may take (a sign of either kind, a bare point, trailing garbage).
const Case kHardCases[] = {
    {"0", 0x0000000000000000ull},
    {"-0", 0x8000000000000000ull},
    {"-0.0", 0x8000000000000000ull},
    {"0e999999999", 0x0000000000000000ull},
    {"1", 0x3ff0000000000000ull},
    {"-1", 0xbff0000000000000ull},
    {"0.1", 0x3fb999999999999aull},
    {"0.3", 0x3fd3333333333333ull},
    {"1e22", 0x4480f0cf064dd592ull},
    {"1e23", 0x44b52d02c7e14af6ull},
    {"123456789012345678901234567890", 0x45f8ee90ff6c373eull},
    {"9007199254740993", 0x4340000000000000ull},
    {"9007199254740992.5", 0x4340000000000000ull},
    {"9007199254740993.0000000001", 0x4340000000000001ull},
    {"2.2250738585072011e-308", 0x000fffffffffffffull},
    {"2.2250738585072014e-308", 0x0010000000000000ull},
    {"2.2250738585072012e-308", 0x0010000000000000ull},
    {"4.9406564584124654e-324", 0x0000000000000001ull},
    {"2.4703282292062328e-324", 0x0000000000000001ull},
    {"2.4703282292062327e-324", 0x0000000000000000ull},
    {"-2.4703282292062328e-324", 0x8000000000000001ull},
    {"1e-400", 0x0000000000000000ull},
    {"-1e-400", 0x8000000000000000ull},
    {"1.7976931348623157e308", 0x7fefffffffffffffull},
    {"1.7976931348623158e308", 0x7fefffffffffffffull},
    {"1.7976931348623159e308", 0x7ff0000000000000ull},
    {"1e309", 0x7ff0000000000000ull},
    {"-1e309", 0xfff0000000000000ull},
    {"1e99999999999999999999", 0x7ff0000000000000ull},
    {"0.000000000000000000000000000000000000000000001e45", 0x3ff0000000000000ull},
    {"7.038531e-26", 0x3ab5c87fb0000000ull},
    {"1.00000000000000011102230246251565404236316680908203125", 0x3ff0000000000000ull},
    {"1.00000000000000011102230246251565404236316680908203124", 0x3ff0000000000000ull},
    {"1.00000000000000011102230246251565404236316680908203126", 0x3ff0000000000001ull},
    {"8.98846567431157854e307", 0x7fdfffffffffffffull},
    {"3.14159265358979323846264338327950288", 0x400921fb54442d18ull},
    {"+1", 0x3ff0000000000000ull},
    {"+0.5e1", 0x4014000000000000ull},
    {".5", 0x3fe0000000000000ull},
    {"-.5e-3", 0xbf40624dd2f1a9fcull},
    {"1.", 0x3ff0000000000000ull},
    {"1.e5", 0x40f86a0000000000ull},
    {"1e5e5", 0x40f86a0000000000ull},
    {"1E5", 0x40f86a0000000000ull},
    {"1.2.3", 0x3ff3333333333333ull},
    {"00012", 0x4028000000000000ull},
    {"1e", 0x3ff0000000000000ull},
    {"1e+", 0x3ff0000000000000ull},
    {"1e-", 0x3ff0000000000000ull},
    {"--1", 0x0000000000000000ull},
    {"+-1", 0x0000000000000000ull},
    {"-+1", 0x0000000000000000ull},
    {"-", 0x0000000000000000ull},
    {"+", 0x0000000000000000ull},
    {".", 0x0000000000000000ull},
    {"e5", 0x0000000000000000ull},
    {"-e5", 0x0000000000000000ull},
    {"..5", 0x0000000000000000ull},
    {"1.5E+2", 0x4062c00000000000ull},
    {"1+2", 0x3ff0000000000000ull},
    {"5-3", 0x4014000000000000ull},
    {"-.", 0x0000000000000000ull},
    {"123e-99999999999999999999", 0x0000000000000000ull},
    {"-0.000e99999", 0x8000000000000000ull},
    {"0.1e-99999999999999", 0x0000000000000000ull},
};

TEST(JSONNumberValue, HardCasesMatchTheCorrectlyRoundedValueToTheBit) {
  for (const Case& c : kHardCases) {
    EXPECT_EQ(c.bits, ValueBits(c.text)) << c.text;
#ifndef _WIN32
    EXPECT_EQ(StrtodBits(c.text), ValueBits(c.text)) << c.text;
#endif
  }
}

TEST(JSONNumberValue, LongMantissasRoundOnTheirLastDigit) {
  // The smallest subnormal written out in full.
  EXPECT_EQ(0x0000000000000001ull, ValueBits("0." + std::string(323, '0') + "49406564584124654"));
  // A 1 followed by 400 zeros, scaled back to 1.
  EXPECT_EQ(0x3ff0000000000000ull, ValueBits("1" + std::string(400, '0') + "e-400"));
  // Exactly halfway between 1 and the next double rounds to even; a 1 far behind tips it up.
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(0x3ff0000000000000ull, ValueBits(halfway + std::string(300, '0')));
  EXPECT_EQ(0x3ff0000000000001ull, ValueBits(halfway + std::string(300, '0') + "1"));
  // Only the given length is read, though the bytes go on.
  EXPECT_EQ(Bits(12.0), Bits(JSONNumberValue("125", 2)));
  EXPECT_EQ(0u, Bits(JSONNumberValue("7", 0)));
  EXPECT_EQ(0u, Bits(JSONNumberValue(nullptr, 3)));
}

TEST(JSONNumberValue, SeededRandomDoublesRoundTrip) {
  std::mt19937_64 random(20261228);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    if ((bits >> 52 & 0x7ff) == 0x7ff) bits &= ~(uint64_t{1} << 62);  // finite values only
    double v;
    std::memcpy(&v, &bits, sizeof v);
    char text[64];
    // Shortest form and the 17-digit form both name exactly this double.
    const std::to_chars_result shortest = std::to_chars(text, text + sizeof text, v);
    ASSERT_EQ(bits, Bits(JSONNumberValue(text, static_cast<int32_t>(shortest.ptr - text))))
        << std::string(text, shortest.ptr);
    const int n = std::snprintf(text, sizeof text, "%.17e", v);
    ASSERT_EQ(bits, Bits(JSONNumberValue(text, n))) << text;
  }
}

#ifndef _WIN32
TEST(JSONNumberValue, SeededRandomDecimalTextsMatchStrtod) {
  // Up to 40 significant digits (most of them no double holds exactly), the point anywhere,
  // exponents across the whole range and beyond it.
  std::mt19937 random(36);
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    if (random() % 4 == 0) text += '-';
    const int digits = 1 + static_cast<int>(random() % 40);
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3) {
      text += random() % 2 ? 'e' : 'E';
      text += std::to_string(static_cast<int>(random() % 700) - 350);
    }
    ASSERT_EQ(StrtodBits(text), ValueBits(text)) << text;
  }
}
#endif

TEST(JSONNumberValue, ReadsTheNumbersOfAParsedTree) {
  JSONDocument doc;
  ASSERT_EQ(0, test::ParseWhole(doc,
                                "[0.1, -0, 1e5e5, .5, 1., +2, 1.7976931348623159e308, "
                                "{\"t\": 1703123456789, \"w\": 2.4703282292062328e-324}]"));
  double values[9];
  int n = 0;
  for (JSONNode* node = doc.Root(); node && n < 9; node = NextInSubtree(node, doc.Root()))
    if (node->type == kJSONNumber)
      values[n++] = JSONNumberValue(node->value.CStr(), node->value.Length());
  ASSERT_EQ(9, n);
  const double expected[9] = {
      0.1, -0.0, 1e5, 0.5, 1.0, 2.0, HUGE_VAL, 1703123456789.0, 4.9406564584124654e-324};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits(expected[i]), Bits(values[i])) << i;
}

}  // namespace
}  // namespace tavrel
