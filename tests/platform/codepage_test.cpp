// The code-page layer behaves as the Windows calls do; under Wine these are the real calls, so the
// same table checks the Linux stand-in against them.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace plat {
namespace {

// Asks for the size first, then converts into a buffer of just that size. The length is passed
// explicitly, so zero bytes inside the input survive and no terminator is counted. A refused
// conversion and an empty input both come back as an empty string.
std::u16string ToWide(uint32_t codePage, const std::string& bytes, uint32_t flags = 0) {
  int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  if (n > 0) {
    int written = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      out.data(), n);
    EXPECT_EQ(written, n);
  }
  return out;
}

// The same two steps in the other direction. usedDefault goes to both calls, so the flag is set
// even when the sizing call is the only one made. It stays null unless asked for, because UTF-8
// may refuse it.
std::string ToBytes(uint32_t codePage, const std::u16string& wide, bool* usedDefault = nullptr) {
  int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, usedDefault);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) {
    int written = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                      out.data(), n, nullptr, usedDefault);
    EXPECT_EQ(written, n);
  }
  return out;
}

// Both texts end at their first zero, so a row cannot hold an embedded NUL, and each pair must map
// exactly in both directions.
struct RoundTrip {
  uint32_t codePage;
  const char* bytes;
  const char16_t* wide;
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, ConvertsBothWays) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(ToWide(c.codePage, c.bytes), std::u16string(c.wide));
  EXPECT_EQ(ToBytes(c.codePage, c.wide), std::string(c.bytes));
}

// The same byte tells pages apart: 0x80 is U+20AC in 1252 but U+0080 in 28591. The four-byte UTF-8
// row yields two char16_t units, a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageRoundTrip,
    ::testing::Values(RoundTrip{65001, "a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
                      RoundTrip{65001, "\xF0\x9F\x98\x80", u"\U0001F600"},
                      RoundTrip{1252, "\x80\xE9\x9F", u"\u20AC\u00E9\u0178"},
                      RoundTrip{28591, "\x80\xE9\xFF", u"\u0080\u00E9\u00FF"},
                      RoundTrip{932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
                      RoundTrip{20866, "\xF0\xD2\xC9\xD7\xC5\xD4",
                                u"\u041F\u0440\u0438\u0432\u0435\u0442"},
                      RoundTrip{28592, "\xB1\xE6", u"\u0105\u0107"},
                      RoundTrip{28595, "\xBF\xEF", u"\u041F\u044F"},
                      RoundTrip{1251, "\xCF\xF0", u"\u041F\u0440"}));

TEST(CodePage, SizeQueryWithTerminatorCounted) {
  // Length -1 means the input is zero-terminated, and the result includes the terminator: three
  // letters give 4, and the two-byte U+00E9 below gives 3.
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", -1, nullptr, 0), 4);
  // Filled with ones so that the zero found in out[3] must have been written by the call.
  char16_t out[4] = {1, 1, 1, 1};
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", -1, out, 4), 4);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(CodePage, OutputTooSmallFails) {
  char16_t wide[2];
  // Three units do not fit in two, and the result is 0, not a count of what did fit.
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", 3, wide, 2), 0);
  char bytes[2];
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, bytes, 2, nullptr, nullptr), 0);
}

// A length of zero is a failure here, not an empty success, and a null source fails even in a size
// query.
TEST(CodePage, EmptyOrNullInputFails) {
  char16_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", 0, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, 0, nullptr, 3, wide, 4), 0);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, nullptr, 3, nullptr, 0, nullptr, nullptr), 0);
}

TEST(CodePage, InvalidUtf8IsReplaced) {
  EXPECT_EQ(ToWide(65001, "\xC3("), u"\uFFFD(");
  EXPECT_EQ(ToWide(65001, "a\x80z"), u"a\uFFFDz");
  EXPECT_EQ(ToWide(65001, "\xE2\x82"), u"\uFFFD");
  // Each ill-formed part is one replacement; a continuation byte out of its lead byte's range
  // belongs to the part.
  EXPECT_EQ(ToWide(65001, "\xF0\x9F\x98z"), u"\uFFFDz");
  // ED does not allow A0 after it, yet A0 is consumed with it; the remaining 80 is a part of its
  // own, hence two replacements for three bytes.
  EXPECT_EQ(ToWide(65001, "\xED\xA0\x80"), u"\uFFFD\uFFFD");
  EXPECT_EQ(ToWide(65001, "\xE0\x80\x80"), u"\uFFFD\uFFFD");
  EXPECT_EQ(ToWide(65001, "\xC0\xAF"), u"\uFFFD\uFFFD");
  // F4 90 is one part and each 80 that follows is another, which makes three.
  EXPECT_EQ(ToWide(65001, "\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(ToWide(65001, "\xFF"), u"\uFFFD");
  // With this flag a bad byte fails the whole call, already at the size query, instead of being
  // replaced.
  EXPECT_EQ(MultiByteToWideChar(65001, kMbErrInvalidChars, "a\x80", 2, nullptr, 0), 0);
}

TEST(CodePage, LoneSurrogateBecomesReplacementInUtf8) {
  EXPECT_EQ(ToBytes(65001, u"a\xDC00z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(ToBytes(65001, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePage, UnmappableCharacterTakesDefault) {
  bool used = false;
  EXPECT_EQ(ToBytes(1252, u"a\u4E00b", &used), "a?b");
  EXPECT_TRUE(used);
  // Preset to true so that the check below proves the call clears the flag when every character
  // maps.
  used = true;
  EXPECT_EQ(ToBytes(1252, u"ab", &used), "ab");
  EXPECT_FALSE(used);
  char out[4] = {};
  EXPECT_EQ(WideCharToMultiByte(28591, 0, u"\u4E00", 1, out, 4, "#", nullptr), 1);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(ToBytes(932, u"\u0E01"), "?");
}

// The validity check and both conversions must agree, so that code asking IsValidCodePage first is
// not surprised later.
TEST(CodePage, ManagedOnlyPagesAreRefused) {
  for (uint32_t cp : {1201u, 12000u, 12001u}) {
    EXPECT_FALSE(IsValidCodePage(cp)) << cp;
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "ab", 2, nullptr, 0), 0) << cp;
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"ab", 2, nullptr, 0, nullptr, nullptr), 0) << cp;
  }
}

TEST(CodePage, ValidPages) {
  for (uint32_t cp : {65001u, 1252u, 28591u, 932u, 20866u, 28592u, 936u, 949u, 950u})
    EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "ab", 2, nullptr, 0), 0);
}

// A lead byte depends on the page: 0x82 starts a pair in 932 but is a whole character in 1252.
// UTF-8 has none in this sense, even for C3, which does begin a sequence.
TEST(CodePage, DoubleByteLeadBytes) {
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x82));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x41));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA5));  // half-width katakana is one byte
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xB0));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x82));
  EXPECT_FALSE(IsDBCSLeadByteEx(65001, 0xC3));
}

TEST(CodePage, AnsiPageIsValid) {
  EXPECT_TRUE(IsValidCodePage(GetACP()));
  // Page 0 selects the system's ANSI page, which varies between machines, so only ASCII is
  // compared.
  EXPECT_EQ(ToWide(0, "abc"), u"abc");
}

#ifndef _WIN32
// The stand-in also carries UTF-16LE bytes as code page 1200.
TEST(CodePagePosix, Utf16LEBytes) {
  // The explicit length 4 keeps the zero byte in the string; AC 20, low byte first, is U+20AC.
  EXPECT_EQ(ToWide(1200, std::string("a\0\xAC\x20", 4)), u"a\u20AC");
  EXPECT_EQ(ToBytes(1200, u"a\u20AC"), std::string("a\0\xAC\x20", 4));
  // An odd byte left at the end becomes one replacement character.
  EXPECT_EQ(ToWide(1200, std::string("a\0b", 3)), u"a\uFFFD");
}

// Windows refuses a default character for UTF-8 (Wine accepts one, so this runs natively only).
TEST(CodePagePosix, Utf8RefusesDefaultCharacter) {
  bool used = false;
  // The letter maps without trouble, so the 0 comes from the flag pointer alone, and below from
  // the default character alone.
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"a", 1, nullptr, 0, "?", nullptr), 0);
}
#endif

}  // namespace
}  // namespace plat
