/*
 * Checks the free text helpers for searching, comparing, classifying, splitting file names and
 * parsing numbers and GUIDs against fixed expected values. The larger tests loop over a local
 * table of cases and stream the input text into the failure message, so that a failing row can be
 * told from its neighbours. No state passes from one test to another. Comparison results go
 * through Sign first, so only their direction is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/text_utils.h"

namespace tavrel {
namespace {

// Subtracts two bools to get 1, 0 or -1, so that the tests hold for any magnitude a comparison
// returns: Sign(-37) is 0 - 1 = -1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(TextUtils, SearchHelpers) {
  const char* text = "a,b,c";
  EXPECT_EQ(text + 1, StrChr(text, ','));
  EXPECT_EQ(text + 3, StrRChr(text, ','));
  // The terminator counts as part of the string, so a search for 0 gives the end, text + 5, from
  // either direction and not null.
  EXPECT_EQ(text + 5, StrChr(text, 0));
  EXPECT_EQ(text + 5, StrRChr(text, 0));
  EXPECT_EQ(nullptr, StrChr(text, 'z'));
  EXPECT_EQ(nullptr, StrRChr(text, 'z'));
  EXPECT_EQ(text + 2, StrStr(text, "b,"));
  EXPECT_EQ(text, StrStr(text, ""));
  EXPECT_EQ(nullptr, StrStr("", "a"));
  EXPECT_EQ(nullptr, StrStr(text, "c,"));
  EXPECT_STREQ("Bc", StrIStr("aBc", "bC"));
  EXPECT_EQ(nullptr, StrIStr("", "x"));
  // MemFind works on explicit lengths, so a zero byte is ordinary data, and it reports an index or
  // -1 instead of a pointer. In the bytes a, b, 0, c, d the pair 0, c begins at index 2.
  EXPECT_EQ(2, MemFind("ab\0cd", 5, "\0c", 2));
  EXPECT_EQ(-1, MemFind("ab", 2, "abc", 3));
  EXPECT_EQ(-1, MemFind("abc", 3, "x", 1));
  // Must be a writable array, because SplitAtChar cuts the text in place: split itself reads "key"
  // afterwards. The cut is at the first '=', so the second one stays in the rest.
  char split[] = "key=value=x";
  EXPECT_STREQ("value=x", SplitAtChar(split, '='));
  EXPECT_STREQ("key", split);
  char none[] = "plain";
  char* rest = SplitAtChar(none, '=');
  // Without a separator the result is the address of the terminator, an empty string inside the
  // caller's buffer, never null here.
  EXPECT_EQ(none + 5, rest);
}

TEST(TextUtils, ComparisonsReadBytesAsUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int n;
    int cmp;
    int ncmp;
    int nicmp;
  };
  // 0xE9 is 233 as an unsigned byte and sorts after 'e' (101); read as a signed char it would be
  // -23 and sort before it. 'Z' (90) precedes 'a' (97), but once case is ignored z follows a,
  // hence -1 and 1 for the "Zeta" row. A limit of 0 compares nothing and gives 0, and a limit
  // beyond the terminator stops there.
  const std::vector<Case> cases = {
      {"abc", "abc", 3, 0, 0, 0},   {"abc", "abd", 3, -1, -1, -1},   {"abc", "abd", 2, -1, 0, 0},
      {"ABC", "abc", 3, -1, -1, 0}, {"\xE9", "e", 1, 1, 1, 1},       {"ab", "abc", 5, -1, -1, -1},
      {"a", "b", 0, -1, 0, 0},      {"Zeta", "alpha", 1, -1, -1, 1}, {"", "", 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cmp, Sign(StrCmp(c.a, c.b))) << c.a << " " << c.b;
    EXPECT_EQ(c.ncmp, Sign(StrNCmp(c.a, c.b, c.n))) << c.a << " " << c.b << " " << c.n;
    EXPECT_EQ(c.nicmp, Sign(StrNICmp(c.a, c.b, c.n))) << c.a << " " << c.b << " " << c.n;
  }
}

TEST(TextUtils, Classification) {
  EXPECT_TRUE(IsNullOrEmpty(nullptr));
  EXPECT_TRUE(IsNullOrEmpty(""));
  EXPECT_FALSE(IsNullOrEmpty(" "));
  for (char c : std::string(" \r\n\t")) EXPECT_TRUE(IsBlankChar(c));
  EXPECT_FALSE(IsBlankChar('\v'));
  EXPECT_TRUE(IsHexDigit('f'));
  EXPECT_TRUE(IsHexDigit('F'));
  EXPECT_FALSE(IsHexDigit('g'));
  EXPECT_TRUE(HasHighBitCStr("caf\xE9"));
  EXPECT_FALSE(HasHighBitCStr("cafe"));
  EXPECT_FALSE(HasHighBitCStr(nullptr));
  // The form with a length looks past the zero byte and finds 0x80. In the next check a length of
  // 0 makes the text ASCII whatever byte the pointer leads to.
  EXPECT_TRUE(HasHighBit("\0\x80", 2));
  EXPECT_TRUE(IsAscii("\x80", 0));
  EXPECT_FALSE(IsAscii("a\xff", 2));
  struct Base64Case {
    const char* text;
    bool valid;
  };
  // Padding may only end the text, so "QQ=a" fails. The '-' and '_' of the URL alphabet and
  // embedded blanks are refused, while empty text is valid.
  const std::vector<Base64Case> cases = {{"QUJD", true},  {"QUI=", true},  {"QQ==", true},
                                         {"QQ=a", false}, {"Q-I_", false}, {"", true},
                                         {"QU I", false}, {"a+/9", true}};
  for (const Base64Case& c : cases)
    EXPECT_EQ(c.valid, IsBase64Text(c.text, static_cast<int32_t>(std::strlen(c.text)))) << c.text;
  // A dot counts once per line and only at its start: ".one", "..two" and the last "." make 3, and
  // the dot that ends "three." adds nothing.
  const char* mail = ".one\n..two\nthree.\n.";
  EXPECT_EQ(3, CountLeadingDots(mail, static_cast<int32_t>(std::strlen(mail))));
  char buffer[16];
  char* out = buffer;
  // The call writes at out and moves it to the new terminator, so the second call appends. The
  // width is a minimum: 42 is padded to 00042, but 123456 keeps its six digits at width 2.
  UIntToStrPadded(&out, 42, 5, '0');
  EXPECT_STREQ("00042", buffer);
  EXPECT_EQ(buffer + 5, out);
  UIntToStrPadded(&out, 123456, 2, ' ');
  EXPECT_STREQ("00042123456", buffer);
}

TEST(TextUtils, FileNameParts) {
  EXPECT_STREQ("c.txt", FileNamePart("a\\b/c.txt"));
  EXPECT_STREQ("c.txt", FileNamePart("a/b\\c.txt"));
  EXPECT_STREQ("plain", FileNamePart("plain"));
  EXPECT_STREQ("", FileNamePart("dir/"));
  // This variant splits at backslashes only, so "a/b" comes back whole, and so does a name whose
  // single backslash is its first character.
  EXPECT_STREQ("c", FileNamePartDBCS("a\\b\\c"));
  EXPECT_STREQ("\\only", FileNamePartDBCS("\\only"));
  EXPECT_STREQ("a/b", FileNamePartDBCS("a/b"));
}

TEST(TextUtils, DecimalParsing) {
  struct Case {
    const char* text;
    int32_t lenient;
    int32_t strict;
  };
  // The lenient parser keeps the digits read so far; the strict one gives -1 for trailing bytes, a
  // leading blank or no digits. Overflow wraps in both: 4294967297 is 2^32 + 1, which leaves 1 in
  // 32 bits.
  const std::vector<Case> cases = {
      {"-12ab", -12, -1},   {"", 0, -1},   {"12 ", 12, -1}, {"-", 0, -1},
      {"+7", 7, 7},         {"-0", 0, 0},  {" 5", 0, -1},   {"2147483647", 2147483647, 2147483647},
      {"4294967297", 1, 1}, {"007", 7, 7}, {"--1", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lenient, StrToInt(c.text)) << c.text;
    EXPECT_EQ(c.strict, StrToIntStrict(c.text)) << c.text;
  }
  EXPECT_EQ(0, StrToInt(nullptr));
  EXPECT_EQ(-1, StrToIntStrict(nullptr));
  // Written as a subtraction because 9223372036854775808 does not fit in a long long, and the
  // minus sign is applied only after the literal has been read.
  EXPECT_EQ(-9223372036854775807LL - 1, StrToInt64("-9223372036854775808"));
  EXPECT_EQ(1234567890123LL, StrToInt64("1234567890123xyz"));
}

TEST(TextUtils, HexadecimalParsing) {
  // No "0x" prefix is recognised: parsing takes the 0 and stops at the x.
  EXPECT_EQ(0, HexStrToInt("0x1F"));
  EXPECT_EQ(0x1F, HexStrToInt("1f"));
  EXPECT_EQ(-0xAB, HexStrToInt("-aBz"));
  EXPECT_EQ(0, HexStrToInt(nullptr));
  EXPECT_EQ(0x123456789ALL, HexStrToInt64("123456789A"));
  EXPECT_EQ(0x17u, HexStrToUInt("1g"));
  EXPECT_EQ(0u, HexStrToUInt(""));
  EXPECT_EQ(0xDEADBEEFu, HexStrToUInt("deadBEEF"));
  EXPECT_EQ(0xAB, HexPairValue("aB"));
  EXPECT_EQ(-1, HexPairValue("a"));
  EXPECT_EQ(-1, HexPairValue("xa"));
  EXPECT_EQ(0x0F, HexPairToByte("0f"));
  EXPECT_EQ(0xFF, HexPairToByte("zz"));
}

TEST(TextUtils, StrToDoubleFollowsTheDecimalText) {
  struct Case {
    const char* text;
    double value;
    int used;  // bytes consumed
  };
  // The count in used includes leading blanks, so "  -0.25" gives 2 + 5 = 7. An exponent letter
  // without digits is handed back, so "2e" uses 1 byte, while an overflowing "1e400" is still
  // consumed whole.
  const std::vector<Case> cases = {
      {"1.5e3x", 1500, 5},
      {"2e", 2, 1},
      {"abc", 0, 0},
      {"  -0.25", -0.25, 7},
      {"+.5", 0.5, 3},
      {"3.", 3, 2},
      {"1e-3", 0.001, 4},
      {"12345678901234567890", 12345678901234567890.0, 20},
      {"0.000000000000000000001234", 1.234e-21, 26},
      {"6.02214076E+23", 6.02214076e23, 14},
      {"1e400", HUGE_VAL, 5},
      {"1e-999", 0, 6},
      {"1.2.3", 1.2, 3},
      {".", 0, 0},
      {"-", 0, 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    double v = StrToDouble(c.text, &end);
    // Infinity needs its own check because inf - inf is NaN, which no tolerance can accept. For an
    // expected 0 the relative tolerance below is 0 as well, so the match must be exact.
    if (std::isinf(c.value)) {
      EXPECT_TRUE(std::isinf(v)) << c.text;
    } else {
      EXPECT_NEAR(c.value, v, std::fabs(c.value) * 1e-15) << c.text;
    }
    EXPECT_EQ(c.used, end - c.text) << c.text;
  }
  EXPECT_EQ(42.0, StrToDoubleValue("42"));
  // Beside the C library on ordinary values.
  for (const char* text : {"3.14159", "-271.828e-2", "0.1", "99999.99999", "1e22", "5e-300"})
    EXPECT_NEAR(std::strtod(text, nullptr), StrToDoubleValue(text),
                std::fabs(std::strtod(text, nullptr)) * 1e-14)
        << text;
}

TEST(TextUtils, ParseGUIDIgnoresBracesAndMinusSigns) {
  Guid braced;
  Guid bare;
  int32_t last = ParseGUID("{00112233-4455-6677-8899-AABBCCDDEEFF}", &braced);
  ParseGUID("00112233445566778899aabbccddeeff", &bare);
  EXPECT_EQ(0, std::memcmp(&braced, &bare, sizeof(Guid)));
  EXPECT_EQ(0xFF, last);
  EXPECT_EQ(0x00112233u, braced.data1);
  EXPECT_EQ(0x4455, braced.data2);
  EXPECT_EQ(0x6677, braced.data3);
  const uint8_t tail[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, std::memcmp(tail, braced.data4, 8));
  Guid partial;
  // Ten digits: eight fill data1, and the two left over cannot fill the four-digit data2, which
  // ends up 0.
  ParseGUID("0011223344", &partial);  // stops when a group no longer fits
  EXPECT_EQ(0x00112233u, partial.data1);
  EXPECT_EQ(0, partial.data2);
  Guid empty;
  // Set to a nonzero value first, to show that ParseGUID clears its output even when the text is
  // empty.
  empty.data1 = 7;
  EXPECT_EQ(0, ParseGUID("", &empty));
  EXPECT_EQ(0u, empty.data1);
}

}  // namespace
}  // namespace tavrel
