#include <gtest/gtest.h>

#include <string>

#include "core/text/format_string.h"

namespace tavrel {
namespace {

TEST(FormatString, ReplacesAppendsAndKnowsLld) {
  ByteString s("old");
  ASSERT_EQ(0, FormatString(s, "%s=%d", "n", -5));
  EXPECT_STREQ("n=-5", s.CStr());
  ASSERT_EQ(0, AppendFormat(s, " [%05u|%x|%lld]", 42u, 255u, -1234567890123LL));
  EXPECT_STREQ("n=-5 [00042|ff|-1234567890123]", s.CStr());
  ASSERT_EQ(0, FormatString(s, "%lld %lld", 9223372036854775807LL, 1LL));
  EXPECT_STREQ("9223372036854775807 1", s.CStr());
  ShortString shortText;
  ASSERT_EQ(0, FormatToShortString(shortText, "%I64u", 18446744073709551615ULL));
  EXPECT_STREQ("18446744073709551615", shortText.CStr());
}

TEST(FormatString, LongResultsAreNotCut) {
  std::string big(5000, 'x');
  ByteString s;
  ASSERT_EQ(0, FormatString(s, "<%s>%d", big.c_str(), 7));
  EXPECT_EQ("<" + big + ">7", std::string(s.CStr()));
  ASSERT_EQ(0, AppendFormat(s, "%s", big.c_str()));
  EXPECT_EQ(5003 + 5000, s.Length());
}

TEST(FormatString, ArgumentsMayPointIntoTheDestination) {
  ByteString s("abc");
  ASSERT_EQ(0, FormatString(s, "%s-%s", s.CStr(), s.CStr()));
  EXPECT_STREQ("abc-abc", s.CStr());
  ASSERT_EQ(0, AppendFormat(s, "+%s", s.CStr()));
  EXPECT_STREQ("abc-abc+abc-abc", s.CStr());
}

TEST(FormatString, FailedGrowthReportsOutOfMemory) {
  std::string big(2000, 'y');
  ByteString s("keep");
  plat::SetHeapFailureAfter(0);
  int result = FormatString(s, "%s", big.c_str());
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(kResultOutOfMemory, result);
  EXPECT_STREQ("keep", s.CStr());
}

}  // namespace
}  // namespace tavrel
