/*
 * Checks the conversion of narrow result text to UTF-16, both into a ResultBuffer's own wide half
 * and into a separate byte buffer. Lengths are the main point: the wide text is held as bytes, two
 * per unit, with its terminator counted.
 */
#include "core/events/result_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

constexpr uint32_t kUTF8 = 65001;

TEST(ResultBuffer, ConvertsTheStoredLengthNotUpToAZero) {
  ResultBuffer b;
  // Four bytes, a zero among them, become three units, as the last two bytes are one letter. The
  // wide buffer then holds 2 * 3 + 2 = 8 bytes.
  b.Narrow.Assign("a\0\xc3\xa9", 4);
  int32_t units = -1;
  const char16_t* wide = b.ToUTF16(kUTF8, &units);
  EXPECT_EQ(units, 3);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"a\0\u00e9", 3));
  EXPECT_EQ(wide[3], 0);
  EXPECT_EQ(b.Wide.Length(), 2 * 3 + 2);
}

TEST(ResultBuffer, NothingToConvertGivesTheSharedEmptyText) {
  ResultBuffer b;
  // Old wide text must be cleared even when there is nothing to convert.
  b.Wide.AssignCStr("stale");
  int32_t units = -1;
  EXPECT_EQ(b.ToUTF16(kUTF8, &units), kEmptyWideText);
  EXPECT_EQ(units, 0);
  EXPECT_TRUE(b.Wide.IsEmpty());
  b.Narrow.AssignCStr("x");
  EXPECT_EQ(b.ToUTF16(12345, &units), kEmptyWideText);  // unknown code page
}

TEST(ConvertOutParamToUTF16, CountsTheTerminator) {
  struct Case {
    const char* text;
    std::u16string wide;
  } cases[] = {{nullptr, u""}, {"", u""}, {"ab", u"ab"}, {"\xe2\x82\xac", u"\u20ac"}};
  for (const Case& c : cases) {
    ByteString buffer;
    ASSERT_EQ(ConvertOutParamToUTF16(buffer, c.text, kUTF8), 0);
    // "ab" takes 2 * (2 + 1) = 6 bytes; null and empty text both take 2.
    EXPECT_EQ(buffer.Length(), static_cast<int32_t>(2 * (c.wide.size() + 1)));
    EXPECT_EQ(std::u16string(WideTextOf(buffer)), c.wide);
  }
  ByteString buffer;
  EXPECT_EQ(ConvertOutParamToUTF16(buffer, "x", 12345), kResultConversionFailed);
}

}  // namespace
}  // namespace tavrel
