#include "oauth/jwt_text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(JWTText, MembersInOrderEmptyStringsLeftOutNumbersAlwaysWritten) {
  ByteString out("stale");
  ASSERT_EQ(BeginJSONObject(out), 0);
  ASSERT_EQ(AppendJSONStringMember(out, "iss", "a/b\"c\\d"), 0);
  ASSERT_EQ(AppendJSONStringMember(out, "scope", ""), 0);
  ASSERT_EQ(AppendJSONIntMember(out, "iat", 4102444800LL), 0);
  ASSERT_EQ(AppendJSONIntMember(out, "n", -1), 0);
  ASSERT_EQ(EndJSONObject(out), 0);
  EXPECT_STREQ(out.CStr(), "{\"iss\":\"a\\/b\\\"c\\\\d\",\"iat\":4102444800,\"n\":-1}");
  ASSERT_EQ(BeginJSONObject(out), 0);
  ASSERT_EQ(AppendJSONStringMember(out, "sub", ""), 0);
  ASSERT_EQ(EndJSONObject(out), 0);
  EXPECT_STREQ(out.CStr(), "{}");
}

TEST(JWTText, ControlBytesAreEscapedSoTheTextIsAlwaysJSON) {
  ByteString out;
  ASSERT_EQ(JSONEscapeAppend(out, "\b\t\n\f\r\x01\x1f\x7f\xc3\xa9"), 0);
  EXPECT_STREQ(out.CStr(), "\\b\\t\\n\\f\\r\\u0001\\u001F\x7f\xc3\xa9");
}

}  // namespace
}  // namespace tavrel
