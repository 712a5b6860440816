/*
 * Checks the header list and the text helpers beside it: parsing a header block into ordered
 * fields, looking fields up by name, fixing the end of a block, status texts and a search in raw
 * head text. Duplicates stay separate and keep their order, so lookups by index and by name can be
 * compared. A failed lookup leaves the caller's value as it was.
 */
#include "net/http/portable/header_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(HeaderList, ParsesLinesFoldsContinuationsAndKeepsDuplicates) {
  HeaderList list;
  const std::string block =
      "X: a\r\n\tb\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nQ: \"x:y\": z \r\nEmpty:\r\n";
  ASSERT_EQ(list.ParseText(block.data(), static_cast<int32_t>(block.size())), 0);
  // The tab line joins the field before it and adds none of its own, so six lines give five
  // fields.
  ASSERT_EQ(list.FieldCount(), 5);
  EXPECT_STREQ(list.Value(0), "a b");
  EXPECT_STREQ(list.Name(1), "Set-Cookie");
  EXPECT_STREQ(list.Value(1), "a=1");
  EXPECT_STREQ(list.Value(2), "b=2");
  EXPECT_STREQ(list.Name(3), "Q");  // the colon inside quotes does not split
  EXPECT_STREQ(list.Value(3), "\"x:y\": z");
  EXPECT_STREQ(list.Value(4), "");
}

TEST(HeaderList, FoldedLineBeforeAnyFieldIsDroppedAndEmptyLineEndsTheBlock) {
  HeaderList list;
  const std::string block = " lost\r\nA: 1\r\n\r\nB: 2\r\n";
  // Parsing stops at the empty line with result 0, so B is not read.
  ASSERT_EQ(list.ParseText(block.data(), static_cast<int32_t>(block.size())), 0);
  ASSERT_EQ(list.FieldCount(), 1);
  EXPECT_STREQ(list.Name(0), "A");
  // A continuation of an empty value takes no leading space.
  ASSERT_EQ(list.Add("E", ""), 0);
  // An empty name marks a continuation, so the text goes to the last field, E at index 1.
  ASSERT_EQ(list.Add("", "x"), 0);
  EXPECT_STREQ(list.Value(1), "x");
}

TEST(HeaderList, FindIgnoresCaseAndReports172WhenAbsent) {
  HeaderList list;
  ByteString value("untouched");
  EXPECT_EQ(list.Find("A", value), kResultHeaderNotFound);
  ASSERT_EQ(list.Add("Content-Type", "text/plain"), 0);
  ASSERT_EQ(list.Add("content-type", "second"), 0);
  EXPECT_EQ(list.Find("x", value), kResultHeaderNotFound);
  EXPECT_STREQ(value.CStr(), "untouched");
  // Both spellings match, and the field added first is returned.
  EXPECT_EQ(list.Find("CONTENT-TYPE", value), 0);
  EXPECT_STREQ(value.CStr(), "text/plain");
  // Get answers a missing name with an empty string, not with null.
  EXPECT_STREQ(list.Get("nothing"), "");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(HeaderList, NormalizeTrailingCRLFLeavesExactlyOne) {
  // Line ends are taken off the tail, each an LF with an optional CR before it, and then one CRLF
  // is added. A final CR without an LF is not a line end: "a\rb\r" keeps it and becomes
  // "a\rb\r\r\n".
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a", "a\r\n"},         {"a\r\n", "a\r\n"}, {"a\n\r\n\n", "a\r\n"},
               {"a\r\n\r\n", "a\r\n"}, {"", "\r\n"},       {"a\rb\r", "a\rb\r\r\n"}};
  for (const auto& c : cases) {
    ByteString text(c.in);
    ASSERT_EQ(NormalizeTrailingCRLF(text), 0);
    EXPECT_STREQ(text.CStr(), c.out) << c.in;
  }
}

TEST(HeaderList, StatusTextTable) {
  EXPECT_STREQ(HTTPStatusText(200), "OK");
  EXPECT_STREQ(HTTPStatusText(421), "There are too many connections from your internet address");
  EXPECT_STREQ(HTTPStatusText(307), "Temporary Redirect");
  // Codes outside the table share one text, and that includes registered ones such as 308 and 508.
  EXPECT_STREQ(HTTPStatusText(418), "Unknown");
  EXPECT_STREQ(HTTPStatusText(508), "Unknown");
  EXPECT_STREQ(HTTPStatusText(308), "Unknown");
  EXPECT_STREQ(HTTPStatusText(-1), "Unknown");
}

TEST(HeaderList, FindHeaderInTextNeedsTheLineEnd) {
  const std::string head = "HTTP/1.1 200 OK\r\nX-Id:   42\r\nlast: no end";
  ByteString value("keep");
  int result = -1;
  // The name matches without regard to case, and the three blanks before 42 are skipped.
  EXPECT_TRUE(
      FindHeaderInText(head.data(), static_cast<int32_t>(head.size()), "x-id", value, &result));
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(value.CStr(), "42");
  value.AssignCStr("keep");
  // This line has a name and a value but no line end, so it does not count as a header yet.
  EXPECT_FALSE(
      FindHeaderInText(head.data(), static_cast<int32_t>(head.size()), "last", value, &result));
  // X is just the beginning of X-Id; the whole name has to match.
  EXPECT_FALSE(
      FindHeaderInText(head.data(), static_cast<int32_t>(head.size()), "X", value, &result));
  EXPECT_STREQ(value.CStr(), "keep");
}

}  // namespace
}  // namespace tavrel
