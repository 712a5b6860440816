/*
 * Exercises StringPair, which stores a text beside its UTF-16 form, and DualString, which holds
 * either code page text or UTF-16 and converts on request.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/string_list_pairs.h"
#include "platform/codepage.h"

namespace tavrel {
namespace {

TEST(StringPair, KeepsTheTextAndItsUTF16Form) {
  struct Case {
    const char* text;
    uint32_t codePage;
    std::u16string wide;
  };
  const Case cases[] = {
      {"abc", plat::kCodePageUTF8, u"abc"},
      {"caf\xE9", plat::kCodePageWindows1252, u"caf\u00E9"},
      {"caf\xC3\xA9", plat::kCodePageUTF8, u"caf\u00E9"},
      {"", plat::kCodePageUTF8, u""},
  };
  for (const Case& c : cases) {
    StringPair pair;
    const char16_t* wide = pair.AssignCStrToUTF16(c.text, c.codePage);
    ASSERT_NE(nullptr, wide) << c.text;
    EXPECT_EQ(c.wide, std::u16string(wide)) << c.text;
    EXPECT_STREQ(c.text, pair.CStr());
    // The second string is measured in bytes and includes the two-byte terminator: "abc" gives (3
    // + 1) * 2 = 8, the empty text 2.
    EXPECT_EQ(static_cast<int32_t>(c.wide.size() + 1) * 2, pair.Second().Length());
  }
}

TEST(DualString, CodePageTextOrUTF16Converted) {
  DualString s;
  EXPECT_EQ(0, s.Length());
  EXPECT_STREQ("", s.GetMultiByte(plat::kCodePageUTF8));
  ASSERT_EQ(0, s.AssignCStr("plain"));
  EXPECT_FALSE(s.IsWide());
  EXPECT_EQ(5, s.Length());
  EXPECT_STREQ("plain", s.GetMultiByte(plat::kCodePageUTF8));

  ASSERT_EQ(0, s.AssignWide(u"caf\u00E9"));
  EXPECT_TRUE(s.IsWide());
  // Counts UTF-16 units, so it stays 4 even after a conversion to five UTF-8 bytes.
  EXPECT_EQ(4, s.Length());
  EXPECT_STREQ("caf\xC3\xA9", s.GetMultiByte(plat::kCodePageUTF8));
  // The form is cached: a later request in another code page gets the first conversion.
  EXPECT_STREQ("caf\xC3\xA9", s.GetMultiByte(plat::kCodePageWindows1252));
  EXPECT_EQ(4, s.Length());

  // Assigning again discards the cached form, so the next request converts afresh and the accented
  // letter becomes the single byte E9.
  ASSERT_EQ(0, s.AssignWide(u"caf\u00E9"));
  EXPECT_STREQ("caf\xE9", s.GetMultiByte(plat::kCodePageWindows1252));
  s.Clear();
  EXPECT_FALSE(s.IsWide());
  EXPECT_EQ(0, s.Length());
}

}  // namespace
}  // namespace tavrel
