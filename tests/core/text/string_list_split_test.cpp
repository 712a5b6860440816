/*
 * Exercises the functions that cut a text into a StringList. SplitString and its wrappers cut at a
 * whole separator string and replace the list's contents, with flags for empty items, trimming and
 * quotes. SplitAtAnyChar treats each byte of its second argument as a separator and appends to
 * what the list already holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/string_list_split.h"

namespace tavrel {
namespace {

std::vector<std::string> Items(const StringList& list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.emplace_back(list.Item(i));
  return items;
}

// A segment that ends at a separator is trimmed in any case; the last one only when trimLast is
// set. So " a ,b" gives "a", while " a " alone keeps its blanks. With quoteAware, a separator
// between quotes does not cut, and the quotes stay in the item. An empty or null separator gives
// the whole text as one item.
TEST(SplitString, CutsTrimsAndSkipsAsAsked) {
  struct Case {
    const char* text;
    const char* separator;
    bool skipEmpty, trimLast, quoteAware;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"a,b,", ",", false, false, false, {"a", "b", ""}},
      {"a,b,", ",", true, false, false, {"a", "b"}},
      {"", ",", false, false, false, {""}},
      {"", ",", true, false, false, {}},
      {nullptr, ",", false, true, false, {""}},
      {" a ", ",", false, false, false, {" a "}},
      {" a ,b", ",", false, false, false, {"a", "b"}},
      {"a, b ", ",", false, true, false, {"a", "b"}},
      {"a,\"b,c\",d", ",", false, false, true, {"a", "\"b,c\"", "d"}},
      {"a,\"b,c\",d", ",", false, false, false, {"a", "\"b", "c\"", "d"}},
      {"k1=v1; k2=v2", "; ", false, false, false, {"k1=v1", "k2=v2"}},
      {"a,,b", ",", false, false, false, {"a", "", "b"}},
      {"a,,b", ",", true, false, false, {"a", "b"}},
      {"a,b", "", false, false, false, {"a,b"}},
      {"a,b", nullptr, false, false, false, {"a,b"}},
      // Only bytes up to 0x20 are blanks: a UTF-8 letter at the end of a segment stays.
      {"caf\xC3\xA9 ,b", ",", false, false, false, {"caf\xC3\xA9", "b"}},
      {"\xC3\xA9 ", ",", false, true, false, {"\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    StringList list;
    // Must be gone afterwards, since SplitString replaces the contents.
    list.AppendCStr("stale");
    ASSERT_EQ(0, SplitString(&list, c.text, c.separator, c.skipEmpty, c.trimLast, c.quoteAware));
    EXPECT_EQ(c.items, Items(list)) << (c.text ? c.text : "(null)");
  }
}

// SplitStringTrimmed drops empty items and SplitStringOpt keeps them when passed false; both trim
// the last item. SplitStringEx passes the flags through, so " z " keeps its blanks here.
TEST(SplitString, WrappersSetTheirFlags) {
  StringList list;
  ASSERT_EQ(0, SplitStringTrimmed(" a , ,b ", ",", &list));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Items(list));
  ASSERT_EQ(0, SplitStringOpt(" a , ,b ", ",", false, &list));
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), Items(list));
  ASSERT_EQ(0, SplitStringEx("\"x,y\", z ", ",", false, false, true, &list));
  EXPECT_EQ((std::vector<std::string>{"\"x,y\"", " z "}), Items(list));
}

// Separators before a token are skipped, so "  a" gives one item and an empty text gives none.
TEST(SplitAtAnyChar, AppendsTokensCutAtAnySeparatorByte) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"a b\tc", " \t", {"a", "b", "c"}},
      {"a  ,b", " ,", {"a", "b"}},
      // The separator that ends a token is consumed with it; a longer run leaves an empty item.
      {"a b ", " ", {"a", "b"}},
      {"a b  ", " ", {"a", "b", ""}},
      {"  a", " ", {"a"}},
      {"", " ", {}},
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) {
    StringList list;
    // Has to remain in front of the new tokens, because this function appends.
    ASSERT_EQ(0, list.AppendCStr("kept"));
    ASSERT_EQ(0, SplitAtAnyChar(c.text, c.separators, &list));
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(expected, Items(list)) << c.text;
  }
}

}  // namespace
}  // namespace tavrel
