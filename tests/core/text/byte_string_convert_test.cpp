/*
 * Tests how ByteString converts between code pages, UTF-8 and UTF-16, and how it judges whether
 * bytes are well-formed UTF-8. Conversions replace the string's own content on success and leave
 * it as it was on failure. Lengths matter as much as text, because some forms count a terminator
 * and UTF-16 content is held as raw little-endian bytes with zeros in it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/byte_string.h"

namespace tavrel {
namespace {

// Goes by Length(), so zero bytes inside or at the end stay visible; a C string comparison would
// hide them.
std::string Str(const ByteString& s) {
  return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

TEST(ByteStringConvert, AssignFromWideCountsTheTerminator) {
  ByteString s("old");
  ASSERT_EQ(0, s.AssignFromWide(u"abc", plat::kCodePageUTF8));
  EXPECT_EQ(std::string("abc\0", 4), Str(s));
  // The counted form adds no terminator: three units give length 3, where the call above gave 4.
  ASSERT_EQ(0, s.AssignFromWideN(u"abc", 3, plat::kCodePageUTF8));
  EXPECT_EQ("abc", Str(s));
  ASSERT_EQ(0, s.AssignFromWideN(u"abc", 0, plat::kCodePageUTF8));
  EXPECT_EQ(0, s.Length());
  // Null is treated as an empty text whose terminator still counts, hence length 1, while a count
  // of 0 gives length 0.
  ASSERT_EQ(0, s.AssignFromWide(nullptr, plat::kCodePageUTF8));
  EXPECT_EQ(std::string("\0", 1), Str(s));
  ASSERT_EQ(0, s.AssignFromWide(u"\u00E9t\u00E9", plat::kCodePageWindows1252));
  EXPECT_EQ(std::string("\xE9t\xE9\0", 4), Str(s));
  // The count is in UTF-16 units: one for the euro sign and two for the surrogate pair. They
  // become 3 + 4 bytes of UTF-8.
  ASSERT_EQ(0, s.AssignFromWideN(u"\u20AC\U0001F600", 3, plat::kCodePageUTF8));
  EXPECT_EQ("\xE2\x82\xAC\xF0\x9F\x98\x80", Str(s));
}

TEST(ByteStringConvert, AssignFromWideFailsOnAnUnknownCodePage) {
  ByteString s("keep");
  EXPECT_EQ(kResultConversionFailed, s.AssignFromWide(u"abc", 99));
  EXPECT_EQ("keep", Str(s));
  EXPECT_EQ(kResultConversionFailed, s.AssignFromWideN(u"abc", 3, 99));
  EXPECT_EQ("keep", Str(s));
}

TEST(ByteStringConvert, ConvertToUTF8) {
  struct Case {
    std::string content;
    uint32_t codePage;
    std::string utf8;
  };
  // Content with zero bytes is built with an explicit length, since a plain literal would end at
  // the first zero. In UTF-16LE the bytes AC 20 are the unit 0x20AC.
  const std::vector<Case> cases = {
      {"\xE9", plat::kCodePageWindows1252, "\xC3\xA9"},
      {"\x80 euro", plat::kCodePageWindows1252, "\xE2\x82\xAC euro"},
      {"\xE9", plat::kCodePageLatin1, "\xC3\xA9"},
      {std::string("a\0b\0", 4), plat::kCodePageUTF16LE, "ab"},
      {std::string("\xAC\x20", 2), plat::kCodePageUTF16LE, "\xE2\x82\xAC"},
      {std::string("ab\0cd", 5), plat::kCodePageWindows1252, "ab"},  // stops at a zero byte
      {"", plat::kCodePageWindows1252, ""},
      {std::string(300, 'x'), plat::kCodePageWindows1252, std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    ByteString s(c.content.data(), static_cast<int32_t>(c.content.size()));
    ASSERT_EQ(0, s.ConvertToUTF8(c.codePage)) << c.content;
    EXPECT_EQ(c.utf8, Str(s)) << c.content;
  }
  ByteString s("\xE9");
  EXPECT_EQ(kResultConversionFailed, s.ConvertToUTF8(99));
  EXPECT_EQ("\xE9", Str(s));
}

TEST(ByteStringConvert, IsValidUTF8AcceptsOnlyWellFormedText) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The split literal keeps abc from being read as more hex digits of the escape. ED A0 80 would
  // decode to U+D800, and F4 90 80 80 to U+110000, one past the last code point.
  const std::vector<Case> cases = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {std::string("a\0b", 3), true},
      {"\xC3", false},  // cut short
      {"\x80"
       "abc",
       false},                      // continuation byte in lead position
      {"\xC0\xAF", false},          // overlong form
      {"\xE0\x80\xAF", false},      // overlong form
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE9t\xE9", false},         // Latin-1, not UTF-8
  };
  for (const Case& c : cases) {
    ByteString s(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(c.valid, s.IsValidUTF8()) << c.bytes;
  }
}

TEST(ByteStringConvert, Utf8ToUtf16) {
  struct Case {
    std::string utf8;
    int code;
    std::string result;
  };
  // U+1F600 becomes the pair D83D DE00, stored low byte first as 3D D8 00 DE. No terminator is
  // counted, and rejected input stays in place.
  const std::vector<Case> cases = {
      {"\xC3\xA9", 0, std::string("\xE9\0", 2)},
      {"a\xE2\x82\xAC", 0, std::string("a\0\xAC\x20", 4)},
      {"\xF0\x9F\x98\x80", 0, std::string("\x3D\xD8\x00\xDE", 4)},
      {"", 0, ""},
      {"\x80", kResultConversionFailed, "\x80"},
  };
  for (const Case& c : cases) {
    ShortString s(c.utf8.c_str());
    EXPECT_EQ(c.code, s.Utf8ToUtf16()) << c.utf8;
    EXPECT_EQ(c.result, std::string(s.Data(), static_cast<size_t>(s.Length()))) << c.utf8;
  }
}

}  // namespace
}  // namespace tavrel
