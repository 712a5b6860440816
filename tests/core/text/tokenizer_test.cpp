/*
 * Feeds short texts to Tokenizer and compares the tokens it cuts and the status it leaves. Init or
 * InitBytes supplies text and separators, the skipRuns and quotes switches steer the cutting, and
 * Next moves position forward until the text is used up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/tokenizer.h"

namespace tavrel {
namespace {

// Loops on position and not on an empty token, since with skipRuns off an empty token is a real
// result, as in "a,,b".
std::vector<std::string> AllTokens(Tokenizer& t) {
  std::vector<std::string> tokens;
  while (t.position < t.text.Length()) tokens.emplace_back(t.Next());
  return tokens;
}

TEST(Tokenizer, DefaultSeparatorsSkipRuns) {
  Tokenizer t;
  ASSERT_EQ(0, t.Init("  a b", " \r\n\t"));
  EXPECT_STREQ("a", t.Next());
  EXPECT_STREQ("b", t.Next());
  const char* none = t.Next();
  EXPECT_STREQ("", none);
  // Compares pointers, not text: at the end Next returns kEmptyText itself.
  EXPECT_EQ(kEmptyText, none);
  EXPECT_EQ(kTokenizerNoMoreTokens, t.status);
}

TEST(Tokenizer, TableOfCuts) {
  struct Case {
    std::string text;
    const char* separators;
    bool skipRuns;
    bool quotes;
    std::vector<std::string> tokens;
  };
  // Quoted tokens keep their quote marks, a backslash stops the next quote from closing, and an
  // unclosed quote runs to the end of the text.
  const std::vector<Case> cases = {
      {"a,,b", ",", false, false, {"a", "", "b"}},
      {"a,,b", ",", true, false, {"a", "b"}},
      {",a", ",", false, false, {"", "a"}},
      {"one \"two three\" four", " ", true, true, {"one", "\"two three\"", "four"}},
      {"one \"two three\" four", " ", true, false, {"one", "\"two", "three\"", "four"}},
      {"x 'a \\' b' y", " ", true, true, {"x", "'a \\' b'", "y"}},
      {"k \"never closed", " ", true, true, {"k", "\"never closed"}},
      {"a\r\nb\tc", " \r\n\t", true, false, {"a", "b", "c"}},
      {"abc", "", true, false, {"abc"}},
  };
  for (const Case& c : cases) {
    Tokenizer t;
    ASSERT_EQ(0, t.InitBytes(c.text.data(), static_cast<int32_t>(c.text.size()), c.separators));
    t.skipRuns = c.skipRuns;
    t.quotes = c.quotes;
    EXPECT_EQ(c.tokens, AllTokens(t)) << c.text;
  }
}

TEST(Tokenizer, NullSeparatorsMeanNone) {
  Tokenizer t;
  ASSERT_EQ(0, t.Init("a b,c", nullptr));
  EXPECT_STREQ("a b,c", t.Next());
  EXPECT_STREQ("", t.Next());
  EXPECT_EQ(kTokenizerNoMoreTokens, t.status);
  t.Reset();
  EXPECT_STREQ(" \r\n\t", t.separators.CStr());
  EXPECT_EQ(0, t.status);
  EXPECT_TRUE(t.skipRuns);
  EXPECT_FALSE(t.quotes);
}

}  // namespace
}  // namespace tavrel
