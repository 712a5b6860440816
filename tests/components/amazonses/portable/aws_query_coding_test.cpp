#include "components/amazonses/portable/aws_query_coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/amazonses/portable/aws_request_dates.h"
#include "core/codec/date_time.h"

namespace tavrel {
namespace {

int64_t At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
           uint16_t ms = 0) {
  int64_t v = 0;
  ComposeUnixMs(y, mo, d, h, mi, s, ms, &v);
  return v;
}

std::vector<std::string> Pairs(const StringList& names, const StringList& values) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < names.Count(); ++i)
    out.push_back(std::string(names.Item(i), names.ItemLength(i)) + "|" +
                  std::string(values.Item(i), values.ItemLength(i)));
  return out;
}

TEST(AWSFormCoding, ValuesAreEncodedWithTheUnreservedSetOnly) {
  struct Case {
    const char* value;
    const char* form;
  } cases[] = {
      {"abcXYZ019-._~", "N=abcXYZ019-._~"},   {"a b", "N=a%20b"}, {"*+/=&", "N=%2A%2B%2F%3D%26"},
      {"\xC3\xA9\x01\x7F", "N=%C3%A9%01%7F"}, {"%41", "N=%2541"},
  };
  for (const Case& c : cases) {
    ByteString form;
    ASSERT_EQ(AddFormParam(form, "N", c.value), 0);
    EXPECT_STREQ(form.CStr(), c.form) << c.value;
  }
}

TEST(AWSFormCoding, EmptyValuesAddNothingAndPairsJoinWithAmpersands) {
  ByteString form;
  ASSERT_EQ(AddFormParam(form, "A", ""), 0);
  ASSERT_EQ(AddFormParam(form, "B", nullptr), 0);
  EXPECT_TRUE(form.IsEmpty());
  ASSERT_EQ(AddFormParam(form, "Action", "ListIdentities"), 0);
  ASSERT_EQ(AddFormParamInt(form, "MaxItems", 0), 0);
  ASSERT_EQ(AddFormParam(form, "NextToken", ""), 0);
  ASSERT_EQ(AddFormParamInt(form, "Big", -9223372036854775807LL - 1), 0);
  EXPECT_STREQ(form.CStr(), "Action=ListIdentities&MaxItems=0&Big=-9223372036854775808");
}

TEST(AWSRequestDates, OneReadingGivesTheSecondAndTheMinute) {
  ByteString date, amz, iso;
  ASSERT_EQ(MakeRequestDates(At(2024, 10, 5, 13, 47, 29, 999), date, amz), 0);
  EXPECT_STREQ(date.CStr(), "Sat, 05 Oct 2024 13:47:29 GMT");
  EXPECT_STREQ(amz.CStr(), "20241005T134700Z");
  ASSERT_EQ(ISOTimestampAt(At(2024, 10, 5, 13, 47, 29, 999), iso), 0);
  EXPECT_STREQ(iso.CStr(), "2024-10-05T13:47:00.000Z");
  // Within one minute the signed date stays; the next minute changes it.
  ByteString date2, amz2;
  ASSERT_EQ(MakeRequestDates(At(2024, 10, 5, 13, 47, 0), date2, amz2), 0);
  EXPECT_STREQ(amz2.CStr(), "20241005T134700Z");
  ASSERT_EQ(MakeRequestDates(At(2000, 1, 2, 0, 0, 5), date2, amz2), 0);
  EXPECT_STREQ(date2.CStr(), "Sun, 02 Jan 2000 00:00:05 GMT");
  EXPECT_STREQ(amz2.CStr(), "20000102T000000Z");
  ASSERT_EQ(MakeRequestDates(At(2023, 12, 31, 23, 59, 59), date2, amz2), 0);
  EXPECT_STREQ(date2.CStr(), "Sun, 31 Dec 2023 23:59:59 GMT");
}

TEST(AWSQueryText, PiecesSplitWithoutDecoding) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
  } cases[] = {
      {"", {}},
      {"a=1&b=2", {"a|1", "b|2"}},
      {"acl", {"acl|"}},
      // A value keeps every "=" after the first one: base64 tokens end in padding.
      {"=x&&b=&c=1=2&t=YQ==", {"b|", "c|1=2", "t|YQ=="}},
      {"k=%41%20+", {"k|%41%20+"}},
      {"&&", {}},
  };
  for (const Case& c : cases) {
    StringList names, values;
    ASSERT_EQ(ParseQueryText(c.text, names, values), 0);
    EXPECT_EQ(Pairs(names, values), c.pairs) << c.text;
  }
}

TEST(AWSHeaderLines, LinesSplitOnCRLFAndTrim) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
  } cases[] = {
      {"", {}},
      {"A: 1\r\nB:2\r\n", {"A|1", "B|2"}},
      {"\r\n\r\n  X-Amz-Meta :  a  b \r\n", {"X-Amz-Meta|a  b"}},
      {"NoColon\r\nT: a:b", {"NoColon|NoColon", "T|a:b"}},
      {"E:\r\n", {"E|"}},
  };
  for (const Case& c : cases) {
    StringList names, values;
    ASSERT_EQ(ParseHeaderLines(c.text, names, values), 0);
    EXPECT_EQ(Pairs(names, values), c.pairs) << c.text;
  }
}

TEST(AWSWireQuery, OnlyBytesARequestLineCannotCarryAreEncoded) {
  ByteString out;
  const char text[] = "a b%41\x01\xE2\x82\xAC~+/";
  ASSERT_EQ(AppendWireQueryText(out, text, sizeof text - 1), 0);
  EXPECT_STREQ(out.CStr(), "a%20b%41%01%E2%82%AC~+/");
}

}  // namespace
}  // namespace tavrel
